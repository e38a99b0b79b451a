#pragma once
// The live progress page of an unattended run: its round and phase, the phases with their
// times, what it does now, gate results, repositories, running totals, the criteria, a numbered
// event feed and each log's line. Keys the service always sends but may set to null are read
// with `Json::decodeNullable`: a missing one fails the page. Any failure fails the whole page;
// only the words read leniently.
//
// A caller holds one page per run and folds each newer page into it with `merging`; `isSettled`
// tells when polling can stop.
#include "PennoakCore/Runs/RunGroup.h"
#include "PennoakCore/Runs/RunPR.h"
#include "PennoakCore/Runs/RunStatus.h"
#include "Platform/Iso8601.h"
#include "Platform/EnumWords.h"
#include "Platform/JsonFwd.h"
#include "Platform/Url.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Pennoak {

enum class PhaseKey { setup, reading, building, checking, evidence, pr, ci, reviewing, ready, needsPerson, unknown };
enum class PhaseState { pending, active, done, failed, skipped, unknown };
enum class GateResult { running, pass, fail, skip, unknown };

inline constexpr std::array<PhaseKey, 11> allPhaseKeys{
    PhaseKey::setup, PhaseKey::reading,   PhaseKey::building, PhaseKey::checking,    PhaseKey::evidence, PhaseKey::pr,
    PhaseKey::ci,    PhaseKey::reviewing, PhaseKey::ready,    PhaseKey::needsPerson, PhaseKey::unknown};

std::string label(PhaseKey);  // "Setting up", ...; the catch-all reads "Working"
// The display text of a raw phase word: a known word's label; any other word, "unknown"
// included, with "_" turned into " " and capitalised word by word ("merge_queue": "Merge Queue").
std::string phaseLabel(std::string_view word);

struct RunProgress {
    struct Phase {
        PhaseKey key = PhaseKey::unknown;
        std::string label;  // the service's display text
        PhaseState state = PhaseState::unknown;
        std::optional<Date> startedAt = std::nullopt;
        std::optional<Date> endedAt = std::nullopt;

        // A phase made in code; without a label it takes the key's.
        static Phase make(PhaseKey key, std::optional<std::string> label, PhaseState state,
                          std::optional<Date> startedAt = std::nullopt, std::optional<Date> endedAt = std::nullopt);

        std::string id() const;  // the key's word, "-", the label
        const std::string& title() const { return label; }
        static Phase fromJson(const Json::Value&);
        Json::Value toJson() const;
        bool operator==(const Phase&) const = default;
    };

    struct Now {
        std::string text;
        Date at;

        static Now fromJson(const Json::Value&);
        Json::Value toJson() const;
        bool operator==(const Now&) const = default;
    };

    struct Gate {
        std::string name;
        std::optional<std::string> repo = std::nullopt;
        GateResult result = GateResult::unknown;
        std::optional<std::int64_t> durationMs = std::nullopt;
        Date at;

        std::string id() const { return repo.value_or("") + "/" + name; }
        static Gate fromJson(const Json::Value&);
        Json::Value toJson() const;
        bool operator==(const Gate&) const = default;
    };

    struct Repo {
        using PRRef = RepoState::PRRef;  // the same pull request reference as a repository state's

        std::string repo;
        std::optional<std::string> branch = std::nullopt;
        std::optional<PRRef> pr = std::nullopt;
        std::optional<CIState> ci = std::nullopt;

        const std::string& id() const { return repo; }
        static Repo fromJson(const Json::Value&);
        Json::Value toJson() const;
        bool operator==(const Repo&) const = default;
    };

    struct Totals {
        std::int64_t elapsedMs = 0;  // working time up to `at`
        std::int64_t turns = 0;
        double costUsd = 0;
        std::optional<std::string> account = std::nullopt;
        std::optional<std::string> accountLabel = std::nullopt;
        std::optional<Date> startedAt = std::nullopt;
        Date at;

        // `elapsedMs`, and while `live` also the time from `at` to `now` (none when `now` is earlier).
        std::int64_t elapsedMsAt(Date now, bool live) const;

        static Totals fromJson(const Json::Value&);
        Json::Value toJson() const;
        bool operator==(const Totals&) const = default;
    };

    struct Criterion {
        std::string id;
        std::string text;

        static Criterion fromJson(const Json::Value&);
        Json::Value toJson() const;
        bool operator==(const Criterion&) const = default;
    };

    struct Event {
        std::int64_t seq = 0;
        std::int64_t round = 0;
        Date at;
        std::string kind;  // the service's free word
        std::string text;

        std::int64_t id() const { return seq; }
        static Event fromJson(const Json::Value&);
        Json::Value toJson() const;
        bool operator==(const Event&) const = default;
    };

    // The most events a page keeps after merging.
    static constexpr std::size_t eventLimit = 200;

    std::int64_t round = 0;
    std::optional<PhaseKey> phase = std::nullopt;
    std::vector<Phase> phases;
    std::optional<Now> now = std::nullopt;
    std::vector<Gate> gates;
    std::vector<Repo> repos;
    std::optional<Totals> totals = std::nullopt;
    std::vector<Criterion> criteria;
    std::vector<Event> events;  // ascending `seq`
    std::int64_t nextSeq = 0;   // where the next request continues
    std::optional<Date> updatedAt = std::nullopt;
    std::vector<LogProgress> logs;

    // This page with `newer` folded in: everything but the events and `nextSeq` is the newer
    // page's; an event already held keeps its held copy; the last `eventLimit` events remain;
    // the larger `nextSeq` wins.
    RunProgress merging(const RunProgress& newer) const;
    // The run is ready for review or waits for a person: nothing more will come.
    bool isSettled() const { return phase == PhaseKey::ready || phase == PhaseKey::needsPerson; }

    static RunProgress fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const RunProgress&) const = default;
};

}

template <>
struct EnumWords<Pennoak::PhaseKey> {
    using K = Pennoak::PhaseKey;
    static constexpr std::pair<K, std::string_view> cases[] = {
        {K::setup, "setup"},
        {K::reading, "reading"},
        {K::building, "building"},
        {K::checking, "checking"},
        {K::evidence, "evidence"},
        {K::pr, "pr"},
        {K::ci, "ci"},
        {K::reviewing, "reviewing"},
        {K::ready, "ready"},
        {K::needsPerson, "needs_person"},
        {K::unknown, "unknown"},
    };
    static constexpr K unknown = K::unknown;
};

template <>
struct EnumWords<Pennoak::PhaseState> {
    using S = Pennoak::PhaseState;
    static constexpr std::pair<S, std::string_view> cases[] = {
        {S::pending, "pending"}, {S::active, "active"},   {S::done, "done"},
        {S::failed, "failed"},   {S::skipped, "skipped"}, {S::unknown, "unknown"},
    };
    static constexpr S unknown = S::unknown;
};

template <>
struct EnumWords<Pennoak::GateResult> {
    using R = Pennoak::GateResult;
    static constexpr std::pair<R, std::string_view> cases[] = {
        {R::running, "running"}, {R::pass, "pass"}, {R::fail, "fail"}, {R::skip, "skip"}, {R::unknown, "unknown"}};
    static constexpr R unknown = R::unknown;
};
