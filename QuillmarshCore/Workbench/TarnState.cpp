/*
 * Builds, repairs, reads and writes the workbench document. `fromJson` reads each member, most of
 * them leniently, and always passes the result through `normalized`. `normalized` drops references
 * to projects, workspaces and panes that are gone and rebuilds each project's pane order, focus
 * and sizes. `save` writes `forDisk`, which moves folderless projects into `emptyProjects`;
 * `fromJson` merges them back. `load` and `save` share one rule: an existing file that does not
 * decode is moved aside, never overwritten or used.
 */
#include "QuillmarshCore/Workbench/TarnState.h"

#include "Platform/Files.h"
#include "Platform/LenientFields.h"
#include "Platform/JSONEncoder.h"
#include "QuillmarshCore/Git/Paths.h"
#include "Platform/TarnJSON.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <system_error>

using JsonFields::as;
using JsonFields::lenient;

TarnState TarnState::make(std::vector<TarnProject> projects, std::vector<Workspace> workspaces,
                          std::optional<std::string> selectedProject, std::optional<std::string> selectedWorkspace,
                          TarnCentre centre, bool showsPanel, bool showsSidebar, LogListing::Stored logFilter) {
    TarnState state;
    state.projects = std::move(projects);
    state.workspaces = std::move(workspaces);
    state.selectedProject = std::move(selectedProject);
    state.selectedWorkspace = std::move(selectedWorkspace);
    // Goes through `setCentre` so that `lastView` follows the centre.
    state.setCentre(centre);
    // `make` takes the older single panel flag, so it builds the panels the way a document with
    // only that flag would.
    state.sidePanels = SidePanels::legacy(showsPanel);
    state.showsSidebar = showsSidebar;
    state.logFilter = std::move(logFilter);
    return state;
}

void TarnState::setCentre(TarnCentre centre) {
    centre_ = centre;
    // `lastView` never becomes terminals; it remembers the last centre that was not terminals.
    if (centre != TarnCentre::terminals) lastView = centre;
}

// Reads through `operator[]`, so a centre with no stored entry reports its standard panel.
bool TarnState::showsPanel() const { return sidePanels[centre_].open; }

void TarnState::setShowsPanel(bool shows) {
    // Copy, change and store: after this the centre has a stored entry, even when it equals the
    // standard one.
    SidePanel panel = sidePanels[centre_];
    panel.open = shows;
    sidePanels.set(centre_, panel);
}

double TarnState::panelWidth() const { return sidePanels[centre_].width(); }

void TarnState::setPanelWidth(double width) {
    SidePanel panel = sidePanels[centre_];
    panel.setWidth(width);
    sidePanels.set(centre_, panel);
}

// ---- lookups --------------------------------------------------------------------

const TarnProject* TarnState::project(std::string_view id) const {
    auto found = std::find_if(projects.begin(), projects.end(), [&](const TarnProject& p) { return p.id == id; });
    return found == projects.end() ? nullptr : &*found;
}

TarnProject* TarnState::project(std::string_view id) {
    // Reuses the const lookup; the cast only removes the const that `std::as_const` added to this
    // object.
    return const_cast<TarnProject*>(std::as_const(*this).project(id));
}

// Paths are compared in canonical form so that different spellings of one folder match.
std::string TarnState::canonical(const Url& folder) { return Paths::canonical(folder.filePath()).string(); }

const TarnProject* TarnState::project(const Url& folder) const {
    std::string wanted = canonical(folder);
    // Projects without a folder never match; the first matching project is returned.
    for (const auto& p : projects)
        if (p.folder && canonical(*p.folder) == wanted) return &p;
    return nullptr;
}

std::vector<const Workspace*> TarnState::workspacesIn(std::string_view projectID) const {
    std::vector<const Workspace*> out;
    for (const auto& w : workspaces)
        if (w.projectID == projectID) out.push_back(&w);
    return out;
}

// ---- repair -----------------------------------------------------------------------

