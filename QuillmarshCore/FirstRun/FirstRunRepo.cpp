/*
 * Turns the gathered repository facts into the step's detail through a fixed priority. A folder
 * problem comes first, then a missing folder, then a missing board link, then link-file conflicts,
 * then the map's state. `linkFile` sets the next action only on a conflict, and `mapPart` fills it
 * only when still empty, so a conflict outranks any map action while map notes are still added.
 * `blocked` then filters the chosen action by the step's status. Everything is computed from
 * values alone.
 */
#include "QuillmarshCore/FirstRun/FirstRunRepo.h"

#include "Platform/Text.h"

namespace FirstRun {

namespace {

using Next = RepoDetail::Next;
using Note = RepoDetail::Note;
using Conflict = PennoakRepoFile::Conflict;
using GitKind = PennoakRepoFile::GitState::Kind;
using Map = MapKickoff::State;

// The file names the board as the workbench writes it (lower case, compared exactly) on the same
// service; a file naming capitals, or a server that is not an address, never agrees.
bool agrees(const PennoakRepoFile& file, const std::string& boardSlug, const Url& server) {
    if (file.board != Text::lowercased(boardSlug)) return false;
    // Both origins must parse for `isSame` to be consulted; either failing means disagreement.
    auto written = PennoakRepoFile::Origin::reading(file.server);
    auto ours = PennoakRepoFile::Origin::of(server);
    return written && ours && written->isSame(*ours);
}

// The link file's part: a conflict to settle, or a note.
void linkFile(const PennoakRepoFile::Read& read, const RepoFacts& facts,
              const std::optional<PennoakRepoFile::GitState>& fileGit, RepoDetail& detail) {
    switch (read.kind) {
    case PennoakRepoFile::Read::Kind::valid:
        // Safe to dereference `boardSlug` only because `repoDetail` calls this once a board is
        // linked.
        if (!agrees(*read.value, *facts.boardSlug, facts.server)) {
            // An other-board conflict carries the file read, version 0 and no sentence.
            detail.next = Next::resolveFile({Conflict::Kind::otherBoard, read.value, 0, {}});
            return;
        }
        // Without the file's git state no git notes are added.
        if (!fileGit) return;
        if (fileGit->canCommit()) detail.notes.push_back(Note::fileNotCommitted(*fileGit));
        if (fileGit->kind == GitKind::ignored) detail.notes.push_back(Note::fileIgnored());
        return;
    case PennoakRepoFile::Read::Kind::newerVersion:
        detail.next = Next::resolveFile({Conflict::Kind::newerVersion, std::nullopt, read.version, {}});
        return;
    case PennoakRepoFile::Read::Kind::unreadable:
        detail.next = Next::resolveFile({Conflict::Kind::unreadable, std::nullopt, 0, read.sentence});
        return;
    // A missing file is only a note; the map part still picks the next action.
    case PennoakRepoFile::Read::Kind::absent: detail.notes.push_back(Note::fileMissing()); return;
    }
}

// The map's part: a note, and the next action unless one is already set.
void mapPart(const std::optional<Map>& map, bool mapping, RepoDetail& detail) {
    std::optional<Next> fallback;
    // A map not yet read asks for `check`.
    if (!map) {
        fallback = Next::check();
    } else if (auto onBase = std::get_if<Map::OnBase>(&map->value)) {
        detail.notes.push_back(Note::mapOnBase(onBase->ref));
    } else if (auto onBranch = std::get_if<Map::OnBranch>(&map->value)) {
        detail.notes.push_back(Note::mapOnBranch(onBranch->branch));
    } else if (auto running = std::get_if<Map::InProgress>(&map->value)) {
        // While an agent is mapping, waiting outranks committing or re-running, even if the map
        // was already written.
        if (mapping) {
            fallback = Next::waitForMap();
        } else if (running->written) {
            fallback = Next::commitMap(running->worktree);
        } else {
            detail.notes.push_back(Note::mapStalled());
            fallback = Next::createMapAgain();
        }
    } else if (std::holds_alternative<Map::Absent>(map->value)) {
        fallback = mapping ? Next::waitForMap() : Next::createMap();
    }
    // Keeps a link-file conflict chosen earlier.
    if (!detail.next) detail.next = std::move(fallback);
}

// What the step's status lets through: everything while it is open, a link file to settle once it
// is done, and `check` while the facts are being gathered.
std::optional<Next> blocked(const Status& status, std::optional<Next> next) {
    // While checking, an action already chosen passes; with none, `check` is asked for.
    if (status.is<Status::Checking>()) return next ? next : Next::check();
    // A done step keeps only a file conflict; for example, `CommitMap` becomes none.
    if (status.is<Status::Done>())
        return next && std::holds_alternative<Next::ResolveFile>(next->value) ? next : std::nullopt;
    // Every other status, skipped included, passes the action through unchanged.
    return next;
}

}

const RepoDetection* RepoFacts::Folder::detection() const {
    auto repo = std::get_if<Repo>(&value);
    return repo ? &repo->detection : nullptr;
}

std::optional<Project> RepoFacts::project() const {
    auto repo = folder.detection();
    if (!repo) return std::nullopt;
    std::optional<bool> mapPresent;
    // Left unknown until the map is read, so the evaluation doesn't treat an unread map as
    // missing.
    if (map) mapPresent = map->hasMap();
    return Project{repo->root, boardSlug, mapPresent};
}

RepoDetail repoDetail(const RepoFacts& facts, const Report& report,
                      const std::optional<PennoakRepoFile::GitState>& fileGit,
                      const std::optional<MapKickoff::Staleness>& staleness) {
    RepoDetail detail{report.status(Step::repo), std::nullopt, {}, {}};
    // A folder problem outranks everything else and adds no notes.
    if (auto problem = std::get_if<RepoFacts::Folder::Problem>(&facts.folder.value)) {
        detail.next = Next::fixFolder(problem->problem);
    } else if (auto repo = facts.folder.detection()) {
        // This note is pushed first, before any link-file or map note, which keeps the notes'
        // order.
        if (!repo->repository) detail.notes.push_back(Note::notOnGitHub());
        // Map actions are offered even before a board is linked.
        if (facts.map) detail.mapActions = MapKickoff::actions(*facts.map, staleness, facts.mapping);
        // Without a board, the link file and map parts are skipped entirely, since `linkFile`
        // needs the slug.
        if (!facts.boardSlug) {
            detail.next = Next::linkBoard();
        } else {
            linkFile(repo->file, facts, fileGit, detail);
            mapPart(facts.map, facts.mapping, detail);
        }
    } else {
        detail.next = Next::chooseFolder();
    }
    // The status filter runs last, over whichever branch chose the action.
    detail.next = blocked(detail.status, std::move(detail.next));
    return detail;
}

std::optional<RepoClone::Source> cloneOffer(const std::optional<std::vector<std::string>>& boardRepos) {
    return RepoClone::suggested(boardRepos);
}

}
