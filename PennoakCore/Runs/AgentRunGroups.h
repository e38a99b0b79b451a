#pragma once
// The review rules for runs that build several logs together: naming a run, what a queued run
// waits for, one log's share of a group run's detail, which logs go back on a send-back, planning
// a group run for an epic, and the logs linked to a log. Pure: no state, no failure.
#include "PennoakCore/Runs/AgentRunReview.h"
#include "PennoakCore/Models/Item.h"
#include "PennoakCore/Runs/Package.h"
#include "PennoakCore/Runs/RunDetail.h"
#include "PennoakCore/Runs/RunGroup.h"
#include "PennoakCore/Runs/RunSummary.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace AgentRunReview {

// The most logs one group run may build.
inline constexpr std::int64_t groupMaxLogs = 8;

// A log reference to the references of the logs that block it.
using Blockers = std::map<std::string, std::vector<std::string>>;

struct GroupPlan {
    std::vector<Pennoak::Item> build;  // in build order
    std::vector<Pennoak::GroupSkip> skipped;
    std::optional<std::string> problem = std::nullopt;  // why the plan cannot be sent; kept with the lists
    bool operator==(const GroupPlan&) const = default;
};

struct RunName {
    std::string ref;
    std::string title;
    bool operator==(const RunName&) const = default;
};
// The epic of a group, else its first member (" + n" more), else the run's own log.
RunName groupTitle(const Pennoak::RunSummary&);

// "Waiting for a, b" for a queued run that says what it waits for.
std::optional<std::string> waitingLine(const Pennoak::RunSummary&);

// The package's criteria of log `ref`, in package order.
std::vector<Pennoak::Package::Criterion> criteria(const std::string& ref, const Pennoak::RunDetail&);
// The package's result for log `ref`.
std::optional<Pennoak::PackageLog> packageLog(const std::string& ref, const Pennoak::RunDetail&);

struct LogReview {
    std::int64_t round = 0;
    Pennoak::LogVerdict verdict;
    bool operator==(const LogReview&) const = default;
};
// The latest review's verdict on log `ref`, with the round that gave it.
std::optional<LogReview> logVerdict(const std::string& ref, const Pennoak::RunDetail&);

// The members ticked when the person opens the send-back: those waiting on a person or not yet
// built, with criteria not met or disputed, or whose latest verdict asks for changes; all of
// them when none is.
std::set<std::string> defaultSendBackLogs(const Pennoak::RunDetail&);
// The `logs` of a send-back: absent when the whole run goes back (no group, or every member
// ticked), else the ticked members in member order, possibly none.
std::optional<std::vector<std::string>> sendBackLogs(const std::set<std::string>& ticked, const Pennoak::RunDetail&);
// Why the send-back cannot go as ticked: a group run with no member ticked.
std::optional<std::string> sendBackLogsBlocker(const std::set<std::string>& ticked, const Pennoak::RunDetail&);

// The logs a run covers: its members, or its own log.
std::vector<std::string> memberRefs(const Pennoak::RunSummary&);

// Every log after the logs in the list that block it; on a cycle, the first remaining log goes next.
std::vector<std::string> orderAfterBlockers(const std::vector<std::string>& refs, const Blockers& blockers);

// Which open children of `epic` one group run would build, in which order, and which are left out.
GroupPlan epicPlan(const Pennoak::Item& epic, const std::vector<Pennoak::Item>& children,
                   const std::vector<Pennoak::RunSummary>& runs, const Blockers& blockers);

struct LinkedSection {
    Pennoak::LinkRelation relation = Pennoak::LinkRelation::unknown;
    std::vector<Pennoak::LinkedLog> logs;
    bool operator==(const LinkedSection&) const = default;
};
// Ticked by default: the logs that block it and that no run holds yet.
std::set<std::string> linkedTicks(const Pennoak::LinkedPreview&);
// The linked logs by relation, in the relations' order; empty relations give no section.
std::vector<LinkedSection> linkedSections(const Pennoak::LinkedPreview&);
// `number`, then the numbers of the ticked linked logs that no run holds, in preview order.
std::vector<std::int64_t> togetherNumbers(std::int64_t number, const std::set<std::string>& ticked,
                                          const Pennoak::LinkedPreview& preview);

}
