#pragma once
// The review screen's rules over a run while it is live and once it waits for review: the tabs,
// the latest agent review, short duration texts, a run's one-line progress, the order of gate
// results and the newest-first event feed. All pure: they read only their arguments, the
// current time included, and never fail. The group rules of the same namespace are in
// AgentRunGroups.h.
#include "PennoakCore/RunDetail.h"
#include "PennoakCore/RunProgress.h"
#include "PennoakCore/RunSummary.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace AgentRunReview {

enum class Tab { overview, feedback, screenshots, videos, decisions, tests, changes, run };
inline constexpr std::array<Tab, 8> allTabs{Tab::overview,  Tab::feedback, Tab::screenshots, Tab::videos,
                                            Tab::decisions, Tab::tests,    Tab::changes,     Tab::run};
std::string_view word(Tab);  // the case's name: "overview", ...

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
