#pragma once
// The review screen's rules over a run while it is live and once it waits for review: the tabs,
// criteria counts, decisions, who may act, approve, cancel or comment, how far the merge of an
// approved run has got, what blocks or goes with a send-back, the reviewers, a decision answer,
// the latest agent review, short duration texts, a run's one-line progress, the order of gate
// results and the newest-first event feed. All pure: they read only their arguments, the
// current time included, and never fail. The sentences stand here beside their rules. The group
// rules of the same namespace are in AgentRunGroups.h, repository rows and screenshots in
// AgentRunRepos.h, comment references in AgentRunCommentRef.h.
#include "PennoakCore/Runs/CriteriaCounts.h"
#include "PennoakCore/Runs/Decisions.h"
#include "PennoakCore/Models/Item.h"
#include "PennoakCore/Runs/Package.h"
#include "PennoakCore/Runs/RunDetail.h"
#include "PennoakCore/Runs/RunProgress.h"
#include "PennoakCore/Runs/RunSummary.h"
#include "Platform/EnumWords.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace AgentRunReview {

enum class Tab { overview, feedback, screenshots, videos, decisions, tests, changes, run };
inline constexpr std::array<Tab, 8> allTabs{Tab::overview,  Tab::feedback, Tab::screenshots, Tab::videos,
                                            Tab::decisions, Tab::tests,    Tab::changes,     Tab::run};
std::string title(Tab);  // "Overview", ..., "Tests & CI", ...

}

// A tab's word is also its id.
template <>
struct EnumWords<AgentRunReview::Tab> {
    using Tab = AgentRunReview::Tab;
    static constexpr std::pair<Tab, std::string_view> cases[] = {
        {Tab::overview, "overview"},       {Tab::feedback, "feedback"},
        {Tab::screenshots, "screenshots"}, {Tab::videos, "videos"},
        {Tab::decisions, "decisions"},     {Tab::tests, "tests"},
        {Tab::changes, "changes"},         {Tab::run, "run"},
    };
};

namespace AgentRunReview {

// The tabs of the run's review screen, in their order: overview, tests, changes and run always;
// feedback once the run is no longer with the agent; screenshots, videos and decisions when it has any.
std::vector<Tab> tabs(const Pennoak::RunDetail&);

// The criteria by state; `total` counts them all, those of unknown state too.
Pennoak::CriteriaCounts criteriaCounts(const std::vector<Pennoak::Package::Criterion>&);

// The package on show came from a round before the run's current one.
bool packageIsFromEarlierRound(const Pennoak::RunDetail&);

// The run's decisions without an answer, and with one, each in order.
std::vector<Pennoak::Decision> openDecisions(const Pennoak::RunDetail&);
std::vector<Pennoak::Decision> answeredDecisions(const Pennoak::RunDetail&);
// "2 of 3 open", "1 decision, answered", "3 decisions, all answered"; absent without decisions.
std::optional<std::string> decisionsLine(const Pennoak::RunDetail&);

struct Review {
    std::int64_t round = 0;
    Pennoak::ReviewerResult reviewer;
    bool operator==(const Review&) const = default;
};

// The last round, in the detail's order, that has a reviewer result, with that round's number.
std::optional<Review> latestReview(const Pennoak::RunDetail&);

// "42s" under a minute (negative counts as 0); then minutes rounded half away from zero: "5m",
// or from an hour on "2h 5m".
std::string duration(std::int64_t milliseconds);

// Who may do what, by status: act (approve or send back) only on a run awaiting review; cancel
// while queued, building, reviewing or awaiting review; comment while the run is active.
bool canAct(Pennoak::RunStatus);
bool canCancel(Pennoak::RunStatus);
bool canComment(Pennoak::RunStatus);
// The approve button works on a run awaiting review that is not stopped for a person.
bool canApprove(const Pennoak::RunSummary&);
// "Try the merge again" after a failed merge, else "Approve and merge".
std::string approveLabel(const Pennoak::RunSummary&);

// How far the merge of an approved run has got.
enum class MergeStanding { waiting, merging, byHand, failed, merged };
inline constexpr std::array<MergeStanding, 5> allMergeStandings{MergeStanding::waiting, MergeStanding::merging,
                                                                MergeStanding::byHand, MergeStanding::failed,
                                                                MergeStanding::merged};
std::optional<MergeStanding> mergeStanding(const Pennoak::RunSummary&);
// The sentence on an approved run's merge; absent once merged and for runs not approved.
std::optional<std::string> approvalLine(const Pennoak::RunSummary&);
// The short line while a merge is asked for or running.
std::optional<std::string> mergeLine(const Pennoak::RunSummary&);

// Whether the run may go back with `note` as typed: when the service allows it, and, when it
// asks for a note, the note is not blank.
bool canSendBack(const Pennoak::RunDetail&, std::string_view note);
// Why the send-back button does not work, for the person.
std::optional<std::string> sendBackBlocker(const Pennoak::RunDetail&, std::string_view note);
// What would go back: "your note, 2 answers, 1 comment", or "Nothing yet".
std::string sendBackContents(const Pennoak::RunDetail&, std::string_view note);

// "Ada", "Ada and Bo", "Ada and 2 others"; absent without reviewers.
std::optional<std::string> reviewersLine(const std::vector<Pennoak::Person>&);
// The reviewer ids to send after one click on `id`: without it when it is there, else with it appended.
std::vector<std::string> toggling(const std::string& id, const std::vector<Pennoak::Person>& reviewers);

struct AnswerPayload {
    std::string answer;
    std::string note;
    bool operator==(const AnswerPayload&) const = default;
};
// A chosen option with the trimmed text as its note, else the trimmed text as the answer;
// absent when there is nothing to send.
std::optional<AnswerPayload> answerPayload(const std::optional<std::string>& option, std::string_view text);

// `run` while the run is with the agent, else `overview`.
Tab defaultTab(Pennoak::RunStatus);

// How long a phase took, or has taken so far when active: absent without a start, for a phase
// that neither ended nor is active, and under one second.
std::optional<std::string> phaseDuration(const Pennoak::RunProgress::Phase&, Date now);

struct ProgressLine {
    std::string phase;               // the phase word's display text
    std::optional<std::string> now;  // absent when not sent or empty
    bool operator==(const ProgressLine&) const = default;
};
// A run's one-line progress in lists, only while the run is with the agent and has a phase.
std::optional<ProgressLine> progressLine(const Pennoak::RunSummary&);

// Running gates first, then the rest, each part in the given order.
std::vector<Pennoak::RunProgress::Gate> liveGates(const std::vector<Pennoak::RunProgress::Gate>&);

// The events newest first, at most `limit` of them.
std::vector<Pennoak::RunProgress::Event> feed(const std::vector<Pennoak::RunProgress::Event>&, std::size_t limit);

}
