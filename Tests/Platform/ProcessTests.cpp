#include "Platform/Process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <system_error>
#include <unistd.h>

#include "Support/TestSupport.h"

namespace {

using namespace std::chrono_literals;

Process::Options shellLine(const std::string& line) {
    Process::Options options;
    options.executable = "/bin/sh";
    options.arguments = {"-c", line};
    return options;
}

using TestSupport::zombieChildren;

TEST(ProcessRun, DrainsBothPipesWhileFeedingInput) {
    // 4 MiB each way: far more than a pipe holds, so any serial reading or writing would stall.
    std::string input(4 << 20, 'x');
    for (size_t i = 0; i < input.size(); i += 4096) input[i] = '\n';
    auto options = shellLine("tee /dev/stderr");
    options.standardInput = Process::Stream::pipe;
    options.input = input;
    auto result = Process::run(options);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output.size(), input.size());
    EXPECT_EQ(result.output, input);
    EXPECT_EQ(result.error, input);
}

TEST(ProcessRun, StreamsDirectoryAndEnvironmentAreWhatTheCallerSays) {
    TestSupport::TempDir dir;
    auto options = shellLine("pwd; printf '%s|%s' \"$ONLY\" \"$HOME\"; cat; echo oops >&2");
    options.directory = dir.path();
    options.environment = Process::Environment{{"ONLY", "here"}, {"PATH", "/usr/bin:/bin"}};
    options.standardError = Process::Stream::null;
    auto result = Process::run(options);  // standard input is /dev/null: cat ends at once
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, dir.path().string() + "\nhere|");
    EXPECT_EQ(result.error, "");
}

TEST(ProcessRun, ReportsExitStatusAndSignal) {
    struct Case {
        const char* line;
        int status;
        std::optional<int> signal;
    };
    const Case cases[] = {
        {"exit 0", 0, std::nullopt},
        {"exit 3", 3, std::nullopt},
        {"kill -TERM $$", 128 + SIGTERM, SIGTERM},
        {"kill -KILL $$", 128 + SIGKILL, SIGKILL},
    };
    for (const auto& c : cases) {
        auto result = Process::run(shellLine(c.line));
        EXPECT_EQ(result.status, c.status) << c.line;
        EXPECT_EQ(result.signal, c.signal) << c.line;
        EXPECT_FALSE(result.timedOut) << c.line;
    }
}

TEST(ProcessRun, FailsToStartWithTheSystemsError) {
    Process::Options missing;
    missing.executable = "/nonexistent/program";
    try {
        Process::run(missing);
        FAIL() << "started a missing program";
    } catch (const std::system_error& error) { EXPECT_EQ(error.code().value(), ENOENT); }
    auto elsewhere = shellLine("true");
    elsewhere.directory = "/nonexistent/folder";
    EXPECT_THROW(Process::run(elsewhere), std::system_error);
    auto nul = shellLine(std::string("echo a\0b", 8));
    EXPECT_THROW(Process::run(nul), std::invalid_argument);
    auto badName = shellLine("true");
    badName.environment = Process::Environment{{"A=B", "c"}};
    EXPECT_THROW(Process::run(badName), std::invalid_argument);
    EXPECT_EQ(zombieChildren(), 0);
}

TEST(ProcessRun, TimeLimitTerminatesThenKillsAndAlwaysReaps) {
    struct Case {
        const char* line;
        int signal;
    };
    const Case cases[] = {
        {"exec sleep 300", SIGTERM},
        {"trap '' TERM; exec sleep 300", SIGKILL},  // ignores SIGTERM: killed after the grace
    };
    for (const auto& c : cases) {
        auto options = shellLine(c.line);
        options.timeLimit = 0.3s;
        options.grace = 0.5s;
        auto started = std::chrono::steady_clock::now();
        auto result = Process::run(options);
        EXPECT_LT(std::chrono::steady_clock::now() - started, 60s) << c.line;  // not the 300 s
        EXPECT_TRUE(result.timedOut) << c.line;
        EXPECT_EQ(result.signal, c.signal) << c.line;
        EXPECT_EQ(zombieChildren(), 0) << c.line;
    }
}

TEST(ProcessRun, TimeLimitAlsoBoundsOutputHeldOpenByAGrandchild) {
    auto options = shellLine("echo started; sleep 20 & exit 4");
    options.timeLimit = 0.2s;
    options.grace = 0.2s;
    auto result = Process::run(options);
    EXPECT_FALSE(result.timedOut);  // the child itself ended in time
    EXPECT_EQ(result.status, 4);
    EXPECT_EQ(result.output, "started\n");
}

TEST(ProcessRun, OutputAfterExitKeepsWhatABackgroundChildWroteInTime) {
    auto options = shellLine("echo started; (sleep 0.2; echo later; exec sleep 20) & exit 4");
    options.timeLimit = 60s;
    options.outputAfterExit = 3s;
    auto started = std::chrono::steady_clock::now();
    auto result = Process::run(options);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);  // neither the limit nor the sleep
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.status, 4);
    EXPECT_EQ(result.output, "started\nlater\n");
}

