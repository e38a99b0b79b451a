// QuillmarshHost: the terminal session host for one host directory, or, with "--watch-run" first,
// the run watcher. Parses the command line, starts the host, routes SIGTERM and SIGINT to its stop
// and parks the main thread; the host's stop handler ends the process.
#include "Platform/Descriptors.h"
#include "Platform/Dispatch/Main.h"
#include "Platform/Dispatch/SignalSource.h"
#include "Platform/Iso8601.h"
#include "Platform/Process.h"
#include "QuillmarshCore/Host/HostPaths.h"
#include "QuillmarshCore/Host/HostProtocol.h"
#include "QuillmarshCore/Host/SessionHost.h"
#include "QuillmarshCore/Unattended/RunWatch/RunWatch.h"
#include "QuillmarshCore/Unattended/RunWatch/RunWatchTool.h"

#include <cctype>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* usageLine = "usage: QuillmarshHost --directory <dir> [--idle-timeout <seconds>]\n";

std::vector<std::string> arguments;
// Never destroyed: the process ends on the host's queue while signal handlers may still reach it.
SessionHost* host = nullptr;
std::vector<std::unique_ptr<Dispatch::SignalSource>> signals;

// The value after the first argument equal to `flag`, the program path included; nothing when the
// flag is absent or last.
std::optional<std::string> valueAfter(const std::string& flag) {
    for (size_t i = 0; i < arguments.size(); ++i)
        if (arguments[i] == flag) {
            if (i + 1 < arguments.size()) return arguments[i + 1];
            return std::nullopt;
        }
    return std::nullopt;
}

// A floating-point number that is the whole text: no leading white space, nothing after it.
std::optional<double> parseSeconds(const std::string& text) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return std::nullopt;
    const char* begin = text.c_str();
    char* end = nullptr;
    double value = std::strtod(begin, &end);
    if (end == begin || size_t(end - begin) != text.size()) return std::nullopt;
    return value;
}

// One line to standard error, with one write so that lines from several threads never interleave.
void log(const std::string& text) {
    std::string line = Iso8601::format(Iso8601::now()) + " [" + std::to_string(::getpid()) + "] " + text + "\n";
    Descriptors::writeAll(STDERR_FILENO, line);
}

}

int main(int argc, char** argv) {
    arguments.assign(argv, argv + argc);
    if (arguments.size() >= 2 && arguments[1] == RunWatch::flag) RunWatchTool::main(Process::currentEnvironment());

    auto directory = valueAfter("--directory");
    if (!directory) {
        Descriptors::writeAll(STDERR_FILENO, usageLine);
        return 2;
    }

    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGHUP, SIG_IGN);

    SessionHost::Options options{
        .paths = HostPaths(std::filesystem::absolute(*directory)),
        .idleTimeout = 30.0,
        .bufferCapacity = 2 * 1024 * 1024,
        .versions = HostProtocol::supported,
        .log = log,
    };
    if (auto text = valueAfter("--idle-timeout"))
        if (auto seconds = parseSeconds(*text); seconds && *seconds > 0) options.idleTimeout = *seconds;

    // The signals are taken in hand before the host serves: from its "listening on" line on, a
    // SIGTERM must stop it, neither ending the process at once nor falling on an ignored signal and
    // being lost. Made here they are blocked and wait; activated once the host serves, they stop it.
    for (int signal : {SIGTERM, SIGINT}) {
        signals.push_back(
            std::make_unique<Dispatch::SignalSource>(Dispatch::globalQueue(), signal, [] { host->stop(); }));
        std::signal(signal, SIG_IGN);
    }

    // The process ends inside the host's stop; nothing after that runs on the main thread.
    host = new SessionHost(options, [] { std::exit(0); });
    try {
        host->start();
    } catch (const SessionHost::StartError&) { return 0; } catch (const std::exception& error) {
        log(std::string("couldn't start: ") + error.what());
        return 1;
    }
    for (auto& source : signals) source->activate();
    Dispatch::main();
}
