/*
 * Connects a detected repository to a Pennoak board. `boards` asks the service for every board's
 * linked repositories in parallel, `choose` picks which board to offer from those links, the
 * repository's own file and a suggested slug, and `link` writes the repository file and links the
 * repository on the service. `link` preflights the file before asking the service, so a conflict
 * or refusal ends it before any change on the server.
 */
#include "QuillmarshCore/RepoLink/RepoConnect.h"

#include "PennoakCore/Client/PennoakClient.h"
#include "Platform/Async/WorkerPool.h"

#include <functional>

namespace RepoConnect {

std::string notASlug(const std::string& board) { return "\u201C" + board + "\u201D isn't a board slug."; }

std::vector<BoardRepos> boards(const std::vector<Pennoak::ProjectRef>& projects, const RepoLinkAPI& api) {
    std::vector<BoardRepos> answer;
    answer.reserve(projects.size());
    for (const auto& project : projects) answer.push_back({project, std::nullopt});
    // Each job writes only its own slot; `runAll` returns once every job has ended, which makes their
    // writes visible here.
    std::vector<char> signedOut(projects.size(), 0);
    std::vector<std::function<void()>> asking;
    asking.reserve(projects.size());
    // `signedOut` holds char rather than bool because `vector<bool>` packs bits, and jobs writing
    // neighbouring slots would then share a byte.
    for (size_t i = 0; i < projects.size(); ++i)
        asking.push_back([&api, &answer, &signedOut, i] {
            try {
                answer[i].repos = api.repos(answer[i].project.slug);
            } catch (const APIError& error) {
                if (error.as<APIError::Unauthorized>()) signedOut[i] = 1;
            } catch (const std::exception&) {}
        });
    Async::WorkerPool::shared().runAll(std::move(asking));
    // One board answering unauthorized fails the call, but only after every job has ended; the
    // other answers are dropped.
    for (char out : signedOut)
        if (out) throw APIError::unauthorized();
    return answer;
}

Choice choose(const RepoDetection& detection, const std::vector<BoardRepos>& boards,
              const std::optional<std::string>& stepTwo, const Url& server) {
    // Precedence: a board already linked to the repository, then the board named by the
    // repository's file, then `stepTwo`, then a lone board, then none, then a choice among all.
    const BoardRepos* linked = nullptr;
    if (detection.repository)
        for (const auto& board : boards)
            if (board.repos && RepoDetection::contains(*board.repos, *detection.repository)) {
                linked = &board;
                break;
            }

    std::optional<std::string> fileBoard;
    // The file's board counts only when the file is valid and names this same server; a file
    // written for another server is ignored.
    if (detection.file.kind == PennoakRepoFile::Read::Kind::valid) {
        auto theirs = PennoakRepoFile::Origin::reading(detection.file.value->server);
        auto ours = PennoakRepoFile::Origin::of(server);
        if (theirs && ours && theirs->isSame(*ours)) fileBoard = detection.file.value->board;
    }

    if (linked) {
        if (!fileBoard) return {Choice::Linked{linked->project, false}};
        // The flag records whether the file agrees with the linked board.
        if (*fileBoard == linked->project.slug) return {Choice::Linked{linked->project, true}};
        return {Choice::Disagree{linked->project, *fileBoard}};
    }
    if (fileBoard) {
        std::optional<Pennoak::ProjectRef> project;
        for (const auto& board : boards)
            if (board.project.slug == *fileBoard) {
                project = board.project;
                break;
            }
        // `project` stays empty when the file names a board not among `boards`.
        return {Choice::FromFile{*fileBoard, project}};
    }
    // A `stepTwo` slug matching no board falls through to the rules below.
    if (stepTwo)
        for (const auto& board : boards)
            if (board.project.slug == *stepTwo) return {Choice::Suggested{board.project}};
    if (boards.size() == 1) return {Choice::Suggested{boards.front().project}};
    if (boards.empty()) return {Choice::NoBoard{}};
    std::vector<Pennoak::ProjectRef> projects;
    for (const auto& board : boards) projects.push_back(board.project);
    return {Choice::Choose{std::move(projects)}};
}

namespace {

// Why the service was not asked, for a repository that is not on GitHub.
std::string skippedBecause(const RepoDetection& detection) {
    const std::string tail = " The board is linked on this Mac and in the repo's file; the map works the same.";
    // Named in `skippedBecause` when the repository has no GitHub identity to send.
    if (detection.origin)
        return "Origin (" + *detection.origin + ") isn't on GitHub, so Pennoak can't follow its pull requests." + tail;
    return "This repo has no origin remote, so there's nothing on GitHub to link." + tail;
}

// The service's link, or the result that ends the whole link.
std::variant<ServerLink, Result> linkOnService(const RepoLinkAPI& api, const std::string& board,
                                               const std::string& repository) {
    const std::string prefix = "Couldn't reach Pennoak to link " + repository + ": ";
    try {
        auto answer = api.linkRepo(board, repository);
        if (answer.linked) return ServerLink{ServerLink::Linked{std::move(answer.repos)}};
        return ServerLink{ServerLink::AlreadyLinked{std::move(answer.repos)}};
    } catch (const Pennoak::SetupError& refusal) {
        // "repo_taken" is the one setup code given its own result; other refusals pass on whole.
        if (refusal.code == "repo_taken") return Result{Result::RepoTaken{refusal.message, refusal.project}};
        return Result{Result::Refused{refusal}};
    } catch (const APIError& error) {
        // Network errors say what failed; unauthorized maps to signed out; anything else becomes a
        // plain failure.
        if (auto network = error.as<APIError::Network>()) return Result{Result::Unreachable{prefix + network->text}};
        if (error.as<APIError::Unauthorized>()) return Result{Result::SignedOut{}};
        return Result{Result::Failed{prefix + error.errorDescription()}};
    } catch (const std::exception& error) { return Result{Result::Failed{prefix + error.what()}}; }
}

}

Result link(const RepoDetection& detection, const std::string& board, const Url& server, const RepoLinkAPI& api,
            bool overwrite) {
    auto slug = PennoakRepoFile::slug(board);
    if (!slug) return {Result::Failed{notASlug(board)}};
    const PennoakRepoFile file(*slug, server);

    auto dryRun = file.preflight(detection.root);
    // With `overwrite`, a conflict found here goes on to be replaced by `write`.
    if (dryRun.kind == PennoakRepoFile::Write::Kind::conflict && !overwrite)
        return {Result::FileConflict{*dryRun.conflict}};
    if (dryRun.kind == PennoakRepoFile::Write::Kind::refused) return {Result::Failed{dryRun.sentence}};

    // Stays skipped when the detection found no GitHub repository.
    ServerLink serverLink{ServerLink::Skipped{skippedBecause(detection)}};
    if (detection.repository) {
        auto asked = linkOnService(api, *slug, *detection.repository);
        // Any failure from the service ends the link before the file is written.
        if (auto ended = std::get_if<Result>(&asked)) return std::move(*ended);
        serverLink = std::get<ServerLink>(std::move(asked));
    }

    try {
        auto written = file.write(detection.root, overwrite);
        // `write` can still report a conflict; the service call above is not undone here.
        if (written.kind == PennoakRepoFile::Write::Kind::conflict) return {Result::FileConflict{*written.conflict}};
        return {Linked{*slug, std::move(serverLink), std::move(written), PennoakRepoFile::gitState(detection.root)}};
    } catch (const std::exception& error) { return {Result::Failed{error.what()}}; }
}

}
