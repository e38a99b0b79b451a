#pragma once
// The first-run set-up's model: the facts the probes and the service deliver, the status of each
// of the six set-up steps, and `evaluate`, which turns facts and the person's recorded progress into
// a report. Pure value code: nothing here reads, writes, starts work or fails. A fact not known yet
// is a none value and shows as `checking`, never as an error.
#include "PennoakCore/Models/Item.h"
#include "PennoakCore/Models/Person.h"
#include "Platform/Url.h"
#include "QuillmarshCore/Agents/AgentAccount.h"
#include "QuillmarshCore/Agents/AgentBinaries.h"
#include "QuillmarshCore/Setup/FirstRunBoardPlan.h"
#include "QuillmarshCore/Agents/FirstRunPlugin.h"
#include "QuillmarshCore/Workbench/FirstRunProgress.h"
#include "QuillmarshCore/Setup/Wiring.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace FirstRun {

// Every step in the order the set-up walks them; `Report::next` follows it.
inline constexpr std::array<Step, 6> allSteps{Step::agents, Step::pennoak, Step::cloud,
                                              Step::repo,   Step::firstLog, Step::lab};

// The title whatever files the welcome log gives it; the welcome log is recognised by exactly it.
inline constexpr std::string_view welcomeTitle = "Welcome: you've set up Pennoak";

// The state of one step in a report.
struct Status {
    struct Waiting {  // blocked by an earlier step
        Step on;
        bool operator==(const Waiting&) const = default;
    };
    struct Done {
        bool operator==(const Done&) const = default;
    };
    struct Todo {
        bool operator==(const Todo&) const = default;
    };
    struct Later {
        bool operator==(const Later&) const = default;
    };
    struct Checking {  // a fact the step needs is not known yet
        bool operator==(const Checking&) const = default;
    };
    struct Skipped {
        bool operator==(const Skipped&) const = default;
    };
    std::variant<Waiting, Done, Todo, Later, Checking, Skipped> value = Checking{};

    static Status waiting(Step on) { return {Waiting{on}}; }
    static Status done() { return {Done{}}; }
    static Status todo() { return {Todo{}}; }
    static Status later() { return {Later{}}; }
    static Status checking() { return {Checking{}}; }
    static Status skipped() { return {Skipped{}}; }

    template <class C>
    bool is() const {
        return std::holds_alternative<C>(value);
    }
    bool isSettled() const { return is<Done>() || is<Later>() || is<Skipped>(); }
    bool operator==(const Status&) const = default;
};

// One sign-in of an agent tool as probed.
struct Login {
    AgentAccount account;
    std::optional<bool> loggedIn = std::nullopt;  // none when it could not be told
    std::optional<std::string> authMethod = std::nullopt;  // as the tool words it
    std::optional<std::string> email = std::nullopt;
    std::optional<std::string> plan = std::nullopt;  // the subscription plan as the tool words it
    Plugin plugin = {};
    MCP mcp = {};
    bool readsKeyVariable = false;                     // its MCP entry takes the key from the key variable
    std::optional<Wiring::Entry> server = std::nullopt;  // the MCP entry found in the tool's settings

    bool isDefault() const { return account.isDefault(); }
    bool isWired() const { return plugin.isReady() && mcp.isReady(); }
    // The service's own Claude Code entry that sends no board header, so it wants rewriting.
    bool needsBoardHeader(const Url& server) const;
    bool operator==(const Login&) const = default;
};

// One agent tool as probed.
struct Agent {
    AgentCLI cli;
    bool installed = false;
    std::optional<std::string> version = std::nullopt;
    std::optional<AgentBinary> binary = std::nullopt;
    bool needsNode = false;     // found, but a Node.js script with no node to run it
    std::vector<Login> logins;  // in the probe's order

    // The first login without a folder of its own; null when there is none.
    const Login* defaultLogin() const;
    // Installed and its default login signed in; a signed-in extra login does not count.
    bool isReady() const;
    bool operator==(const Agent&) const = default;
};

struct Project {
    std::filesystem::path folder;
    std::optional<std::string> boardSlug = std::nullopt;  // the board the project is linked to
    std::optional<bool> mapPresent = std::nullopt;
    bool operator==(const Project&) const = default;
};

// Everything the evaluation reads. None means not known yet.
struct Facts {
    std::optional<Agent> claude = std::nullopt;
    std::optional<Agent> codex = std::nullopt;
    std::optional<Agent> gemini = std::nullopt;
    bool signedIn = false;
    std::optional<Pennoak::Me> me = std::nullopt;
    std::optional<Project> project = std::nullopt;
    std::optional<std::vector<Pennoak::Item>> boardItems = std::nullopt;  // the linked board's items
    std::optional<std::int64_t> labSessions = std::nullopt;
    bool repoLinked = false;

    // The agents the step rules count: Claude Code and Codex when probed, Gemini CLI only while it
    // is assumed to count towards done.
    std::vector<const Agent*> agents() const;
    const std::optional<Agent>& agent(AgentCLI cli) const;
};

struct Report {
    std::map<Step, Status> steps;  // an evaluation fills all six
    BoardPlan board;
    std::vector<AgentAccount> unwiredLogins;
    bool nudgeRealLog = false;  // only the welcome log is on the board so far

    // A step missing from `steps` is `checking`.
    Status status(Step step) const;
    // The first step, in step order, that is `todo`.
    std::optional<Step> next() const;
    // All six steps present and settled.
    bool complete() const;
    bool operator==(const Report&) const = default;
};

Report evaluate(const Facts& facts, const Progress& progress);
// The progress with the board's filed record brought up to date; never clears a record, and never
// stores one that says nothing.
Progress remember(const Facts& facts, const Progress& progress);
// What `items` show of the welcome log and of real logs, starting from the `stored` record. The
// slug only names the board; it takes no part in the result.
Progress::Filed filedOn(std::string_view slug, const std::optional<std::vector<Pennoak::Item>>& items,
                        const std::optional<Progress::Filed>& stored);
// The new value of `Progress::keyInTerminals`; `current` stays when the answer cannot be told.
bool keyInTerminals(const std::vector<Agent>& agents, bool current);

}
