// The set-up terminal script: its text, the wrapped command, and real runs under dash and bash,
// typed into a shell inside tmux so that Ctrl-C is a real terminal interrupt.
#include "QuillmarshCore/FirstRun/SetupTerminalScript.h"

#include <gtest/gtest.h>

#include "Platform/Text.h"
#include "Support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using TestSupport::TempDir;

// When the text has no newline, rfind gives npos and npos + 1 wraps to 0, so the whole text counts
// as its last line.
std::string lastLine(const std::string& text) { return text.substr(text.rfind('\n') + 1); }

TEST(SetupTerminalScript, LastLineIsTheStep) {
    EXPECT_EQ(lastLine(SetupTerminalScript::script(std::nullopt, "claude auth login")), "claude auth login");
    // With a preparing command, the step is joined to it by &&, so the step runs only when the
    // preparation succeeds.
    EXPECT_EQ(lastLine(SetupTerminalScript::script("mkdir -m 700 /h/.claude-w", "claude auth login")),
              "mkdir -m 700 /h/.claude-w && claude auth login");
}

TEST(SetupTerminalScript, WrapsACommandIntoTheTypedLine) {
    // The step's own QUILLMARSH_SETUP_STEP is stale: the wrapped command must replace it with the
    // script, keep OTHER, and add QUILLMARSH_SETUP_DONE carrying the marker path.
    TerminalCommand signIn{{{"CLAUDE_CONFIG_DIR", "/h/.claude-w"}},
                           "claude auth login",
                           {{"QUILLMARSH_SETUP_STEP", "stale"}, {"OTHER", "kept"}}};
    auto wrapped = SetupTerminalScript::command(signIn, std::nullopt, "/m/step");
    EXPECT_EQ(wrapped.line, SetupTerminalScript::typedLine);
    EXPECT_EQ(wrapped.environment, signIn.environment);
    EXPECT_EQ(wrapped.launchOnly,
              (TerminalCommand::Variables{{"OTHER", "kept"},
                                          {"QUILLMARSH_SETUP_DONE", "/m/step"},
                                          {"QUILLMARSH_SETUP_STEP", SetupTerminalScript::script(std::nullopt, "claude auth login")}}));
}

TEST(SetupTerminalScript, PassesShellcheck) {
    TempDir dir;
    // The preparation's double quotes and the step's single-quote pair check that the script still
    // quotes what it embeds.
    TestSupport::writeFile(dir / "step.sh", SetupTerminalScript::script("mkdir -p \"$HOME/x\"", "echo 'it''s'"));
    auto result = TestSupport::shell("shellcheck -s sh --severity=warning -f gcc '" + (dir / "step.sh").string() + "'");
    // Only the one note that shellcheck gives because it does not see the assignment inside the
    // exit trap's own text.
    auto lines = Text::nonEmptyPieces(result.output, "\n");
    ASSERT_EQ(lines.size(), 1u) << result.output;
    EXPECT_NE(lines[0].find("quillmarsh_status is referenced but not assigned"), std::string::npos) << lines[0];
}

// A shell typed into inside a private tmux server. Every wait is on a tmux channel that the typed
// line or the step signals, with a generous guard so a broken shell fails the test instead of hanging it.
class Terminal {
public:
    Terminal(const std::string& shell, const TerminalCommand::Variables& launch) {
        // env -i clears the inherited environment, so only PATH, a HOME inside the temporary
        // directory and the launch variables reach the shell.
        std::string line = "env -i PATH=/usr/bin:/bin HOME=" + TerminalCommand::singleQuoted(dir_.path().string());
        for (const auto& [name, value] : launch) line += " " + TerminalCommand::assignment(name, value);
        // An interactive shell in a tmux pane has a real terminal, so C-c sent through tmux
        // arrives as a terminal interrupt.
        line += " " + shell + " -i";
        // The wide pane keeps typed lines from wrapping.
        tmux("new-session -d -x 250 -y 50 -s t " + TerminalCommand::singleQuoted(line));
    }
    // Killing the server ends the shell with it, so no session outlives the test even after a
    // failed assertion.
    ~Terminal() { tmux("kill-server"); }

    // The socket sits in this Terminal's own temporary directory, so each Terminal talks to a
    // private server.
    std::string socket() const { return (dir_ / "sock").string(); }
    fs::path marker() const { return dir_ / "marker"; }
    // Types `line`, then signals `channel` once it has run.
    void type(const std::string& line, const std::string& channel = "ran") {
        // The line and the wait-for call are quoted together so send-keys types them as one line,
        // and the signal comes only after the line's commands return.
        tmux("send-keys -t t " + TerminalCommand::singleQuoted(line + "; tmux -S '" + socket() + "' wait-for -S " + channel) +
             " Enter");
    }
    void keys(const std::string& keys) { tmux("send-keys -t t " + keys); }
    // The guard is longer than the default because this call waits for the typed work; when
    // timeout kills tmux the status is non-zero and this returns false.
    bool waitFor(const std::string& channel) { return tmux("wait-for " + channel, 20).status == 0; }
    // -J joins wrapped lines, so the text searched below matches what was printed.
    std::string screen() { return tmux("capture-pane -p -J -t t").output; }

private:
    TestSupport::ShellResult tmux(const std::string& arguments, int guard = 10) {
        return TestSupport::shell("timeout " + std::to_string(guard) + " tmux -S '" + socket() + "' " + arguments);
    }
    TempDir dir_;
};

