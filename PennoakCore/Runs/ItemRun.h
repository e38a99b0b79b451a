#pragma once
// The run record of one log as the agents working on it report it, whatever started the run: its
// status and working state, summary, logs, pull requests, one page of its steps with the service's
// per-kind counts, acceptance criteria, risks, touched paths, screenshots and work sessions.
// Plain values: the words the service may extend (status, state, pull-request state, step kind)
// keep an unfamiliar word as written, and compare by it.
#include "PennoakCore/Models/Item.h"
#include "Platform/Worded.h"
#include "PennoakCore/Runs/RunStatus.h"
#include "PennoakCore/Models/WorkSession.h"
#include "Platform/Iso8601.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Pennoak {

enum class ItemRunStatus { open, merged, done, dropped, unknown };
enum class ItemRunState { working, waitingOnPerson, readyForReview, unknown };
enum class ItemRunPRState { open, draft, merged, closed, unknown };
enum class ItemRunStepKind { claimed, branch, taskDone, tests, subagent, screenshot, prOpened, review, note, unknown };

}

template <>
struct EnumWords<Pennoak::ItemRunStatus> {
    using S = Pennoak::ItemRunStatus;
    static constexpr std::pair<S, std::string_view> cases[] = {
        {S::open, "open"}, {S::merged, "merged"}, {S::done, "done"}, {S::dropped, "dropped"}, {S::unknown, "unknown"}};
    static constexpr S unknown = S::unknown;
};

template <>
struct EnumWords<Pennoak::ItemRunState> {
    using S = Pennoak::ItemRunState;
    static constexpr std::pair<S, std::string_view> cases[] = {{S::working, "working"},
                                                               {S::waitingOnPerson, "waiting_on_person"},
                                                               {S::readyForReview, "ready_for_review"},
                                                               {S::unknown, "unknown"}};
    static constexpr S unknown = S::unknown;
};

template <>
struct EnumWords<Pennoak::ItemRunPRState> {
    using S = Pennoak::ItemRunPRState;
    static constexpr std::pair<S, std::string_view> cases[] = {
        {S::open, "open"}, {S::draft, "draft"}, {S::merged, "merged"}, {S::closed, "closed"}, {S::unknown, "unknown"}};
    static constexpr S unknown = S::unknown;
};

template <>
struct EnumWords<Pennoak::ItemRunStepKind> {
    using K = Pennoak::ItemRunStepKind;
    static constexpr std::pair<K, std::string_view> cases[] = {
        {K::claimed, "claimed"},   {K::branch, "branch"},         {K::taskDone, "task_done"}, {K::tests, "tests"},
        {K::subagent, "subagent"}, {K::screenshot, "screenshot"}, {K::prOpened, "pr_opened"}, {K::review, "review"},
        {K::note, "note"},         {K::unknown, "unknown"}};
    static constexpr K unknown = K::unknown;
};

namespace Pennoak {

struct ItemRun {
    using Status = Worded<ItemRunStatus>;
    using State = Worded<ItemRunState>;
    using StepKind = Worded<ItemRunStepKind>;

    struct Log {
        std::string id{};
        std::string ref{};
        std::string title{};
        std::optional<Pennoak::Status> status = std::nullopt;  // the log's board status
        bool main = false;                                     // the log the run is for

        bool operator==(const Log&) const = default;
    };

    struct PullRequest {
        using State = Worded<ItemRunPRState>;

        std::string url{};  // as reported; not necessarily an address
        std::optional<std::string> repo = std::nullopt;
        std::optional<std::int64_t> number = std::nullopt;
        std::optional<State> state = std::nullopt;

        const std::string& id() const { return url; }
        bool operator==(const PullRequest&) const = default;
    };

    struct Step {
        std::int64_t seq = 0;  // rises with time
        StepKind kind{};
        std::string text{};
        std::optional<Date> at = std::nullopt;

        std::int64_t id() const { return seq; }
        bool operator==(const Step&) const = default;
    };

    // One page of a run's steps with the service's counters.
    struct Steps {
        std::int64_t total = 0;
        std::int64_t stored = 0;
        std::int64_t notStored = 0;
        std::int64_t cap = 500;                                // the most steps the service keeps for one run
        std::map<std::string, std::int64_t> byKind{};          // a kind's wire word to its count over the whole run
        std::vector<Step> items{};                             // the steps on this page
        std::optional<std::int64_t> nextAfter = std::nullopt;  // present when more steps follow

        // The service's count for `kind` (an unfamiliar kind under its own word); 0 when it has none.
        std::int64_t count(const StepKind& kind) const;
        bool operator==(const Steps&) const = default;
    };

    struct Criterion {
        std::optional<std::string> log = std::nullopt;  // the key of the log it belongs to
        std::string task{};
        CriterionState state = CriterionState::unknown;
        std::optional<std::string> evidence = std::nullopt;
        bool matched = false;

        bool operator==(const Criterion&) const = default;
    };

    struct Screenshot {
        std::string id{};
        std::string filename{};
        std::string contentType{};
        std::int64_t size = 0;
        std::optional<std::string> caption = std::nullopt;
        std::optional<std::string> criterion = std::nullopt;
        std::optional<std::string> uploadedBy = std::nullopt;
        std::optional<Date> createdAt = std::nullopt;
        bool missing = false;  // the picture's file is not available

        bool operator==(const Screenshot&) const = default;
    };

    struct Session {
        WorkSession session{};
        std::optional<std::string> log = std::nullopt;  // the log the session worked on

        const std::string& id() const { return session.id; }
        bool operator==(const Session&) const = default;
    };

    std::string id{};
    Status status{};
    std::optional<State> state = std::nullopt;
    std::optional<std::string> summary = std::nullopt;
    std::optional<std::string> mainLog = std::nullopt;
    std::optional<std::string> openedBy = std::nullopt;
    std::vector<Log> logs{};
    std::optional<Date> openedAt = std::nullopt;
    std::optional<Date> closedAt = std::nullopt;
    std::optional<Date> updatedAt = std::nullopt;
    std::optional<Date> reportedAt = std::nullopt;
    std::vector<PullRequest> pullRequests{};
    Steps steps{};
    std::vector<Criterion> criteria{};
    std::vector<std::string> risks{};
    std::vector<std::string> touches{};
    std::vector<Screenshot> screenshots{};
    std::vector<Session> sessions{};

    bool operator==(const ItemRun&) const = default;
};

}