TarnState TarnState::normalized() const {
    TarnState out = *this;
    auto isProject = [&](const std::string& id) { return out.project(id) != nullptr; };

    // Workspaces of unknown projects are removed first, so every later step sees only workspaces
    // that belong to a project.
    std::erase_if(out.workspaces, [&](const Workspace& w) { return !isProject(w.projectID); });
    for (auto& w : out.workspaces) w = w.normalized();
    std::set<std::string> workspaceIDs;
    for (const auto& w : out.workspaces) workspaceIDs.insert(w.id);

    if (out.selectedProject && !isProject(*out.selectedProject))
        out.selectedProject = out.projects.empty() ? std::nullopt : std::optional(out.projects.front().id);
    // An unknown selected workspace is cleared, not replaced; the last step below may choose one
    // again.
    if (out.selectedWorkspace && !workspaceIDs.contains(*out.selectedWorkspace)) out.selectedWorkspace.reset();

    out.codeExplorer = out.codeExplorer.keeping(workspaceIDs);
    std::erase_if(out.logFilters, [&](const auto& entry) { return !isProject(entry.first); });
    for (auto& p : out.projects)
        p.moreBoards = p.personal ? std::vector<std::string>{} : TarnProject::tidied(p.moreBoards, p.boardSlug);
    // A shown board stays only while its project exists and still lists that board.
    std::erase_if(out.shownBoards, [&](const auto& entry) {
        const TarnProject* p = out.project(entry.first);
        return !p || std::find(p->moreBoards.begin(), p->moreBoards.end(), entry.second) == p->moreBoards.end();
    });

    // The pointer stays valid because nothing below adds workspaces to or removes them from
    // `out.workspaces`.
    const Workspace* selected = nullptr;
    if (out.selectedWorkspace)
        for (const auto& w : out.workspaces)
            if (w.id == *out.selectedWorkspace) {
                selected = &w;
                break;
            }
    for (auto& p : out.projects) {
        std::vector<std::string> live;
        for (const Workspace* w : out.workspacesIn(p.id))
            for (const auto& pane : w->panes) live.push_back(pane.id);
        auto isLive = [&](const std::string& id) { return std::find(live.begin(), live.end(), id) != live.end(); };

        std::vector<std::string> order;
        std::set<std::string> listed;
        // The stored order is kept for live ids, once each, and new live panes are added after
        // them. For example, order [b, x, a, b] with live panes [a, b, c] becomes [b, a, c].
        for (const auto& id : p.paneOrder)
            if (isLive(id) && listed.insert(id).second) order.push_back(id);
        for (const auto& id : live)
            if (listed.insert(id).second) order.push_back(id);
        p.paneOrder = std::move(order);

        // The selected workspace's selected pane takes this project's focus.
        if (selected && selected->projectID == p.id && selected->selectedPane)
            p.focusedPane = selected->selectedPane;
        else if (!p.focusedPane || !isLive(*p.focusedPane))
            p.focusedPane = p.paneOrder.empty() ? std::nullopt : std::optional(p.paneOrder.front());

        // A maximised pane survives only when it is the focused pane, the arrangement is not
        // single and there are at least two panes.
        if (p.maximisedPane != p.focusedPane || p.arrangement == PaneArrangement::single || p.paneOrder.size() < 2)
            p.maximisedPane.reset();
        // The sizes are fitted to the panes the grid shows for this order, focus and arrangement.
        p.sizes = p.sizes.fitted(PaneGrid::shown(p.paneOrder, p.focusedPane, p.arrangement, false), p.arrangement);
    }

    // With a project selected but no workspace, the workspace holding the project's focused pane
    // is selected, and that pane is selected within it.
    if (!out.selectedWorkspace && out.selectedProject) {
        const TarnProject* p = out.project(*out.selectedProject);
        if (p && p->focusedPane)
            for (auto& w : out.workspaces)
                if (w.pane(*p->focusedPane)) {
                    w.selectedPane = p->focusedPane;
                    out.selectedWorkspace = w.id;
                    break;
                }
    }
    return out;
}

TarnState TarnState::forDisk() const {
    TarnState out = *this;
    std::vector<TarnProject> folderless;
    out.projects.clear();
    // Projects are split by whether they have a folder; each side keeps its order.
    for (const auto& p : projects) (p.folder ? out.projects : folderless).push_back(p);
    // Left as none when every project has a folder.
    out.emptyProjects = folderless.empty() ? std::nullopt : std::optional(std::move(folderless));
    return out;
}

