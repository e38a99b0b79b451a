/*
 * Decides which board a repository's agents use and puts that into words for the person. It finds
 * the repository top and reads the link file there, optionally on a worker with a time limit. It
 * then weighs the board linked on this Mac against the one the file names, and sets the board and
 * key variables for terminals. When no server API is given it writes the file itself, and it turns
 * file conflicts and link results into a question or a notice. Nothing is kept between calls
 * except the shared notARepository value.
 */
#include "QuillmarshCore/RepoLink/RepoBoard.h"

#include "Platform/Async/WorkerPool.h"
#include "Platform/TextPhrases.h"
#include "QuillmarshCore/RepoLink/BoardResolution.h"
#include "QuillmarshCore/Setup/PennoakWiring.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>

namespace {

// Names in every sentence here are wrapped in curly quotes, not straight ones.
std::string quote(const std::string& text) { return "\u201C" + text + "\u201D"; }

const std::string repoFileName(PennoakRepoFile::relativePath);

std::string linkedHereOnly(const std::string& name) {
    return "The project is linked to " + quote(name) + " on this Mac only.";
}

}

// A default value returned for any folder outside a repository: no root, no file, no problem.
const RepoBoard RepoBoard::notARepository{};

// ---- reading ----------------------------------------------------------------

RepoBoard RepoBoard::read(const std::filesystem::path& folder) {
    std::error_code error;
    // is_directory reports failure through error instead of throwing, so an unreadable path also
    // lands here as a problem with no root.
    if (!std::filesystem::is_directory(folder, error)) return {std::nullopt, {}, folder.string() + " isn't a folder."};
    std::filesystem::path root;
    try {
        root = RepoDetection::top(folder);
    } catch (const RepoDetection::Problem& problem) {
        // Not being in a repository is not a problem: the shared empty value comes back with no
        // problem sentence.
        if (problem.kind == RepoDetection::Problem::Kind::notARepository) return notARepository;
        return {std::nullopt, {}, problem.what()};
    } catch (const std::exception& failure) { return {std::nullopt, {}, failure.what()}; }
    return {root, PennoakRepoFile::read(root), std::nullopt};
}

std::optional<RepoBoard> RepoBoard::read(const std::filesystem::path& folder, double within, Reader reader) {
    // The box outlives this call when the reader is late: the reader's job holds it too.
    struct Box {
        std::mutex mutex;
        std::condition_variable arrived;
        bool done = false;
        std::optional<RepoBoard> value;
    };
    auto box = std::make_shared<Box>();
    try {
        Async::WorkerPool::shared().submit([box, folder, reader = std::move(reader)] {
            std::optional<RepoBoard> value;
            try {
                value = reader(folder);
            } catch (const std::exception&) {}
            // done and value are set under the lock, so the waiter's predicate never sees done
            // without the value.
            std::lock_guard lock(box->mutex);
            box->value = std::move(value);
            box->done = true;
            box->arrived.notify_all();
        });
    } catch (const std::system_error&) { return std::nullopt; }
    std::unique_lock lock(box->mutex);
    // The predicate covers spurious wakes and a job that finished before the wait began.
    if (!box->arrived.wait_for(lock, std::chrono::duration<double>(within), [&] { return box->done; }))
        return std::nullopt;
    return box->value;
}

std::optional<std::string> RepoBoard::problemNote() const {
    if (!problem) return std::nullopt;
    // E.g. problem "Permission denied." gives "Permission denied. Quillmarsh can't read this
    // project's .pennoak/pennoak.json."
    return *problem + " Quillmarsh can't read this project's " + repoFileName + ".";
}

std::optional<std::string> RepoBoard::fileBoard(const Url& server) const {
    // Only a valid file whose server is the same origin as server names a board; a file for
    // another service counts as naming none.
    if (file.kind != PennoakRepoFile::Read::Kind::valid || !file.value->isOn(server)) return std::nullopt;
    return file.value->board;
}

// ---- the project's board ----------------------------------------------------

std::optional<std::string> RepoBoard::board(const std::optional<std::string>& linked,
                                            const std::optional<std::string>& file,
                                            const std::optional<std::set<std::string>>& visible) {
    // The file's board wins unless the visible boards are known and it isn't among them. E.g.
    // linked "alpha", file "beta": unknown visibility gives "beta", visible {"alpha"} gives
    // "alpha".
    if (file && (!visible || visible->contains(*file))) return file;
    return linked;
}

std::optional<std::string> RepoBoard::autoLink(const std::optional<std::string>& linked,
                                               const std::optional<std::string>& file,
                                               const std::optional<std::set<std::string>>& visible, bool unlinked) {
    // Auto-linking needs the file's board among known visible boards, nothing linked yet and no
    // explicit unlink; unknown visibility never auto-links.
    if (linked || unlinked || !file || !visible || !visible->contains(*file)) return std::nullopt;
    return file;
}

