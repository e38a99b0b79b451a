#pragma once
// One project of the workbench: a repository folder (none for the personal project), its boards
// on the service, where its worktrees go, how its panes are arranged and which one had the focus,
// and the choices the person made for it. Kept in the workbench document's "projects".
//
// Reading: "id", "folder", "name", "boardSlug", "openedAt", "worktreeRoot",
// "usesDefaultWorktreeRoot", "arrangement", "paneOrder" and "focusedPane" are strict (a wrong
// shape fails the project and the document); every other key falls back to its default. A
// missing id is a new random one. Further boards are tidied, and sign-in folders must be absolute.
#include "Platform/JsonFwd.h"
#include "Platform/Url.h"
#include "QuillmarshCore/Agents/ProjectAgent.h"
#include "QuillmarshCore/Lab/LabFilter.h"
#include "QuillmarshCore/Projects/PaneGrid.h"
#include "QuillmarshCore/Unattended/Unattended.h"
#include "QuillmarshCore/Launch/WorkPlace.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

struct TarnProject {
    static constexpr std::string_view personalName = "Personal";
    // The agent value that selects the project's own command.
    static constexpr std::string_view ownCommandAgent = "command";

    std::string id;  // UUID text
    std::optional<Url> folder;
    std::string name;
    std::optional<std::string> boardSlug;  // the main board
    bool boardUnlinked = false;
    std::vector<std::string> moreBoards;  // further boards: valid slugs, never the main one, each once
    Date openedAt{};
    std::optional<std::string> worktreeRoot;
    bool usesDefaultWorktreeRoot = false;
    PaneArrangement arrangement = PaneArrangement::single;
    std::vector<std::string> paneOrder;  // the tab strip
    std::optional<std::string> focusedPane;
    PaneSizes sizes;
    std::optional<std::string> maximisedPane;
    std::optional<Unattended::Consent> unattended;
    std::optional<WorkPlace> lastWhere;
    std::optional<LabFilter> labFilter;
    std::optional<std::string> cloudAccount;           // absolute folder of the cloud sign-in
    std::map<std::string, std::string> localAccounts;  // agent tool name to absolute sign-in folder
    std::optional<std::string> agent;                  // read through the agent choice below
    std::optional<std::string> agentCommand;
    bool personal = false;

    // A project with these values; without a name, the folder's last path component, or
    // "New project" without a folder.
    static TarnProject make(std::string id, std::optional<Url> folder, std::optional<std::string> name,
                            std::optional<std::string> boardSlug, Date openedAt,
                            std::optional<std::string> worktreeRoot, bool usesDefaultWorktreeRoot,
                            PaneArrangement arrangement);

    // The main board followed by the further boards; empty without a main board.
    std::vector<std::string> boards() const;

    // `list` without texts that are no board slug, the main slug and repeats; empty without a main slug.
    static std::vector<std::string> tidied(const std::vector<std::string>& list,
                                           const std::optional<std::string>& main);

    // The agent choice. `agentCLI` is the tool `agent` names (none for "command" or anything else);
    // setting it leaves the own command stored. `ownCommand` is the cleaned own command while the
    // choice is "command". `projectAgent` falls back to claude.
    std::optional<AgentCLI> agentCLI() const;
    void setAgentCLI(std::optional<AgentCLI> cli);
    std::optional<std::string> ownCommand() const;
    ProjectAgent projectAgent() const;
    // Chooses `command` as the project's own when it cleans to one line; false changes nothing.
    bool chooseOwnCommand(std::string_view command);

    // Worktrees go under `folder`'s path; `useDefaultWorktreeRoot` sends them to the default place.
    void setWorktreeRoot(const Url& folder);
    void useDefaultWorktreeRoot();

    bool operator==(const TarnProject&) const = default;

    static TarnProject fromJson(const Json::Value& value);
    Json::Value toJson() const;
};
