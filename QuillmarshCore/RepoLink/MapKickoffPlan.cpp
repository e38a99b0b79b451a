/*
 * Decides whether a map agent may start, builds its launch, and later classifies what the run came
 * to. `plan` checks three things in order: `refusal` for the map's state, then `unsupported` for
 * the tool and model, then the plugin's tool. Only after all three pass does it build the brief.
 * Codex gets `codexBrief`, which points at SKILL.md, and other tools get the stock `MapPrompts`.
 * It then adds the account's environment and an optional board, and hands everything to
 * `MapAgent::plan`. `outcome` compares map states from before and after a run, and `commitCommand`
 * builds the git line for a map left uncommitted.
 */
#include "QuillmarshCore/RepoLink/MapKickoffPlan.h"

#include "QuillmarshCore/Agents/TerminalCommand.h"
#include "QuillmarshCore/Map/MapAgent.h"
#include "QuillmarshCore/Map/MapPrompts.h"
#include "QuillmarshCore/RepoLink/PennoakRepoFile.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace MapKickoff {

Plan plan(const Request& request) {
    // The state check comes before the tool check, so a request that is wrong on both counts
    // reports the state problem.
    if (auto reason = refusal(request.command, request.state, request.again)) return Plan::refused(*reason);
    if (auto reason = unsupported(request.cli, request.model, request.skillFile)) return Plan::unsupported(*reason);
    // A plugin check made for a different tool says nothing about this one, so the run counts as
    // unsupported rather than refused.
    if (request.plugin.cli != request.cli)
        return Plan::unsupported("The plugin was checked for " + std::string(request.plugin.cli.displayName()) +
                                 ", not " + std::string(request.cli.displayName()) + ".");

    std::string brief;
    // `unsupported` has already turned away Codex without a skill file, so `*request.skillFile`
    // holds a value on this branch.
    if (request.cli == AgentCLI::codex)
        brief = codexBrief(request.command, request.repo, *request.skillFile);
    else if (request.command == Command::initialize)
        brief = MapPrompts::createMap(request.repo);
    else
        brief = MapPrompts::catchUp(request.repo, std::nullopt, false, {});

    // With no account given, a default account is built from the tool itself, and the environment
    // starts empty.
    auto account = request.account.value_or(
        AgentAccount{request.cli, std::string(request.cli.rawValue()), std::nullopt, std::nullopt});
    auto environment = request.account ? request.account->environment() : std::map<std::string, std::string>{};
    if (request.board) {
        // The ASCII test runs on the raw text because the lowercasing below maps only A to Z. For
        // example, "Team-A" becomes "team-a" and is passed on. A board containing any non-ASCII
        // byte, or one that is not a slug, is dropped without refusing the run.
        bool ascii = std::ranges::all_of(*request.board, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        std::string slug = *request.board;
        std::ranges::transform(slug, slug.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; });
        if (ascii && PennoakRepoFile::isBoardSlug(slug)) environment["PENNOAK_BOARD"] = slug;
    }
    // The binary, or the tool's executable name, is shell-quoted, and the model's option is
    // appended unquoted.
    auto agent = TerminalCommand::quote(request.binary.value_or(std::string(request.cli.executable()))) + " " +
                 request.model.option();
    auto launch = MapAgent::plan(std::move(brief), request.root, request.sessionDirectory, std::move(environment), agent);
    // Variables the account wants removed are stripped with an `env -u` prefix. For example,
    // {"A","B"} gives "env -u A -u B <command>".
    if (auto unset = account.unsetVariables(); !unset.empty()) {
        std::string prefix = "env";
        for (const auto& name : unset) prefix += " -u " + name;
        launch.command = prefix + " " + launch.command;
    }
    auto title = request.command == Command::initialize ? "Create the map" : "Refresh the map";
    return Plan::start({request.cli, request.command, std::move(launch), title});
}

// Refresh runs only on a `Present` map. Initialize is refused for a branch map, for an in-progress
// map that is already written (even with `again`), for an unwritten in-progress map unless `again`
// is set, and for a present map. A map on the base ref is refused for both commands.
std::optional<std::string> refusal(Command command, const State& state, bool again) {
    if (auto* base = std::get_if<State::OnBase>(&state.value))
        return "The map is on " + base->ref + " already, but this checkout is older. Pull or merge " + base->ref +
               " to have it here.";
    auto* branch = std::get_if<State::OnBranch>(&state.value);
    auto* progress = std::get_if<State::InProgress>(&state.value);
    bool present = std::holds_alternative<State::Present>(state.value);
    if (command == Command::refresh) {
        if (branch) return "The map is on the branch " + branch->branch + ", not here yet. Merge it first, then refresh.";
        if (present) return std::nullopt;
        return "There's no map here to refresh yet. Make the first map instead.";
    }
    if (branch)
        return "A first map is already written, on the branch " + branch->branch + ". Open it there, or merge it.";
    if (progress && progress->written)
        return "A first map is written on the branch " + progress->branch +
               " but not committed. Open that worktree to see why.";
    if (progress && !again)
        return "A first map is being written on the branch " + progress->branch +
               ". Open that worktree to see how it's going, or start again if its agent stopped.";
    if (present)
        return "This repo already has a map (" + std::string(manifest) +
               "). Making a first map never overwrites one: open it, or refresh it.";
    return std::nullopt;
}

