#pragma once
// What a workspace shows about the run of its work: one status word with the reasons behind it,
// what speaks against merging now, the pull requests with their CI, the run's criteria, risks,
// steps and logs, and the local git counts.
//
// A run arrives either as a log's item run or as an unattended run's detail; both become one
// origin-neutral `RunView::Run`, and `RunView::make` joins it with the branch's counts and GitHub's
// answer about its pull request. Everything here is a pure function of values: no clock, no
// files, no failures. The run view reads only the first pull request of `pulls` for its status,
// CI and merge warnings, so `pulls` puts the one that matters most first.
#include "PennoakCore/Channel/ItemRun.h"
#include "PennoakCore/Runs/RunDetail.h"
#include "QuillmarshCore/Git/GitDiff.h"
#include "QuillmarshCore/Git/GitHubCLI.h"
#include "QuillmarshCore/Projects/Workspace.h"
#include "Platform/EnumWords.h"
#include "Platform/Iso8601.h"
#include "Platform/Url.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct RunView {
    // The CI state of the work.
    struct CI {
        enum class Case { running, failing, passing, unknown, notStarted };
        Case value = Case::unknown;
        std::optional<std::int64_t> done = std::nullopt;   // running: checks finished, when known
        std::optional<std::int64_t> of = std::nullopt;     // running: out of this many, when known
        std::vector<std::string> names{};                  // failing: the failing checks' names
        std::optional<std::int64_t> count = std::nullopt;  // passing: how many checks, when known

        static CI running(std::optional<std::int64_t> done, std::optional<std::int64_t> of);
        static CI failing(std::vector<std::string> names);
        static CI passing(std::optional<std::int64_t> count = std::nullopt);
        // From an unattended run's review package: pending is running with nothing counted, and
        // failing names the checks whose state is fail.
        static CI fromPackage(const Pennoak::Package::CI&);

        bool isPassing() const { return value == Case::passing; }
        std::string label() const;  // "CI running · 3 of 5 checks", "CI passing · 1 check", ...
        bool operator==(const CI&) const = default;
    };

    // Change counts of the work; any of them may be unknown.
    struct Local {
        std::optional<std::int64_t> commits = std::nullopt;
        std::optional<std::int64_t> added = std::nullopt;
        std::optional<std::int64_t> removed = std::nullopt;
        std::optional<std::int64_t> files = std::nullopt;

        // `commits` as given; lines and files summed from `diff` (a file without counts adds 0,
        // untracked files count as files); all three absent without a diff.
        static Local make(std::optional<std::int64_t> commits, const std::optional<DiffSummary>& diff);
        // Each count kept when present, else taken from `other`.
        Local filled(const std::optional<Local>& other) const;
        bool isEmpty() const { return !commits && !added && !removed && !files; }
        bool operator==(const Local&) const = default;
    };

    // One origin-neutral description of a run.
    struct Run {
        enum class Origin { local, tollgrave };
        enum class Phase {
            working,
            waitingOnPerson,
            readyForReview,
            agentReview,
            unreported,    // an open item run that reports no state
            unrecognised,  // a status or state word the system does not know
            merged,
            closed,
            dropped
        };

        Origin origin = Origin::local;
        std::string id{};
        Phase phase = Phase::unreported;
        std::optional<std::string> summary = std::nullopt;
        std::optional<std::string> mainLog = std::nullopt;  // ref of the log the run is for
        std::vector<Pennoak::ItemRun::Log> logs{};
        std::vector<Pennoak::ItemRun::PullRequest> pullRequests{};
        Pennoak::ItemRun::Steps steps{};
        std::vector<Pennoak::ItemRun::Criterion> criteria{};
        std::vector<std::string> risks{};
        std::vector<std::string> touches{};
        std::vector<Pennoak::ItemRun::Screenshot> screenshots{};
        std::vector<Pennoak::ItemRun::Session> sessions{};
        std::optional<std::string> openedBy = std::nullopt;
        std::optional<Date> openedAt = std::nullopt;
        std::optional<Date> updatedAt = std::nullopt;
        std::optional<Date> reportedAt = std::nullopt;
        std::optional<Date> closedAt = std::nullopt;
        std::optional<CI> reportedCI = std::nullopt;
        std::optional<Local> reportedLocal = std::nullopt;
        bool couldNotMerge = false;  // the run ended because its merge failed
        std::optional<std::string> note = std::nullopt;

        // A log's item run.
        static Run from(const Pennoak::ItemRun&);
        // An unattended run; `waitingOnPerson` is the caller's flag that the run waits on the person.
        static Run from(const Pennoak::RunDetail&, bool waitingOnPerson);

        // The first entry whose text is a GitHub pull request's address, as that address.
        std::optional<Url> pullRequestLink() const;
        bool operator==(const Run&) const = default;
    };

    enum class Status { working, waitingOnYou, inReview, needsALook, readyToMerge, merged, closed, dropped, noRun };

    // One reason behind a status, or one warning against merging.
    struct Reason {
        // The order in which reasons are listed; 5 to 14 are the ones that need a look.
        enum class Kind {
            runEnded = 0,
            unrecognisedState = 1,
            stillWorking = 2,
            waitingOnYou = 3,
            underReview = 4,
            criterionNotMet = 5,
            criterionDisputed = 6,
            criterionUnreadable = 7,
            conflicting = 8,
            ciFailing = 9,
            changesRequested = 10,
            couldNotMerge = 11,
            noPullRequest = 12,
            pullRequestClosed = 13,
            risk = 14,
            ciRunning = 15,
            ciNotStarted = 16,
            draft = 17,
            pullRequestStateUnknown = 18,
            runStale = 19,
            githubStale = 20
        };

        Kind kind = Kind::runEnded;
        std::optional<std::string> log = std::nullopt;    // criterion reasons
        std::string text{};                               // criterion reasons: the task; risk: its text
        std::vector<std::string> checks{};                // ciFailing: the failing checks' names
        std::optional<std::int64_t> done = std::nullopt;  // ciRunning
        std::optional<std::int64_t> of = std::nullopt;    // ciRunning
        std::optional<std::string> note = std::nullopt;   // couldNotMerge
        Run::Phase phase = Run::Phase::working;           // runEnded

        static Reason criterionNotMet(std::optional<std::string> log, std::string task);
        static Reason criterionDisputed(std::optional<std::string> log, std::string task);
        static Reason criterionUnreadable(std::optional<std::string> log, std::string task);
        static Reason risk(std::string text);
        static Reason ciFailing(std::vector<std::string> checks);
        static Reason ciRunning(std::optional<std::int64_t> done, std::optional<std::int64_t> of);
        static Reason couldNotMerge(std::optional<std::string> note);
        static Reason runEnded(Run::Phase);

        bool needsALook() const;
        std::string sentence() const;  // "Not met: <task>", "CI running: 3 of 5 checks finished", ...
        // The kind's number, ":", for criteria the log and ":", then the sentence; reasons with one
        // id are one reason.
        std::string id() const;
        bool operator==(const Reason&) const = default;
    };

    // One pull request as the run view sees it.
    struct Pull {
        std::optional<std::int64_t> number = std::nullopt;
        std::optional<std::string> repo = std::nullopt;  // owner/name
        std::optional<Url> url = std::nullopt;
        std::optional<PullRequest::State> state = std::nullopt;  // absent when it cannot be told
        bool conflicting = false;
        bool fromGitHub = false;  // from GitHub's own answer, not only the run's report
        std::optional<PullRequest> pullRequest = std::nullopt;

        bool isOpen() const;    // open or draft
        bool canMerge() const;  // from GitHub and open; a draft cannot be merged
        // The address when there is one, else "<repo>#<number>" with "?" for no number.
        std::string id() const;
        bool operator==(const Pull&) const = default;
    };

    // One reported step as shown.
    struct Step {
        std::int64_t seq = 0;
        Pennoak::ItemRun::StepKind kind;
        std::optional<std::string> label = std::nullopt;
        std::string text{};
        std::optional<Date> at = std::nullopt;

        std::int64_t id() const { return seq; }
        bool operator==(const Step&) const = default;
    };

    Status status = Status::noRun;
    std::vector<Reason> reasons{};        // empty for working, waitingOnYou, merged, closed, dropped, noRun
    std::vector<Reason> mergeWarnings{};  // empty unless the first pull request is open or a draft
    bool canMerge = false;
    std::optional<Run::Origin> origin = std::nullopt;
    std::optional<std::string> runID = std::nullopt;
    std::optional<std::string> ref = std::nullopt;
    std::optional<std::string> title = std::nullopt;
    std::optional<std::string> summary = std::nullopt;
    Local local{};
    std::optional<Pull> pull = std::nullopt;  // the first of `pulls`
    std::vector<Pull> pulls{};
    std::optional<PullRequest> pullRequest = std::nullopt;  // GitHub's, fresh or the last known one
    std::optional<PullRequestStatus> github = std::nullopt;
    bool githubIsStale = false;  // GitHub was not reached and the last known pull request stands in
    bool runIsStale = false;
    CI ci{};
    std::vector<Pennoak::ItemRun::Criterion> criteria{};  // not met, disputed, unknown, met
    std::vector<std::string> risks{};
    std::vector<std::string> touches{};
    std::vector<Pennoak::ItemRun::Log> logs{};  // main logs first
    std::vector<Pennoak::ItemRun::Screenshot> screenshots{};
    std::vector<Step> steps{};  // newest first
    std::optional<std::string> rollUp = std::nullopt;
    std::int64_t stepsNotKept = 0;
    std::vector<Pennoak::ItemRun::Session> sessions{};
    std::optional<std::string> waitingFor = std::nullopt;  // only while waiting on the person
    std::optional<std::string> note = std::nullopt;
    std::optional<std::string> openedBy = std::nullopt;
    std::optional<Date> openedAt = std::nullopt;
    std::optional<Date> updatedAt = std::nullopt;
    std::optional<Date> reportedAt = std::nullopt;
    std::optional<Date> closedAt = std::nullopt;

    // The view of `run` (none when the workspace has no run yet) for a workspace working on
    // `target`, with the caller's counts of its branch, the latest GitHub lookup and the pull
    // request an earlier lookup found (used only when the latest failed or was rate limited).
    // `runIsStale`: the caller's latest reads of the run failed.
    static RunView make(const std::optional<Run>& run, const std::optional<Workspace::Target>& target,
                        const Local& local, const std::optional<PullRequestStatus>& github,
                        const std::optional<PullRequest>& lastPullRequest, bool runIsStale);

    // The phrases of `reasons`, one per kind in first-appearance order; a counted kind says the
    // larger of its tally and the count `counts` gives.
    std::vector<std::string> reasonLine() const;
    std::int64_t criteriaMet() const;

    // The run's pull requests joined with GitHub's `pullRequest`: repeats folded, GitHub's facts
    // preferred, the one that matters most first. (Named apart from the field it fills.)
    static std::vector<Pull> pullsOf(const Run&, const std::optional<PullRequest>& pullRequest);
    static std::vector<std::string> line(const std::vector<Reason>& reasons,
                                         const std::map<Reason::Kind, std::int64_t>& counts);
    // "6 steps · tests run once · 2 reviews · and 4 more not kept"; none without steps.
    static std::optional<std::string> rollUpOf(const Pennoak::ItemRun::Steps&);
    static std::optional<std::string> label(const Pennoak::ItemRun::StepKind&);

    bool operator==(const RunView&) const = default;
};

