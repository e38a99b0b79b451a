#include "QuillmarshCore/Unattended/RunnerSupervisor.h"

#include "Platform/Process.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "Support/TestSupport.h"

namespace {

using namespace std::chrono_literals;
using Event = RunnerSupervisor::Event;
using StateKind = RunnerState::Kind;
using TestSupport::TempDir;
using TestSupport::writeFile;

// Every event, in order, as the supervisor's queue delivered them.
class Recorder {
public:
    std::function<void(const Event&)> callback() {
        return [this](const Event& event) {
            std::lock_guard guard(lock_);
            events_.push_back(event);
            changed_.notify_all();
        };
    }

    // Waits (at most 20 s) until `done` holds for the events so far.
    template <class Predicate>
    bool waitFor(Predicate done) {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, 20s, [&] { return done(events_); });
    }

    std::vector<Event> events() {
        std::lock_guard guard(lock_);
        return events_;
    }

    std::vector<RunnerState> states() {
        std::vector<RunnerState> states;
        for (const auto& event : events())
            if (event.kind == Event::Kind::state) states.push_back(event.state);
        return states;
    }

    std::vector<std::string> lines() {
        std::vector<std::string> lines;
        for (const auto& event : events()) lines.insert(lines.end(), event.lines.begin(), event.lines.end());
        return lines;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Event> events_;
};

std::size_t count(const std::vector<Event>& events, StateKind kind) {
    return static_cast<std::size_t>(std::count_if(events.begin(), events.end(), [&](const Event& event) {
        return event.kind == Event::Kind::state && event.state.kind == kind;
    }));
}

bool hasLine(const std::vector<Event>& events, const std::string& line) {
    for (const auto& event : events)
        if (std::find(event.lines.begin(), event.lines.end(), line) != event.lines.end()) return true;
    return false;
}

RunnerLaunch scriptLaunch(const std::string& script, const std::filesystem::path& folder = "/tmp") {
    return RunnerLaunch{"/bin/sh", {"-c", script}, folder, {{"PATH", "/usr/bin:/bin"}}};
}

const RunnerBackoff quick{0.02, 0.2, 60};

TEST(RunnerSupervisor, RestartsARunnerThatKeepsEndingWithGrowingAttempts) {
    Recorder recorder;
    RunnerSupervisor supervisor(quick, 1, std::nullopt, recorder.callback());
    supervisor.start(scriptLaunch("echo starting; exit 3"));
    ASSERT_TRUE(recorder.waitFor([](const auto& events) { return count(events, StateKind::restarting) >= 3; }));
    supervisor.stopAndWait(RunnerState::off(), 1);

    auto states = recorder.states();
    ASSERT_GE(states.size(), 6u);
    for (int attempt = 1; attempt <= 3; ++attempt) {
        const auto& running = states[static_cast<std::size_t>(2 * attempt - 2)];
        const auto& restarting = states[static_cast<std::size_t>(2 * attempt - 1)];
        EXPECT_EQ(running.kind, StateKind::running);
        EXPECT_EQ(restarting.kind, StateKind::restarting);
        EXPECT_EQ(restarting.attempt, attempt);
        EXPECT_EQ(restarting.reason, "Exited with code 3: starting");
    }
    EXPECT_EQ(states.back(), RunnerState::off());
    EXPECT_FALSE(supervisor.isAlive());
}

// A runner that traps SIGTERM gets it twice, `grace` apart, and then SIGKILL.
TEST(RunnerSupervisor, EndsAStubbornRunnerWithTermTermKill) {
    Recorder recorder;
    RunnerSupervisor supervisor(quick, 0.3, std::nullopt, recorder.callback());
    supervisor.start(scriptLaunch("trap 'echo got-term' TERM; echo ready; while :; do sleep 0.05; done"));
    ASSERT_TRUE(recorder.waitFor([](const auto& events) { return hasLine(events, "ready"); }));
    auto pid = supervisor.processIdentifier();
    ASSERT_TRUE(pid);
    supervisor.stop(RunnerState::stopped("Switched off."));
    ASSERT_TRUE(recorder.waitFor([](const auto& events) { return count(events, StateKind::stopped) == 1; }));
    for (auto deadline = std::chrono::steady_clock::now() + 10s;
         supervisor.isAlive() && std::chrono::steady_clock::now() < deadline;)
        std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(supervisor.isAlive());
    auto lines = recorder.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "got-term"), 2);
    EXPECT_EQ(::kill(*pid, 0), -1);  // reaped, and its group with it
    // The owner's state came at once; nothing else was announced.
    EXPECT_EQ(recorder.states().back(), RunnerState::stopped("Switched off."));
    EXPECT_EQ(count(recorder.events(), StateKind::restarting), 0u);
}

