#pragma once
// The workbench document: everything the workbench restores when it opens again. Its projects,
// the workspaces with their panes, what is selected, the centre view and its side panels, and the
// per-person settings other subsystems keep in it. A plain value: the application owns the one
// live copy, changes it through the operations here and saves it after changes.
//
// Reading is strict for the structure (ids, the lists of projects, workspaces and panes, the
// selections, the centre when it is not text, "showsSidebar") and lenient for settings, which fall
// back to their defaults. Every read document is repaired by `normalized`.
#include "Platform/JsonFwd.h"
#include "Platform/Url.h"
#include "QuillmarshCore/Boards/AssignedLogs.h"
#include "QuillmarshCore/Code/CodeEditorCommand.h"
#include "QuillmarshCore/Code/CodeExplorerSettings.h"
#include "QuillmarshCore/Workbench/FirstRunProgress.h"
#include "QuillmarshCore/Boards/LogListing.h"
#include "QuillmarshCore/RepoLink/RepoMap.h"
#include "QuillmarshCore/Workbench/SidePanel.h"
#include "QuillmarshCore/Workbench/TarnCentre.h"
#include "QuillmarshCore/Projects/TarnProject.h"
#include "QuillmarshCore/Projects/Workspace.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

class TarnState {
public:
    static constexpr std::int64_t currentVersion = 1;

    // A save that did not happen; the file on disk is as it was. `what()` is the sentence.
    class SaveFailure : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    std::int64_t version = currentVersion;  // kept as read, whatever it is
    std::vector<TarnProject> projects;      // in the order the person sees them
    std::vector<Workspace> workspaces;
    std::optional<std::string> selectedProject;
    std::optional<std::string> selectedWorkspace;
    TarnCentre lastView = TarnCentre::board;  // the last centre other than terminals
    SidePanels sidePanels;
    bool showsSidebar = true;
    LogListing::Stored logFilter;
    std::map<std::string, LogListing::Stored> logFilters;  // by project id
    std::map<std::string, std::string> shownBoards;        // project id to the board shown instead of the main one
    std::vector<std::string> closedWatches;
    CodeEditorCommand::Diff::Layout codeLayout = CodeEditorCommand::Diff::Layout::sideBySide;
    CodeExplorerSettings codeExplorer;
    FirstRun::Progress firstRun;
    bool machineExpanded = false;
    std::optional<double> sidebarWidth;
    AssignedLogs assigned;
    std::optional<std::vector<TarnProject>> emptyProjects;  // only in the form prepared for saving

    // A new document: version 1, the given values, lastView board (or the centre when it is not
    // terminals), the side panels of the one flag, every other field at its default.
    static TarnState make(std::vector<TarnProject> projects = {}, std::vector<Workspace> workspaces = {},
                          std::optional<std::string> selectedProject = std::nullopt,
                          std::optional<std::string> selectedWorkspace = std::nullopt,
                          TarnCentre centre = TarnCentre::terminals, bool showsPanel = true, bool showsSidebar = true,
                          LogListing::Stored logFilter = {});

    TarnCentre centre() const { return centre_; }
    // Any view but terminals also becomes lastView.
    void setCentre(TarnCentre centre);

    // The current centre's side panel, open flag and width.
    bool showsPanel() const;
    void setShowsPanel(bool shows);
    double panelWidth() const;
    void setPanelWidth(double width);  // held between 300 and 640

    // The repaired copy every read document becomes: no dangling reference remains, pane orders,
    // focus, maximised panes and sizes fit the panes of each project's workspaces.
    TarnState normalized() const;
    // The copy to save: folderless projects moved, in order, to `emptyProjects`.
    TarnState forDisk() const;

    const TarnProject* project(std::string_view id) const;
    TarnProject* project(std::string_view id);
    // The first project whose folder is the same folder as `folder` once both are canonical.
    const TarnProject* project(const Url& folder) const;
    // The path a URL names with symbolic links resolved and "." and ".." taken out.
    static std::string canonical(const Url& folder);
    // The workspaces of a project, in document order.
    std::vector<const Workspace*> workspacesIn(std::string_view projectID) const;

    // ---- operations on projects, boards and the centre view ----
    // None fails: an unknown id, a personal project where boards are added or removed, or a text
    // that is no board slug changes nothing.

    // The panes of every workspace, in document order.
    std::vector<Pane> allPanes() const;
    // Where the centre toggle goes: terminals from any other view; from terminals the last other
    // view when it is offered, else board (offered or not).
    TarnCentre switchedCentre(const std::vector<TarnCentre>& offered) const;
    // A project's own log filter, else the shared one.
    LogListing::Stored logFilterFor(const std::optional<std::string>& projectID) const;
    // Sets a project's own filter, or the shared one without a project.
    void setLogFilter(LogListing::Stored filter, const std::optional<std::string>& projectID);
    const Workspace* workspaceHolding(std::string_view paneID) const;
    // The first project other than the personal one with the board as its main board, else the
    // first with it among its further boards.
    const TarnProject* projectForBoard(std::string_view board) const;
    const TarnProject* personalProject() const;
    // The board a project shows: the remembered one while it is still among its boards, else its
    // main board.
    std::optional<std::string> shownBoard(const std::optional<std::string>& projectID) const;

