/*
 * Every builder here passes clock strings through t, so all fixtures land on the same UTC day and
 * compare equal across helpers. P, Q and R are fixed project ids shared by the tests.
 */
#pragma once
// Small planner fixtures for the tests of attribution, suggestions and their neighbours: times of
// one day written as "HH:MM", sessions, blocks and projects.
#include "PennoakCore/Time/Attribution.h"
#include "TimeSamples.h"

#include <string>
#include <vector>

namespace PlannerSamples {

// An instant on 2026-03-03 (a Tuesday), UTC, written "HH:MM" or "HH:MM:SS".
using Names = std::vector<std::string>;

inline Date t(std::string_view clock) {
    // A five-character "HH:MM" gets ":00Z" appended, and anything longer gets only "Z", so
    // "10:04:59" becomes T10:04:59Z.
    std::string text = "2026-03-03T" + std::string(clock) + (clock.size() == 5 ? ":00Z" : "Z");
    return TimeSamples::at(text);
}
inline DateInterval span(std::string_view from, std::string_view to) { return DateInterval::between(t(from), t(to)); }

inline Schedule::Session session(std::string board, std::string_view from, std::string_view to, bool agent = false,
                                 std::vector<Schedule::SessionItem> items = {}) {
    // The board name fills both fields of the session's board pair.
    return {t(from), t(to), {board, board}, agent, std::move(items)};
}
inline Schedule::SessionItem item(std::int64_t number, std::vector<std::string> actions, std::string title = "") {
    // The ref is "KEP-" plus the number, for example 7 becomes "KEP-7", which the tests' expected
    // phrases rely on.
    return Schedule::SessionItem::make(number, "KEP-" + std::to_string(number), std::move(title), std::move(actions));
}

inline Attribution::PlannedBlock block(std::string id, std::optional<std::string> projectId, std::string_view from,
                                       std::string_view to, bool billable = true) {
    return {std::move(id), std::move(projectId), span(from, to), billable};
}

inline Project project(std::string id, std::optional<std::vector<std::string>> boards = std::nullopt,
                       std::optional<std::string> orgId = std::nullopt, bool archived = false) {
    Project out = TimeSamples::project(std::move(id));
    // The name is the first four characters of the id.
    out.name = out.id.substr(0, 4);
    out.boards = std::move(boards);
    out.pennoakOrgId = std::move(orgId);
    out.archived = archived;
    return out;
}

inline TimeEntry entry(std::string projectId, std::string_view from, std::optional<std::string_view> to,
                       EntryKind kind = EntryKind::person) {
    TimeEntry out;
    // Every entry gets this same id, so tests that need distinct ids overwrite it, as
    // SessionReviewTests' numbered does.
    out.id = "00000000-0000-4000-8000-000000000000";
    out.projectId = std::move(projectId);
    out.start = t(from);
    // Leaving the end unset when to is nullopt is how the tests express a running entry.
    if (to) out.end = t(*to);
    out.kind = kind;
    return out;
}

inline const std::string P = "AAAAAAAA-0000-4000-8000-000000000001";
inline const std::string Q = "BBBBBBBB-0000-4000-8000-000000000002";
inline const std::string R = "CCCCCCCC-0000-4000-8000-000000000003";

}