// ---- reading and writing ------------------------------------------------------------

TarnState TarnState::fromJson(const Json::Value& value) {
    JsonFields::requireObject(value, "a workbench document");
    TarnState state;
    // A document without a version reads as version 1.
    state.version = Json::valueOr<std::int64_t>(value, "version", 1);
    state.projects = Json::valueOr(value, "projects", std::vector<TarnProject>{});
    state.workspaces = Json::valueOr(value, "workspaces", std::vector<Workspace>{});
    // `member` treats a missing or null id as none, but a malformed id fails the whole document
    // with the key named.
    state.selectedProject = JsonFields::member(value, "selectedProject", TarnJSON::uuid);
    state.selectedWorkspace = JsonFields::member(value, "selectedWorkspace", TarnJSON::uuid);
    state.centre_ = Json::valueOr(value, "centre", TarnCentre::terminals);
    // The stored `lastView` is read, then reconciled. A centre other than terminals overrides it,
    // and terminals is never kept, so "terminals"/"terminals" gives board.
    state.lastView = lenient(value, "lastView", as<TarnCentre>).value_or(TarnCentre::board);
    if (state.centre_ != TarnCentre::terminals)
        state.lastView = state.centre_;
    else if (state.lastView == TarnCentre::terminals)
        state.lastView = TarnCentre::board;
    // A present, non-null "sidePanels" takes precedence. Otherwise the old flag is used,
    // defaulting to true, which leaves every centre on its standard panel.
    if (const Json::Value* panels = Json::member(value, "sidePanels"); panels && !panels->is_null())
        state.sidePanels = SidePanels::fromJson(*panels);
    else
        state.sidePanels = SidePanels::legacy(lenient(value, "showsPanel", as<bool>).value_or(true));
    state.showsSidebar = Json::valueOr(value, "showsSidebar", true);
    state.logFilter = lenient(value, "logFilter", as<LogListing::Stored>).value_or(LogListing::Stored{});
    state.logFilters = lenient(value, "logFilters", as<std::map<std::string, LogListing::Stored>>)
                           .value_or(std::map<std::string, LogListing::Stored>{});
    state.shownBoards = lenient(value, "shownBoards", as<std::map<std::string, std::string>>)
                            .value_or(std::map<std::string, std::string>{});
    state.closedWatches =
        lenient(value, "closedWatches", as<std::vector<std::string>>).value_or(std::vector<std::string>{});
    state.codeLayout = lenient(value, "codeLayout", as<CodeEditorCommand::Diff::Layout>)
                           .value_or(CodeEditorCommand::Diff::Layout::sideBySide);
    state.codeExplorer = lenient(value, "codeExplorer", as<CodeExplorerSettings>).value_or(CodeExplorerSettings{});
    // A document without "firstRun" counts as an upgrade.
    state.firstRun = lenient(value, "firstRun", as<FirstRun::Progress>).value_or(FirstRun::Progress::upgrading());
    state.machineExpanded = lenient(value, "machineExpanded", as<bool>).value_or(false);
    state.sidebarWidth = lenient(value, "sidebarWidth", as<double>);
    state.assigned = lenient(value, "assigned", as<AssignedLogs>).value_or(AssignedLogs{});

    // Folderless projects are saved apart; they come back after the others, each id once.
    auto folderless = lenient(value, "emptyProjects", as<std::vector<Lenient<TarnProject>>>);
    if (folderless) {
        std::set<std::string> taken;
        for (const auto& p : state.projects) taken.insert(p.id);
        // An entry that has a folder is skipped, so only folderless projects come from this list,
        // and never one whose id is already taken.
        for (auto& p : Lenient<TarnProject>::presentValues(std::move(*folderless)))
            if (!p.folder && taken.insert(p.id).second) state.projects.push_back(std::move(p));
    }
    // Every read is repaired, so callers always receive a normalized document.
    return state.normalized();
}