std::optional<std::string> RepoBoard::note(const std::optional<std::string>& linked,
                                           const std::optional<std::string>& file, const std::optional<Names>& names,
                                           const Names& deleted) {
    if (!file) return std::nullopt;
    // With no names at all nothing counts as known, and nameOf falls back to the slug itself.
    auto known = [&](const std::string& slug) { return names && names->contains(slug); };
    auto nameOf = [&](const std::string& slug) { return known(slug) ? names->at(slug) : slug; };
    const std::string opening = "This repo's " + repoFileName;

    // The deleted check comes first, so a deleted board missing from names is reported as deleted
    // rather than as not one of your boards. A deleted slug still listed in names falls through to
    // the later checks.
    auto gone = deleted.find(*file);
    if (gone != deleted.end() && !known(*file))
        return opening + " still names " + quote(gone->second) +
               ", which was deleted. Link a board here to replace it.";
    // Runs only when names are known; absent names skip straight to the comparison with the linked
    // board.
    if (names && !known(*file))
        return opening + " names the board " + quote(*file) + ", which isn't one of your boards in Pennoak." +
               (linked ? " Agents started here use " + quote(nameOf(*linked)) + ", the board this project is linked to."
                       : " Ask someone on that board to add you, or link one of your boards here.");
    // Nothing to say when no board is linked here or the linked board is the file's.
    if (!linked || *linked == *file) return std::nullopt;
    const std::string fileBoard = quote(nameOf(*file)), linkedBoard = quote(nameOf(*linked));
    return opening + " names " + fileBoard + ", so agents started here file to it, not to " + linkedBoard +
           ". Link the project to " + fileBoard + ", or link " + linkedBoard + " again to replace the file.";
}

RepoBoard::Environment RepoBoard::environment(Environment environment, const std::optional<std::string>& board) {
    if (!board) return environment;
    // A board that isn't a slug leaves the environment as given; a valid one is lower-cased, e.g.
    // "Team-A" becomes "team-a".
    auto slug = PennoakRepoFile::slug(*board);
    if (!slug) return environment;
    auto& value = environment[std::string(BoardResolution::environmentVariable)];
    // operator[] may insert the name, but an existing non-empty value is kept, so the caller's own
    // choice wins over board.
    if (value.empty()) value = *slug;
    return environment;
}

RepoBoard::Environment RepoBoard::terminalEnvironment(Environment environment, const std::optional<std::string>& board,
                                                      bool keyInTerminals,
                                                      const std::map<std::string, std::string>& orgs,
                                                      SetupKeyStore* store, const Url& server) {
    environment = RepoBoard::environment(std::move(environment), board);
    // A key already present, or keys turned off, means no org lookup and no wiring variables.
    if (!keyInTerminals || environment.contains("PENNOAK_MCP_KEY")) return environment;
    std::optional<std::string> org;
    auto chosen = environment.find(std::string(BoardResolution::environmentVariable));
    // The org is looked up for whatever board the environment ends up naming, which may be the
    // caller's value rather than board.
    if (chosen != environment.end() && !chosen->second.empty()) {
        auto found = orgs.find(chosen->second);
        if (found != orgs.end()) org = found->second;
    }
    // merge keeps the environment's own value of any name in both.
    environment.merge(PennoakWiring::terminalEnvironment(store, server, org));
    return environment;
}

// ---- linking ----------------------------------------------------------------

RepoConnect::Result RepoBoard::link(const RepoDetection& detection, const std::string& board, const Url& server,
                                    const RepoLinkAPI* api, bool overwrite) {
    using Result = RepoConnect::Result;
    // With an API the whole link, including the server side, goes through RepoConnect.
    if (api) return RepoConnect::link(detection, board, server, *api, overwrite);
    auto slug = PennoakRepoFile::slug(board);
    if (!slug) return {Result::Failed{RepoConnect::notASlug(board)}};
    try {
        // write can throw WriteError; the catch below turns it into Failed carrying its sentence.
        auto written = PennoakRepoFile(*slug, server).write(detection.root, overwrite);
        // A conflict comes back as FileConflict so the caller can put the question to the person.
        if (written.kind == PennoakRepoFile::Write::Kind::conflict) return {Result::FileConflict{*written.conflict}};
        // Without an API the server side is reported as skipped, while the file write and git
        // state still count.
        return {RepoConnect::Linked{*slug,
                                    {RepoConnect::ServerLink::Skipped{"Not signed in to Pennoak."}},
                                    std::move(written),
                                    PennoakRepoFile::gitState(detection.root)}};
    } catch (const std::exception& error) { return {Result::Failed{error.what()}}; }
}

// ---- words ------------------------------------------------------------------

std::string RepoBoard::listed(const std::vector<std::string>& names) {
    std::vector<std::string> quoted;
    for (const auto& name : names) quoted.push_back(quote(name));
    return Text::listed(quoted);
}