std::optional<std::string> unsupported(AgentCLI cli, const AgentModel& model, const std::optional<fs::path>& skillFile) {
    if (cli == AgentCLI::gemini)
        return "Gemini CLI can't make the map from here yet: Quillmarsh starts the map with the Pennoak plugin's map "
               "skill, which Gemini CLI doesn't run. Use Claude Code for the map.";
    if (cli == AgentCLI::codex && !skillFile)
        return "Codex can't make the map from here yet. Quillmarsh starts the map with the Pennoak plugin's map "
               "skill, and how Codex runs a plugin's skills hasn't been worked out. Quillmarsh also couldn't find the "
               "skill's instructions (SKILL.md) to hand Codex instead. Use Claude Code for the map, or install the "
               "Pennoak plugin and check again.";
    if (model.cli != cli) {
        auto tool = std::string(cli.displayName());
        return model.name + " isn't a " + tool + " model. Choose one of " + tool + "'s.";
    }
    return std::nullopt;
}

// For initialize, a newly present map takes priority over a still-running agent. `now != before`
// keeps a map that was already there from counting as written. After that, a running agent means
// mapping, and a written but uncommitted in-progress state points at its worktree. Refresh only
// checks whether the agent is running and whether a map exists.
Outcome outcome(Command command, const State& before, const State& now, bool agentRunning) {
    if (command == Command::refresh) {
        if (agentRunning) return Outcome::mapping();
        return now.hasMap() ? Outcome::refreshed() : Outcome::stoppedWithoutMap();
    }
    if (now.hasMap() && now != before) return Outcome::written(now);
    if (agentRunning) return Outcome::mapping();
    if (auto* progress = std::get_if<State::InProgress>(&now.value); progress && progress->written)
        return Outcome::uncommitted(progress->worktree);
    return Outcome::stoppedWithoutMap();
}

// The message style follows the worktree's recent subjects. Staging and committing with the `--
// .pennoak/map` pathspec keeps the commit to the map's files.
std::string commitCommand(const fs::path& worktree) {
    bool conventional = PennoakRepoFile::usesConventionalCommits(PennoakRepoFile::recentSubjects(worktree));
    auto message = conventional ? "docs: add the architecture map" : "Add the architecture map";
    auto git = "git -C " + TerminalCommand::quote(worktree.string());
    return git + " add -- .pennoak/map && " + git + " commit -m " + TerminalCommand::quote(message) +
           " -- .pennoak/map";
}

// Builds the brief in sections: a goal sentence, the SKILL.md path indented four spaces, and the
// sub-command named by the command's raw value in backticks. Initialize also gets a line
// forbidding overwriting the manifest.
std::string codexBrief(Command command, std::string_view repo, const fs::path& skillFile) {
    auto word = "`" + std::string(rawValue(command)) + "`";
    std::string brief = command == Command::initialize
                            ? "Make the first architecture map of " + std::string(repo) +
                                  " by following the Pennoak plugin's map skill.\n"
                            : "Bring the architecture map of " + std::string(repo) +
                                  " back in line with the code by following the Pennoak plugin's map skill.\n";
    brief += "\nThe skill's instructions are in this file. Read it in full before you start, then do what it says:\n\n";
    brief += "    " + skillFile.string() + "\n\n";
    // The files the skill names are resolved against the skill file's own folder, so the brief
    // gives that folder explicitly.
    brief += "Do its " + word + " sub-command: \"Step 0\" first, then the " + word +
             " section. The files it names beside it (references/format.md, scripts/map-check.mjs) are in " +
             skillFile.parent_path().string() + ".\n";
    brief += "Where it asks for a tool you don't have (subagents, say), do that part yourself, one step at a time.\n";
    if (command == Command::initialize)
        brief += "\nNever overwrite a map: if `" + std::string(manifest) + "` already exists, stop and say so.\n";
    return brief;
}

}
