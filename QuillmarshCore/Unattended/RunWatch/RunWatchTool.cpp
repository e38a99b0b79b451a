#include "QuillmarshCore/Unattended/RunWatch/RunWatchTool.h"

#include "Platform/Descriptors.h"
#include "Platform/Dispatch/Main.h"
#include "Platform/Dispatch/SignalSource.h"
#include "QuillmarshCore/Unattended/RunWatch/RunFollower.h"
#include "QuillmarshCore/Unattended/RunWatch/RunWatch.h"

#include <unicode/timezone.h>

#include <atomic>
#include <optional>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace RunWatchTool {

std::vector<std::unique_ptr<Dispatch::SignalSource>> held;

namespace {

// Standard input's settings from before the watcher changed them. Written once on the main thread
// before any other thread can end the process, read only afterwards.
std::optional<termios> saved;

// Every way out comes here: the first caller restores the terminal (and, for a signal, moves to a
// fresh line) and ends the process; a thread
// that arrives later waits for that end, so the settings are put back exactly once and two threads
// never run exit handlers at the same time. The process ends without running destructors, since
// the main thread may still be using what they would tear down.
[[noreturn]] void end(int status, bool lineFeed = false) {
    static std::atomic<bool> ending{false};
    if (ending.exchange(true)) {
        for (;;) ::pause();
    }
    if (saved) ::tcsetattr(STDIN_FILENO, TCSANOW, &*saved);
    if (lineFeed) Descriptors::writeAll(STDOUT_FILENO, "\n");
    std::_Exit(status);
}

// Typed keys are read and dropped, so they neither echo nor pile up. End of input means the
// terminal has gone away.
void drainInput() {
    char buffer[256];
    while (Descriptors::readSome(STDIN_FILENO, buffer, sizeof buffer) > 0) {}
    end(0);
}

}

void main(const std::map<std::string, std::string>& environment) {
    auto folder = environment.find(RunWatch::runVariable);
    if (folder == environment.end() || folder->second.empty()) {
        Descriptors::writeAll(STDERR_FILENO, std::string(RunWatch::runVariable) + " names no run folder.\n");
        std::exit(2);
    }
    const bool once = environment.contains(RunWatch::onceVariable);
    const bool colour = ::isatty(STDOUT_FILENO) == 1;

    // A closed reader makes a write fail with EPIPE, which ends the watcher through its own path.
    std::signal(SIGPIPE, SIG_IGN);
    // The signals are blocked (by making their sources) before the terminal changes and before any
    // thread of ours starts, so that none of them can end the process behind the restore.
    for (int signal : {SIGINT, SIGTERM}) {
        held.push_back(std::make_unique<Dispatch::SignalSource>(Dispatch::globalQueue(), signal, [] { end(0, true); }));
    }

    termios settings{};
    if (::isatty(STDIN_FILENO) == 1 && ::tcgetattr(STDIN_FILENO, &settings) == 0) {
        saved = settings;
        termios quiet = settings;
        quiet.c_lflag &= ~tcflag_t(ECHO | ICANON);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
        std::thread(drainInput).detach();
    }
    for (auto& source : held) source->activate();

    if (colour) Descriptors::writeAll(STDOUT_FILENO, "\x1b[2J\x1b[3J\x1b[H");

    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    RunFollower follower(folder->second, RunTranscript::Style{colour}, *zone);
    for (;;) {
        auto lines = follower.poll();
        if (!lines.empty()) {
            std::string text;
            for (const auto& line : lines) text += line + "\n";
            if (!Descriptors::writeAll(STDOUT_FILENO, text)) end(0);
        }
        if (once && follower.finished()) end(0);
        std::this_thread::sleep_for(follower.finished() ? std::chrono::milliseconds(2000)
                                                        : std::chrono::milliseconds(700));
    }
}

}
