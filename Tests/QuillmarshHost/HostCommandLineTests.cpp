// The host executable's command line, exit statuses, signals and log lines, driven as a process.
#include "HostConnection.h"
#include "HostProcess.h"
#include "Platform/Iso8601.h"
#include "QuillmarshCore/Host/HostCommandLine.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

using namespace HostTest;

namespace {

// Compared byte for byte with standard error, newline included.
constexpr const char* usageLine = "usage: QuillmarshHost --directory <dir> [--idle-timeout <seconds>]\n";

// symlink_status doesn't follow links, so a socket or a dangling link still counts. The error is
// dropped: a failed status reports nothing there.
bool present(const std::filesystem::path& path) {
    std::error_code ignored;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

}

TEST(HostCommandLine, WithoutADirectoryValueWritesTheUsageLineAndExits2) {
    // Besides missing values, the "--directory=" form is not taken, and --watch-run anywhere but
    // first is just an unknown argument.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--directory"},
        {"--idle-timeout", "5", "--directory"},
        {"--directory=/tmp/x"},
        {"--idle-timeout", "5", "--watch-run"},  // the run watcher's switch counts only right after the program
    };
    for (const auto& arguments : cases) {
        std::string shown;
        for (const auto& argument : arguments) shown += " " + argument;
        HostProcess process(arguments);
        EXPECT_EQ(process.waitExit(), 2) << shown;
        EXPECT_EQ(process.standardError(), usageLine) << shown;
        EXPECT_EQ(process.standardOutput(), "") << shown;
    }
}

TEST(HostCommandLine, WatchRunFirstHandsTheProcessToTheRunWatcher) {
    // The rest of the command line is not looked at: no usage line for the missing directory.
    HostProcess refused({"--watch-run", "--directory"});
    EXPECT_EQ(refused.waitExit(), 2);
    EXPECT_EQ(refused.standardError(), "QUILLMARSH_WATCH_RUN names no run folder.\n");

    TestSupport::TempDir temp;
    // With QUILLMARSH_WATCH_ONCE set and a run folder that doesn't exist, the watcher reports the
    // folder gone on standard output and exits 0.
    HostProcess watcher({"--watch-run", "--directory"},
                        {{"QUILLMARSH_WATCH_RUN", (temp / "gone").string()}, {"QUILLMARSH_WATCH_ONCE", "1"}});
    EXPECT_EQ(watcher.waitExit(), 0);
    EXPECT_NE(watcher.standardOutput().find("gone: the run's folder is gone, so there is nothing more to read"),
              std::string::npos)
        << watcher.standardOutput();
    EXPECT_EQ(watcher.standardError(), "");
}

TEST(HostCommandLine, AnUnusableIdleTimeoutLeavesThirtySeconds) {
    // The options the executable starts its host with; that the host keeps to them is shown by a
    // short timeout below.
    const std::pair<std::vector<std::string>, double> cases[] = {
        {{}, 30.0},
        {{"--idle-timeout"}, 30.0},
        {{"--idle-timeout", "0"}, 30.0},
        {{"--idle-timeout", "-5"}, 30.0},
        {{"--idle-timeout", "abc"}, 30.0},
        {{"--idle-timeout", " 10"}, 30.0},
        {{"--idle-timeout", "10s"}, 30.0},
        {{"--idle-timeout", "nan"}, 30.0},
        {{"--idle-timeout", "0.1"}, 0.1},
        {{"--idle-timeout", "2.5", "--idle-timeout", "7"}, 2.5},
    };
    for (const auto& [given, seconds] : cases) {
        std::vector<std::string> arguments{"QuillmarshHost", "--directory", "/tmp/host"};
        arguments.insert(arguments.end(), given.begin(), given.end());
        std::string shown;
        for (const auto& argument : given) shown += " " + argument;
        // The argument list includes the program's name; the second argument is left empty.
        auto options = HostCommandLine::options(arguments, {});
        ASSERT_TRUE(options) << shown;
        EXPECT_EQ(options->idleTimeout, seconds) << shown;
    }
}

TEST(HostCommandLine, AShortIdleTimeoutStopsTheIdleHostAndKeepsTheLock) {
    // After 0.1 seconds with no shell and no client, the host exits 0, removes its socket and
    // leaves the lock file in place.
    RunningHost host({"--idle-timeout", "0.1"});
    EXPECT_EQ(host.process.waitExit(), 0);
    EXPECT_TRUE(host.process.logged("stopping: idle for 0.1s with no shell and no client"))
        << host.process.standardError();
    EXPECT_FALSE(present(host.socket()));
    EXPECT_TRUE(present(host.lock()));
}

