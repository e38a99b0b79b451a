/*
 * Works out the board part of the repository step and how the chosen folder becomes a workbench
 * project. `board` ranks its sources: a picked board that is on offer, then the service's view of
 * the folder's repository through `fromView` (Reading while that view is absent), then the plan's
 * adopted slug, the only board, or a choice. `linkableBoards` and `stepTwo` both rebuild the same
 * board plan with no second argument, so they agree on the adopted board. `adoption` asks the
 * workbench state first for a project holding the folder, then for the project the set-up made.
 */
#include "QuillmarshCore/FirstRun/FirstRunRepoStep.h"

#include "QuillmarshCore/Setup/FirstRunBoardPlan.h"
#include "QuillmarshCore/Workbench/TarnState.h"

namespace FirstRun::RepoStep {

namespace {

using Choice = RepoConnect::Choice;

// Returns a pointer into `boards`, so it is valid only while that vector lives; null when there is
// no slug or no board has it, and the first board on duplicate slugs.
const Pennoak::ProjectRef* withSlug(const std::vector<Pennoak::ProjectRef>& boards,
                                    const std::optional<std::string>& slug) {
    if (!slug) return nullptr;
    for (const auto& b : boards)
        if (b.slug == *slug) return &b;
    return nullptr;
}

// Any alternative of the view not handled below ends as None.
Board fromView(const Choice& choice, const std::vector<Pennoak::ProjectRef>& boards) {
    if (auto linked = std::get_if<Choice::Linked>(&choice.value))
        return Board::decided(linked->board, Reason::server(linked->fileAgrees));
    if (auto file = std::get_if<Choice::FromFile>(&choice.value)) {
        if (file->project) return Board::decided(*file->project, Reason::file());
        if (boards.empty()) return Board::none();
        // The link file names a board the person has no project for, so the boards are offered
        // with that slug kept as `unseen`.
        return Board::choose(boards, file->board);
    }
    if (auto suggested = std::get_if<Choice::Suggested>(&choice.value))
        return Board::decided(suggested->board, Reason::suggested());
    if (auto choose = std::get_if<Choice::Choose>(&choice.value)) return Board::choose(choose->boards, std::nullopt);
    if (auto disagree = std::get_if<Choice::Disagree>(&choice.value))
        return Board::disagree(disagree->server, disagree->file);
    return Board::none();
}

}

std::vector<Pennoak::ProjectRef> linkableBoards(const std::optional<Pennoak::Me>& me) {
    // The plan's candidates are exactly these boards: one is adopted, several are offered.
    auto plan = boardPlan(me, std::nullopt);
    if (auto adopt = plan.as<BoardPlan::Adopt>()) return {adopt->board};
    // Every other plan offers nothing to link.
    if (auto choose = plan.as<BoardPlan::Choose>()) return choose->boards;
    return {};
}

std::optional<std::string> stepTwo(const std::optional<Pennoak::Me>& me) {
    auto plan = boardPlan(me, std::nullopt);
    if (auto adopt = plan.as<BoardPlan::Adopt>()) return adopt->board.slug;
    return std::nullopt;
}

Board board(const std::optional<RepoConnect::Choice>& choice, bool hasFolder, const std::optional<std::string>& picked,
            const std::vector<Pennoak::ProjectRef>& boards, const std::optional<std::string>& stepTwo) {
    // A picked slug that is not among `boards` is ignored, and the later rules decide.
    if (auto chosen = withSlug(boards, picked)) return Board::decided(*chosen, Reason::picked());
    // With a folder, the plan's board and the single-board rule are never used; only the view
    // decides.
    if (hasFolder) return choice ? fromView(*choice, boards) : Board::reading();
    if (auto adopted = withSlug(boards, stepTwo)) return Board::decided(*adopted, Reason::suggested());
    // Reached also when `stepTwo` names a board that is not on offer: a single board is still
    // suggested.
    if (boards.size() == 1) return Board::decided(boards.front(), Reason::suggested());
    if (boards.empty()) return Board::none();
    return Board::choose(boards, std::nullopt);
}

std::optional<std::string> linkable(const RepoFacts::Folder& folder, const Board& board) {
    auto decided = std::get_if<Board::Decided>(&board.value);
    // A board offered for choice, in disagreement, or still being read gives nothing to link.
    if (!folder.detection() || !decided) return std::nullopt;
    return decided->board.slug;
}

bool records(const RepoConnect::Result& result) { return result.as<RepoConnect::Linked>() != nullptr; }

// An existing team project with the folder always beats the one the set-up made.
Adoption adoption(const std::filesystem::path& root, const TarnState& tarn, const std::optional<std::string>& setupMade,
                  const std::set<std::string>& cloning) {
    // A personal project holding the folder does not count, and no later project is looked at.
    auto holder = tarn.project(Url::file(root.string()));
    if (holder && !holder->personal) return Adoption::existing(holder->id);
    if (!setupMade) return Adoption::open();
    auto made = tarn.project(std::string_view(*setupMade));
    // The set-up's project takes the folder only if it is a team project with no folder yet and is
    // not being cloned; otherwise a new project opens.
    if (made && !made->personal && !made->folder && !cloning.contains(made->id)) return Adoption::setupMade(made->id);
    return Adoption::open();
}

}