TEST(RunnerSupervisor, StopAndWaitWithNoTimeoutKillsAtOnce) {
    Recorder recorder;
    TempDir dir;
    RunnerSupervisor supervisor(quick, 10, dir / "runner" / "runner.pid", recorder.callback());
    supervisor.start(scriptLaunch("trap '' TERM; echo ready; sleep 30 & wait; sleep 30"));
    ASSERT_TRUE(recorder.waitFor([](const auto& events) { return hasLine(events, "ready"); }));
    auto pid = supervisor.processIdentifier();
    ASSERT_TRUE(pid);
    EXPECT_EQ(TestSupport::readFile(dir / "runner" / "runner.pid"), std::to_string(*pid));
    auto started = std::chrono::steady_clock::now();
    supervisor.stopAndWait(RunnerState::off(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_FALSE(supervisor.isAlive());
    EXPECT_EQ(::kill(*pid, 0), -1);
    // The sleep it started is gone too (a zombie waiting for init aside).
    auto members = TestSupport::shell("ps -eo pgid=,stat= | awk '$1 == " + std::to_string(*pid) + " && $2 !~ /^Z/'");
    EXPECT_EQ(members.output, "");
}

// A character split between two writes, and a line written just before the end, arrive whole and
// belong to the run that wrote them.
TEST(RunnerSupervisor, SplitCharactersAndTheLastLineArriveIntact) {
    Recorder recorder;
    RunnerSupervisor supervisor(quick, 1, std::nullopt, recorder.callback());
    supervisor.start(
        scriptLaunch(R"(printf 'caf\303'; sleep 0.2; printf '\251\n'; (sleep 0.3; printf '\nlate') & printf 'bye'; exit 3)"));
    ASSERT_TRUE(recorder.waitFor([](const auto& events) { return count(events, StateKind::restarting) >= 1; }));
    supervisor.stopAndWait(RunnerState::off(), 1);
    auto lines = recorder.lines();
    ASSERT_GE(lines.size(), 3u) << testing::PrintToString(lines);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3),
              (std::vector<std::string>{"caf\u00e9", "bye", "late"}));
    auto states = recorder.states();
    EXPECT_EQ(states[1].kind, StateKind::restarting);
    EXPECT_EQ(states[1].reason, "Exited with code 3: late");
}

TEST(RunnerSupervisor, StartAndStopWhileARestartIsScheduled) {
    Recorder recorder;
    RunnerSupervisor supervisor(RunnerBackoff{0.4, 0.4, 60}, 1, std::nullopt, recorder.callback());
    supervisor.start(scriptLaunch("exit 1"));
    ASSERT_TRUE(recorder.waitFor([](const auto& events) { return count(events, StateKind::restarting) == 1; }));
    supervisor.start(scriptLaunch("echo second; sleep 30"));
    ASSERT_TRUE(recorder.waitFor([](const auto& events) { return hasLine(events, "second"); }));
    std::this_thread::sleep_for(600ms);  // past the void restart
    EXPECT_EQ(count(recorder.events(), StateKind::running), 2u);

    // A new launch while running: the old one ends and the new one starts, with no restarting.
    supervisor.start(scriptLaunch("echo third; exit 1"));
    ASSERT_TRUE(recorder.waitFor([](const auto& events) { return count(events, StateKind::restarting) == 2; }));
    auto states = recorder.states();
    ASSERT_EQ(states.size(), 5u);
    EXPECT_EQ(states[3].kind, StateKind::running);
    EXPECT_EQ(states[4].kind, StateKind::restarting);
    EXPECT_EQ(states[4].attempt, 1);  // the start counted afresh
    supervisor.stop(RunnerState::off());
    std::this_thread::sleep_for(600ms);
    EXPECT_EQ(count(recorder.events(), StateKind::running), 3u);
    EXPECT_FALSE(supervisor.isAlive());
}

