/*
 * Picks the folder that holds a project's worktrees from the first setting that is given, and
 * records which setting won. It also derives the actual holding folder through the same path plan
 * that worktree creation uses.
 */
#include "QuillmarshCore/Worktrees/WorktreePlace.h"

#include "QuillmarshCore/Worktrees/Worktrees.h"

WorktreePlace WorktreePlace::of(const TarnProject& project, const RepoMap& settings) {
    auto given = [](const std::optional<std::string>& text) { return text && !text->empty(); };
    if (given(project.worktreeRoot)) return {std::filesystem::path(*project.worktreeRoot), Source::project};
    // A board root counts only when the project names a board and hasn't chosen the default place;
    // an empty board entry falls through to the shared root.
    if (!project.usesDefaultWorktreeRoot && project.boardSlug) {
        auto board = settings.worktreeRoots.find(*project.boardSlug);
        if (board != settings.worktreeRoots.end() && !board->second.empty())
            return {std::filesystem::path(board->second), Source::legacyBoard};
    }
    if (given(settings.worktreeRoot)) return {std::filesystem::path(*settings.worktreeRoot), Source::shared};
    return {std::nullopt, Source::besideCheckout};
}

std::filesystem::path WorktreePlace::destination(const std::filesystem::path& checkout) const {
    return Worktrees::plan(Worktrees::branchName("", "", 6), checkout, root).path.parent_path();
}