// The typed line with the shell under test in place of /bin/sh.
std::string typedWith(const std::string& shell) {
    std::string line(SetupTerminalScript::typedLine);
    // Drops as many leading characters as "/bin/sh" has and puts the shell under test in their
    // place, for example "/bin/dash" followed by the rest of the line.
    return shell + line.substr(std::string_view("/bin/sh").size());
}

std::size_t occurrences(const std::string& text, std::string_view part) {
    std::size_t count = 0;
    // The search restarts one past the last match, so overlapping matches count: "aa" occurs twice
    // in "aaa".
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

const std::string shells[] = {"/bin/dash", "/bin/bash"};

TEST(SetupTerminalScriptRun, RunsOncePerMarkerAndHidesItsVariables) {
    for (const auto& shell : shells) {
        SCOPED_TRACE(shell);
        TempDir markers;
        auto marker = markers / "step";
        // grep -c prints a count and fails when no QUILLMARSH_SETUP_ variable reaches the step, so
        // none-seen shows the variables were hidden from it.
        TerminalCommand step{{}, "echo step-ran; env | grep -c QUILLMARSH_SETUP_ || echo none-seen", {}};
        auto wrapped = SetupTerminalScript::command(step, "echo making", marker);
        Terminal terminal(shell, wrapped.launchOnly);
        terminal.type(typedWith(shell));
        ASSERT_TRUE(terminal.waitFor("ran"));
        // The second run finds the marker and must print alreadyRan instead of running the
        // preparation or the step again.
        terminal.type(typedWith(shell));
        ASSERT_TRUE(terminal.waitFor("ran"));
        auto screen = terminal.screen();
        EXPECT_EQ(occurrences(screen, "step-ran\n"), 1u) << screen;
        EXPECT_EQ(occurrences(screen, "making\n"), 1u) << screen;
        EXPECT_EQ(occurrences(screen, "\nnone-seen"), 1u) << screen;
        EXPECT_EQ(occurrences(screen, SetupTerminalScript::alreadyRan), 1u) << screen;
        EXPECT_EQ(TestSupport::readFile(marker), "0\n");
        EXPECT_EQ(SetupTerminalScript::status(marker), SetupTerminalScript::Ended{0});
    }
}

TEST(SetupTerminalScriptRun, WithoutTheVariablesNothingRuns) {
    // With no launch variables the script has no step to run, so it prints nothingToRun.
    Terminal terminal("/bin/dash", {});
    terminal.type(std::string(SetupTerminalScript::typedLine));
    ASSERT_TRUE(terminal.waitFor("ran"));
    auto screen = terminal.screen();
    EXPECT_EQ(occurrences(screen, std::string(SetupTerminalScript::nothingToRun) + "\n"), 1u) << screen;
    EXPECT_EQ(occurrences(screen, "already ran"), 0u) << screen;
}

TEST(SetupTerminalScriptRun, TheMarkerTellsHowTheStepEnded) {
    for (const auto& shell : shells) {
        SCOPED_TRACE(shell);
        struct Case {
            std::string step;
            int status;
        };
        // Death by a signal follows the shell's 128 + signal convention: SIGTERM gives 128 + 15 =
        // 143, and SIGINT at the end gives 128 + 2 = 130.
        const Case cases[] = {{"true", 0}, {"false", 1}, {"kill -TERM $$", 143}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.step);
            TempDir markers;
            auto marker = markers / "step";
            EXPECT_EQ(SetupTerminalScript::status(marker), std::nullopt);
            auto wrapped = SetupTerminalScript::command({{}, c.step, {}}, std::nullopt, marker);
            std::string line = "env";
            for (const auto& [name, value] : wrapped.launchOnly) line += " " + TerminalCommand::assignment(name, value);
            // These cases need no terminal, so they run through a plain shell with the variables
            // set by env.
            TestSupport::shell(line + " " + typedWith(shell));
            EXPECT_EQ(TestSupport::readFile(marker), std::to_string(c.status) + "\n");
            EXPECT_EQ(SetupTerminalScript::status(marker), SetupTerminalScript::Ended{c.status});
        }

        // A real Ctrl-C while the step waits on the terminal.
        TempDir markers;
        auto marker = markers / "step";
        Terminal terminal(shell, {});
        // The step signals started before cat blocks on terminal input, so C-c lands while the
        // step is still running.
        auto step = "tmux -S '" + terminal.socket() + "' wait-for -S started && cat";
        auto wrapped = SetupTerminalScript::command({{}, step, {}}, std::nullopt, marker);
        std::string line = "env";
        for (const auto& [name, value] : wrapped.launchOnly) line += " " + TerminalCommand::assignment(name, value);
        terminal.type(line + " " + typedWith(shell));
        ASSERT_TRUE(terminal.waitFor("started"));
        terminal.keys("C-c");
        // The typed line signals ran only after the interrupted script returns, so the marker has
        // been written by then.
        ASSERT_TRUE(terminal.waitFor("ran"));
        EXPECT_EQ(SetupTerminalScript::status(marker), SetupTerminalScript::Ended{130});
    }
}

TEST(SetupTerminalScript, StatusOfAnOlderEmptyMarker) {
    TempDir dir;
    TestSupport::writeFile(dir / "marker", "");
    // A marker that exists but holds no number still counts as ended, with Ended's default value,
    // whereas a missing marker gives nullopt.
    EXPECT_EQ(SetupTerminalScript::status(dir / "marker"), SetupTerminalScript::Ended{});
    TestSupport::writeFile(dir / "marker", "oops\n");
    EXPECT_EQ(SetupTerminalScript::status(dir / "marker"), SetupTerminalScript::Ended{});
}

}
