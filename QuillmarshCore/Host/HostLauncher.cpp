/*
 * Finds and starts the session host. `locate` chooses the executable, `arguments` builds its
 * argument list, and `launch` prepares the directory, sets up the child's descriptors and session,
 * spawns it and then passes its pid to `reapWhenDone`.
 */
#include "QuillmarshCore/Host/HostLauncher.h"

#include "Platform/Dispatch/Main.h"
#include "Platform/Dispatch/ProcessSource.h"
#include "Platform/SpawnSetup.h"
#include "Platform/Text.h"
#include "QuillmarshCore/Host/HostSocket.h"
#include "QuillmarshCore/Host/HostSocketError.h"

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

bool isExecutableFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

void reap(pid_t pid) {
    // An interrupted wait is retried; any other error ends the loop.
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
}

// Reaps exactly this child once it ends; waiting for any child would steal other owners' exits.
// The source keeps itself until its one event, then lets itself go.
void reapWhenDone(pid_t pid) {
    // The handler owns a shared pointer to the holder, which keeps the source alive until its
    // event. The reset is posted to the queue so the source is not destroyed from inside its own
    // handler.
    auto holder = std::make_shared<std::unique_ptr<Dispatch::ProcessSource>>();
    try {
        *holder = std::make_unique<Dispatch::ProcessSource>(Dispatch::globalQueue(), pid, [holder, pid] {
            reap(pid);
            (*holder)->cancel();
            Dispatch::globalQueue().async([holder] { holder->reset(); });
        });
    } catch (const std::system_error&) {
        // When the process source cannot be made, a detached thread blocks in `waitpid` instead.
        std::thread([pid] { reap(pid); }).detach();  // no process descriptor to watch: wait on a thread
        return;
    }
    (*holder)->activate();
}

}

std::optional<std::filesystem::path> HostLauncher::locate(const std::map<std::string, std::string>& environment,
                                                          const std::optional<std::filesystem::path>& beside) {
    // A set, non-empty `QUILLMARSH_HOST` is final: when its file is not executable, nothing falls
    // back to `beside`.
    if (auto named = environment.find("QUILLMARSH_HOST"); named != environment.end() && !named->second.empty()) {
        std::filesystem::path path = named->second;
        if (isExecutableFile(path)) return path;
        return std::nullopt;
    }
    if (!beside) return std::nullopt;
    // `beside` itself comes first and its canonical path second, so a host beside a symlink or
    // beside the symlink's target is found.
    std::vector<std::filesystem::path> candidates{*beside};
    std::error_code error;
    auto resolved = std::filesystem::canonical(*beside, error);
    if (!error) candidates.push_back(resolved);
    for (const auto& candidate : candidates) {
        auto host = candidate.parent_path() / executableName;
        if (isExecutableFile(host)) return host;
    }
    return std::nullopt;
}

std::vector<std::string> HostLauncher::arguments() const {
    // Argument zero is the executable's path, followed by the "--directory" pair.
    std::vector<std::string> list{executable.string(), "--directory", paths.directory.string()};
    if (idleTimeout) {
        list.push_back("--idle-timeout");
        list.push_back(Text::decimal(*idleTimeout));
    }
    return list;
}

pid_t HostLauncher::launch() const {
    HostSocket::prepareDirectory(paths.directory);

    SpawnSetup setup;
    auto log = paths.log();
    // Standard input reads from /dev/null, and standard output appends to the log, which is
    // created with mode 0600.
    setup.open(0, "/dev/null", O_RDONLY);
    setup.open(1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    // Standard error shares standard output's descriptor, so both go to the log.
    setup.duplicate(1, 2);
    // Nothing of the application's (sockets, terminals, pipes) may stay open in a long-lived host.
    setup.closeFrom(3);
    // A session of its own detaches the host from the starting application's terminal.
    setup.newSession();

    CStrings argv(arguments());
    auto started = setup.start(executable.c_str(), argv);
    if (!started)
        throw HostSocketError::system("Couldn't start the terminal helper at " + executable.string(), started.error());
    pid_t pid = *started;
    // The child is reaped once it exits, so it never remains a defunct process.
    reapWhenDone(pid);
    return pid;
}
