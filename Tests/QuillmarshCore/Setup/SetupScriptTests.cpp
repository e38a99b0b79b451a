/*
 * Tests the script form of setup. Steps are written as a shell script into a private run folder
 * and run in a real pseudo-terminal the way the application starts them, and the results file and
 * logs are read back into outcomes. ScriptRun starts the script and collects what the terminal
 * shows. The tests then check permissions, exit status and which steps ran, and that the key never
 * appears in the script, the terminal or any file in the run folder. The helpers that quote
 * command lines, parse results and filter the environment, and the sweep of old run folders, are
 * checked directly.
 */
#include "QuillmarshCore/Setup/SetupScript.h"

#include "SetupSamples.h"
#include "QuillmarshCore/Host/PtyProcess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "FakeAgentTool.h"

namespace {

using namespace std::chrono_literals;
using namespace Wiring;
using TestSupport::readFile;

using SetupSamples::server;
using SetupSamples::mcp;
// Key handed to the script; its text is searched for in every file and in the terminal output.
const SetupSecret scriptKey = *SetupSecret::make("pnok_scriptKey5");

using SetupSamples::claude;

// Keeps the permission, setuid, setgid and sticky bits; stat's result is ignored, so an unreadable
// path yields 0 from the zeroed struct.
mode_t permissionsOf(const std::filesystem::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// The script started the way the application starts it: its line typed into a shell on a real
// terminal whose environment holds the command's variables.
struct ScriptRun {
    PtyProcess::Started started;
    // Everything read from the terminal so far, kept across calls to readUntil.
    std::string seen;

    // `typed`: through a shell reading the command's line; otherwise the script is the terminal's
    // own process, so a hang-up reaches it and its steps alone.
    ScriptRun(const SetupScript::Files& files, const std::string& path, bool typed = true) {
        // terminal gives the line to type and the variables the shell must hold, as the
        // application uses them.
        auto command = SetupScript::terminal(files);
        ShellCommand shell{"/bin/sh", "sh", {"-c", command.line}, command.environment, "/"};
        // Untyped, sh runs the script file itself, so no interactive shell stands between the
        // terminal and the script.
        if (!typed) shell.arguments = {files.script.string()};
        shell.environment["PATH"] = path;
        started = PtyProcess::spawn(shell, 200, 50);
    }
    // Reads the terminal until `marker` shows or the terminal closes.
    void readUntil(const std::string& marker) {
        // Polls in 100 ms slices so the 30-second deadline is rechecked even when nothing arrives;
        // a read of zero or an error means the terminal closed.
        auto deadline = std::chrono::steady_clock::now() + 30s;
        while (seen.find(marker) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd ready{started.primary.get(), POLLIN, 0};
            if (::poll(&ready, 1, 100) <= 0) continue;
            char buffer[4096];
            auto n = ::read(started.primary.get(), buffer, sizeof buffer);
            if (n <= 0) break;
            seen.append(buffer, static_cast<std::size_t>(n));
        }
    }
    int wait() {
        // Reads until a marker that is never printed, so output is drained until the terminal
        // closes or the deadline passes, before the child is reaped.
        readUntil("\x04never");
        int status = 0;
        ::waitpid(started.pid, &status, 0);
        return status;
    }
};

TEST(SetupScript, RunsTheStepsInATerminalAndWritesTheResults) {
    FakeAgentTool tool;
    TestSupport::TempDir support;
    // Starting from nothing installed, the plan has the marketplace, plugin and MCP steps, with
    // the key given inline.
    auto steps = plan(claude(), State{{Marketplace::Kind::absent}, FirstRun::Plugin::absent(), {Server::Kind::absent}},
                      server, mcp, KeyStorage::inlined, std::nullopt);
    // Points every call at the scripted tool's binary.
    for (auto& step : steps)
        for (auto& call : step.calls) call.program = (tool.bin / "claude").string();
    auto folder = SetupScript::newRun(support.path(), Iso8601::now());
    auto files = SetupScript::prepare(steps, folder, scriptKey);
    ASSERT_TRUE(files.keyFile);
    // Folder and logs are 0700 and script and key file 0600; the script holds no key text, since
    // the key travels in its own file.
    EXPECT_EQ(permissionsOf(folder), 0700u);
    EXPECT_EQ(permissionsOf(files.logs), 0700u);
    EXPECT_EQ(permissionsOf(files.script), 0600u);
    EXPECT_EQ(permissionsOf(*files.keyFile), 0600u);
    EXPECT_EQ(readFile(files.script).find("pnok_"), std::string::npos);

    ScriptRun run(files, tool.path());
    EXPECT_EQ(WEXITSTATUS(run.wait()), 0);
    // Each finished step writes id, exit status and the count of commands run, tab-separated, one
    // line per step.
    EXPECT_EQ(readFile(files.logs / "results.tsv"),
              "claude-default-marketplace\t0\t1\nclaude-default-plugin\t0\t1\nclaude-default-mcp\t0\t1\n");
    EXPECT_TRUE(SetupScript::hasStarted(files));
    EXPECT_TRUE(SetupScript::hasFinished(files));
    // The key file is removed once the script finishes.
    EXPECT_FALSE(std::filesystem::exists(*files.keyFile));
    // The tool read the key; neither the terminal nor the log ever showed it.
    EXPECT_NE(tool.read("stdin").find(scriptKey.value()), std::string::npos);
    EXPECT_EQ(run.seen.find(scriptKey.value()), std::string::npos);
    // The terminal shows the redacted prefix where the key would be.
    EXPECT_NE(run.seen.find("pnok_…"), std::string::npos);
    EXPECT_NE(run.seen.find("Quillmarsh is checking what changed."), std::string::npos);
    EXPECT_EQ(readFile(files.logs / "claude-default-mcp.log").find(scriptKey.value()), std::string::npos);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        EXPECT_EQ(readFile(entry.path()).find(scriptKey.value()), std::string::npos) << entry.path();

    auto outcomes = SetupScript::outcomes(steps, files.logs, scriptKey);
    EXPECT_EQ(outcomes["claude-default-mcp"], Outcome::done("Connected to Pennoak's MCP server."));
}

TEST(SetupScript, AHangUpMidStepEndsWith130AndRunsNothingMore) {
    // During plugin install the tool prints installing and then sleeps, giving the test a point in
    // the middle of a step to hang up.
    FakeAgentTool tool(R"(if [ "$1 $2" = "plugin install" ]; then echo installing; sleep 30; fi)");
    TestSupport::TempDir support;
    auto steps = plan(claude(), State{{Marketplace::Kind::absent}, FirstRun::Plugin::absent(), {Server::Kind::absent}},
                      server, mcp, std::nullopt, std::nullopt);
    auto folder = SetupScript::newRun(support.path(), Iso8601::now());
    auto files = SetupScript::prepare(steps, folder, scriptKey);
    EXPECT_FALSE(files.keyFile);  // nothing takes the key in the environment form

    // Untyped, so the hang-up sent to the process group reaches the script and its steps.
    ScriptRun run(files, tool.path(), false);
    run.readUntil("installing");
    ::kill(-run.started.pid, SIGHUP);
    auto status = run.wait();
    ASSERT_TRUE(WIFEXITED(status));
    // A hang-up ends with status 130, the finished marker is still written, only the completed
    // marketplace step is in the results, and no mcp add command is ever called.
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_TRUE(SetupScript::hasFinished(files));
    EXPECT_EQ(readFile(files.logs / "results.tsv"), "claude-default-marketplace\t0\t1\n");
    EXPECT_EQ(tool.read("calls").find("mcp add"), std::string::npos);

    auto outcomes = SetupScript::outcomes(steps, files.logs, scriptKey);
    EXPECT_EQ(outcomes["claude-default-marketplace"].kind, Outcome::Kind::done);
    // The step cut short reads as interrupted and the step after it as not run.
    EXPECT_EQ(outcomes["claude-default-plugin"].text, std::string(SetupScript::interruptedReason));
    EXPECT_EQ(outcomes["claude-default-mcp"], Outcome::notRun());
}

TEST(SetupScript, RenderedTextAndLines) {
    Call call{"claude", {"mcp", "get", "pennoak"}, {}, {"CLAUDE_CONFIG_DIR"}};
    // Unset variables become env -u, and standard input comes from /dev/null when the call takes
    // no key.
    EXPECT_EQ(SetupScript::shellLine(call), "env -u CLAUDE_CONFIG_DIR claude mcp get pennoak </dev/null");
    Call odd{"/opt/my tools/claude", {"it's"}, {{"B", ""}, {"A", "x y"}}, {"Z", "Y", "Z"}, Call::Keyed{"", "}"}};
    // Program, arguments and values go in single quotes, with an embedded quote closed, escaped
    // and reopened. Set variables are sorted by name, and unset ones are sorted and deduplicated.
    // The keyed input is printed between its prefix and suffix, and the line prints a message and
    // fails when the key variable is empty.
    EXPECT_EQ(SetupScript::shellLine(odd),
              "if [ -z \"$qm_key\" ]; then echo 'Quillmarsh has no key to give this command.'; false; else printf '%s' "
              "''\"$qm_key\"'}' | env -u Y -u Z A='x y' B='' '/opt/my tools/claude' 'it'\\''s'; fi");

    // No run step: the head, an empty line and the closing line.
    Step skipped;
    skipped.id = "a";
    skipped.disposition = Step::Disposition::skip("fine");
    // With only a skipped step, the script is the fixed head, a blank line and the closing part:
    // 14 lines, ending by unsetting the key variable and printing the checking notice. Rendering
    // again gives identical text.
    auto text = SetupScript::render({skipped});
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 14);
    EXPECT_TRUE(text.ends_with("unset PENNOAK_MCP_KEY\n\nprintf '\\nQuillmarsh is checking what changed.\\n'\n"));
    EXPECT_EQ(SetupScript::render({skipped}), text);

    // A skipped step gets its skip reason without any log being read.
    auto outcomes = SetupScript::outcomes({skipped}, "/nonexistent", std::nullopt);
    EXPECT_EQ(outcomes["a"], Outcome::skipped("fine"));

    using F = SetupScript::Finished;
    // Status text is trimmed, blocked lines are kept, and lines with no status or with an empty id
    // are dropped; for id d the parsed result is status 2.
    EXPECT_EQ(SetupScript::results("a\t0  \t1\nb\tblocked\nc\nd\t1\t0\nd\t2\t1\n\t3\n"),
              (std::map<std::string, F>{{"a", F::exited(0)}, {"b", F::blocked()}, {"d", F::exited(2)}}));
    // commandsRun reads the count from exited lines only; blocked lines have none.
    EXPECT_EQ(SetupScript::commandsRun("a\t0\t1\nb\tblocked\n"), (std::map<std::string, int>{{"a", 1}}));
    // shellEnvironment drops the key and run-token variables before the environment is given to
    // the shell.
    EXPECT_EQ(SetupScript::shellEnvironment({{"PENNOAK_MCP_KEY", "k"}, {"PENNOAK_RUN_TOKEN", "t"}, {"HOME", "/h"}}),
              (std::map<std::string, std::string>{{"HOME", "/h"}}));
}

TEST(SetupScript, SweepRemovesKeysAlwaysAndOldFoldersOnly) {
    TestSupport::TempDir support;
    auto now = Iso8601::now();
    auto runs = SetupScript::runsFolder(support.path());
    // Three run folders, each holding a key file.
    for (const char* name : {"old", "edge", "new"}) { TestSupport::writeFile(runs / name / "key", "pnok_x\n"); }
    // Sets a folder's access and modification times to now minus age, in whole seconds.
    auto setAge = [&](const char* name, std::chrono::seconds age) {
        auto when = std::chrono::duration_cast<std::chrono::seconds>((now - age).time_since_epoch()).count();
        timespec times[2] = {{static_cast<time_t>(when), 0}, {static_cast<time_t>(when), 0}};
        ::utimensat(AT_FDCWD, (runs / name).c_str(), times, 0);
    };
    // now is floored to whole seconds so the folder ages compare exactly with the 100-second
    // limit.
    auto whole = std::chrono::floor<std::chrono::seconds>(now);
    now = whole;
    setAge("old", std::chrono::seconds(101));
    setAge("edge", std::chrono::seconds(100));
    setAge("new", std::chrono::seconds(0));
    // The folder older than the limit is removed entirely and the one exactly at the limit is
    // kept, while key files are deleted from every kept folder, however new.
    SetupScript::sweep(support.path(), now, 100);
    EXPECT_FALSE(std::filesystem::exists(runs / "old"));
    EXPECT_TRUE(std::filesystem::exists(runs / "edge"));
    EXPECT_FALSE(std::filesystem::exists(runs / "edge/key"));
    EXPECT_FALSE(std::filesystem::exists(runs / "new/key"));
}

}
