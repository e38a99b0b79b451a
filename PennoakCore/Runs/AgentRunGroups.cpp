/*
 * Review rules for runs, most of which branch on whether a run builds a group: `members` gives a
 * group run's member list or null, and callers treat null as a run of one log. The send-back flow
 * works in three steps: `defaultSendBackLogs` picks the first ticks, `sendBackLogs` turns ticks
 * into the request's list, and `sendBackLogsBlocker` refuses a group send-back with nothing
 * ticked. `epicPlan` filters an epic's children, skips those done or held by an active run, orders
 * the rest with `orderAfterBlockers`, and records why the plan cannot go.
 */
#include "PennoakCore/Runs/AgentRunGroups.h"

#include "Platform/Text.h"

#include <algorithm>

using namespace Pennoak;

namespace AgentRunReview {

namespace {

const std::vector<RunGroup::Member>* members(const RunSummary& summary) {
    if (!summary.isGroup()) return nullptr;
    return &summary.group->items;
}

bool contains(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// The first entry for the log in the review's per-log list gives the verdict.
std::optional<Verdict> verdictOn(const std::string& ref, const std::optional<Review>& review) {
    if (!review) return std::nullopt;
    for (const auto& entry : review->reviewer.perLog)
        if (entry.ref == ref) return entry.verdict;
    return std::nullopt;
}

}

RunName groupTitle(const RunSummary& summary) {
    if (const auto* group = members(summary)) {
        // An epic's own reference and title win over the members'.
        if (summary.group->epic) return {summary.group->epic->ref, summary.group->epic->title};
        std::string title = group->front().title;
        // Three members, the first titled "Fix login", give "Fix login + 2" under the first
        // member's reference.
        if (group->size() > 1) title += " + " + std::to_string(group->size() - 1);
        return {group->front().ref, title};
    }
    return {summary.item.ref, summary.item.title};
}

std::optional<std::string> waitingLine(const RunSummary& summary) {
    // Only a queued run that names at least one thing gets the line.
    if (summary.status != RunStatus::queued || !summary.waitingOn || summary.waitingOn->empty()) return std::nullopt;
    return "Waiting for " + Text::joined(*summary.waitingOn, ", ");
}

std::vector<Package::Criterion> criteria(const std::string& ref, const RunDetail& detail) {
    std::vector<Package::Criterion> out;
    if (!detail.package) return out;
    for (const auto& criterion : detail.package->criteria)
        if (criterion.log == ref) out.push_back(criterion);
    return out;
}

std::optional<PackageLog> packageLog(const std::string& ref, const RunDetail& detail) {
    if (!detail.package || !detail.package->logs) return std::nullopt;
    for (const auto& log : *detail.package->logs)
        if (log.ref == ref) return log;
    return std::nullopt;
}

std::optional<LogReview> logVerdict(const std::string& ref, const RunDetail& detail) {
    auto review = latestReview(detail);
    if (!review) return std::nullopt;
    for (const auto& entry : review->reviewer.perLog)
        if (entry.ref == ref) return LogReview{review->round, entry};
    return std::nullopt;
}

std::set<std::string> defaultSendBackLogs(const RunDetail& detail) {
    const auto* group = members(detail.summary);
    if (!group) return {};
    auto review = latestReview(detail);
    std::set<std::string> picked, all;
    for (const auto& member : *group) {
        all.insert(member.ref);
        bool waiting = member.status == MemberStatus::needsPerson || member.status == MemberStatus::pending;
        // A member is short when any of its criteria are not met or disputed; a member without
        // criteria counts is not.
        bool short_ = member.criteria && member.criteria->notMet + member.criteria->disputed > 0;
        // An absent verdict is never equal to `changesRequested`, so members the latest review did
        // not judge are picked only by the other tests.
        if (waiting || short_ || verdictOn(member.ref, review) == Verdict::changesRequested) picked.insert(member.ref);
    }
    // When no member needs another round, every member starts ticked.
    return picked.empty() ? all : picked;
}

std::optional<std::vector<std::string>> sendBackLogs(const std::set<std::string>& ticked, const RunDetail& detail) {
    const auto* group = members(detail.summary);
    if (!group) return std::nullopt;
    std::vector<std::string> kept;
    // Kept in member order; ticked references that are not members are dropped.
    for (const auto& member : *group)
        if (ticked.contains(member.ref)) kept.push_back(member.ref);
    // Every member ticked means the whole run goes back, which is written the same as a run that
    // is not a group.
    if (kept.size() == group->size()) return std::nullopt;
    return kept;
}

std::optional<std::string> sendBackLogsBlocker(const std::set<std::string>& ticked, const RunDetail& detail) {
    auto logs = sendBackLogs(ticked, detail);
    // Only an empty list blocks; an absent list means the whole run and is allowed.
    if (logs && logs->empty()) return "Tick at least one log for the next round.";
    return std::nullopt;
}

std::vector<std::string> memberRefs(const RunSummary& summary) {
    const auto* group = members(summary);
    if (!group) return {summary.item.ref};
    std::vector<std::string> refs;
    for (const auto& member : *group) refs.push_back(member.ref);
    return refs;
}

std::vector<std::string> orderAfterBlockers(const std::vector<std::string>& refs, const Blockers& blockers) {
    // Blockers outside the list are ignored, so a log blocked only by logs not being built is free
    // at once.
    const std::set<std::string> group(refs.begin(), refs.end());
    std::vector<std::string> remaining = refs, ordered;
    std::multiset<std::string> placed;
    auto isFree = [&](const std::string& ref) {
        auto entry = blockers.find(ref);
        if (entry == blockers.end()) return true;
        return std::all_of(entry->second.begin(), entry->second.end(), [&](const std::string& blocker) {
            return !group.contains(blocker) || placed.contains(blocker);
        });
    };
    while (!remaining.empty()) {
        auto next = std::find_if(remaining.begin(), remaining.end(), isFree);
        // With refs [a, b] and blockers {a: [b]}, b is placed first and then a; if b were also
        // blocked by a, neither would be free and a would be taken first.
        if (next == remaining.end()) next = remaining.begin();  // a cycle: take the first remaining
        placed.insert(*next);
        ordered.push_back(std::move(*next));
        remaining.erase(next);
    }
    return ordered;
}

GroupPlan epicPlan(const Item& epic, const std::vector<Item>& children, const std::vector<RunSummary>& runs,
                   const Blockers& blockers) {
    std::vector<Item> candidates;
    for (const auto& child : children)
        if (child.kind != "epic") candidates.push_back(child);
    // Ordered by sort order, then by number; the stable sort keeps the input order of exact ties.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Item& a, const Item& b) {
        if (a.sortOrder != b.sortOrder) return a.sortOrder < b.sortOrder;
        return a.number < b.number;
    });

