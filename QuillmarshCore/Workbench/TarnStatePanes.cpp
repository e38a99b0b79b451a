// The operations on the panes of the workbench document: focus, the tab strip's order, the
// arrangement, maximising, sizes, adding and closing. Each changes only the value it is called on.
#include "QuillmarshCore/Workbench/TarnState.h"

#include <algorithm>
#include <cmath>

namespace {

using Ids = std::vector<std::string>;

// Answers the position of the first occurrence only.
std::optional<size_t> indexOf(const Ids& list, std::string_view id) {
    auto found = std::find(list.begin(), list.end(), id);
    if (found == list.end()) return std::nullopt;
    return size_t(found - list.begin());
}

// The entry `offset` places from `from`, wrapping both ways.
size_t wrapped(size_t from, std::int64_t offset, size_t count) {
    // The count must not be zero. For example, from 1 with offset -3 and count 4: -3 % 4 is -3, 1
    // - 3 is -2, -2 % 4 is -2, -2 + 4 is 2, and 2 % 4 is 2.
    auto n = std::int64_t(count);
    // The offset is reduced first so that no sum can overflow.
    return size_t(((std::int64_t(from) + offset % n) % n + n) % n);
}

// A zero offset without a focused pane in the list answers the first entry. A negative offset
// answers the last.
std::optional<std::string> neighbour(const Ids& list, const std::optional<std::string>& pane, std::int64_t offset) {
    if (list.empty()) return std::nullopt;
    if (pane)
        if (auto i = indexOf(list, *pane)) return list[wrapped(*i, offset, list.size())];
    return offset < 0 ? list.back() : list.front();
}

// `value` held to 0 … `most`.
size_t heldTo(std::int64_t value, size_t most) {
    // Negative positions become 0 and larger ones become `most`, so a drop past the end lands at
    // the end.
    if (value < 0) return 0;
    return std::min(size_t(value), most);
}

}

// A selection that names no project gives null, so every query below treats it exactly like no
// selection.
TarnProject* TarnState::selectedProjectRecord() { return selectedProject ? project(*selectedProject) : nullptr; }

const TarnProject* TarnState::selectedProjectRecord() const {
    return selectedProject ? project(*selectedProject) : nullptr;
}

std::vector<std::string> TarnState::paneOrder() const {
    const TarnProject* p = selectedProjectRecord();
    return p ? p->paneOrder : Ids{};
}

// The first workspace with the selected id decides the answer. When it belongs to another project,
// the answer is none and no further workspace is looked at.
std::optional<std::string> TarnState::focusedPane() const {
    if (!selectedWorkspace) return std::nullopt;
    for (const auto& w : workspaces)
        if (w.id == *selectedWorkspace) return w.projectID == selectedProject ? w.selectedPane : std::nullopt;
    return std::nullopt;
}

PaneArrangement TarnState::arrangement() const {
    const TarnProject* p = selectedProjectRecord();
    return p ? p->arrangement : PaneArrangement::single;
}

PaneSizes TarnState::sizes() const {
    const TarnProject* p = selectedProjectRecord();
    return p ? p->sizes : PaneSizes{};
}

bool TarnState::isMaximised() const {
    const TarnProject* p = selectedProjectRecord();
    return p && p->maximisedPane;
}

std::vector<std::string> TarnState::visiblePanes() const {
    return PaneGrid::shown(paneOrder(), focusedPane(), arrangement(), isMaximised());
}

// Passing false ignores any maximised pane, which lets toggleMaximised and resize see the full
// arrangement.
std::vector<std::string> TarnState::arrangedPanes() const {
    return PaneGrid::shown(paneOrder(), focusedPane(), arrangement(), false);
}

// Numbers count from 1, so 1 gives order[0]. Zero, negative numbers and numbers past the strip's
// size give none.
std::optional<std::string> TarnState::paneAt(std::int64_t number) const {
    Ids order = paneOrder();
    if (number < 1 || number > std::int64_t(order.size())) return std::nullopt;
    return order[size_t(number - 1)];
}

std::optional<std::string> TarnState::paneAfter(std::int64_t offset) const {
    return neighbour(paneOrder(), focusedPane(), offset);
}

std::optional<std::string> TarnState::visiblePaneAfter(std::int64_t offset) const {
    return neighbour(visiblePanes(), focusedPane(), offset);
}

