/*
 * Decides which project and planned block each board session counts for, and measures planned,
 * unplanned and clock time in a range. BoardClaims composes the non-archived projects' board lists
 * and organisations once. attribute builds it once, resolves each board slug's project once and
 * walks sessions by start, so every output list follows start order. The time measures clip
 * intervals to the range and then merge, subtract and sum them through LogSuggestions.
 */
#include "PennoakCore/Time/Attribution.h"

#include "PennoakCore/Time/LogSuggestions.h"
#include "Platform/Text.h"
#include "Platform/Uuid.h"

#include <algorithm>
#include <unordered_map>

namespace Attribution {

namespace {

// The projects that can claim boards, with their board lists and organisations composed once, so
// that a session's board is matched without composing every project's list again.
class BoardClaims {
public:
    // A project without a board list leaves `boards` unset and claims by organisation; one with an
    // empty list claims nothing.
    explicit BoardClaims(const std::vector<Project>& projects) {
        for (const auto& project : projects) {
            if (project.archived) continue;
            Claim claim{&project, std::nullopt, std::nullopt};
            if (project.boards) {
                claim.boards.emplace();
                for (const auto& board : *project.boards) claim.boards->push_back(Text::composed(board));
            }
            if (project.pennoakOrgId) claim.orgId = Text::composed(*project.pennoakOrgId);
            claims_.push_back(std::move(claim));
        }
    }

