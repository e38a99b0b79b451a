/*
 * Builds the plan by testing its cases in a fixed order: linked, then team boards, then a team
 * without boards, then personal boards, so the first case that matches wins.
 */
#include "QuillmarshCore/Setup/FirstRunBoardPlan.h"

#include <algorithm>

namespace FirstRun {

BoardPlan boardPlan(const std::optional<Pennoak::Me>& me, const std::optional<std::string>& linked) {
    if (linked) return {BoardPlan::Linked{*linked}};
    if (!me) return {BoardPlan::Unknown{}};
    std::vector<const Pennoak::Me::Org*> teams;
    for (const auto& org : me->orgs)
        if (!org.personal) teams.push_back(&org);
    std::vector<Pennoak::ProjectRef> candidates;
    for (const auto& project : me->projects) {
        // A board is a team board only if it is not personal and its `orgId` names a non-personal
        // entry of `orgs`. A board whose organisation is missing from `orgs` is dropped.
        if (project.personal) continue;
        if (std::any_of(teams.begin(), teams.end(), [&](auto org) { return org->id == project.orgId; }))
            candidates.push_back(project);
    }
    if (candidates.size() == 1) return {BoardPlan::Adopt{candidates.front()}};
    if (candidates.size() > 1) return {BoardPlan::Choose{std::move(candidates)}};
    // Reached only when there is no team board at all.
    if (!teams.empty()) return {BoardPlan::Create{teams.front()->id, teams.front()->name}};
    for (const auto& project : me->projects)
        if (project.personal) return {BoardPlan::PersonalOnly{project}};
    return {BoardPlan::PersonalOnly{std::nullopt}};
}

}
