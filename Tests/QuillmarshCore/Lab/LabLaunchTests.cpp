#include "QuillmarshCore/Lab/LabLaunch.h"

#include "Support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(LabInvocation, WordsStayOneWordInRealShells) {
    struct Case {
        std::string text, word;
    };
    const Case cases[] = {
        {"/home/a/.pennoak/ideate/web/session-1/draft.json", "/home/a/.pennoak/ideate/web/session-1/draft.json"},
        {"/a b", "\"/a b\""},
        {"/caf\u00e9", "\"/caf\u00e9\""},
        {"a\"b", "\"a\\\"b\""},
        {"$(x)", "\"\\$(x)\""},
        {"`id`", "\"\\`id\\`\""},
        {"a\\b", "\"a\\\\b\""},
        {"", "\"\""},
        {"~user/x:@%+=,-", "~user/x:@%+=,-"},
        {"a*b", "\"a*b\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(LabInvocation::word(c.text), c.word);
        if (c.text.starts_with('~')) continue;  // a shell expands a leading "~"; the system's paths are absolute
        // The line is handed to each shell on its standard input, itself quoted for the outer shell.
        for (auto shell : {"/bin/bash", "/bin/sh"}) {
            auto printed = TestSupport::shell("printf '%s' " + LabInvocation::quoted("printf %s " + LabInvocation::word(c.text)) +
                                              " | " + shell);
            EXPECT_EQ(printed.output, c.text) << shell;
        }
    }
    EXPECT_EQ(LabInvocation::start("/d/draft.json"), "/pennoak:ideate --draft /d/draft.json");
    EXPECT_EQ(LabInvocation::resume("/d e/draft.json"), "/pennoak:ideate resume --draft \"/d e/draft.json\"");
}

TEST(LabLaunch, PluginFolderIsTheFirstGivenAndMustExist) {
    TestSupport::TempDir home;
    std::filesystem::create_directories(home / "lab");
    TestSupport::writeFile(home / "file", "");
    const auto folder = (home / "lab").string();
    struct Case {
        std::map<std::string, std::string> environment;
        std::optional<std::string> defaults;
        std::optional<std::string> result;
    };
    const Case cases[] = {
        {{{"QUILLMARSH_LAB_PLUGIN_DIR", " \n"}}, folder, folder},
        {{{"QUILLMARSH_LAB_PLUGIN_DIR", folder + "/missing"}}, folder, std::nullopt},
        {{{"QUILLMARSH_LAB_PLUGIN_DIR", "~/lab"}, {"HOME", home.path().string()}}, std::nullopt, folder},
        {{{"HOME", home.path().string()}}, " ~/lab ", folder},
        {{}, "lab", std::nullopt},
        {{}, (home / "file").string(), std::nullopt},
        {{}, std::nullopt, std::nullopt},
        {{{"QUILLMARSH_LAB_PLUGIN_DIR", "~/lab"}}, std::nullopt, std::nullopt},  // no home to expand with
    };
    for (const auto& c : cases) {
        auto found = LabLaunch::pluginDirectory(c.environment, c.defaults);
        EXPECT_EQ(found ? std::optional(found->string()) : std::nullopt, c.result) << c.defaults.value_or("none");
    }
}

TEST(LabLaunch, DraftOfAnEnvironmentNeedsTheLabRole) {
    EXPECT_EQ(LabLaunch::draft({{"QUILLMARSH_ROLE", "map"}, {"PENNOAK_DRAFT", "/d/draft.json"}}), std::nullopt);
    EXPECT_EQ(LabLaunch::draft({{"QUILLMARSH_ROLE", "lab"}, {"PENNOAK_DRAFT", ""}}), std::nullopt);
    EXPECT_EQ(LabLaunch::draft({{"QUILLMARSH_ROLE", "lab"}, {"PENNOAK_DRAFT", "/a/./b/../c/draft.json"}}), "/a/c/draft.json");
}

TEST(LabLaunch, PlanHandsClaudeCodeThePluginFolderByItsVariable) {
    TestSupport::TempDir home;
    auto draft = home / "ideate/web/session-1/draft.json";
    auto session = home / "session";
    auto invocation = LabInvocation::start(draft);
    auto plugin = std::optional(home / "plugin");

    auto claude = LabLaunch::plan(invocation, draft, home.path(), session, "claude", plugin);
    EXPECT_TRUE(claude.command.starts_with("claude --plugin-dir \"$QUILLMARSH_LAB_PLUGIN_DIR\" --settings")) << claude.command;
    EXPECT_EQ(claude.environment.at("QUILLMARSH_LAB_PLUGIN_DIR"), plugin->string());
    EXPECT_EQ(claude.environment.at("QUILLMARSH_ROLE"), "lab");
    EXPECT_EQ(claude.environment.at("PENNOAK_DRAFT"), draft.string());
    EXPECT_EQ(claude.brief, invocation);

    auto typed = LabLaunch::plan(invocation, draft, home.path(), session, "claude --model opus", plugin);
    EXPECT_TRUE(typed.command.starts_with("claude --model opus --plugin-dir \"$QUILLMARSH_LAB_PLUGIN_DIR\" ")) << typed.command;

    auto codex = LabLaunch::plan(invocation, draft, home.path(), session, "codex", plugin);
    EXPECT_FALSE(codex.environment.contains("QUILLMARSH_LAB_PLUGIN_DIR"));
    EXPECT_EQ(codex.command.find("--plugin-dir"), std::string::npos);
    EXPECT_EQ(LabLaunch::plan(invocation, draft, home.path(), session, "claude", std::nullopt).command.find("--plugin-dir"),
              std::string::npos);

    // Typed into bash with the plan's environment, a stub claude gets the invocation as one argument.
    std::filesystem::create_directories(home / "bin");
    TestSupport::writeFile(home / "bin/claude", "#!/bin/sh\nfor a; do printf '[%s]' \"$a\"; done\n");
    std::filesystem::permissions(home / "bin/claude", std::filesystem::perms::owner_all);
    std::filesystem::create_directories(session);
    TestSupport::writeFile(claude.briefFile, claude.brief);
    std::string exports = "export PATH=" + (home / "bin").string() + ":$PATH";
    for (const auto& [name, value] : claude.environment) exports += "; export " + name + "=" + LabInvocation::quoted(value);
    auto run = TestSupport::shell("bash -c " + LabInvocation::quoted(exports + "; " + claude.command));
    auto settings = claude.environment.contains("PENNOAK_AGENT_SETTINGS") ? claude.environment.at("PENNOAK_AGENT_SETTINGS") : "";
    EXPECT_EQ(run.output, "[--plugin-dir][" + plugin->string() + "][--settings][" + settings + "][" + invocation + "]");
}

}