TEST(ProcessRun, NewSessionTimeOutEndsTheWholeGroup) {
    // The background child ignores SIGTERM and keeps the pipes: the group's SIGKILL after the grace
    // ends it, so the call neither waits for it nor loses what was written. Field 6 of the stat
    // line is the session's id, read with builtins alone so the line is printed at once.
    auto options = shellLine("read -r stat < /proc/$$/stat; set -- $stat; echo \"sid=$6 pid=$$\";"
                             " (trap '' TERM; exec sleep 20) & exec sleep 20");
    options.timeLimit = 3s;
    options.grace = 0.3s;
    options.newSession = true;
    auto started = std::chrono::steady_clock::now();
    auto result = Process::run(options);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 15s);
    EXPECT_TRUE(result.timedOut);
    auto at = result.output.find("pid=");
    ASSERT_NE(at, std::string::npos) << result.output;
    auto pid = result.output.substr(at + 4);
    pid.pop_back();
    EXPECT_EQ(result.output, "sid=" + pid + " pid=" + pid + "\n");  // leads its own session
    EXPECT_EQ(zombieChildren(), 0);
}

TEST(ProcessStart, HandsOverTheErrorPipeAndReapsByPid) {
    auto options = shellLine("echo said >&2; exit 3");
    options.standardOutput = Process::Stream::null;
    auto child = Process::start(options);
    ASSERT_TRUE(child->error.valid());
    EXPECT_FALSE(child->output.valid());
    std::string said;
    char buffer[64];
    for (ssize_t count; (count = ::read(child->error.get(), buffer, sizeof buffer)) > 0;)
        said.append(buffer, static_cast<size_t>(count));
    EXPECT_EQ(said, "said\n");
    EXPECT_TRUE(child->reap(true));
    EXPECT_EQ(child->status(), 3);
    EXPECT_EQ(zombieChildren(), 0);
}

TEST(ProcessStart, TerminateEndsTheWholeGroupOfAChildLeadingASession) {
    // The background sleep writes nothing and holds the pipe: only a signal to the group ends it,
    // and then the pipe reaches its end.
    auto options = shellLine("sleep 30 & echo ready >&2; wait");
    options.newSession = true;
    auto child = Process::start(options);
    char buffer[64];
    ASSERT_GT(::read(child->error.get(), buffer, sizeof buffer), 0);
    child->terminate();
    EXPECT_TRUE(child->reap(true));
    EXPECT_EQ(child->endingSignal(), SIGTERM);
    EXPECT_EQ(::read(child->error.get(), buffer, sizeof buffer), 0);  // the sleep has gone too
}

TEST(ProcessStart, AChildLetGoUnreapedIsKilledAndReaped) {
    auto options = shellLine("exec sleep 30");
    options.standardError = Process::Stream::null;
    options.standardOutput = Process::Stream::null;
    auto child = Process::start(options);
    child.reset();
    EXPECT_EQ(zombieChildren(), 0);
}

// An end is seen as it happens, reaped or not; a process that runs on is waited for only the limit.
TEST(ProcessEndsWithin, WaitsForTheEndOfAnyProcessUpToTheLimit) {
    auto options = shellLine("exec sleep 30");
    options.standardError = Process::Stream::null;
    options.standardOutput = Process::Stream::null;
    auto child = Process::start(options);
    EXPECT_FALSE(Process::endsWithin(child->pid(), Process::Seconds(0.05)));
    child->terminate();
    EXPECT_TRUE(Process::endsWithin(child->pid(), Process::Seconds(60)));  // a zombie has ended
    EXPECT_TRUE(child->reap(true));
    EXPECT_TRUE(Process::endsWithin(child->pid(), Process::Seconds(0)));  // no such process any more
}

TEST(ProcessRun, ChildThatStopsReadingDoesNotEndTheCaller) {
    auto options = shellLine("exit 0");
    options.standardInput = Process::Stream::pipe;
    options.input = std::string(8 << 20, 'y');
    EXPECT_EQ(Process::run(options).status, 0);  // SIGPIPE would have ended this test program
}

TEST(ProcessRun, ChildStartsWithNoBlockedOrIgnoredSignals) {
    sigset_t usr1, previous;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &usr1, &previous);
    auto oldHup = std::signal(SIGHUP, SIG_IGN);
    // `exec`, so that grep reads its own status: a shell that starts its child with vfork blocks
    // every signal of its own until the child has started, and grep could read it in that moment.
    auto result = Process::run(shellLine("exec grep -E '^Sig(Blk|Ign)' /proc/$$/status"));
    std::signal(SIGHUP, oldHup);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    // Bits 1 to 31 are the standard signals; the C library keeps real-time ones of its own above.
    auto mask = [&](const std::string& name) {
        auto at = result.output.find(name + ":\t");
        return at == std::string::npos ? ~0ULL
                                       : std::stoull(result.output.substr(at + name.size() + 2, 16), nullptr, 16);
    };
    EXPECT_EQ(mask("SigBlk") & 0x7fffffffULL, 0U) << result.output;
    EXPECT_EQ(mask("SigIgn") & 0x7fffffffULL, 0U) << result.output;
}

TEST(ProcessRun, SearchesTheChildsPathLikeExecvp) {
    TestSupport::TempDir dir;
    TestSupport::writeFile(dir / "first/tool", "not executable");
    TestSupport::writeFile(dir / "second/tool", "#!/bin/sh\necho second \"$0\"\n");
    std::filesystem::permissions(dir / "second/tool", std::filesystem::perms::owner_all);
    std::filesystem::create_directories(dir / "first/tool-folder");
    Process::Options options;
    options.executable = "tool";
    options.searchPath = true;
    options.directory = dir.path();
    options.environment = Process::Environment{{"PATH", (dir / "first").string() + ":second"}};
    EXPECT_EQ(Process::run(options).output, "second " + (dir / "second/tool").string() + "\n");
    options.executable = "tool-folder";
    try {
        Process::run(options);
        ADD_FAILURE() << "ran a folder";
    } catch (const std::system_error& error) { EXPECT_EQ(error.code().value(), ENOENT); }
}

}