RepoBoard::Question RepoBoard::question(const PennoakRepoFile::Conflict& conflict, const std::string& linking,
                                        const std::optional<std::string>& keeping,
                                        const std::vector<std::string>& displacing) {
    const std::string opening = "This repo's " + repoFileName;
    std::string detail;
    switch (conflict.kind) {
    case PennoakRepoFile::Conflict::Kind::otherBoard:
        // When the person would keep a board, the detail names that board rather than what the
        // file holds.
        if (keeping) {
            detail = opening + " points at " + quote(*keeping) + ", so agents in this repo file there.";
        } else {
            const auto& existing = *conflict.existing;
            // The file's server is shown as its origin when it reads strictly, and as its raw text
            // otherwise.
            auto origin = PennoakRepoFile::Origin::reading(existing.server);
            detail = opening + " points at the board " + quote(existing.board) + " on " +
                     (origin ? origin->text() : existing.server) + ".";
        }
        break;
    case PennoakRepoFile::Conflict::Kind::newerVersion:
        detail = opening + " is version " + std::to_string(conflict.version) + ", newer than this Quillmarsh knows.";
        break;
    case PennoakRepoFile::Conflict::Kind::unreadable: detail = conflict.sentence; break;
    }
    detail += " Replace it with " + quote(linking) +
              "? It's a change in your working tree: commit it to share it with your team.";
    // Displaced projects are only mentioned when there is a board to keep.
    if (keeping && !displacing.empty())
        detail += " Keeping it also unlinks " + listed(displacing) +
                  " from that board, as a board is worked on in one project.";
    // Title, detail, the replace button and the keep button, in that order.
    return {"Replace this repo's board file?", std::move(detail), "Replace with " + quote(linking),
            keeping ? "Keep " + quote(*keeping) : "Keep the file"};
}

std::optional<RepoBoard::Notice> RepoBoard::notice(const std::optional<Notice>& notice,
                                                   const std::vector<std::string>& alsoUnlinked) {
    if (alsoUnlinked.empty()) return notice;
    std::string prefix = "Also unlinked: " + listed(alsoUnlinked) + ", as a board is worked on in one project.";
    // With no notice to extend, the prefix alone becomes a non-problem notice with no command.
    if (!notice) return Notice{std::move(prefix), std::nullopt, false};
    return Notice{prefix + " " + notice->text, notice->command, notice->problem};
}

std::optional<RepoBoard::Notice> RepoBoard::noticeForDetection(const std::exception& error, const std::string& name) {
    auto problem = dynamic_cast<const RepoDetection::Problem*>(&error);
    // Outside a repository there is nothing to tell; any other failure says the file wasn't
    // written and the link is local.
    if (problem && problem->kind == RepoDetection::Problem::Kind::notARepository) return std::nullopt;
    return Notice{std::string(error.what()) + " " + repoFileName + " wasn't written. " + linkedHereOnly(name), std::nullopt,
                  false};
}

std::optional<RepoBoard::Notice> RepoBoard::notice(const RepoConnect::Result& result, const std::string& name,
                                                   const std::optional<std::string>& commit, bool linkedHere) {
    using Result = RepoConnect::Result;
    using GitKind = PennoakRepoFile::GitState::Kind;
    using WriteKind = PennoakRepoFile::Write::Kind;
    // The local-only sentence is added only when the board was still linked on this Mac.
    const std::string tail = linkedHere ? " " + linkedHereOnly(name) : "";
    const std::string notWritten = " " + repoFileName + " wasn't written.";
    auto problem = [](std::string text) { return Notice{std::move(text), std::nullopt, true}; };

    if (auto linked = result.as<RepoConnect::Linked>()) {
        const std::string commitIt = " Commit it so your teammates' agents use this board too:";
        // The commit command is offered only for untracked, modified or staged states.
        if (linked->git.canCommit()) {
            if (linked->file.kind == WriteKind::unchanged)
                return Notice{repoFileName + " already names " + quote(name) + "." + commitIt, commit, false};
            return Notice{"Wrote " + repoFileName + " for " + quote(name) + "." + commitIt, commit, false};
        }
        if (linked->git.kind == GitKind::ignored)
            return Notice{"Wrote " + repoFileName + " for " + quote(name) +
                              ", but git ignores it, so only this Mac uses it. Take .pennoak/ out of .gitignore to "
                              "share it with your team.",
                          std::nullopt, false};
        // For committed, absent or unknown states, a write is reported without a command; an
        // unchanged file gives no notice.
        if (linked->file.kind == WriteKind::written || linked->file.kind == WriteKind::replaced)
            return Notice{"Wrote " + repoFileName + " for " + quote(name) + ".", std::nullopt, false};
        return std::nullopt;
    }
    if (result.as<Result::FileConflict>()) return Notice{"Kept " + repoFileName + " as it is." + tail, std::nullopt, false};
    if (auto taken = result.as<Result::RepoTaken>()) return problem(taken->message + notWritten + tail);
    if (auto refused = result.as<Result::Refused>()) return problem(refused->refusal.message + notWritten + tail);
    // Unreachable and failed results say nothing was linked unless the board is still linked here.
    const std::string nothing = linkedHere ? tail : " Nothing was linked.";
    if (auto unreachable = result.as<Result::Unreachable>()) return problem(unreachable->sentence + nothing);
    if (auto failed = result.as<Result::Failed>()) return problem(failed->sentence + nothing);
    // Every result not matched above is reported as being signed out.
    return problem("Pennoak signed you out, so " + repoFileName + " wasn't written." + tail);
}