namespace RunViewWords {

inline constexpr std::array<RunView::Run::Phase, 9> allPhases{
    RunView::Run::Phase::working,     RunView::Run::Phase::waitingOnPerson, RunView::Run::Phase::readyForReview,
    RunView::Run::Phase::agentReview, RunView::Run::Phase::unreported,      RunView::Run::Phase::unrecognised,
    RunView::Run::Phase::merged,      RunView::Run::Phase::closed,          RunView::Run::Phase::dropped};
inline constexpr std::array<RunView::Status, 9> allStatuses{
    RunView::Status::working,    RunView::Status::waitingOnYou, RunView::Status::inReview,
    RunView::Status::needsALook, RunView::Status::readyToMerge, RunView::Status::merged,
    RunView::Status::closed,     RunView::Status::dropped,      RunView::Status::noRun};

bool isFinal(RunView::Run::Phase);       // merged, closed, dropped
bool isFinal(RunView::Status);           // merged, closed, dropped
std::string_view word(RunView::Status);  // "Waiting on you", ...
// The reason kind whose number is `raw`.
std::optional<RunView::Reason::Kind> kindFromRaw(int);

}

// A status's word is its case name.
template <>
struct EnumWords<RunView::Status> {
    using Status = RunView::Status;
    static constexpr std::pair<Status, std::string_view> cases[] = {
        {Status::working, "working"},       {Status::waitingOnYou, "waitingOnYou"}, {Status::inReview, "inReview"},
        {Status::needsALook, "needsALook"}, {Status::readyToMerge, "readyToMerge"}, {Status::merged, "merged"},
        {Status::closed, "closed"},         {Status::dropped, "dropped"},           {Status::noRun, "noRun"},
    };
};

template <>
struct EnumWords<RunView::Run::Origin> {
    using Origin = RunView::Run::Origin;
    static constexpr std::pair<Origin, std::string_view> cases[] = {{Origin::local, "local"},
                                                                    {Origin::tollgrave, "tollgrave"}};
};
