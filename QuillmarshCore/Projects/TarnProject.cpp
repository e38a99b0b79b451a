/*
 * Builds, tidies and persists `TarnProject` records. `make` and `fromJson` both derive a missing
 * name from the folder through `nameFor`. `fromJson` cleans what it reads in a set order: further
 * boards are tidied against the main board read just before them, sign-in folders that are not
 * absolute are dropped, and a personal project loses its further boards.
 */
#include "QuillmarshCore/Projects/TarnProject.h"

#include "Platform/LenientFields.h"
#include "Platform/Uuid.h"
#include "QuillmarshCore/RepoLink/PennoakRepoFile.h"
#include "Platform/TarnJSON.h"

#include <set>

namespace {

// Trailing slashes are stripped but a lone "/" is kept, then the text after the last slash is the
// name: "/work/repo/" gives "repo", "/" stays "/", and a path with no slash is used whole.
std::string nameFor(const std::optional<Url>& folder) {
    if (!folder) return "New project";
    std::string path = folder->filePath();
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    auto slash = path.rfind('/');
    return slash == std::string::npos || path.size() == 1 ? path : path.substr(slash + 1);
}

// A relative or empty path fails.
bool absolute(const std::string& path) { return path.starts_with("/"); }

}

TarnProject TarnProject::make(std::string id, std::optional<Url> folder, std::optional<std::string> name,
                              std::optional<std::string> boardSlug, Date openedAt,
                              std::optional<std::string> worktreeRoot, bool usesDefaultWorktreeRoot,
                              PaneArrangement arrangement) {
    TarnProject project;
    project.id = std::move(id);
    // The name is derived before `folder` is moved from below; reversing these two lines would
    // name the project from a moved-from folder.
    project.name = name ? std::move(*name) : nameFor(folder);
    project.folder = std::move(folder);
    project.boardSlug = std::move(boardSlug);
    project.openedAt = openedAt;
    project.worktreeRoot = std::move(worktreeRoot);
    project.usesDefaultWorktreeRoot = usesDefaultWorktreeRoot;
    project.arrangement = arrangement;
    return project;
}

std::vector<std::string> TarnProject::boards() const {
    if (!boardSlug) return {};
    std::vector<std::string> out{*boardSlug};
    out.insert(out.end(), moreBoards.begin(), moreBoards.end());
    return out;
}

std::vector<std::string> TarnProject::tidied(const std::vector<std::string>& list,
                                             const std::optional<std::string>& main) {
    if (!main) return {};
    // Seeding `met` with the main slug drops it from the list, and `insert(...).second` keeps only
    // a slug's first occurrence: {"b", "a", "b", main} gives {"b", "a"} when both are valid slugs.
    std::set<std::string> met{*main};
    std::vector<std::string> out;
    for (const auto& slug : list)
        if (PennoakRepoFile::isBoardSlug(slug) && met.insert(slug).second) out.push_back(slug);
    return out;
}

void TarnProject::setWorktreeRoot(const Url& folder) {
    // Stores the path text and turns the default off, so the explicit root is the one in use.
    worktreeRoot = folder.filePath();
    usesDefaultWorktreeRoot = false;
}

void TarnProject::useDefaultWorktreeRoot() {
    worktreeRoot.reset();
    usesDefaultWorktreeRoot = true;
}

