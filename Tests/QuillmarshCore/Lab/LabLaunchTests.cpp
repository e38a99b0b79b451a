/*
 * Checks how the lab is launched: a path is quoted as one shell word, the plugin folder is found
 * from the environment and defaults, and the draft path is read from an environment marked with
 * the lab role. Each quoted word is run through /bin/bash and /bin/sh, and printf must print back
 * the original text.
 */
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
            // The outer printf writes the inner command line to the shell's standard input.
            // quoted() keeps that line intact through the outer shell, so only the tested shell
            // parses word().
            auto printed = TestSupport::shell("printf '%s' " + LabInvocation::quoted("printf %s " + LabInvocation::word(c.text)) +
                                              " | " + shell);
            EXPECT_EQ(printed.output, c.text) << shell;
        }
    }
    EXPECT_EQ(LabInvocation::start("/d/draft.json"), "/pennoak:ideate --draft /d/draft.json");
    // A path with a space is quoted in the resume command, while a plain path stays bare in the
    // start command.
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
    // A non-blank variable wins and does not fall back, so a missing folder gives none even when
    // the default exists. A blank one falls back to defaults. Both are trimmed, and "~" expands
    // with HOME. Relative paths, plain files and a "~" without HOME give none.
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
        // Each row is labelled by its default because the environment map does not stream.
        EXPECT_EQ(found ? std::optional(found->string()) : std::nullopt, c.result) << c.defaults.value_or("none");
    }
}

TEST(LabLaunch, DraftOfAnEnvironmentNeedsTheLabRole) {
    // The draft is read only when the role is exactly "lab" and the path is non-empty. The path is
    // normalised lexically, so "/a/./b/../c" becomes "/a/c".
    EXPECT_EQ(LabLaunch::draft({{"QUILLMARSH_ROLE", "map"}, {"PENNOAK_DRAFT", "/d/draft.json"}}), std::nullopt);
    EXPECT_EQ(LabLaunch::draft({{"QUILLMARSH_ROLE", "lab"}, {"PENNOAK_DRAFT", ""}}), std::nullopt);
    EXPECT_EQ(LabLaunch::draft({{"QUILLMARSH_ROLE", "lab"}, {"PENNOAK_DRAFT", "/a/./b/../c/draft.json"}}), "/a/c/draft.json");
}

}
