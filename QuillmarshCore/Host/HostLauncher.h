#pragma once
// Starts the session host for a host directory when no host is listening there: the host runs
// detached, in a session of its own, with an empty standard input and its output appended to the
// directory's log, so that it outlives the application that started it.
#include "QuillmarshCore/Host/HostPaths.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

struct HostLauncher {
    static constexpr const char* executableName = "QuillmarshHost";

    std::filesystem::path executable;
    HostPaths paths;
    std::optional<double> idleTimeout;  // passed on to the host when present

    // The host executable: the file "QUILLMARSH_HOST" names when that is set and not empty (and
    // nothing when that file is not executable), otherwise "QuillmarshHost" beside `beside` or
    // beside the file `beside` resolves to.
    static std::optional<std::filesystem::path> locate(const std::map<std::string, std::string>& environment,
                                                       const std::optional<std::filesystem::path>& beside);

    // The host's argument list, argument zero first.
    std::vector<std::string> arguments() const;

    // Prepares the directory and spawns the host; returns its process id. The finished host is
    // reaped in the background, so no defunct process stays behind. Throws the directory's errors
    // or a `HostSocketError`.
    pid_t launch() const;

    bool operator==(const HostLauncher&) const = default;
};
