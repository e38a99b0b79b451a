#pragma once
// The run record of one log as the agents working on it report it, whatever started the run: its
// status and working state, summary, logs, pull requests, one page of its steps with the service's
// per-kind counts, acceptance criteria, risks, touched paths, screenshots and work sessions.
// Plain values: the words the service may extend (status, state, pull-request state, step kind)
// keep an unfamiliar word as written, and compare by it. Read leniently from the service's loose
// answer: only a run without an id is unreadable; an entry that lacks what it needs is dropped, and
// every other field that does not read takes its default.
#include "PennoakCore/Models/Item.h"
#include "Platform/Worded.h"
#include "PennoakCore/Runs/RunStatus.h"
#include "PennoakCore/Models/WorkSession.h"
#include "PennoakCore/Channel/ChannelEvent.h"
#include "Platform/Iso8601.h"
#include "Platform/Url.h"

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

        static std::optional<Log> read(const LooseJSON& value);  // nothing without a `ref`
        bool operator==(const Log&) const = default;
    };

    struct PullRequest {
        using State = Worded<ItemRunPRState>;

        std::string url{};  // as reported; not necessarily an address
        std::optional<std::string> repo = std::nullopt;
        std::optional<std::int64_t> number = std::nullopt;
        std::optional<State> state = std::nullopt;

        const std::string& id() const { return url; }
        // `url` when it is an http or https address with a host.
        std::optional<Url> webURL() const;
        static std::optional<PullRequest> read(const LooseJSON& value);  // nothing without a `url`
        bool operator==(const PullRequest&) const = default;
    };

    struct Step {
        std::int64_t seq = 0;  // rises with time
        StepKind kind{};
        std::string text{};
        std::optional<Date> at = std::nullopt;

        std::int64_t id() const { return seq; }
        static std::optional<Step> read(const LooseJSON& value);  // nothing without a whole `seq`
        bool operator==(const Step&) const = default;
    };

    // One page of a run's steps with the service's counters.
    struct Steps {
        std::int64_t total = 0;
        std::int64_t stored = 0;
        std::int64_t notStored = 0;
        std::int64_t cap = 500;                                // the most steps the service keeps for one run
        std::map<std::string, std::int64_t> byKind{};          // a kind's wire word to its count over the whole run
        std::vector<Step> items{};                             // the steps on this page, by `seq`
        std::optional<std::int64_t> nextAfter = std::nullopt;  // present when more steps follow

        // Never fails: no page reads as the empty page.
        static Steps read(const LooseJSON* value);
        // The service's count for `kind` (an unfamiliar kind under its own word); 0 when it has none.
        std::int64_t count(const StepKind& kind) const;
        std::optional<std::int64_t> lastSeq() const {
            return items.empty() ? std::nullopt : std::optional(items.back().seq);
        }
        bool operator==(const Steps&) const = default;
    };

    struct Criterion {
        std::optional<std::string> log = std::nullopt;  // the key of the log it belongs to
        std::string task{};
        CriterionState state = CriterionState::unknown;
        std::optional<std::string> evidence = std::nullopt;
        bool matched = false;

        static std::optional<Criterion> read(const LooseJSON& value);  // nothing without a `task`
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

        static std::optional<Screenshot> read(const LooseJSON& value);  // nothing without an `id`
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

    // Nothing unless `value` is an object with a non-blank `id`.
    static std::optional<ItemRun> read(const LooseJSON& value);
    // This held run with a later `page` of it: the page's fields, the held steps kept and the page's
    // newer steps after them. A page of another run replaces the held one whole.
    ItemRun appending(const ItemRun& page) const;

    bool operator==(const ItemRun&) const = default;
};

// Merged, done and dropped; an open run or an unfamiliar status is not closed.
bool isClosed(const ItemRun::Status& status);

// The answer of the item-run call: the log and, when it has one, its run.
struct ItemRunRead {
    std::optional<ChannelItem> item = std::nullopt;
    std::optional<ItemRun> run = std::nullopt;

    // Nothing unless the answer is an object holding `run` or `item`.
    static std::optional<ItemRunRead> read(const LooseJSON& value);
    bool operator==(const ItemRunRead&) const = default;
};

}