TarnProject TarnProject::fromJson(const Json::Value& value) {
    using JsonFields::as;
    using JsonFields::lenient;
    using JsonFields::member;
    JsonFields::requireObject(value, "a project");
    TarnProject project;
    project.id = member(value, "id", TarnJSON::uuid).value_or(Uuid::make());
    project.folder = Json::optional<Url>(value, "folder");
    auto name = Json::optional<std::string>(value, "name");
    // The folder is read first so that a missing name can be derived from it, as in `make`.
    project.name = name ? *name : nameFor(project.folder);
    project.boardSlug = Json::optional<std::string>(value, "boardSlug");
    project.boardUnlinked = lenient(value, "boardUnlinked", as<bool>).value_or(false);
    // Tidied against the main slug read on the line above, so further boards are all dropped when
    // there is no main board.
    project.moreBoards =
        tidied(lenient(value, "moreBoards", as<std::vector<std::string>>).value_or(std::vector<std::string>{}),
               project.boardSlug);
    project.openedAt = member(value, "openedAt", TarnJSON::date).value_or(Date{});
    project.worktreeRoot = Json::optional<std::string>(value, "worktreeRoot");
    project.usesDefaultWorktreeRoot = Json::valueOr(value, "usesDefaultWorktreeRoot", false);
    project.arrangement = Json::valueOr(value, "arrangement", PaneArrangement::single);
    project.paneOrder = member(value, "paneOrder", TarnJSON::uuids).value_or(std::vector<std::string>{});
    project.focusedPane = member(value, "focusedPane", TarnJSON::uuid);
    // A malformed sizes record falls back to an empty one, which lays panes out at equal sizes.
    project.sizes = lenient(value, "sizes", as<PaneSizes>).value_or(PaneSizes{});
    project.maximisedPane = lenient(value, "maximisedPane", TarnJSON::uuid);
    project.unattended = lenient(value, "unattended", as<Unattended::Consent>);
    project.lastWhere = lenient(value, "lastWhere", as<WorkPlace>);
    project.labFilter = lenient(value, "labFilter", as<LabFilter>);
    project.cloudAccount = lenient(value, "cloudAccount", as<std::string>);
    if (project.cloudAccount && !absolute(*project.cloudAccount)) project.cloudAccount.reset();
    project.localAccounts = lenient(value, "localAccounts", as<std::map<std::string, std::string>>)
                                .value_or(std::map<std::string, std::string>{});
    // Each entry is checked on its own: an unknown tool name or a relative folder drops only that
    // entry, not the whole map.
    std::erase_if(project.localAccounts,
                  [](const auto& entry) { return !AgentCLI::fromRawValue(entry.first) || !absolute(entry.second); });
    project.agent = lenient(value, "agent", as<std::string>);
    project.agentCommand = lenient(value, "agentCommand", as<std::string>);
    project.personal = lenient(value, "personal", as<bool>).value_or(false);
    // Read last so that it clears the further boards already tidied above; a personal project
    // keeps only its main board, if any.
    if (project.personal) project.moreBoards.clear();
    return project;
}

Json::Value TarnProject::toJson() const {
    Json::Value out = Json::Value::object();
    out["id"] = id;
    if (folder) out["folder"] = folder->text;
    // The name is always written, so reading back takes it as stored instead of deriving it from
    // the folder.
    out["name"] = name;
    Json::put(out, "boardSlug", boardSlug);
    out["boardUnlinked"] = boardUnlinked;
    out["moreBoards"] = Json::encode(moreBoards);
    out["openedAt"] = TarnJSON::encode(openedAt);
    Json::put(out, "worktreeRoot", worktreeRoot);
    out["usesDefaultWorktreeRoot"] = usesDefaultWorktreeRoot;
    // Stored as its word from `EnumWords`: "single", "columns" or "grid".
    out["arrangement"] = std::string(rawValue(arrangement));
    out["paneOrder"] = Json::encode(paneOrder);
    // Optional fields go through `Json::put`, while lists, flags and the sizes record are always
    // written.
    Json::put(out, "focusedPane", focusedPane);
    out["sizes"] = sizes.toJson();
    Json::put(out, "maximisedPane", maximisedPane);
    Json::put(out, "unattended", unattended);
    Json::put(out, "lastWhere", lastWhere);
    Json::put(out, "labFilter", labFilter);
    Json::put(out, "cloudAccount", cloudAccount);
    out["localAccounts"] = Json::encode(localAccounts);
    Json::put(out, "agent", agent);
    Json::put(out, "agentCommand", agentCommand);
    out["personal"] = personal;
    return out;
}
