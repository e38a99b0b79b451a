// QuillmarshHost: the terminal session host for one host directory, or, with "--watch-run" first,
// the run watcher. Parses the command line, starts the host, routes SIGTERM and SIGINT to its stop
// and parks the main thread; the host's stop handler ends the process.
#include "Platform/Descriptors.h"
#include "Platform/Dispatch/Main.h"
#include "Platform/Dispatch/SignalSource.h"
#include "Platform/Iso8601.h"
#include "Platform/Process.h"
#include "QuillmarshCore/Host/HostCommandLine.h"
#include "QuillmarshCore/Host/SessionHost.h"
#include "QuillmarshCore/Unattended/RunWatch/RunWatch.h"
#include "QuillmarshCore/Unattended/RunWatch/RunWatchTool.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* usageLine = "usage: QuillmarshHost --directory <dir> [--idle-timeout <seconds>]\n";

// Never destroyed: the process ends on the host's queue while signal handlers may still reach it.
SessionHost* host = nullptr;
std::vector<std::unique_ptr<Dispatch::SignalSource>> signals;

// One line to standard error, with one write so that lines from several threads never interleave.
void log(const std::string& text) {
    std::string line = Iso8601::format(Iso8601::now()) + " [" + std::to_string(::getpid()) + "] " + text + "\n";
    Descriptors::writeAll(STDERR_FILENO, line);
}

}

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv, argv + argc);
    if (arguments.size() >= 2 && arguments[1] == RunWatch::flag) RunWatchTool::main(Process::currentEnvironment());

    auto options = HostCommandLine::options(arguments, log);
    if (!options) {
        Descriptors::writeAll(STDERR_FILENO, usageLine);
        return 2;
    }

    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGHUP, SIG_IGN);

    // The signals are taken in hand before the host serves: from its "listening on" line on, a
    // SIGTERM must stop it, neither ending the process at once nor falling on an ignored signal and
    // being lost. Made here they are blocked and wait; activated once the host serves, they stop it.
    for (int signal : {SIGTERM, SIGINT}) {
        signals.push_back(
            std::make_unique<Dispatch::SignalSource>(Dispatch::globalQueue(), signal, [] { host->stop(); }));
        std::signal(signal, SIG_IGN);
    }

    // The process ends inside the host's stop; nothing after that runs on the main thread.
    host = new SessionHost(std::move(*options), [] { std::exit(0); });
    try {
        host->start();
    } catch (const SessionHost::StartError&) { return 0; } catch (const std::exception& error) {
        log(std::string("couldn't start: ") + error.what());
        return 1;
    }
    for (auto& source : signals) source->activate();
    Dispatch::main();
}
