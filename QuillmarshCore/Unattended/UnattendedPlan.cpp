/*
 * Turns one log and its facts into a Plan, and then puts that plan on disk. `plan` only computes:
 * it fixes every path under the session folder and builds the terminal's environment from the
 * caller's entries, then the session's own variables, then git's numbered configuration variables.
 * It also picks the hook scripts and generates the brief, settings and launcher texts. `write`
 * creates the files in a set order, and `overrides` cuts the plan's environment down to what a
 * terminal that already inherits the caller's environment must still set.
 */
#include "QuillmarshCore/Unattended/UnattendedPlan.h"

#include "Platform/Files.h"
#include "Platform/Text.h"
#include "QuillmarshCore/Agents/AgentHooks.h"
#include "QuillmarshCore/Git/GitHubRepository.h"
#include "QuillmarshCore/Unattended/UnattendedBrief.h"
#include "QuillmarshCore/Unattended/UnattendedHooks.h"
#include "QuillmarshCore/Unattended/UnattendedSettings.h"

#include <utility>

namespace Unattended {

namespace {

// The launch command runs the setup script only when setup is asked for and the merged environment
// names this variable.
constexpr const char* setupVariable = "QUILLMARSH_SETUP";
// Set only for a plan with a gh folder, that is, a build that uses GitHub.
constexpr const char* ghConfigVariable = "QUILLMARSH_GH_CONFIG";

}

// Git reads the pairs in index order, and a repeated key adds a value. With no GitHub there is one
// pair: COUNT 1, KEY_0 core.hooksPath, VALUE_0 the hooks folder. With GitHub there are five pairs,
// so COUNT is 5 and the keys run from 0 to 4.
Environment gitEnvironment(const std::filesystem::path& hooks, const Facts& facts) {
    std::vector<std::pair<std::string, std::string>> pairs{{"core.hooksPath", hooks.string()}};
    if (facts.usesGitHub()) {
        const std::string host(GitHubRepository::host);
        const std::string https = "https://" + host;
        // An empty helper first clears every helper configured elsewhere for GitHub.
        pairs.emplace_back("credential." + https + ".helper", "");
        pairs.emplace_back("credential." + https + ".helper", "!gh auth git-credential");
        // Rewrites both ssh spellings of GitHub addresses to https, so pushes to them go through
        // the gh helper above rather than an ssh key.
        pairs.emplace_back("url." + https + "/.insteadOf", "git@" + host + ":");
        pairs.emplace_back("url." + https + "/.insteadOf", "ssh://git@" + host + "/");
    }
    // The count includes both helper entries, because git treats a repeated key as several values
    // and the empty one must come first.
    Environment environment{{"GIT_CONFIG_COUNT", std::to_string(pairs.size())}};
    for (std::size_t index = 0; index < pairs.size(); ++index) {
        environment["GIT_CONFIG_KEY_" + std::to_string(index)] = pairs[index].first;
        environment["GIT_CONFIG_VALUE_" + std::to_string(index)] = pairs[index].second;
    }
    return environment;
}

Plan plan(const Pennoak::ItemDetail& detail, const std::filesystem::path& directory,
          const std::filesystem::path& sessionDirectory, const Environment& environment, std::string_view agent,
          const Facts& facts, const std::optional<std::filesystem::path>& repositoryHooks, bool setup,
          const std::optional<std::filesystem::path>& browsers, Date now, const icu::Calendar& calendar) {
    Plan plan;
    auto& launch = plan.launch;
    launch.directory = directory;
    launch.briefFile = sessionDirectory / "brief.md";
    launch.eventsFile = sessionDirectory / std::string(AgentHooks::eventsFileName);
    launch.settingsFile = sessionDirectory / std::string(AgentHooks::settingsFileName);
    plan.launcherFile = sessionDirectory / "launch.sh";
    plan.hooksDirectory = sessionDirectory / "hooks";
    // Left empty when the build does not use GitHub. That empty value then also leaves out the gh
    // variable below, the gh entry in the settings and the folder that `write` creates.
    if (facts.usesGitHub()) plan.ghDirectory = sessionDirectory / "gh";

    // The caller's entries go in first, so any session entry with the same name replaces them.
    auto& merged = launch.environment;
    merged = environment;
    merged["PENNOAK_BRIEF"] = launch.briefFile.string();
    merged[std::string(AgentHooks::eventsVariable)] = launch.eventsFile.string();
    // The settings file is optional in LaunchPlan, but it was set a few lines above, so the
    // dereference is sound.
    merged[std::string(AgentHooks::settingsVariable)] = launch.settingsFile->string();
    merged["QUILLMARSH_ROLE"] = std::string(role);
    merged[std::string(launcherVariable)] = plan.launcherFile.string();
    merged[std::string(accessVariable)] = std::string(rawValue(facts.access));
    if (plan.ghDirectory) merged[ghConfigVariable] = plan.ghDirectory->string();
    // The git variables go in last and replace any GIT_CONFIG_ entries of the caller with the same
    // names.
    for (auto& [name, value] : gitEnvironment(plan.hooksDirectory, facts)) merged[name] = std::move(value);

    // Each executable hook of the repository gets a pass-on script in the session's hooks folder,
    // because core.hooksPath points git away from the repository's own hooks.
    if (repositoryHooks)
        for (const auto& name : hooksPresent(repositoryHooks)) plan.hooks[name] = std::string(passOn());
    // Written after the pass-on hooks, so a repository pre-push hook is replaced by the guard
    // rather than passed on.
    plan.hooks["pre-push"] = std::string(prePush());

    // With `&&`, a setup script that fails stops the launcher from running.
    launch.command = setup && merged.contains(setupVariable)
                         ? R"(sh "$QUILLMARSH_SETUP" && sh "$QUILLMARSH_UNATTENDED")"
                         : R"(sh "$QUILLMARSH_UNATTENDED")";

    // A run id the terminal is given after the plan is made reaches the agent too.
    std::vector<std::string> names;
    // Taken after every entry is merged, so the launcher also hears of the git variables; the map
    // gives them in sorted order.
    for (const auto& entry : merged) names.push_back(entry.first);
    names.emplace_back("PENNOAK_RUN_ID");

    launch.brief = brief(detail, facts, now, calendar);
    plan.settings = settings(facts, plan.hooksDirectory, plan.ghDirectory, browsers);
    plan.launcher = launcher(agent, names, facts.usesGitHub(), facts.localSettings, facts.access);
    plan.protectedList = facts.protectedList();
    plan.repositoryHooks = repositoryHooks;
    return plan;
}

// The steps run in order and stop at the first exception, leaving the files already written in
// place. The hooks folder is created before its files, and "protected" holds one branch per line.
// A plan with no repository hooks gets a "chain" file holding only a newline.
void write(const Plan& plan) {
    Launch::writeBrief(plan.launch);
    Launch::createEvents(plan.launch.eventsFile);
    if (plan.launch.settingsFile) Files::writeAtomically(*plan.launch.settingsFile, plan.settings);
    Files::writeAtomically(plan.launcherFile, plan.launcher);
    std::filesystem::create_directories(plan.hooksDirectory);
    for (const auto& [name, text] : plan.hooks) Files::writeAtomically(plan.hooksDirectory / name, text, 0755);
    Files::writeAtomically(plan.hooksDirectory / "protected", Text::joined(plan.protectedList, "\n") + "\n");
    Files::writeAtomically(plan.hooksDirectory / "chain",
                           (plan.repositoryHooks ? plan.repositoryHooks->string() : std::string()) + "\n");
    if (plan.ghDirectory) std::filesystem::create_directories(*plan.ghDirectory);
}

// Compares the plan's full environment against `environment` and returns only the entries that are
// missing or differ.
Environment overrides(const Environment& environment, const Plan& plan) {
    return Launch::overrides(environment, plan.launch.environment);
}

}
