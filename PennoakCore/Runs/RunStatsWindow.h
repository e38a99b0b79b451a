#pragma once
// How unattended runs went over a span of time, as the service reports it: every round that ran in
// the span with the figures of its builder and reviewer sides, and every incident. Read
// leniently: a side's figures, a round's optional keys and the lists fall back to defaults field
// by field, and a round or an incident that cannot be read is left out without being counted.
// Only the span's own dates are required. Summing rounds into figures is for the reader of a
// window; nothing here adds up more than the two sides of one round.
#include "Platform/Iso8601.h"
#include "Platform/EnumWords.h"
#include "Platform/JsonFwd.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Pennoak {

// One side of a round, the builder or the reviewer. Every key falls back on its own; only a value
// that is no object fails.
struct StatsSide {
    double costUsd = 0;
    std::int64_t turns = 0;
    double durationMs = 0;
    std::optional<std::string> model = std::nullopt;
    std::optional<std::string> verdict = std::nullopt;  // the side's word, as sent

    double duration() const { return durationMs / 1000; }  // in seconds

    static StatsSide fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const StatsSide&) const = default;
};

struct StatsRound {
    enum class Opened { escalated, reviewer, person, unknown };  // what opened the round

    std::string runId;       // required
    std::int64_t round = 0;  // required
    Date openedAt;           // the round's `at` when missing or unreadable
    Date at;                 // required
    Opened opened = Opened::unknown;
    std::optional<std::string> account = std::nullopt;
    std::optional<StatsSide> builder = std::nullopt;
    std::optional<StatsSide> reviewer = std::nullopt;
    bool handoff = false;

    // The two sides together, an absent side counting 0.
    double costUsd() const;
    std::int64_t turns() const;  // held at the 64-bit range's end
    double duration() const;     // in seconds
    // Opened by a send-back, the agent reviewer's or a person's.
    bool isSentBack() const { return opened == Opened::reviewer || opened == Opened::person; }

    static StatsRound fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const StatsRound&) const = default;
};

// Something that went wrong with a run in the span. Read strictly: only `runId` may be missing or
// null, and a `type` of any text is taken.
struct StatsIncident {
    enum class Kind { failed, mergeFailed, requeued, unknown };

    Kind type = Kind::unknown;
    Date at;
    std::optional<std::string> runId = std::nullopt;
    std::string board;
    std::string ref;
    std::string message;

    static StatsIncident fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const StatsIncident&) const = default;
};

struct RunStatsWindow {
    Date since;
    Date until;
    std::vector<StatsRound> rounds;
    std::vector<StatsIncident> incidents;

    static RunStatsWindow fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const RunStatsWindow&) const = default;
};

}

template <>
struct EnumWords<Pennoak::StatsRound::Opened> {
    using O = Pennoak::StatsRound::Opened;
    static constexpr std::pair<O, std::string_view> cases[] = {
        {O::escalated, "escalated"}, {O::reviewer, "reviewer"}, {O::person, "person"}, {O::unknown, "unknown"}};
    static constexpr O unknown = O::unknown;
};

template <>
struct EnumWords<Pennoak::StatsIncident::Kind> {
    using K = Pennoak::StatsIncident::Kind;
    static constexpr std::pair<K, std::string_view> cases[] = {
        {K::failed, "failed"}, {K::mergeFailed, "merge_failed"}, {K::requeued, "requeued"}, {K::unknown, "unknown"}};
    static constexpr K unknown = K::unknown;
};