    // All claims are searched by board first, in project order, and only then projects without a
    // list by organisation, so an explicit list always wins. A claim with no organisation never
    // matches.
    const Project* find(std::string_view board, const std::optional<std::string>& orgId) const {
        auto slug = Text::composed(board);
        for (const auto& claim : claims_)
            if (claim.boards && std::ranges::find(*claim.boards, slug) != claim.boards->end()) return claim.project;
        if (!orgId) return nullptr;
        auto org = Text::composed(*orgId);
        for (const auto& claim : claims_)
            if (!claim.boards && claim.orgId == org) return claim.project;
        return nullptr;
    }

private:
    struct Claim {
        // Points into the caller's project vector, so a BoardClaims must not outlive it.
        const Project* project;
        std::optional<std::vector<std::string>> boards;
        std::optional<std::string> orgId;
    };
    std::vector<Claim> claims_;
};

// The organisation of a board; a key written in another canonically equivalent form counts.
std::optional<std::string> organisation(const BoardOrgs& boardOrgs, const std::string& slug) {
    // Exact key first; only on a miss is every key composed and compared.
    if (auto found = boardOrgs.find(slug); found != boardOrgs.end()) return found->second;
    auto composed = Text::composed(slug);
    for (const auto& [board, org] : boardOrgs)
        if (Text::composed(board) == composed) return org;
    return std::nullopt;
}

}

const std::vector<Schedule::Session>& Result::sessions(const std::string& blockId) const {
    // A static empty list, so an unknown block still gets a valid reference.
    static const std::vector<Schedule::Session> none;
    auto found = byBlock.find(blockId);
    return found == byBlock.end() ? none : found->second;
}

std::vector<Assigned> Result::assigned() const {
    std::vector<Assigned> out;
    out.reserve(fromLogs.size());
    for (const auto& item : fromLogs) out.push_back({item.session, item.projectId});
    return out;
}

std::optional<Project> project(std::string_view board, const std::optional<std::string>& orgId,
                               const std::vector<Project>& projects) {
    // Builds its claims afresh on each call; the found project is copied out.
    if (const auto* found = BoardClaims(projects).find(board, orgId)) return *found;
    return std::nullopt;
}

std::optional<Project> project(const Schedule::Block& block, const BoardOrgs& boardOrgs,
                               const std::vector<Project>& projects) {
    // Key and project id are compared through their lowercased forms; archived projects match
    // here, unlike in board claims.
    if (auto key = block.clientKey ? Uuid::lowercased(*block.clientKey) : std::nullopt) {
        for (const auto& project : projects)
            if (Uuid::lowercased(project.id) == key) return project;
    }
    BoardClaims claims(projects);
    // Boards are tried in item order, each with the organisation boardOrgs gives it; the first
    // that resolves wins.
    for (const auto& item : block.items)
        if (const auto* found = claims.find(item.board, organisation(boardOrgs, item.board))) return *found;
    return std::nullopt;
}

Result attribute(const std::vector<PlannedBlock>& planned, const std::vector<Schedule::Session>& sessions,
                 const std::vector<Project>& projects, const BoardOrgs& boardOrgs) {
    struct Candidate {
        const PlannedBlock* block;
        std::string order;  // the id composed, for ties
    };
    // Only blocks with a project are candidates, grouped so a session sees just its own project's
    // blocks.
    std::unordered_map<std::string, std::vector<Candidate>> candidates;  // by project id
    for (const auto& block : planned)
        if (block.projectId) candidates[*block.projectId].push_back({&block, Text::composed(block.id)});

    std::vector<const Schedule::Session*> byStart;
    byStart.reserve(sessions.size());
    for (const auto& session : sessions) byStart.push_back(&session);
    // Stable, so sessions with equal starts keep their input order.
    std::ranges::stable_sort(byStart, {}, [](const Schedule::Session* session) { return session->start; });

    BoardClaims claims(projects);
    std::unordered_map<std::string, const Project*> boardProjects;
    Result result;
    for (const auto* session : byStart) {
        // Each slug is resolved once and cached, a null result included, so later sessions of that
        // board skip the search.
        auto [known, fresh] = boardProjects.try_emplace(session->board.slug, nullptr);
        if (fresh) known->second = claims.find(session->board.slug, organisation(boardOrgs, session->board.slug));
        const Project* project = known->second;
        if (!project) {
            result.unassigned.push_back(*session);
            continue;
        }
        const Candidate* best = nullptr;
        double most = 0;
        if (auto blocks = candidates.find(project->id); blocks != candidates.end()) {
            auto interval = session->interval();
            for (const auto& candidate : blocks->second) {
                double shared = overlap(candidate.block->interval, interval);
                // Blocks that only touch the session or miss it share nothing and are skipped.
                if (!(shared > 0)) continue;
                // Most shared seconds wins; on a tie the greater composed id wins, so with 1800 s
                // each "b2" beats "b10".
                if (!best || shared > most || (shared == most && candidate.order > best->order)) {
                    best = &candidate;
                    most = shared;
                }
            }
        }
        if (best)
            result.byBlock[best->block->id].push_back(*session);
        else
            result.fromLogs.push_back({*session, project->id});
    }
    return result;
}

double overlap(const DateInterval& a, const DateInterval& b) {
    // Disjoint intervals give a negative difference, which is clamped to zero.
    auto shared = std::min(a.end(), b.end()) - std::max(a.start, b.start);
    return std::max(0.0, std::chrono::duration<double>(shared).count());
}

double plannedSeconds(const std::vector<PlannedBlock>& planned, const DateInterval& range,
                      const std::optional<std::string>& project) {
    // Pieces are merged within a project and added across projects: project A blocks 9–11 and
    // 10–12 plus project B 10–11 give 3 h + 1 h = 14400 s.
    std::unordered_map<std::string, std::vector<DateInterval>> pieces;
    for (const auto& block : planned) {
        // bills() guarantees projectId is set, which the dereferences here rely on.
        if (!block.bills() || (project && *block.projectId != *project)) continue;
        if (auto piece = LogSuggestions::clipped(block.interval, range)) pieces[*block.projectId].push_back(*piece);
    }
    double total = 0;
    for (const auto& [id, intervals] : pieces) total += LogSuggestions::seconds(LogSuggestions::unionOf(intervals));
    return total;
}

double unplannedLogSeconds(const std::vector<Assigned>& sessions, const std::vector<PlannedBlock>& planned,
                           const std::vector<TimeEntry>& tracked, const std::vector<TimeEntry>& tollgrave, Date now,
                           const DateInterval& range, const std::optional<std::string>& project) {
    std::unordered_map<std::string, std::vector<DateInterval>> activity;
    for (const auto& item : sessions) {
        if (!item.projectId || (project && *item.projectId != *project)) continue;
        if (auto piece = LogSuggestions::clipped(item.session.interval(), range))
            activity[*item.projectId].push_back(*piece);
    }
    std::unordered_map<std::string, std::vector<DateInterval>> cover;
    // Cover is kept only for projects with activity, since no other project's cover is read.
    auto covers = [&](const std::string& projectId, const DateInterval& interval) {
        if (!activity.contains(projectId)) return;
        if (auto piece = LogSuggestions::clipped(interval, range)) cover[projectId].push_back(*piece);
    };
    for (const auto& block : planned)
        if (block.projectId) covers(*block.projectId, block.interval);
    // Tracked and Tollgrave entries cover alike; a running entry's span is taken up to `now`.
    for (const auto* entries : {&tracked, &tollgrave})
        for (const auto& entry : *entries) covers(entry.projectId, LogSuggestions::span(entry, now));

    std::vector<DateInterval> uncovered;
    for (const auto& [projectId, intervals] : activity) {
        // cover[projectId] yields an empty list for a project nothing covers, so all its activity
        // stays uncovered.
        auto left = LogSuggestions::subtract(LogSuggestions::unionOf(intervals), LogSuggestions::unionOf(cover[projectId]));
        uncovered.insert(uncovered.end(), left.begin(), left.end());
    }
    return LogSuggestions::seconds(LogSuggestions::unionOf(uncovered));
}

double clockSeconds(const std::vector<TimeEntry>& entries, Date now, const DateInterval& range) {
    std::vector<DateInterval> pieces;
    for (const auto& entry : entries) {
        // Only person entries count.
        if (entry.kind != EntryKind::person) continue;
        if (auto piece = LogSuggestions::clipped(LogSuggestions::span(entry, now), range)) pieces.push_back(*piece);
    }
    return LogSuggestions::seconds(LogSuggestions::unionOf(pieces));
}

}
