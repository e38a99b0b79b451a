#pragma once
// One unattended run as the service lists it (`RunSummary`), and the run list (`RunList`).
// Decoding is strict: a missing or null required key, any mistyped value, an unreadable address
// or time, or one bad element of any list fails the summary and the whole list. A progress
// line's `phase` and `now` are always sent, possibly null. Only the status, CI and verdict words
// read leniently. The rest of the system reads a run through the derived members below rather
// than through `pr`, `prs`, `repos` and `outcome` themselves.
#include "PennoakCore/Runs/CriteriaCounts.h"
#include "PennoakCore/Models/Item.h"
#include "PennoakCore/Runs/RunGroup.h"
#include "PennoakCore/Runs/RunPR.h"
#include "PennoakCore/Runs/RunStats.h"
#include "PennoakCore/Runs/RunStatus.h"
#include "Platform/Iso8601.h"
#include "Platform/JsonFwd.h"
#include "Platform/Url.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Pennoak {

struct RunSummary {
    struct Item {  // the log
        std::string ref;
        std::int64_t number = 0;
        std::string title;
        Url url;

        static Item fromJson(const Json::Value&);
        Json::Value toJson() const;
        bool operator==(const Item&) const = default;
    };

    struct Board {
        std::string slug;
        std::string name;
        std::string orgId;

        static Board fromJson(const Json::Value&);
        Json::Value toJson() const;
        bool operator==(const Board&) const = default;
    };

    struct PullRequest {
        Url url;
        std::string repo;
        std::int64_t number = 0;

        static PullRequest fromJson(const Json::Value&);
        Json::Value toJson() const;
        bool operator==(const PullRequest&) const = default;
    };

    struct VerdictLine {
        Verdict verdict = Verdict::unknown;
        std::string summary;
        std::int64_t round = 0;

        static VerdictLine fromJson(const Json::Value&);
        Json::Value toJson() const;
        bool operator==(const VerdictLine&) const = default;
    };

    using Counts = CriteriaCounts;

    struct MergeRequest {
        Date requestedAt;
        bool merging = false;  // the runner is merging now

        static MergeRequest fromJson(const Json::Value&);
        Json::Value toJson() const;
        bool operator==(const MergeRequest&) const = default;
    };

    struct ProgressLine {
        std::optional<std::string> phase = std::nullopt;  // a phase word; always sent, possibly null
        std::optional<std::string> now = std::nullopt;    // always sent, possibly null
        Date updatedAt;

        static ProgressLine fromJson(const Json::Value&);
        Json::Value toJson() const;  // absent values are left out, so such a line does not read back
        bool operator==(const ProgressLine&) const = default;
    };

    // The two outcome words the system gives meaning to.
    static constexpr std::string_view needsPersonOutcome = "needs_person";
    static constexpr std::string_view mergeFailedOutcome = "merge_failed";

    std::string id;
    RunStatus status = RunStatus::unknown;
    std::int64_t round = 0;
    Item item;
    Board board;
    std::string escalatedBy;
    std::optional<std::string> runner = std::nullopt;
    std::optional<PullRequest> pr = std::nullopt;
    std::optional<std::vector<std::string>> repos = std::nullopt;
    std::optional<std::vector<RunPR>> prs = std::nullopt;
    std::optional<std::string> outcome = std::nullopt;
    std::optional<std::string> outcomeReason = std::nullopt;
    std::optional<ProgressLine> progress = std::nullopt;
    std::optional<VerdictLine> verdict = std::nullopt;
    std::optional<CIState> ci = std::nullopt;
    std::optional<Counts> criteria = std::nullopt;
    std::int64_t openDecisions = 0;
    std::vector<Person> reviewers;
    std::int64_t commentCount = 0;
    Date createdAt;
    Date updatedAt;
    std::optional<RunGroup> group = std::nullopt;
    std::optional<std::vector<std::string>> waitingOn = std::nullopt;
    std::optional<MergeRequest> merge = std::nullopt;
    std::optional<std::string> escalatedById = std::nullopt;
    std::optional<std::vector<std::string>> labels = std::nullopt;
    std::optional<std::vector<Person>> assignees = std::nullopt;
    std::optional<Date> finishedAt = std::nullopt;
    std::optional<RunStats> stats = std::nullopt;

    // When a run that is no longer active ended: `finishedAt`, else `updatedAt`. Absent while active.
    std::optional<Date> endedAt() const;
    // `prs` when it holds any; else the one `pr` as a pull request with nothing but its repository,
    // address and number; else none.
    std::vector<RunPR> allPRs() const;
    // `repos` when it holds any; else the repository of `pr`; else none. `prs` is not consulted.
    std::vector<std::string> runRepos() const;
    bool isGroup() const { return group && !group->items.empty(); }
    bool needsPerson() const { return outcome == needsPersonOutcome; }
    bool mergeFailed() const { return outcome == mergeFailedOutcome; }

    static RunSummary fromJson(const Json::Value&);
    Json::Value toJson() const;
    // Writes the summary's keys into `out`, which a run detail shares with its own keys.
    void writeInto(Json::Value& out) const;
    bool operator==(const RunSummary&) const = default;
};

struct RunList {
    std::vector<RunSummary> runs;

    static RunList fromJson(const Json::Value&);
    Json::Value toJson() const;
};

}
