#pragma once
// What board activity counts for: each session the planner reports goes to one planned block of
// its board's project, to that project "from logs", or to nobody; boards and planner blocks find
// their time-tracking projects; and planned, unplanned and clock time are measured in a range.
//
// Pure functions of their arguments; nothing fails. Texts (board slugs, block ids) are equal when
// canonically equivalent and ordered by the bytes of their composed forms, so "b2" sorts after
// "b10". Sessions of agents and of people count alike.
#include "PennoakCore/Models/Schedule.h"
#include "PennoakCore/Time/Project.h"
#include "PennoakCore/Time/TimeEntry.h"
#include "Platform/DateInterval.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Attribution {

// A planner block as attribution sees it; the application fills it (the project from `project`
// below).
struct PlannedBlock {
    std::string id;
    std::optional<std::string> projectId;
    DateInterval interval;
    bool billable = true;

    // Planned for a project and billable.
    bool bills() const { return projectId && billable; }
    bool operator==(const PlannedBlock&) const = default;
};

// A session that counts for a project but for none of its planned blocks.
struct FromLogs {
    Schedule::Session session;
    std::string projectId;

    std::string id() const { return session.id(); }
    DateInterval interval() const { return session.interval(); }
    bool operator==(const FromLogs&) const = default;
};

// A session with the project it counts for, if any.
struct Assigned {
    Schedule::Session session;
    std::optional<std::string> projectId;
    bool operator==(const Assigned&) const = default;
};

// The division of a set of sessions: each lands in exactly one place, every list by start.
struct Result {
    std::map<std::string, std::vector<Schedule::Session>> byBlock;  // only blocks that got a session
    std::vector<FromLogs> fromLogs;
    std::vector<Schedule::Session> unassigned;  // boards that count for no project

    // The block's sessions; none for a block that got none.
    const std::vector<Schedule::Session>& sessions(const std::string& blockId) const;
    // `fromLogs` as sessions with their projects, in its order.
    std::vector<Assigned> assigned() const;
    bool operator==(const Result&) const = default;
};

// Board slug to the id of the service organisation that owns the board.
using BoardOrgs = std::map<std::string, std::string>;

// The project a board's work counts for: among the projects not archived, the first that lists
// the board, else (with an organisation) the first without a board list of that organisation. An
// empty list covers no board.
std::optional<Project> project(std::string_view board, const std::optional<std::string>& orgId,
                               const std::vector<Project>& projects);

// The project a planner block is planned for: the one (archived or not) whose id its client key
// names, else the project of the first of its logs' boards that has one.
std::optional<Project> project(const Schedule::Block& block, const BoardOrgs& boardOrgs,
                               const std::vector<Project>& projects);

// Each session, by start, to the block of its board's project it overlaps most (equal overlaps: the
// greatest id), else to `fromLogs`, or to `unassigned` when its board has no project. A session is
// never split, and a block of another project never gets it, even one that covers it.
Result attribute(const std::vector<PlannedBlock>& planned, const std::vector<Schedule::Session>& sessions,
                 const std::vector<Project>& projects, const BoardOrgs& boardOrgs);

// Seconds the two share; never negative.
double overlap(const DateInterval& a, const DateInterval& b);

// Billable planned seconds inside `range`, of one project or (none) all: overlapping blocks of one
// project count once, blocks of different projects each in full.
double plannedSeconds(const std::vector<PlannedBlock>& planned, const DateInterval& range,
                      const std::optional<std::string>& project = std::nullopt);

// Seconds of project activity inside `range` that neither a block of that project (billable or
// not) nor an entry of it (tracked or Tollgrave; a running one to `now`) covers. A moment uncovered
// for two projects counts once; sessions without a project never count.
double unplannedLogSeconds(const std::vector<Assigned>& sessions, const std::vector<PlannedBlock>& planned,
                           const std::vector<TimeEntry>& tracked, const std::vector<TimeEntry>& tollgrave, Date now,
                           const DateInterval& range, const std::optional<std::string>& project = std::nullopt);

// Seconds inside `range` covered by the person's own entries (Tollgrave ones ignored), overlapping
// entries counted once; a running entry runs to `now`.
double clockSeconds(const std::vector<TimeEntry>& entries, Date now, const DateInterval& range);

}