    GroupPlan plan;
    std::vector<Item> build;
    for (const auto& candidate : candidates) {
        if (candidate.status == Status::done) {
            plan.skipped.push_back({candidate.ref, "done"});
            continue;
        }
        // A child is held when an active run on the same board covers its reference, either as its
        // own log or as a group member.
        auto holder = std::find_if(runs.begin(), runs.end(), [&](const RunSummary& run) {
            return isActive(run.status) && contains(memberRefs(run), candidate.ref) &&
                   run.board.slug == candidate.project.slug;
        });
        if (holder != runs.end()) {
            plan.skipped.push_back({candidate.ref,
                                    "already in an active run (" + Text::lowercased(label(holder->status)) + ")",
                                    holder->id});
            continue;
        }
        build.push_back(candidate);
    }

    std::vector<std::string> refs;
    for (const auto& item : build) refs.push_back(item.ref);
    // The blocker order is applied to the refs and each is mapped back to its item.
    for (const auto& ref : orderAfterBlockers(refs, blockers))
        plan.build.push_back(
            *std::find_if(build.begin(), build.end(), [&](const Item& item) { return item.ref == ref; }));

    // The problem is set alongside the filled lists: zero logs, a single log (better sent alone),
    // or more than `groupMaxLogs` (9 or more) each get a message.
    auto n = std::int64_t(plan.build.size());
    if (n == 0) {
        plan.problem = epic.ref + " has no open logs to build.";
    } else if (n == 1) {
        plan.problem =
            epic.ref + " has only one open log to build; send " + plan.build.front().ref + " on its own instead.";
    } else if (n > groupMaxLogs) {
        plan.problem = "A group run builds at most " + std::to_string(groupMaxLogs) + " logs (this would be " +
                       std::to_string(n) + "). Split it into smaller groups.";
    }
    return plan;
}

std::set<std::string> linkedTicks(const LinkedPreview& preview) {
    std::set<std::string> ticks;
    for (const auto& log : preview.linked)
        if (log.relation == LinkRelation::blockedBy && !log.activeRunId) ticks.insert(log.ref);
    return ticks;
}

std::vector<LinkedSection> linkedSections(const LinkedPreview& preview) {
    std::vector<LinkedSection> sections;
    // Sections follow the order of `allLinkRelations`, not the order of the preview.
    for (auto relation : allLinkRelations) {
        LinkedSection section{relation, {}};
        for (const auto& log : preview.linked)
            if (log.relation == relation) section.logs.push_back(log);
        if (!section.logs.empty()) sections.push_back(std::move(section));
    }
    return sections;
}

std::vector<std::int64_t> togetherNumbers(std::int64_t number, const std::set<std::string>& ticked,
                                          const LinkedPreview& preview) {
    std::vector<std::int64_t> numbers{number};
    for (const auto& log : preview.linked)
        if (ticked.contains(log.ref) && !log.activeRunId && log.number != number) numbers.push_back(log.number);
    return numbers;
}

}
