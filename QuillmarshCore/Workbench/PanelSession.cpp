/*
 * Chooses which pane the side panel shows, and answers the window's small routing questions.
 * `pane` ranks a workspace's panes and asks the caller's `isRunning` for each in turn until one
 * runs. `Picks` puts one pane shown for the moment on top of a pick per workspace, and checks both
 * against the workspace's current panes on every read. `forget` drops the entries that no longer
 * match a given list of workspaces. The other functions are pure decisions over the values passed
 * in.
 */
#include "QuillmarshCore/Workbench/PanelSession.h"

#include <algorithm>

namespace PanelSession {

namespace {

// Gives three tiers for `stable_sort`, so agents come before shells and shells before every other
// kind.
int rank(Pane::Kind kind) {
    if (agentKinds().contains(kind)) return 0;
    return kind == Pane::Kind::shell ? 1 : 2;
}

bool holds(const Workspace& workspace, const std::string& pane) { return workspace.pane(pane) != nullptr; }

}

std::optional<std::string> pane(const Workspace& workspace, const std::optional<std::string>& picked,
                                const IsRunning& isRunning) {
    // A pick that the workspace still holds wins even when its terminal has stopped, and
    // `isRunning` is then never asked.
    if (picked && holds(workspace, *picked)) return picked;
    if (workspace.panes.empty()) return std::nullopt;
    std::vector<const Pane*> ranked;
    for (const auto& p : workspace.panes) ranked.push_back(&p);
    // Being stable, the sort keeps the workspace's own order within a rank. For example, [shellA,
    // agentB, agentC(selected)] becomes [agentC, agentB, shellA].
    std::stable_sort(ranked.begin(), ranked.end(), [&](const Pane* a, const Pane* b) {
        int ra = rank(a->kind), rb = rank(b->kind);
        if (ra != rb) return ra < rb;
        // Only the selected pane beats a pane of equal rank; any two unselected panes compare
        // equal, so they keep their order.
        return a->id == workspace.selectedPane && b->id != workspace.selectedPane;
    });
    for (const Pane* p : ranked)
        if (isRunning(p->id)) return p->id;
    // Nothing runs, so the first of the ranking is used; the empty check above guarantees there is
    // one.
    return ranked.front()->id;
}

void Picks::pick(const std::string& pane, const std::string& workspace) {
    // A later pick replaces the earlier one for the same workspace.
    byWorkspace_.insert_or_assign(workspace, pane);
    shown_.reset();
}

void Picks::show(const std::string& pane, const std::string& workspace) { shown_ = Shown{workspace, pane}; }

std::optional<std::string> Picks::pane(const Workspace& workspace) const {
    // The shown pane counts only for its own workspace and while that workspace still holds it. It
    // is not cleared here, so it may apply again later.
    if (shown_ && shown_->workspace == workspace.id && holds(workspace, shown_->pane)) return shown_->pane;
    return picked(workspace);
}

std::optional<std::string> Picks::picked(const Workspace& workspace) const {
    auto found = byWorkspace_.find(workspace.id);
    if (found == byWorkspace_.end() || !holds(workspace, found->second)) return std::nullopt;
    return found->second;
}

void Picks::forget(const std::vector<Workspace>& missingFrom) {
    std::map<std::string, const Workspace*> index;
    for (const auto& w : missingFrom) index.emplace(w.id, &w);  // the first of one id counts
    auto stillThere = [&](const std::string& workspace, const std::string& pane) {
        auto found = index.find(workspace);
        return found != index.end() && holds(*found->second, pane);
    };
    // Drops a pick when its workspace is absent from the list or no longer holds the pane.
    std::erase_if(byWorkspace_, [&](const auto& entry) { return !stillThere(entry.first, entry.second); });
    if (shown_ && !stillThere(shown_->workspace, shown_->pane)) shown_.reset();
}

bool shownInCentre(const std::string& pane, TarnCentre centre, const std::vector<std::string>& visible,
                   const std::optional<std::string>& lab) {
    switch (centre) {
    case TarnCentre::terminals: return std::find(visible.begin(), visible.end(), pane) != visible.end();
    case TarnCentre::lab: return lab == pane;
    // Every other centre shows no terminal pane, so the panel is never redundant there.
    default: return false;
    }
}

bool codeTabKeysGoToFiles(TarnCentre centre, bool terminalHasKeyboard) {
    return centre == TarnCentre::code && !terminalHasKeyboard;
}

TerminalKeys terminalKeys(bool panelHasKeyboard, const std::optional<std::string>& panel) {
    // Both conditions are needed: if the panel has the keyboard but no pane, the keys still go to
    // the centre.
    return panelHasKeyboard && panel ? TerminalKeys{panel} : TerminalKeys::centre();
}

}