// For example, with projects [a, b, c] and c selected, offset 1 gives a. The size test comes
// first, so a sole project gives none even when the selection names nothing.
std::optional<std::string> TarnState::projectAfter(std::int64_t offset) const {
    if (!selectedProject) return projects.empty() ? std::nullopt : std::optional(projects.front().id);
    if (projects.size() < 2) return std::nullopt;
    for (size_t i = 0; i < projects.size(); ++i)
        if (projects[i].id == *selectedProject) return projects[wrapped(i, offset, projects.size())].id;
    return std::nullopt;
}

// Sets the workspace's pane, the selected workspace and the selected project before the project's
// remembered focus. The last is skipped when no project has the workspace's project id.
void TarnState::focusIn(Workspace& workspace, const std::string& paneID) {
    workspace.selectedPane = paneID;
    selectedWorkspace = workspace.id;
    selectedProject = workspace.projectID;
    if (TarnProject* p = project(workspace.projectID)) p->focusedPane = paneID;
}

// Only the first workspace holding the pane is focused; an unknown id changes nothing.
void TarnState::focus(std::string_view paneID) {
    for (auto& w : workspaces)
        if (w.pane(paneID)) return focusIn(w, std::string(paneID));
}

// The project is selected before any workspace is looked at. A remembered pane is restored only
// when one of this project's own workspaces still holds it.
void TarnState::select(std::string_view projectID) {
    const TarnProject* p = project(projectID);
    if (!p) return;
    selectedProject = std::string(projectID);
    if (std::optional<std::string> remembered = p->focusedPane)
        for (auto& w : workspaces)
            if (w.projectID == projectID && w.pane(*remembered)) return focusIn(w, *remembered);
    for (const auto& w : workspaces)
        if (w.id == selectedWorkspace && w.projectID == projectID) return;
    auto own = workspacesIn(projectID);
    selectedWorkspace = own.empty() ? std::nullopt : std::optional(own.front()->id);
}

// Assigning the same arrangement still ends any maximised pane.
void TarnState::arrange(PaneArrangement newArrangement) {
    TarnProject* p = selectedProjectRecord();
    if (!p) return;
    p->arrangement = newArrangement;
    p->maximisedPane.reset();
}

// Answers whether anything changed. Maximising needs a focused pane and at least two panes in the
// arrangement.
bool TarnState::toggleMaximised() {
    TarnProject* p = selectedProjectRecord();
    if (!p) return false;
    if (p->maximisedPane) {
        p->maximisedPane.reset();
        return true;
    }
    std::optional<std::string> focused = focusedPane();
    if (!focused || arrangedPanes().size() < 2) return false;
    p->maximisedPane = focused;
    return true;
}

// For example, when the arrangement's shape has 2 columns, {1, 2} is recorded, while {1}, {1, 0}
// and {1, NaN} are refused. The single arrangement refuses every call.
bool TarnState::resize(PaneAxis axis, const std::vector<double>& weights) {
    TarnProject* p = selectedProjectRecord();
    if (!p || p->arrangement == PaneArrangement::single) return false;
    Ids shown = arrangedPanes();
    PaneGrid::Shape shape = PaneGrid::shape(int(shown.size()), p->arrangement);
    int n = axis == PaneAxis::columns ? shape.columns : shape.rows;
    if (n < 2 || weights.size() != size_t(n)) return false;
    if (std::any_of(weights.begin(), weights.end(), [](double w) { return !std::isfinite(w) || w <= 0; })) return false;
    p->sizes.set(weights, axis, p->arrangement, shown);
    return true;
}

// Records empty weights and no panes for each chosen axis of the current arrangement only; the
// sizes kept for other arrangements stay.
void TarnState::equalise(std::optional<PaneAxis> axis) {
    TarnProject* p = selectedProjectRecord();
    if (!p) return;
    for (PaneAxis each : {PaneAxis::columns, PaneAxis::rows})
        if (!axis || *axis == each) p->sizes.set({}, each, p->arrangement, {});
}

// The first project whose strip holds the pane is the only one tried. The change is built on a
// copy, so an unchanged order answers false without moving the focus. For example, dropping a from
// [a, b, c] at position 2 erases it to give [b, c], then inserts it to give [b, c, a]; the
// position counts places in the strip without the moving pane. A swap partner must be in the same
// strip and must not be the pane itself.
bool TarnState::drop(std::string_view paneID, const PaneDrop<std::string>& target) {
    for (auto& p : projects) {
        auto i = indexOf(p.paneOrder, paneID);
        if (!i) continue;
        Ids order = p.paneOrder;
        if (target.kind == PaneDrop<std::string>::Kind::swap) {
            auto j = indexOf(order, target.other);
            if (!j || *j == *i) return false;
            std::swap(order[*i], order[*j]);
        } else {
            std::string moving = order[*i];
            order.erase(order.begin() + std::ptrdiff_t(*i));
            order.insert(order.begin() + std::ptrdiff_t(heldTo(target.position, order.size())), moving);
        }
        if (order == p.paneOrder) return false;
        p.paneOrder = std::move(order);
        focus(paneID);
        return true;
    }
    return false;
}

