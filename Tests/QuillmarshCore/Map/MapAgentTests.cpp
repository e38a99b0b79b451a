/*
 * Checks the plan MapAgent builds for a mapping session: the command line, settings file,
 * environment and brief. It also checks which model a tool command gets by default. The last test
 * runs the plan through /bin/bash with a fake tool that echoes what it receives.
 */
#include "QuillmarshCore/Map/MapAgent.h"

#include <gtest/gtest.h>

#include "QuillmarshCore/Agents/TerminalCommand.h"
#include "QuillmarshCore/Map/MapPrompts.h"
#include "Support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
const PennoakPlugin::MapPass pass{};

TEST(MapAgentMapPlan, AddsTheQuotedModelAndTheToolsHookFile) {
    auto plan = MapAgent::mapPlan("brief", "/repo", "/s", {{"QUILLMARSH_ROLE", "harness"}}, "/opt/tools/claude",
                                  AgentModel{AgentCLI::claude, "gpt 5", "Odd", AgentModel::Weight::mid}, pass);
    // A model name with a space is single-quoted. The settings path and the brief are read from
    // environment variables when the command runs, and the brief arrives as one argument through
    // $(cat ...).
    EXPECT_EQ(plan.command, "/opt/tools/claude --model 'gpt 5' --settings \"$PENNOAK_AGENT_SETTINGS\" \"$(cat "
                            "\"$PENNOAK_BRIEF\")\"");
    EXPECT_EQ(plan.settingsFile, fs::path("/s/agent-settings.json"));
    // The role passed in is replaced with map.
    EXPECT_EQ(plan.environment.at("QUILLMARSH_ROLE"), "map");

    // For this tool there is no settings file, and a settings variable passed in is removed.
    auto gemini = MapAgent::mapPlan("brief", "/repo", "/s", {{"PENNOAK_AGENT_SETTINGS", "/old"}}, "gemini",
                                    AgentModel::sonnet, pass);
    EXPECT_FALSE(gemini.environment.contains("PENNOAK_AGENT_SETTINGS"));
    EXPECT_EQ(gemini.settingsFile, std::nullopt);
}

TEST(MapAgentStandardModel, TheToolsOwnElseSonnet) {
    EXPECT_EQ(MapAgent::standardModel("gemini"), AgentModel::sonnet);
    // The tool is recognised from the command even with a path and extra flags. An unrecognised
    // tool gets the shared default model.
    EXPECT_EQ(MapAgent::standardModel("/usr/bin/codex --yolo"), AgentModel::standard(AgentCLI::codex));
    EXPECT_EQ(MapAgent::standardModel("aider"), AgentModel::sonnet);
}

TEST(MapAgentMapPlan, RealBashHandsTheWholeBriefToTheTool) {
    TestSupport::TempDir folder;
    auto bin = folder.path() / "bin";
    // The fake tool prints its argument count, each argument in brackets, and two environment
    // variables.
    TestSupport::writeFile(bin / "claude",
                           "#!/bin/sh\necho \"$#\"\nfor word in \"$@\"; do printf '[%s]\\n' \"$word\"; done\n"
                           "echo \"role=$QUILLMARSH_ROLE board=$PENNOAK_BOARD\"\n");
    fs::permissions(bin / "claude", fs::perms::owner_all);
    // The brief carries quotes, $HOME and backticks, so any shell expansion would change what the
    // tool receives.
    auto brief = MapPrompts::createMap("it's \"acme\" $HOME `x`");
    auto plan = MapAgent::mapPlan(brief, folder.path(), folder.path(), {{"PENNOAK_BOARD", "shop"}}, "claude",
                                  AgentModel::sonnet, pass);
    TestSupport::writeFile(plan.briefFile, plan.brief);
    std::string line = "cd " + TerminalCommand::quote(plan.directory.string()) + " && env";
    for (const auto& [name, value] : plan.environment) line += " " + TerminalCommand::quote(name + "=" + value);
    // The bin folder goes first on PATH so the fake tool is found by its bare name.
    line += " PATH=" + TerminalCommand::quote(bin.string()) + ":\"$PATH\" /bin/bash -c " +
            TerminalCommand::quote(plan.command);
    auto run = TestSupport::shell(line + " 2>&1");
    ASSERT_EQ(run.status, 0) << run.output;
    // Five arguments arrive: the model flag and value, the settings flag and path, and the brief.
    // The brief loses only its last character, a trailing newline that $(...) strips.
    auto expected = "5\n[--model]\n[sonnet]\n[--settings]\n[" + (folder.path() / "agent-settings.json").string() +
                    "]\n[" + brief.substr(0, brief.size() - 1) + "]\nrole=map board=shop\n";
    EXPECT_EQ(run.output, expected);
}

}