    // The personal project following `board`: its main board, no further boards; the remembered
    // shown board goes when the main board changes. Whether the project changed; false without one.
    bool followPersonal(const std::optional<std::string>& board);
    // The personal project, made (id `newID`, opened `now`, no folder, named "Personal") when
    // there is none, else following `board`.
    TarnProject openPersonal(const std::optional<std::string>& board, std::string newID, Date now);
    // Remembers `board` as the one a project shows; its main board is remembered as no entry.
    void show(std::string_view board, std::string_view projectID);
    // A board slug becomes the main board when there is none, else a further board; either way
    // it becomes the shown one.
    void addBoard(std::string_view board, std::string_view projectID);
    // Removing the main board promotes the first further board.
    void removeBoard(std::string_view board, std::string_view projectID);
    // The project of a folder, found by canonical path (it gains `board` as main board when it had
    // none), or a new one appended with id `newID`, opened `now`. The selection is left alone.
    TarnProject openProject(const Url& folder, const std::optional<std::string>& board, std::string newID, Date now);
    // Opens a project for each board of `map.paths` in code-point order of the slugs, skipping
    // boards a project other than the personal one already holds; new projects take ids from `newID`.
    void adopt(const RepoMap& map, const std::function<std::string()>& newID, Date now);

    // ---- the panes of the selected project ----
    // None fails: an id that names nothing changes nothing and answers false or none.

    // The selected project's tab strip; empty without a selected project.
    std::vector<std::string> paneOrder() const;
    // The selected workspace's selected pane while that workspace belongs to the selected project.
    // The pane itself is not looked up: it may be one that was just closed.
    std::optional<std::string> focusedPane() const;
    PaneArrangement arrangement() const;  // single without a selected project
    PaneSizes sizes() const;              // empty without a selected project
    bool isMaximised() const;
    std::vector<std::string> visiblePanes() const;   // the panes on screen
    std::vector<std::string> arrangedPanes() const;  // the panes the arrangement holds, not maximised
    // The pane numbered `number` in the tab strip, counting from 1.
    std::optional<std::string> paneAt(std::int64_t number) const;
    // The neighbour `offset` places from the focused pane, wrapping both ways; without a focused
    // pane in the list, the last pane for a negative offset, else the first.
    std::optional<std::string> paneAfter(std::int64_t offset) const;
    std::optional<std::string> visiblePaneAfter(std::int64_t offset) const;
    // The project `offset` places from the selected one, wrapping; the first project when none is
    // selected; none for a sole project already selected or a selection that names nothing.
    std::optional<std::string> projectAfter(std::int64_t offset) const;

    // Selects the pane's workspace and project, and remembers it as the project's focused pane.
    void focus(std::string_view paneID);
    // Selects a project and restores its remembered focus, else keeps the selected workspace when it
    // is the project's, else selects the project's first workspace (or none).
    void select(std::string_view projectID);
    // Changes the selected project's arrangement and ends its maximised pane; sizes stay, each
    // arrangement keeping its own.
    void arrange(PaneArrangement arrangement);
    // Ends a maximised pane, or maximises the focused one when the arrangement holds two or more.
    bool toggleMaximised();
    // Records one axis's weights, one finite positive weight per column or row shown.
    bool resize(PaneAxis axis, const std::vector<double>& weights);
    // Back to equal sizes on one axis, or on both without one.
    void equalise(std::optional<PaneAxis> axis);
    // Moves a pane in its project's tab strip to a place (held to the strip) or swaps it with
    // another; a change focuses it.
    bool drop(std::string_view paneID, const PaneDrop<std::string>& target);
    // Moves a pane by `offset` places, held to the strip; the focus stays.
    bool move(std::string_view paneID, std::int64_t offset);
    // Adds a pane to a workspace after `after` (else at the end), in the workspace and in its
    // project's tab strip, where an earlier entry of the same id is taken out first.
    void add(Pane pane, std::string_view workspaceID, const std::optional<std::string>& after, bool focusing);
    // Closes panes. A project whose focused pane closes moves its focus to the next pane that stays,
    // else the nearest before it. The workspaces left without panes are removed and returned. Tab
    // strips, maximised panes and sizes keep the closed ids until `normalized`.
    std::vector<Workspace> close(const std::set<std::string>& paneIDs);

    bool operator==(const TarnState&) const = default;

    // Throws Json::DecodeError when a strict key does not read.
    static TarnState fromJson(const Json::Value& value);
    Json::Value toJson() const;

    // Never fails. No file gives a new document. A file that cannot be read or decoded is moved
    // aside (see `Files::moveAside`) and gives a new document whose set-up progress is
    // `upgrading`.
    static TarnState load(const std::filesystem::path& file, Date now = Iso8601::now());
    // Writes `forDisk()` atomically, creating missing folders. A file already there that cannot be
    // read or decoded is moved aside first, never replaced; throws `SaveFailure` when that or the
    // write fails.
    void save(const std::filesystem::path& file, Date now = Iso8601::now()) const;

private:
    TarnProject* selectedProjectRecord();
    const TarnProject* selectedProjectRecord() const;
    void focusIn(Workspace& workspace, const std::string& paneID);

    TarnCentre centre_ = TarnCentre::terminals;
};
