// The run watcher as a person meets it: the real executable on a real pseudo-terminal, following a
// run folder that the test writes as the runner would.
#include "HostProcess.h"
#include "Platform/FileDescriptor.h"
#include "QuillmarshCore/Host/PtyProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "Support/TestSupport.h"

using namespace HostTest;

namespace {

namespace fs = std::filesystem;

// The bytes a watcher on a terminal writes first, before anything else it shows.
const std::string clearing = "\x1b[2J\x1b[3J\x1b[H";
// The sentence shown once a run has ended. Tests wait for it to know the watcher has shown the
// end.
const std::string closing = "  Nothing more will appear here unless the run comes back for another round. Closing "
                            "this terminal changes nothing.";

// The watcher on a terminal of its own. The test keeps the terminal's other side open too, so that
// its settings can still be read once the watcher has gone.
class WatchedTerminal {
public:
    explicit WatchedTerminal(const ShellCommand::Environment& environment) {
        ShellCommand command{QM_HOST_EXECUTABLE, "QuillmarshHost", {"--watch-run"}, environment, "/"};
        // UTC makes timeline stamps such as 05:06:07Z show as 05:06:07.
        command.environment.emplace("TZ", "UTC");
        auto started = PtyProcess::spawn(command, 120, 40);
        pid_ = started.pid;
        primary_ = std::move(started.primary);
        char name[PATH_MAX];
        // O_NOCTTY keeps the opened secondary from becoming the test's controlling terminal. This
        // descriptor is what lets localModes read the settings after the watcher exits.
        if (::ptsname_r(primary_.get(), name, sizeof name) == 0)
            secondary_ = FileDescriptor(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    }
    ~WatchedTerminal() {
        // Kills and reaps only when waitExit never recorded an exit.
        if (!status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    // Everything shown so far, once `marker` is in it (or 30 seconds have passed).
    const std::string& waitFor(const std::string& marker) {
        // Waits up to patience and returns what was seen either way, so callers still check for
        // the marker themselves.
        eventually([&] {
            readAvailable();
            return seen_.find(marker) != std::string::npos;
        });
        return seen_;
    }
    const std::string& seen() {
        readAvailable();
        return seen_;
    }
    void type(const std::string& keys) const {
        // Bytes written to the primary reach the watcher as if typed on its keyboard.
        ASSERT_EQ(::write(primary_.get(), keys.data(), keys.size()), ssize_t(keys.size()));
    }
    void signal(int number) const { ::kill(pid_, number); }

    // The exit status once the watcher has ended normally; -1 for an end by a signal.
    std::optional<int> waitExit() {
        // The status is stored only once the child is reaped. Until then waitExit returns nothing,
        // and the destructor still kills it.
        eventually([&] {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return true;
        });
        // Drains what the watcher wrote before it exited, so seen() includes its last output.
        readAvailable();
        return status_;
    }

    tcflag_t localModes() const {
        termios settings{};
        EXPECT_EQ(::tcgetattr(secondary_.get(), &settings), 0);
        return settings.c_lflag;
    }

private:
    void readAvailable() {
        char buffer[4096];
        for (;;) {
            // Appends until a read returns no bytes or fails.
            ssize_t count = ::read(primary_.get(), buffer, sizeof buffer);
            if (count <= 0) return;
            seen_.append(buffer, size_t(count));
        }
    }

    pid_t pid_ = -1;
    FileDescriptor primary_, secondary_;
    std::string seen_;
    std::optional<int> status_;
};

struct RunFolder {
    TestSupport::TempDir temp;
    fs::path folder = temp / "run-77";
    RunFolder() { fs::create_directories(folder / "run"); }
    void state(const std::string& phase) const {
        // The run holds a round "2", which is where the "round 2" in the comeback test comes from.
        TestSupport::writeFile(folder / "run" / "state.json",
                               R"({"ref": "KEP-77", "phase": ")" + phase +
                                   R"(", "rounds": {"2": {"builder": {"attempts": [{"file": "build-2.jsonl"}]}}}})");
    }
    void timeline(const std::string& text) const {
        // Append mode adds lines the way a runner would. Binary mode keeps each "\n" a single
        // byte.
        std::ofstream(folder / "run" / "timeline.log", std::ios::app | std::ios::binary) << text;
    }
};

TEST(RunWatchTool, SignalsGiveTheTerminalBackAfterKeysWereSwallowed) {
    // Each signal gets a fresh run folder and terminal, so the second pass does not depend on the
    // first.
    for (int signal : {SIGINT, SIGTERM}) {
        RunFolder run;
        run.state("active");
        WatchedTerminal terminal({{"QUILLMARSH_WATCH_RUN", run.folder.string()}});
        ASSERT_NE(terminal.waitFor("building on this Mac").find("building on this Mac"), std::string::npos);
        // While watching, echo and line editing are off, so typed keys are swallowed instead of
        // shown.
        EXPECT_EQ(terminal.localModes() & (ECHO | ICANON), 0u);
        EXPECT_TRUE(terminal.seen().starts_with(clearing)) << terminal.seen();

        terminal.type("typed-secret\n");
        run.timeline("[2026-03-04T05:06:07Z] marker line\n");
        std::string before = terminal.waitFor("marker line");
        ASSERT_NE(before.find("05:06:07"), std::string::npos) << before;

        if (signal == SIGINT)
            terminal.type("\x03");  // the interrupt key still raises SIGINT
        else
            terminal.signal(signal);
        EXPECT_EQ(terminal.waitExit(), 0) << signal;
        std::string shown = terminal.seen();
        EXPECT_EQ(shown.find("typed-secret"), std::string::npos) << shown;
        // The output must end right after the marker line, so nothing, not even the closing block,
        // is printed when a signal ends the watcher.
        EXPECT_TRUE(shown.ends_with("marker line\r\n\r\n")) << shown;  // one line feed, as the terminal shows it
        EXPECT_EQ(terminal.localModes() & (ECHO | ICANON), tcflag_t(ECHO | ICANON)) << signal;
    }
}

TEST(RunWatchTool, OnceModeEndsWithTheRunAndRestoresTheTerminal) {
    RunFolder run;
    run.state("active");
    WatchedTerminal terminal({{"QUILLMARSH_WATCH_RUN", run.folder.string()}, {"QUILLMARSH_WATCH_ONCE", ""}});
    terminal.waitFor("building on this Mac");
    run.timeline("checks failed\n");
    // The run moves to "failed" after its last timeline line. In once mode that ends the watcher
    // with status 0 after the failure sentence and the closing block.
    run.state("failed");
    EXPECT_EQ(terminal.waitExit(), 0);
    std::string shown = terminal.seen();
    EXPECT_NE(shown.find("KEP-77: the run failed. The timeline above says why"), std::string::npos) << shown;
    // The closing sentence comes right before the attribute reset and a terminal line end.
    EXPECT_NE(shown.find(closing + "\x1b[0m\r\n"), std::string::npos) << shown;
    EXPECT_EQ(terminal.localModes() & (ECHO | ICANON), tcflag_t(ECHO | ICANON));
}

TEST(RunWatchTool, AFinishedRunThatComesBackIsShownAgain) {
    RunFolder run;
    // "awaiting" already gets the closing block. Turning the run back to "active" must show it
    // building again.
    run.state("awaiting");
    WatchedTerminal terminal({{"QUILLMARSH_WATCH_RUN", run.folder.string()}});
    terminal.waitFor(closing);
    run.state("active");
    std::string shown = terminal.waitFor("the run is building again \u00b7 round 2");
    EXPECT_NE(shown.find("the run is building again \u00b7 round 2"), std::string::npos) << shown;
}

TEST(RunWatchTool, IntoAFileNoEscapesAndOnceModeEnds) {
    RunFolder run;
    run.state("cancelled");
    run.timeline("[2026-03-04T05:06:07Z] cancelled by a person\n");
    // The output goes to a file rather than a terminal, so no escape bytes are expected. The once
    // variable is "1" because HostProcess would remove a variable given an empty value.
    HostProcess process({"--watch-run"},
                        {{"QUILLMARSH_WATCH_RUN", run.folder.string()}, {"QUILLMARSH_WATCH_ONCE", "1"}, {"TZ", "UTC"}});
    EXPECT_EQ(process.waitExit(), 0);
    EXPECT_EQ(process.standardOutput(), "Tollgrave run \u00b7 KEP-77 \u00b7 building on this Mac\n"
                                        "A viewer: it reads the runner's files. Typing here does nothing to the run, "
                                        "and closing it leaves the run alone.\n" +
                                            run.folder.string() + "\n\n05:06:07  \u25b8 cancelled by a person\n" +
                                            // the closing block comes with the next poll, which finds nothing new
                                            "\n\u2500\u2500 KEP-77: the run was cancelled \u2500\u2500\n" + closing +
                                            "\n");
    EXPECT_EQ(process.standardError(), "");
}

TEST(RunWatchTool, AnEmptyRunVariableIsRefused) {
    // "2>&1 >/dev/null" sends the error stream into the captured output and discards standard
    // output, so the message checked below came on standard error, with exit status 2.
    auto result = TestSupport::shell(std::string("QUILLMARSH_WATCH_RUN= '") + QM_HOST_EXECUTABLE +
                                     "' --watch-run 2>&1 >/dev/null </dev/null; echo \"status $?\"");
    EXPECT_EQ(result.output, "QUILLMARSH_WATCH_RUN names no run folder.\nstatus 2\n");
    // Here standard output is kept and standard error discarded, showing the refused run writes
    // nothing to standard output.
    result = TestSupport::shell(std::string("QUILLMARSH_WATCH_RUN= '") + QM_HOST_EXECUTABLE +
                                "' --watch-run 2>/dev/null </dev/null; echo \"status $?\"");
    EXPECT_EQ(result.output, "status 2\n");  // nothing on standard output, not even the clearing bytes
}

}
