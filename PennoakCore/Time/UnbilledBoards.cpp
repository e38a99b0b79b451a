/*
 * Groups a result's unassigned sessions by board, measures the time each board covered inside a
 * span, and orders the resulting rows. It also filters the projects a board could be billed to,
 * and switches a board on in a project. Slugs and names are compared after `Text::composed`, so
 * two compositions of the same text match, and the ignored set is matched the same way.
 */
#include "PennoakCore/Time/UnbilledBoards.h"

#include "PennoakCore/Time/ProjectBoards.h"
#include "Platform/Text.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace UnbilledBoards {

std::vector<Row> rows(const Attribution::Result& result, const std::set<std::string>& ignored, const DateInterval& span) {
    std::unordered_set<std::string> skipped;
    // The ignored slugs are composed here so that they match the composed slugs of the sessions.
    for (const auto& slug : ignored) skipped.insert(Text::composed(slug));
    std::vector<std::vector<const Schedule::Session*>> groups;
    std::unordered_map<std::string, std::size_t> groupOf;  // composed slug to its group
    for (const auto& session : result.unassigned) {
        auto slug = Text::composed(session.board.slug);
        if (skipped.contains(slug)) continue;
        // A new slug is given index `groups.size()`, and the `emplace_back` that follows makes
        // that index valid. Groups keep the order in which their board was first seen.
        auto [known, fresh] = groupOf.try_emplace(slug, groups.size());
        if (fresh) groups.emplace_back();
        // These are pointers into `result.unassigned`, which outlives this call.
        groups[known->second].push_back(&session);
    }

    struct Ordered {
        Row row;
        std::string name;  // composed, for ties
    };
    std::vector<Ordered> out;
    for (const auto& group : groups) {
        std::vector<DateInterval> all, people;
        bool anyAgent = false;
        for (const auto* session : group) {
            anyAgent = anyAgent || session->agent;
            // A session outside the span gives no piece and adds nothing.
            auto piece = LogSuggestions::clipped(session->interval(), span);
            if (!piece) continue;
            all.push_back(*piece);
            if (!session->agent) people.push_back(*piece);
        }
        // Overlaps are counted once: sessions from 9 to 11 and from 10 to 12 cover 3 hours, not 4.
        all = LogSuggestions::unionOf(all);
        double seconds = LogSuggestions::seconds(all);
        // The negated test also drops a NaN, as well as boards with no time inside the span.
        if (!(seconds > 0)) continue;

        Row row;
        row.board = group.front()->board;
        row.seconds = seconds;
        // Agent-only time is the full coverage minus the coverage of people. An agent from 9 to 12
        // and a person from 10 to 11 give 2 hours. When no agent worked on the board, it stays 0.
        if (anyAgent) row.agentSeconds = LogSuggestions::seconds(LogSuggestions::subtract(all, LogSuggestions::unionOf(people)));
        row.mentions = LogSuggestions::mentions(group);
        auto sessions = group;
        // The sort is stable, so sessions with equal starts keep their order from the result.
        std::ranges::stable_sort(sessions, {}, [](const Schedule::Session* session) { return session->start; });
        for (const auto* session : sessions) row.sessions.push_back(*session);
        auto name = Text::composed(row.board.name);
        out.push_back({std::move(row), std::move(name)});
    }
    // Stable with a full tie-break: the most seconds come first, then the composed board name.
    std::ranges::stable_sort(out, [](const Ordered& a, const Ordered& b) {
        if (a.row.seconds != b.row.seconds) return a.row.seconds > b.row.seconds;
        return a.name < b.name;
    });
    std::vector<Row> rows;
    for (auto& ordered : out) rows.push_back(std::move(ordered.row));
    return rows;
}

std::vector<Project> candidates(std::string_view, const std::optional<std::string>& orgId,
                                const std::vector<Project>& projects) {
    auto org = orgId ? std::optional(Text::composed(*orgId)) : std::nullopt;
    std::vector<Project> out;
    for (const auto& project : projects) {
        if (project.archived) continue;
        bool followsTheBoardsOrganisation =
            org && !project.boards && project.pennoakOrgId && Text::composed(*project.pennoakOrgId) == *org;
        if (!followsTheBoardsOrganisation) out.push_back(project);
    }
    return out;
}

Project billing(std::string_view board, const Project& project, const std::vector<Pennoak::ProjectRef>& boards) {
    Project out = project;
    // The copy's board list is replaced by the setting with this board turned on; the original
    // project is left unchanged.
    out.boards = ProjectBoards::setting(board, true, project, boards);
    return out;
}

}