// For example, moving b by +5 in [a, b, c, d] gives room 2, so to is 3 and the order becomes [a,
// c, d, b]. Moving a by -1 finds no room and answers false.
bool TarnState::move(std::string_view paneID, std::int64_t offset) {
    for (auto& p : projects) {
        auto i = indexOf(p.paneOrder, paneID);
        if (!i) continue;
        size_t last = p.paneOrder.size() - 1;
        // Held before adding, so that no offset can overflow the sum.
        std::int64_t room = offset < 0 ? -std::int64_t(*i) : std::int64_t(last - *i);
        size_t to = size_t(std::int64_t(*i) + (offset < 0 ? std::max(offset, room) : std::min(offset, room)));
        if (to == *i) return false;
        std::string moving = p.paneOrder[*i];
        p.paneOrder.erase(p.paneOrder.begin() + std::ptrdiff_t(*i));
        p.paneOrder.insert(p.paneOrder.begin() + std::ptrdiff_t(to), moving);
        return true;
    }
    return false;
}

// The pane's own id is erased from the strip before `after` is looked up. `after` equal to the
// pane's id, or an `after` absent from the strip, therefore places it at the end.
void TarnState::add(Pane pane, std::string_view workspaceID, const std::optional<std::string>& after, bool focusing) {
    auto w =
        std::find_if(workspaces.begin(), workspaces.end(), [&](const Workspace& w) { return w.id == workspaceID; });
    if (w == workspaces.end()) return;
    std::string id = pane.id;
    w->add(std::move(pane), after, focusing);
    if (TarnProject* p = project(w->projectID)) {
        std::erase(p->paneOrder, id);
        auto at = p->paneOrder.end();
        if (after)
            if (auto i = indexOf(p->paneOrder, *after)) at = p->paneOrder.begin() + std::ptrdiff_t(*i + 1);
        p->paneOrder.insert(at, id);
    }
    if (focusing) focusIn(*w, id);
}

// Successors are chosen while the strips still hold the closing ids, before any pane is removed.
// Only projects whose focused pane is closing get one.
std::vector<Workspace> TarnState::close(const std::set<std::string>& paneIDs) {
    auto closing = [&](const std::string& id) { return paneIDs.contains(id); };

    std::map<std::string, std::string> successors;  // by project id
    for (const auto& p : projects) {
        if (!p.focusedPane || !closing(*p.focusedPane)) continue;
        auto i = indexOf(p.paneOrder, *p.focusedPane);
        if (!i) continue;
        auto after = std::find_if(p.paneOrder.begin() + std::ptrdiff_t(*i) + 1, p.paneOrder.end(),
                                  [&](const std::string& id) { return !closing(id); });
        if (after != p.paneOrder.end()) {
            successors.emplace(p.id, *after);
            continue;
        }
        // Counts k down from i - 1 to 0, taking the nearest earlier pane that stays.
        for (size_t k = *i; k-- > 0;)
            if (!closing(p.paneOrder[k])) {
                successors.emplace(p.id, p.paneOrder[k]);
                break;
            }
    }

    std::vector<Workspace> emptied, kept;
    for (auto& w : workspaces) {
        // A workspace that was already empty is kept, not returned, because only workspaces
        // emptied by this call count.
        bool hadPanes = !w.panes.empty();
        Ids gone;
        for (const auto& pane : w.panes)
            if (closing(pane.id)) gone.push_back(pane.id);
        for (const auto& id : gone) w.remove(id);
        (hadPanes && w.panes.empty() ? emptied : kept).push_back(std::move(w));
    }
    workspaces = std::move(kept);

    // The workspace holding each successor gets it as its selected pane. The selected workspace
    // moves only for the selected project. A successor no workspace holds still becomes the
    // project's focused pane.
    for (auto& p : projects) {
        auto found = successors.find(p.id);
        if (found == successors.end()) continue;
        const std::string& next = found->second;
        p.focusedPane = next;
        for (auto& w : workspaces)
            if (w.pane(next)) {
                w.selectedPane = next;
                if (selectedProject == p.id) selectedWorkspace = w.id;
                break;
            }
    }
    return emptied;
}
