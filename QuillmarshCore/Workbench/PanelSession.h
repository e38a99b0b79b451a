#pragma once
// Which pane of a workspace the side panel shows: a pane shown there for the moment, the pane the
// person picked for the workspace, or else the best-ranked pane, running ones first. Also the
// window's small questions around it: is a pane already in the centre, where do the code view's
// tab keys and the terminal keys go. All pure; the picks live only while the application runs.
#include "QuillmarshCore/Projects/Pane.h"
#include "QuillmarshCore/Workbench/TarnCentre.h"
#include "QuillmarshCore/Projects/Workspace.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace PanelSession {

// The pane kinds whose terminals run agents; they rank first in the panel.
inline const std::set<Pane::Kind>& agentKinds() {
    static const std::set<Pane::Kind> kinds{Pane::Kind::agent, Pane::Kind::unattended};
    return kinds;
}

using IsRunning = std::function<bool(const std::string& paneID)>;

// The picked pane while the workspace still holds it, running or not. Otherwise the first running
// pane ranked agents, then shells, then the rest, the selected pane first within its own rank;
// when none runs, the first of that ranking. `isRunning` is asked in that order, and not again
// after the first pane that runs.
std::optional<std::string> pane(const Workspace& workspace, const std::optional<std::string>& picked,
                                const IsRunning& isRunning);
inline std::optional<std::string> pane(const Workspace& workspace, const IsRunning& isRunning) {
    return pane(workspace, std::nullopt, isRunning);
}

// The person's picks for the panel, by workspace, and at most one pane shown for the moment.
class Picks {
public:
    bool isEmpty() const { return byWorkspace_.empty() && !shown_; }
    bool isShowing() const { return shown_.has_value(); }

    // Picks a pane for a workspace and ends any pane shown for the moment.
    void pick(const std::string& pane, const std::string& workspace);
    // Shows a pane for the moment, in place of any other; the picks stay.
    void show(const std::string& pane, const std::string& workspace);
    void endShowing() { shown_.reset(); }

    // The pane shown for the moment when it is this workspace's and still in it, else `picked`.
    std::optional<std::string> pane(const Workspace& workspace) const;
    // The workspace's pick while the workspace still holds it.
    std::optional<std::string> picked(const Workspace& workspace) const;
    // Drops picks and the shown pane of workspaces and panes that are gone.
    void forget(const std::vector<Workspace>& missingFrom);

    bool operator==(const Picks&) const = default;

private:
    struct Shown {
        std::string workspace;
        std::string pane;
        bool operator==(const Shown&) const = default;
    };
    std::map<std::string, std::string> byWorkspace_;  // workspace id to pane id
    std::optional<Shown> shown_;
};

// Whether the centre shows the pane already: among the visible panes of the terminals, or as the
// lab's pane; never in another centre.
bool shownInCentre(const std::string& pane, TarnCentre centre, const std::vector<std::string>& visible,
                   const std::optional<std::string>& lab);
// The code view's tab keys move between files only in the code centre while no terminal has the
// keyboard.
bool codeTabKeysGoToFiles(TarnCentre centre, bool terminalHasKeyboard);

// Where terminal keys go: to the panel's pane, or to the centre.
struct TerminalKeys {
    std::optional<std::string> panel;  // none: the centre
    static TerminalKeys centre() { return {}; }
    bool operator==(const TerminalKeys&) const = default;
};
TerminalKeys terminalKeys(bool panelHasKeyboard, const std::optional<std::string>& panel);

}
