// The operations on the workbench document that concern projects, their boards and the centre
// view. Each is a query or an in-place change of the value; none touches a file or the service.
#include "QuillmarshCore/RepoLink/PennoakRepoFile.h"
#include "QuillmarshCore/Workbench/TarnState.h"

#include <algorithm>

namespace {

// Uses exact string equality against each entry, so a board counts as present wherever it sits in
// the list.
bool contains(const std::vector<std::string>& list, std::string_view text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

}

// The panes are copied out, so the result is a snapshot that later changes to the workspaces do
// not reach.
std::vector<Pane> TarnState::allPanes() const {
    std::vector<Pane> out;
    for (const auto& w : workspaces) out.insert(out.end(), w.panes.begin(), w.panes.end());
    return out;
}

// The second test on lastView keeps the toggle from sending terminals back to terminals. For
// example, with lastView code and offered {board, logs}, the answer is board because code is not
// offered.
TarnCentre TarnState::switchedCentre(const std::vector<TarnCentre>& offered) const {
    if (centre_ != TarnCentre::terminals) return TarnCentre::terminals;
    if (std::find(offered.begin(), offered.end(), lastView) == offered.end() || lastView == TarnCentre::terminals)
        return TarnCentre::board;
    return lastView;
}

// A project id without its own entry falls back to the shared filter, just as no id does; the id
// is not checked against the projects.
LogListing::Stored TarnState::logFilterFor(const std::optional<std::string>& projectID) const {
    if (projectID)
        if (auto found = logFilters.find(*projectID); found != logFilters.end()) return found->second;
    return logFilter;
}

// insert_or_assign replaces a project's earlier filter. The id is not checked, so a filter can be
// stored under an id no project has.
void TarnState::setLogFilter(LogListing::Stored filter, const std::optional<std::string>& projectID) {
    if (projectID)
        logFilters.insert_or_assign(*projectID, std::move(filter));
    else
        logFilter = std::move(filter);
}

// Answers the first workspace in document order whose panes include the id, else null.
const Workspace* TarnState::workspaceHolding(std::string_view paneID) const {
    for (const auto& w : workspaces)
        if (w.pane(paneID)) return &w;
    return nullptr;
}

// Two passes let a main board win over a further board even when its project comes later. For
// example, with A holding x as a further board and a later B holding x as its main board, B is
// answered.
const TarnProject* TarnState::projectForBoard(std::string_view board) const {
    for (const auto& p : projects)
        if (!p.personal && p.boardSlug == board) return &p;
    for (const auto& p : projects)
        if (!p.personal && contains(p.moreBoards, board)) return &p;
    return nullptr;
}

// Answers the first project flagged personal in document order, else null.
const TarnProject* TarnState::personalProject() const {
    auto found = std::find_if(projects.begin(), projects.end(), [](const TarnProject& p) { return p.personal; });
    return found == projects.end() ? nullptr : &*found;
}

// A remembered board that is no longer among the project's boards is ignored, so the answer falls
// back to the main board. That can be none when the project has no main board.
std::optional<std::string> TarnState::shownBoard(const std::optional<std::string>& projectID) const {
    const TarnProject* p = projectID ? project(*projectID) : nullptr;
    if (!p) return std::nullopt;
    if (auto found = shownBoards.find(p->id); found != shownBoards.end() && contains(p->boards(), found->second))
        return found->second;
    return p->boardSlug;
}

// The whole record is compared before and after, so clearing further boards counts as a change
// even when the main board is unchanged. Erasing the shownBoards entry does not count, because it
// lies outside the record.
bool TarnState::followPersonal(const std::optional<std::string>& board) {
    auto found = std::find_if(projects.begin(), projects.end(), [](const TarnProject& p) { return p.personal; });
    if (found == projects.end()) return false;
    TarnProject before = *found;
    found->boardSlug = board;
    found->moreBoards.clear();
    if (before.boardSlug != board) shownBoards.erase(found->id);
    return *found != before;
}

// Returns a copy of the project. Changes made to the document afterwards do not reach the caller's
// value.
TarnProject TarnState::openPersonal(const std::optional<std::string>& board, std::string newID, Date now) {
    if (personalProject()) {
        followPersonal(board);
        return *personalProject();
    }
    TarnProject personal = TarnProject::make(std::move(newID), std::nullopt, std::string(TarnProject::personalName),
                                             board, now, std::nullopt, false, PaneArrangement::single);
    personal.personal = true;
    projects.push_back(personal);
    return personal;
}

// A board counts only when the project holds it. Showing the main board erases the entry, so
// shownBoard then falls back to the main board.
void TarnState::show(std::string_view board, std::string_view projectID) {
    const TarnProject* p = project(projectID);
    if (!p || !contains(p->boards(), board)) return;
    if (p->boardSlug == board)
        shownBoards.erase(p->id);
    else
        shownBoards.insert_or_assign(p->id, std::string(board));
}

// For example, with main board a, adding b appends it to moreBoards and remembers b as shown.
// Adding a again adds nothing and erases the entry.
void TarnState::addBoard(std::string_view board, std::string_view projectID) {
    TarnProject* p = project(projectID);
    if (!p || p->personal || !PennoakRepoFile::isBoardSlug(board)) return;
    if (!p->boardSlug)
        p->boardSlug = std::string(board);
    else if (!contains(p->boards(), board))
        p->moreBoards.emplace_back(board);
    show(board, projectID);
}

// For example, with main board a and further boards [b, c], removing a gives main board b and
// further boards [c]. The remembered shown board is dropped only when it is the removed one.
void TarnState::removeBoard(std::string_view board, std::string_view projectID) {
    TarnProject* p = project(projectID);
    if (!p || p->personal) return;
    if (p->boardSlug == board) {
        if (p->moreBoards.empty()) {
            p->boardSlug.reset();
        } else {
            p->boardSlug = p->moreBoards.front();
            p->moreBoards.erase(p->moreBoards.begin());
        }
    } else {
        std::erase(p->moreBoards, board);
    }
    if (auto found = shownBoards.find(p->id); found != shownBoards.end() && found->second == board)
        shownBoards.erase(found);
}

// An existing project keeps its main board when it has one, and `board` is not added as a further
// board. Both branches return a copy.
TarnProject TarnState::openProject(const Url& folder, const std::optional<std::string>& board, std::string newID,
                                   Date now) {
    if (const TarnProject* found = project(folder)) {
        // The folder lookup yields only a const pointer, so the mutable element is reached through
        // its offset in `projects`.
        TarnProject& p = projects[size_t(found - projects.data())];
        if (!p.boardSlug && board) p.boardSlug = board;
        return p;
    }
    TarnProject made = TarnProject::make(std::move(newID), folder, std::nullopt, board, now, std::nullopt, false,
                                         PaneArrangement::single);
    projects.push_back(made);
    return made;
}

// projectForBoard ignores the personal project, so a board it follows is still adopted. newID runs
// once for each board not already held, even when openProject then finds the folder and leaves
// that id unused.
void TarnState::adopt(const RepoMap& map, const std::function<std::string()>& newID, Date now) {
    // `paths` is ordered by the slugs' bytes, which for UTF-8 is the order of their code points.
    for (const auto& [board, path] : map.paths) {
        if (projectForBoard(board)) continue;
        // A missing trailing slash is added, so "dir" and "dir/" give the same string to
        // Url::file.
        openProject(Url::file(path.ends_with("/") ? path : path + "/"), board, newID(), now);
    }
}
