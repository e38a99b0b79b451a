#pragma once
// Board activity billed to no project: one row per board with the time its sessions covered in a
// span, the part only agents worked, the logs touched and the sessions; the projects such a board
// could be billed to, and a project billing it. Pure functions; nothing fails.
#include "PennoakCore/Models/Item.h"
#include "PennoakCore/Models/Schedule.h"
#include "PennoakCore/Time/Attribution.h"
#include "PennoakCore/Time/LogSuggestions.h"
#include "PennoakCore/Time/Project.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace UnbilledBoards {

struct Row {
    Schedule::BoardLite board;  // as its first session names it
    double seconds = 0;         // of the span, time covered by several sessions counted once
    double agentSeconds = 0;    // of those, covered by agents' sessions and no person's
    std::vector<LogSuggestions::Mention> mentions;
    std::vector<Schedule::Session> sessions;  // all of the board's, earliest first

    const std::string& id() const { return board.slug; }
    // The phrases of the first four mentions and "+<n> more" for the rest.
    std::string summary() const { return LogSuggestions::summary(mentions); }
    bool operator==(const Row&) const = default;
};

// The boards of the result's unassigned sessions, less the ignored ones, that were active inside
// `span` (a session that only touches it adds nothing): most seconds first, then by board name.
std::vector<Row> rows(const Attribution::Result& result, const std::set<std::string>& ignored, const DateInterval& span);

// The projects, in their order, the board could be billed to: none archived, and none that
// already covers every board of the board's organisation (no list, same organisation).
std::vector<Project> candidates(std::string_view board, const std::optional<std::string>& orgId,
                                const std::vector<Project>& projects);

// The project with the board switched on in its board list.
Project billing(std::string_view board, const Project& project, const std::vector<Pennoak::ProjectRef>& boards);

}
