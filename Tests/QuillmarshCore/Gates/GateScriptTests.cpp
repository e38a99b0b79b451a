/*
 * Runs the shell script GateScript writes for a planned run against a real git repository. Under
 * dash and bash the script stops at the first failing gate, logs started and finished lines to the
 * events file, quotes odd names and folders, and exits 97 when its worktree is gone. Other tests
 * check the folder that write lays out, shellcheck on the text, how <log> is filled from a log
 * key, and what Ctrl-C does to a gate and the run on a pseudo-terminal.
 */
#include "QuillmarshCore/Gates/GateScript.h"

#include "Platform/Json.h"
#include "QuillmarshCore/Gates/GateProgress.h"
#include "QuillmarshCore/Gates/GateWorld.h"
#include "QuillmarshCore/Agents/TerminalCommand.h"
#include "QuillmarshCore/Git/Git.h"
#include "QuillmarshCore/Host/PtyProcess.h"
#include "Platform/Text.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>

#include "QuillmarshCore/Git/GitFixtures.h"
#include "QuillmarshCore/ScriptRunner.h"
#include "QuillmarshCore/TerminalReading.h"

namespace {

using namespace std::chrono_literals;
using GateScript::Files;
using GitFixtures::Repository;
namespace fs = std::filesystem;

// A fixed planned start, so the manifest's startedAt compares as a literal.
const Date planned = Date(std::chrono::seconds(1'767'225'600));

Harness::Gate gate(std::string name, std::string cmd) { return {std::move(name), std::move(cmd), std::nullopt, false}; }

std::vector<std::string> lines(const fs::path& file) {
    std::vector<std::string> out;
    for (auto& line : Text::nonEmptyPieces(TestSupport::readFile(file), "\n")) out.push_back(line);
    return out;
}

// The events line with its time taken out, so it compares exactly.
std::string timeless(const std::string& line) {
    // Cuts from the last ,"at": to the end and closes the object again, which relies on at being
    // the last field of an events line.
    auto at = line.rfind(",\"at\":");
    return at == std::string::npos ? line : line.substr(0, at) + "}";
}

// A repository to run gates in, and a session folder beside it.
struct GatePlace {
    Repository repo;
    // The session folder sits beside the repository, not inside it, so what is written there
    // doesn't make the working tree dirty.
    Files files{repo.dir().path() / "session"};
    // Plans the gates with no log key as run-1 at the fixed time, then writes the folder; the
    // worktree defaults to the repository.
    GateRun write(const std::vector<Harness::Gate>& gates, const Harness& harness = {},
                  std::optional<fs::path> worktree = std::nullopt) {
        auto run = GateScript::run(gates, std::nullopt, "run-1", planned);
        GateScript::write(run, harness, files, worktree ? worktree : std::optional<fs::path>(repo.path()));
        return run;
    }
    // Starting from / forces the script to cd into the worktree itself; the script path travels in
    // QUILLMARSH_GATES and is expanded by the inner shell, and 2>&1 folds errors into the checked
    // output.
    TestSupport::ShellResult runWith(const std::string& shell) {
        return TestSupport::shell("cd / && QUILLMARSH_GATES=" + TerminalCommand::singleQuoted(files.script().string()) +
                                  " " + shell + " -c '" + shell + " \"$QUILLMARSH_GATES\"' 2>&1");
    }
};

TEST(GateScriptRun, StopsAtTheFirstGateThatFailsUnderDashAndBash) {
    for (std::string shell : {"dash", "bash"}) {
        GatePlace place;
        place.write({gate("first", "echo one"), gate("second", "echo two; exit 3"), gate("third", "touch third")});
        auto ran = place.runWith(shell);
        // The script's exit status is the failing gate's own, 3.
        EXPECT_EQ(ran.status, 3) << shell;
        EXPECT_EQ(ran.output, "\nQuillmarsh: gate first\n$ echo one\none\n\nQuillmarsh: first passed.\n"
                              "\nQuillmarsh: gate second\n$ echo two; exit 3\ntwo\n"
                              "\nQuillmarsh: second failed (exit 3).\nStopped there: 1 not run.\n")
            << shell;
        EXPECT_FALSE(fs::exists(place.repo.path() / "third"));
        auto events = lines(place.files.events());
        ASSERT_EQ(events.size(), 4u) << shell;
        EXPECT_EQ(timeless(events[3]),
                  R"({"v":1,"run":"run-1","gate":1,"event":"finished","status":3,"stopped":false})");
        auto head = Git::line(place.repo.run("git rev-parse HEAD"));
        auto started = GateEvent::parse(events[2]);
        ASSERT_TRUE(started);
        // The start line records the repository's HEAD and the same tree fingerprint GateWorld
        // computes.
        EXPECT_EQ(started->head, head);
        EXPECT_FALSE(started->dirty);  // the gates folder is outside the repository
        EXPECT_EQ(started->tree, GateWorld::runFingerprint(place.repo.path()));
    }
}

TEST(GateScriptRun, PassingRunsAndRunsWithNoGates) {
    struct Case {
        std::vector<Harness::Gate> gates;
        std::string ending;
        std::size_t events;
    };
    // Each gate adds two event lines. One gate ends on its own passed line, two gates add a
    // closing line, and no gates print and log nothing.
    const Case cases[] = {
        {{}, "", 0},
        {{gate("only", "true")}, "\nQuillmarsh: only passed.\n", 2},
        {{gate("a", "true"), gate("b", "true")}, "\nQuillmarsh: b passed.\n\nQuillmarsh: every gate passed.\n", 4},
    };
    for (const auto& c : cases) {
        GatePlace place;
        place.write(c.gates);
        auto ran = place.runWith("dash");
        EXPECT_EQ(ran.status, 0) << ran.output;
        EXPECT_TRUE(ran.output.ends_with(c.ending)) << ran.output;
        if (c.gates.empty()) { EXPECT_EQ(ran.output, ""); }
        EXPECT_EQ(lines(place.files.events()).size(), c.events);
    }
}

TEST(GateScriptRun, QuotesNamesAndFoldersAndEndsWith97OutsideAWorktree) {
    GatePlace place;
    fs::path odd = place.repo.dir().path() / "it's here";
    // Both the worktree and the session folder get a single quote in their names.
    place.repo.run("git worktree add -q \"../it's here\" -b odd");
    place.files = Files(place.repo.dir().path() / "o'session");
    auto run = place.write({gate("it's", "printf '%s\\n' \"$PWD\"")}, {}, odd);
    auto text = GateScript::script(run, place.files, false, odd);
    // Names are single-quoted, and each embedded quote is closed, escaped and reopened.
    EXPECT_NE(text.find("\ngate 0 'it'\\''s'\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\ncd '" + place.repo.dir().path().string() + "/it'\\''s here' || exit 97\n"),
              std::string::npos);
    auto ran = place.runWith("bash");
    EXPECT_EQ(ran.status, 0) << ran.output;
    // The gate ran inside the worktree, since it printed that folder as $PWD.
    EXPECT_NE(ran.output.find("\n" + odd.string() + "\n\nQuillmarsh: it's passed.\n"), std::string::npos) << ran.output;

    fs::remove_all(odd);
    place.write({gate("it's", "true")}, {}, odd);
    auto gone = place.runWith("dash");
    // With the worktree removed the cd fails, so the script exits 97 before writing any event.
    EXPECT_EQ(gone.status, 97);
    EXPECT_EQ(TestSupport::readFile(place.files.events()), "");
}

TEST(GateScriptWrite, LaysOutTheFolderAndReplacesAnEarlierRun) {
    GatePlace place;
    Harness harness;
    harness.builderPorts = "APP_PORT=5001";
    place.write({gate("a", "echo \"port $APP_PORT\""), gate("b", "true"), gate("c", "true")}, harness);
    // Each gate's command goes into its own file, with no trailing newline.
    EXPECT_EQ(TestSupport::readFile(place.files.command(0)), "echo \"port $APP_PORT\"");
    EXPECT_EQ(TestSupport::readFile(place.files.ports()), "APP_PORT=5001\n");
    EXPECT_EQ(Json::parse(TestSupport::readFile(place.files.manifest())),
              Json::parse(R"({"id":"run-1","startedAt":"2026-01-01T00:00:00Z","gates":[)"
                          R"({"name":"a","command":"echo \"port $APP_PORT\""},{"name":"b","command":"true"},)"
                          R"({"name":"c","command":"true"}]})"));
    auto ran = place.runWith("dash");
    // The assignment from the ports file reaches the gate command at run time.
    EXPECT_NE(ran.output.find("\nport 5001\n"), std::string::npos) << ran.output;

    // Fewer gates and blank ports: nothing of the earlier run is left.
    harness.builderPorts = " \t ";
    place.write({gate("z", "true")}, harness);
    // A new write removes command files for gates the new run lacks, writes no ports file for
    // whitespace-only builderPorts, and empties the events file.
    EXPECT_FALSE(fs::exists(place.files.command(1)));
    EXPECT_FALSE(fs::exists(place.files.command(2)));
    EXPECT_FALSE(fs::exists(place.files.ports()));
    EXPECT_EQ(TestSupport::readFile(place.files.events()), "");
    // bash sources each gate file, with quillmarsh-gate as $0, whichever shell runs the script.
    EXPECT_NE(
        TestSupport::readFile(place.files.script()).find("  bash -c '. \"$1\"' quillmarsh-gate \"$here/gate-$1.sh\"\n"),
        std::string::npos);
}

TEST(GateScriptText, PassesShellcheck) {
    auto run = GateScript::run({gate("lint", "npm run lint"), gate("it's", "true")}, std::nullopt, "r", planned);
    Files files("/tmp/session");
    // Every mix of a ports file and a worktree, run over a name that needs quoting.
    for (bool ports : {false, true})
        for (auto worktree : {std::optional<fs::path>(), std::optional<fs::path>("/work/tree/")}) {
            auto text = GateScript::script(run, files, ports, worktree);
            EXPECT_EQ(ScriptRunner::shellcheck(text), "") << text;
        }
}

TEST(GateScriptCommands, FillsTheLogKeyOrBlocks) {
    struct RefCase {
        std::string text;
        bool isRef;
    };
    // A ref is ASCII letters, one hyphen, then digits. 38 letters pass and 39 don't; digits or
    // accents in the letters, an extra hyphen, a letter after the number, an empty side or no
    // hyphen all fail.
    const RefCase refs[] = {
        {"KEP-12", true},
        {"a-0", true},
        {std::string(38, 'a') + "-1", true},
        {std::string(39, 'a') + "-1", false},
        {"KEP-1-2", false},
        {"-12", false},
        {"KEP-", false},
        {"KEP-1a", false},
        {"K3P-12", false},
        {"KÉP-12", false},
        {"KEP12", false},
    };
    for (const auto& c : refs) EXPECT_EQ(GateScript::isRef(c.text), c.isRef) << c.text;

    // A command without <log> comes back unchanged even with no key, and each <log> takes the key.
    // A key that isn't a ref blocks the gate, and the match is case-sensitive.
    EXPECT_EQ(GateScript::command(gate("g", "make test"), std::nullopt), "make test");
    EXPECT_EQ(GateScript::command(gate("g", "check <log> and <log>"), "KEP-7"), "check KEP-7 and KEP-7");
    EXPECT_EQ(GateScript::command(gate("g", "check <log>"), "not a key"), std::nullopt);
    EXPECT_EQ(GateScript::command(gate("g", "check <LOG>"), std::nullopt), "check <LOG>");

    // Planning throws Blocked naming the gate that needs a key, although an earlier gate is fine.
    try {
        GateScript::run({gate("fine", "true"), gate("needs", "x <log>")}, std::nullopt, "r", planned);
        ADD_FAILURE() << "planned without a key";
    } catch (const GateScript::Blocked& blocked) {
        EXPECT_EQ(blocked, GateScript::Blocked("needs"));
        EXPECT_STREQ(blocked.what(), "The gate \u201Cneeds\u201D has \u201C<log>\u201D in its command, and this "
                                     "terminal isn't working on a log, so there is nothing to fill it in with.");
    }
}

// ---- a real terminal ------------------------------------------------------

// The exit status of a program on the terminal; -1 when it did not exit by itself.
int exitStatus(pid_t pid) {
    // Only a normal exit is decoded; a negative status or a death by signal gives -1.
    int status = TerminalReading::waitForExit(pid);
    return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

PtyProcess::Started startOnTerminal(const Files& files) {
    // As an interactive shell runs the typed line: the script leads the terminal's foreground group.
    ShellCommand command{
        "/bin/sh",
        "sh",
        {"-c", "exec " + std::string(GateScript::typedLine)},
        {{"PATH", std::getenv("PATH")}, {"HOME", "/tmp"}, {"QUILLMARSH_GATES", files.script().string()}},
        "/"};
    // Spawned at 80 by 24 in /, with only PATH, HOME and the script path in its environment.
    return PtyProcess::spawn(command, 80, 24);
}

TEST(GateScriptTerminal, CtrlCStopsTheGateAndTheRun) {
    GatePlace place;
    place.write({gate("slow", "echo waiting; sleep 20"), gate("after", "true")});
    auto started = startOnTerminal(place.files);
    std::string seen;
    seen += TerminalReading::readUntil(started.primary.get(), "waiting\r\n");
    // Writing the Ctrl-C character lets the terminal interrupt its foreground group, the running
    // gate included.
    ASSERT_EQ(::write(started.primary.get(), "\x03", 1), 1);
    seen += TerminalReading::readUntil(started.primary.get(), "not run.");
    // The run exits 130, and its finish line records 130 with stopped true.
    EXPECT_EQ(exitStatus(started.pid), 130);
    EXPECT_NE(seen.find("Quillmarsh: slow was stopped.\r\nStopped there: 1 not run."), std::string::npos) << seen;
    auto events = lines(place.files.events());
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(timeless(events[1]), R"({"v":1,"run":"run-1","gate":0,"event":"finished","status":130,"stopped":true})");
}

TEST(GateScriptTerminal, AnInterruptAGateSurvivedLeavesALaterFailureFailed) {
    GatePlace place;
    fs::path go = place.repo.dir().path() / "go";
    // The first gate ignores SIGINT and waits for the go file, so the interrupt reaches it without
    // stopping it.
    place.write({gate("tough", "trap '' INT; echo ready; while [ ! -e '" + go.string() + "' ]; do sleep 0.05; done"),
                 gate("broken", "exit 1")});
    auto started = startOnTerminal(place.files);
    std::string seen;
    seen += TerminalReading::readUntil(started.primary.get(), "ready\r\n");
    ASSERT_EQ(::write(started.primary.get(), "\x03", 1), 1);
    TestSupport::writeFile(go, "");
    seen += TerminalReading::readUntil(started.primary.get(), "(exit 1).");
    // The run ends with broken's 1, not 130: the earlier interrupt doesn't turn the later failure
    // into a stop.
    EXPECT_EQ(exitStatus(started.pid), 1);
    EXPECT_NE(seen.find("Quillmarsh: tough passed."), std::string::npos) << seen;
    EXPECT_NE(seen.find("Quillmarsh: broken failed (exit 1)."), std::string::npos) << seen;
    auto events = lines(place.files.events());
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(timeless(events[3]), R"({"v":1,"run":"run-1","gate":1,"event":"finished","status":1,"stopped":false})");
}

}