TEST(HostCommandLine, ASecondHostOnALiveDirectoryExitsQuietly) {
    RunningHost first;
    // The second host finds the first alive and exits 0 without a word. The welcome's pid then
    // shows the first host still serves the socket.
    HostProcess second({"--directory", first.directory.string()});
    EXPECT_EQ(second.waitExit(), 0);
    EXPECT_EQ(second.standardError(), "");
    EXPECT_EQ(second.standardOutput(), "");

    ASSERT_TRUE(first.process.running());
    HostConnection connection(first.socket());
    auto welcome = connection.greet();
    ASSERT_TRUE(welcome);
    EXPECT_EQ(welcome->header.pid, first.process.pid());
}

TEST(HostCommandLine, AnUnusableDirectoryLogsOneLineAndExits1) {
    TestSupport::TempDir temp;
    TestSupport::writeFile(temp / "file", "not a folder");
    // Both a regular file and a path below a file must fail with exactly one log line.
    for (auto directory : {temp / "file", temp / "file" / "host"}) {
        HostProcess process({"--directory", directory.string()});
        EXPECT_EQ(process.waitExit(), 1) << directory;
        auto texts = process.logTexts();
        ASSERT_EQ(texts.size(), 1u) << process.standardError();
        EXPECT_TRUE(texts[0].starts_with("couldn't start: ")) << texts[0];
    }
    HostProcess process({"--directory", (temp / "file").string()});
    process.waitExit();
    EXPECT_EQ(process.logTexts(),
              std::vector<std::string>{"couldn't start: " + (temp / "file").string() + " is not a directory."});
}

TEST(HostCommandLine, TerminationSignalsStopTheHostAndHangUpItsShells) {
    for (int signal : {SIGTERM, SIGINT}) {
        RunningHost host;
        auto marker = host.temp / "hung-up";
        {
            HostConnection connection(host.socket());
            ASSERT_TRUE(connection.greet());
            // The shell writes the marker and exits 0 on SIGHUP. Waiting for "ready" makes sure
            // the trap is set before the signal arrives.
            ASSERT_TRUE(connection.startAttached("one", "trap 'echo hup > " + marker.string() +
                                                            "; exit 0' HUP; echo ready; while :; do sleep 0.05; done"));
            ASSERT_NE(connection.outputUntil("one", "ready").find("ready"), std::string::npos);

            host.process.signal(signal);
            EXPECT_EQ(host.process.waitExit(), 0) << signal;
            EXPECT_TRUE(connection.closedByHost());
        }
        EXPECT_TRUE(host.process.logged("stopping: asked to stop")) << host.process.standardError();
        EXPECT_TRUE(host.process.logged("shell one ended, code 0")) << host.process.standardError();
        // The marker holds the trap's output, so the shell got SIGHUP rather than being killed
        // some other way.
        EXPECT_EQ(TestSupport::readFile(marker), "hup\n");
        EXPECT_FALSE(present(host.socket()));
        EXPECT_TRUE(present(host.lock()));
    }
}

TEST(HostLog, EveryLineIsTimePidAndText) {
    RunningHost host;
    {
        HostConnection connection(host.socket());
        ASSERT_TRUE(connection.greet());
        connection.send(createScript("a", "exit 0"));
        ASSERT_TRUE(connection.receive(HostMessage::Kind::created));
        ASSERT_TRUE(host.process.waitForLog("shell a ended, code 0"));
    }
    host.process.signal(SIGTERM);
    ASSERT_EQ(host.process.waitExit(), 0) << host.process.standardError();

    std::string all = host.process.standardError();
    ASSERT_FALSE(all.empty());
    ASSERT_EQ(all.back(), '\n');
    std::string pid = " [" + std::to_string(host.process.pid()) + "] ";
    size_t lines = 0;
    // all ends in '\n', so find never returns npos inside this loop.
    for (size_t start = 0; start < all.size(); ++lines) {
        size_t end = all.find('\n', start);
        std::string line = all.substr(start, end - start);
        start = end + 1;
        // Longer than the timestamp and the pid, so each line has text after its prefix.
        ASSERT_GT(line.size(), 20 + pid.size()) << line;
        // The first 20 characters are a second-precision UTC time ending in Z, with no fraction.
        EXPECT_TRUE(Iso8601::parse(line.substr(0, 20), Iso8601::Fraction::forbidden)) << line;
        EXPECT_EQ(line[19], 'Z') << line;
        EXPECT_EQ(line.substr(20, pid.size()), pid) << line;
    }
    EXPECT_EQ(lines, 4u) << all;  // listening, started, ended, stopping
    EXPECT_EQ(host.process.standardOutput(), "");
}