Json::Value TarnState::toJson() const {
    Json::Value out = Json::Value::object();
    out["version"] = version;
    out["projects"] = Json::encode(projects);
    out["workspaces"] = Json::encode(workspaces);
    Json::put(out, "selectedProject", selectedProject);
    Json::put(out, "selectedWorkspace", selectedWorkspace);
    // Centres are written as their raw words, such as "pulls" for the pull requests centre.
    out["centre"] = std::string(rawValue(centre_));
    out["lastView"] = std::string(rawValue(lastView));
    out["sidePanels"] = sidePanels.toJson();
    out["showsSidebar"] = showsSidebar;
    out["logFilter"] = logFilter.toJson();
    out["logFilters"] = Json::encode(logFilters);
    out["shownBoards"] = Json::encode(shownBoards);
    out["closedWatches"] = Json::encode(closedWatches);
    out["codeLayout"] = std::string(rawValue(codeLayout));
    out["codeExplorer"] = codeExplorer.toJson();
    out["firstRun"] = firstRun.toJson();
    out["machineExpanded"] = machineExpanded;
    Json::put(out, "sidebarWidth", sidebarWidth);
    out["assigned"] = assigned.toJson();
    // `emptyProjects` is set only by `forDisk`, which `save` calls before encoding.
    Json::put(out, "emptyProjects", emptyProjects);
    return out;
}

// ---- the file ---------------------------------------------------------------------

namespace {

// Far above any workbench a person keeps; what is larger is no document of ours.
constexpr std::uint64_t largestDocument = 64 * Files::MiB;

// Reads at most `largestDocument`.
std::expected<std::string, Files::ReadFailure> readFile(const std::filesystem::path& file) {
    return Files::read(file, largestDocument);
}

std::optional<TarnState> decode(const std::string& bytes) {
    try {
        // A parse or decode failure becomes none; other exceptions pass through to the caller.
        return TarnState::fromJson(Json::parse(bytes));
    } catch (const Json::DecodeError&) { return std::nullopt; }
}

}

TarnState TarnState::load(const std::filesystem::path& file, Date now) {
    auto bytes = readFile(file);
    // A missing file is a normal first start and gives a fresh document with nothing moved aside.
    if (!bytes && bytes.error() == Files::ReadFailure::missing) return make();
    // Only a file that reads and decodes is returned as it is.
    if (bytes)
        if (auto state = decode(*bytes)) return *state;
    // Kept beside the fresh document under a name of its own; a file that cannot be moved stays,
    // and `save` refuses to replace it.
    try {
        // A failure to move the file is swallowed; the bad file stays in place.
        Files::moveAside(file, now, ".json");
    } catch (const std::system_error&) {}
    TarnState fresh = make();
    // A fresh document that replaces an unreadable one counts as an upgrade.
    fresh.firstRun = FirstRun::Progress::upgrading();
    return fresh;
}

void TarnState::save(const std::filesystem::path& file, Date now) const {
    std::error_code error;
    // Missing parent folders are created first, so a missing file can be written.
    std::filesystem::create_directories(file.parent_path(), error);
    if (error)
        throw SaveFailure("Couldn't save the workbench state: the folder \u201C" + file.parent_path().string() +
                          "\u201D can't be made (" + error.message() + "). Nothing was changed.");
    auto bytes = readFile(file);
    // The existing file is moved aside when it reads but does not decode, or cannot be read for
    // any reason other than being missing. A missing or decodable file is simply replaced.
    if (bytes ? !decode(*bytes) : bytes.error() != Files::ReadFailure::missing) {
        try {
            Files::moveAside(file, now, ".json");
        } catch (const std::system_error& e) {
            throw SaveFailure("Couldn't save the workbench state: the file there can't be read and " +
                              std::string(e.what()) + ". Nothing was changed.");
        }
    }
    try {
        // The written form comes from `forDisk`, so folderless projects go under "emptyProjects".
        Files::writeAtomically(file, JSONEncoder::tarn(forDisk().toJson()));
    } catch (const std::system_error& e) {
        throw SaveFailure("Couldn't save the workbench state: " + std::string(e.what()) + ". Nothing was changed.");
    }
}
