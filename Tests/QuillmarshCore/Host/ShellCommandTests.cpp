/*
 * Checks that ShellCommand::loginShell builds a login-shell launch from an inherited environment
 * and a set of added variables. Each row expects the shell executable, a dash-prefixed argv0, no
 * arguments, the given directory, and a complete environment. That environment is base() plus the
 * inherited keys allowed through, with the added variables applied last. Building the same command
 * twice must give equal values.
 */
#include "QuillmarshCore/Host/ShellCommand.h"

#include <gtest/gtest.h>

namespace {

using Environment = ShellCommand::Environment;

// What every login shell carries when `inherited` offers nothing but SHELL.
Environment base(const std::string& shell) {
    // LANG and PATH here are the fallbacks used when the inherited values are missing or empty.
    // TERM and COLORTERM replace any inherited values, as the copied-settings row shows.
    return {{"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"},
            {"LANG", "en_US.UTF-8"},    {"PATH", "/usr/bin:/bin:/usr/sbin:/sbin"},
            {"SHELL", shell},           {"TERM_PROGRAM", "Quillmarsh"}};
}

// Takes the map by value and overwrites or adds each key from changes, so each expected
// environment reads as base plus its differences.
Environment with(Environment environment, const Environment& changes) {
    for (const auto& [key, value] : changes) environment[key] = value;
    return environment;
}

// inherited is the caller's environment, adding is applied over it, and the last three fields are
// the expected executable, argv0 and full environment.
struct Case {
    std::string name;
    Environment inherited;
    Environment adding;
    std::string executable;
    std::string argv0;
    Environment environment;
};

TEST(ShellCommandLoginShell, BuildsTheFixedEnvironment) {
    // The rows show that /bin/zsh is used when SHELL is missing or empty, and that argv0 is "-"
    // plus the shell's last path component. Only the listed keys (LANG, PATH, HOME, USER, LOGNAME,
    // TMPDIR, SSH_AUTH_SOCK, the LC_ keys and one more) pass through. EDITOR and DISPLAY are
    // dropped. An empty HOME is copied while empty LANG and PATH fall back. Added variables
    // override even SHELL and TERM_PROGRAM.
    const Case cases[] = {
        {"no SHELL", {}, {}, "/bin/zsh", "-zsh", base("/bin/zsh")},
        {"empty SHELL", {{"SHELL", ""}}, {}, "/bin/zsh", "-zsh", base("/bin/zsh")},
        {"fish anywhere",
         {{"SHELL", "/opt/homebrew/bin/fish"}},
         {},
         "/opt/homebrew/bin/fish",
         "-fish",
         base("/opt/homebrew/bin/fish")},
        {"empty LANG and PATH fall back, empty HOME is copied",
         {{"SHELL", "/bin/bash"}, {"LANG", ""}, {"PATH", ""}, {"HOME", ""}},
         {},
         "/bin/bash",
         "-bash",
         with(base("/bin/bash"), {{"HOME", ""}})},
        {"user's settings copied, others dropped",
         {{"SHELL", "/bin/bash"},
          {"LANG", "de_DE.UTF-8"},
          {"PATH", "/p"},
          {"HOME", "/h"},
          {"USER", "u"},
          {"LOGNAME", "l"},
          {"TMPDIR", "/t"},
          {"SSH_AUTH_SOCK", "/s"},
          {"LC_ALL", "C"},
          {"LC_CTYPE", "UTF-8"},
          {"__CF_USER_TEXT_ENCODING", "0x1F5:0:0"},
          {"EDITOR", "vi"},
          {"DISPLAY", ":0"},
          {"TERM", "vt100"},
          {"COLORTERM", "no"}},
         {},
         "/bin/bash",
         "-bash",
         with(base("/bin/bash"), {{"LANG", "de_DE.UTF-8"},
                                  {"PATH", "/p"},
                                  {"HOME", "/h"},
                                  {"USER", "u"},
                                  {"LOGNAME", "l"},
                                  {"TMPDIR", "/t"},
                                  {"SSH_AUTH_SOCK", "/s"},
                                  {"LC_ALL", "C"},
                                  {"LC_CTYPE", "UTF-8"},
                                  {"__CF_USER_TEXT_ENCODING", "0x1F5:0:0"}})},
        {"adding wins over everything",
         {{"SHELL", "/bin/bash"}, {"HOME", "/h"}},
         {{"TERM", "dumb"},
          {"PATH", "/a"},
          {"SHELL", "/bin/sh"},
          {"TERM_PROGRAM", "x"},
          {"HOME", "/a"},
          {"EXTRA", "1"}},
         "/bin/bash",
         "-bash",
         with(base("/bin/bash"), {{"TERM", "dumb"},
                                  {"PATH", "/a"},
                                  {"SHELL", "/bin/sh"},
                                  {"TERM_PROGRAM", "x"},
                                  {"HOME", "/a"},
                                  {"EXTRA", "1"}})},
    };
    for (const auto& c : cases) {
        auto command = ShellCommand::loginShell("/work/tree", c.adding, c.inherited);
        EXPECT_EQ(command.executable, c.executable) << c.name;
        EXPECT_EQ(command.argv0, c.argv0) << c.name;
        EXPECT_TRUE(command.arguments.empty()) << c.name;
        EXPECT_EQ(command.environment, c.environment) << c.name;
        EXPECT_EQ(command.directory, "/work/tree") << c.name;
        // Comparing two fresh calls checks that the result depends only on its inputs.
        EXPECT_EQ(command, ShellCommand::loginShell("/work/tree", c.adding, c.inherited)) << c.name;
    }
}

}