TEST(RunnerSupervisor, ARefusalIsTheRestartReason) {
    Recorder recorder;
    RunnerSupervisor supervisor(quick, 1, std::nullopt, recorder.callback());
    supervisor.start(scriptLaunch("echo \"This Mac can't launch cloud sessions yet:\"; echo '  - no login'; "
                           "echo '  - no environment'; exit 1"));
    ASSERT_TRUE(recorder.waitFor([](const auto& events) { return count(events, StateKind::restarting) >= 1; }));
    supervisor.stopAndWait(RunnerState::off(), 1);
    EXPECT_EQ(recorder.states()[1].reason,
              "The runner says this Mac can't launch cloud sessions yet: no login; no environment.");
}

TEST(RunnerSupervisor, AProgramThatCannotStartStopsTheSupervisor) {
    Recorder recorder;
    RunnerSupervisor supervisor(quick, 1, std::nullopt, recorder.callback());
    supervisor.start(RunnerLaunch{"/nowhere/node", {"/nowhere/bin/tollgrave.mjs"}, "/tmp", {}});
    ASSERT_TRUE(recorder.waitFor([](const auto& events) { return !events.empty(); }));
    EXPECT_EQ(recorder.states(),
              std::vector<RunnerState>{RunnerState::stopped("Couldn't start node: No such file or directory")});
    EXPECT_FALSE(supervisor.isAlive());
}

TEST(RunnerSupervisor, LeftoversAreEndedOnlyWhenTheyAreTheRunner) {
    TempDir dir;
    auto pidFile = dir / "runner.pid";
    Process::Options options;
    options.executable = "/bin/sh";
    options.arguments = {"-c", "while :; do sleep 0.05; done", (dir / "bin" / "tollgrave.mjs").string()};
    options.standardOutput = Process::Stream::null;
    options.standardError = Process::Stream::null;
    auto unrelated = Process::start(options);
    auto pid = std::to_string(unrelated->pid());

    for (const std::string& text :
         std::vector<std::string>{"1", "0", "-5", "word", "", std::to_string(::getpid()), pid}) {
        writeFile(pidFile, text);
        EXPECT_FALSE(RunnerSupervisor::endLeftover(pidFile, "other/bin/tollgrave.mjs", 0.1)) << text;
        EXPECT_FALSE(std::filesystem::exists(pidFile)) << text;
    }
    EXPECT_FALSE(unrelated->reap(false));  // signalled nothing

    writeFile(pidFile, pid + "\n");
    EXPECT_TRUE(RunnerSupervisor::endLeftover(pidFile, (dir / "bin" / "tollgrave.mjs").string(), 0.1));
    EXPECT_FALSE(std::filesystem::exists(pidFile));
    EXPECT_TRUE(unrelated->reap(true));
    EXPECT_EQ(unrelated->endingSignal(), SIGTERM);
    EXPECT_FALSE(RunnerSupervisor::endLeftover(dir / "missing.pid", "x", 0.1));
}

TEST(RunnerSupervisor, CommandLineOfAProcess) {
    auto own = RunnerSupervisor::commandLine(::getpid());
    ASSERT_TRUE(own);
    EXPECT_NE(own->find("QuillmarshCoreTests"), std::string::npos);
    EXPECT_EQ(RunnerSupervisor::commandLine(0x7ffffff0), std::nullopt);
}

}
