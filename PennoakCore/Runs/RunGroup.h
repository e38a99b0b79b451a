#pragma once
// Runs that build several logs together, and the logs around them: the group of a run
// (`RunGroup` with its `Epic` and `Member`s), one log's result in a review package
// (`PackageLog`), the reviewer's verdict on one log (`LogVerdict`), one log's line in the live
// progress (`LogProgress`), the logs linked to a log (`LinkedLog`, `LinkedPreview`) and the
// service's answer to a group escalation (`GroupSkip`, `GroupEscalation`).
//
// Decoding is strict, and no list drops a bad element; the one leniency is a group's `kind`
// (anything unreadable is "set") and `epic` (an unreadable epic is dropped). The words
// (`MemberStatus`, `LogProgressState`, `LinkRelation`) read leniently. A record's `id()` is its
// `ref`; nothing makes refs unique within a list.
#include "PennoakCore/Runs/CriteriaCounts.h"
#include "PennoakCore/Runs/RunStatus.h"
#include "Platform/Iso8601.h"
#include "Platform/JsonFwd.h"
#include "Platform/Url.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Pennoak {

enum class MemberStatus { pending, built, needsPerson, skipped, unknown };
enum class LogProgressState { pending, active, done, needsPerson, skipped, unknown };
// Read from the side of the log named in `of`: a `blockedBy` entry is a log that `of` waits
// for; a `blocks` entry waits for `of`.
enum class LinkRelation { blockedBy, blocks, related, epicSibling, unknown };

inline constexpr std::array<LinkRelation, 5> allLinkRelations{LinkRelation::blockedBy, LinkRelation::blocks,
                                                              LinkRelation::related, LinkRelation::epicSibling,
                                                              LinkRelation::unknown};

std::string label(MemberStatus);      // "Not built yet", "Built", "Needs a person", "Skipped", "Unknown"
std::string label(LogProgressState);  // "Up next", "Working", "Done", "Needs a person", "Skipped", "Unknown"
std::string label(LinkRelation);      // "Blocked by", "Waiting on it", "Related", "Same epic", "Linked"

struct RunGroup {
    struct Epic {
        std::string ref;
        std::int64_t number = 0;
        std::string title;
        Url url;

        static Epic fromJson(const Json::Value&);
        Json::Value toJson() const;
        bool operator==(const Epic&) const = default;
    };

    struct Member {
        std::string ref;
        std::int64_t number = 0;
        std::string title;
        Url url;
        std::int64_t position = 0;  // only the order of the values matters
        MemberStatus status = MemberStatus::unknown;
        std::optional<std::string> reason = std::nullopt;
        std::optional<CriteriaCounts> criteria = std::nullopt;

        const std::string& id() const { return ref; }
        static Member fromJson(const Json::Value&);
        Json::Value toJson() const;
        bool operator==(const Member&) const = default;
    };

    std::string kind = "set";  // the service's word, held as sent; nothing depends on it
    std::optional<Epic> epic = std::nullopt;
    std::vector<Member> items;  // decoded ones sorted by `position`, stably; made ones as given

    // Members sorted by position; members at one position keep the order the service sent.
    static RunGroup fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const RunGroup&) const = default;
};

struct PackageLog {
    std::string ref;
    MemberStatus state = MemberStatus::unknown;
    std::optional<std::string> summary = std::nullopt;
    std::optional<std::string> reason = std::nullopt;
    std::optional<std::vector<std::string>> commits = std::nullopt;  // absent is not the empty list

    const std::string& id() const { return ref; }
    static PackageLog fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const PackageLog&) const = default;
};

struct LogVerdict {
    std::string ref;
    Verdict verdict = Verdict::unknown;
    std::vector<std::string> requiredChanges;  // missing or null reads as empty

    const std::string& id() const { return ref; }
    static LogVerdict fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const LogVerdict&) const = default;
};

struct LogProgress {
    std::string ref;
    std::string title;
    LogProgressState state = LogProgressState::unknown;
    std::optional<Date> at = std::nullopt;

    const std::string& id() const { return ref; }
    static LogProgress fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const LogProgress&) const = default;
};

struct LinkedLog {
    std::string ref;
    std::int64_t number = 0;
    std::string title;
    LinkRelation relation = LinkRelation::unknown;
    std::string of;                                         // the log this entry is linked to
    std::string status;                                     // the linked log's status word, as sent
    std::optional<std::string> activeRunId = std::nullopt;  // a run that already holds the log

    const std::string& id() const { return ref; }
    static LinkedLog fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const LinkedLog&) const = default;
};

struct LinkedPreview {
    std::string ref;
    std::vector<LinkedLog> linked;  // required
    std::optional<std::string> hint = std::nullopt;

    static LinkedPreview fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const LinkedPreview&) const = default;
};

struct GroupSkip {
    std::string ref;
    std::string reason;
    std::optional<std::string> activeRunId = std::nullopt;

    const std::string& id() const { return ref; }
    static GroupSkip fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const GroupSkip&) const = default;
};

struct GroupEscalation {
    std::string runId;
    RunStatus status = RunStatus::unknown;
    std::vector<std::string> logs;
    std::vector<GroupSkip> skipped;  // missing or null reads as empty
    std::vector<LinkedLog> linked;   // missing or null reads as empty
    std::optional<std::string> hint = std::nullopt;

    static GroupEscalation fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const GroupEscalation&) const = default;
};

}

template <>
struct EnumWords<Pennoak::MemberStatus> {
    using S = Pennoak::MemberStatus;
    static constexpr std::pair<S, std::string_view> cases[] = {
        {S::pending, "pending"}, {S::built, "built"},     {S::needsPerson, "needs_person"},
        {S::skipped, "skipped"}, {S::unknown, "unknown"},
    };
    static constexpr S unknown = S::unknown;
};

template <>
struct EnumWords<Pennoak::LogProgressState> {
    using S = Pennoak::LogProgressState;
    static constexpr std::pair<S, std::string_view> cases[] = {
        {S::pending, "pending"},          {S::active, "active"},   {S::done, "done"},
        {S::needsPerson, "needs_person"}, {S::skipped, "skipped"}, {S::unknown, "unknown"},
    };
    static constexpr S unknown = S::unknown;
};

template <>
struct EnumWords<Pennoak::LinkRelation> {
    using R = Pennoak::LinkRelation;
    static constexpr std::pair<R, std::string_view> cases[] = {
        {R::blockedBy, "blocked_by"},     {R::blocks, "blocks"},   {R::related, "related"},
        {R::epicSibling, "epic_sibling"}, {R::unknown, "unknown"},
    };
    static constexpr R unknown = R::unknown;
};
