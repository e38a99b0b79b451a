#include "QuillmarshCore/Host/PtyProcess.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "Platform/Descriptors.h"
#include "Platform/FileDescriptor.h"
#include "Platform/SpawnSetup.h"

CStrings::CStrings(const std::vector<std::string>& texts) : copies_(texts) {
    pointers_.reserve(copies_.size() + 1);
    for (auto& copy : copies_)
        pointers_.push_back(copy.data());
    pointers_.push_back(nullptr);
}

namespace {

std::vector<std::string> environmentVector(const ShellCommand::Environment& environment) {
    std::vector<std::string> entries;  // the map keeps its keys in ascending order
    entries.reserve(environment.size());
    for (const auto& [key, value] : environment)
        entries.push_back(key + "=" + value);
    return entries;
}

}

namespace PtyProcess {

void setSize(int fd, std::int64_t cols, std::int64_t rows) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(std::clamp<std::int64_t>(rows, 0, 65535));
    size.ws_col = static_cast<unsigned short>(std::clamp<std::int64_t>(cols, 0, 65535));
    ::ioctl(fd, TIOCSWINSZ, &size);
}

Started spawn(const ShellCommand& command, std::int64_t cols, std::int64_t rows) {
    // Close-on-exec from the start, so a process started by another thread never inherits it.
    FileDescriptor primary(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (primary.get() < 0)
        throw HostSocketError::system("Couldn't open a terminal", errno);

    char name[PATH_MAX];
    if (::grantpt(primary.get()) != 0 || ::unlockpt(primary.get()) != 0 ||
        ::ptsname_r(primary.get(), name, sizeof name) != 0)
        throw HostSocketError::system("Couldn't set up a terminal", errno);
    if (name[0] == '\0')
        throw HostSocketError::system("Couldn't set up a terminal", ENOTTY);

    FileDescriptor secondary(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (secondary.get() < 0)
        throw HostSocketError::system("Couldn't open the terminal", errno);

    setSize(secondary.get(), cols, rows);
    termios attributes{};
    if (::tcgetattr(secondary.get(), &attributes) == 0) {
        attributes.c_iflag |= IUTF8;
        ::tcsetattr(secondary.get(), TCSANOW, &attributes);
    }

    // glibc's child makes its new session before it runs the file actions, so opening the terminal by
    // name (without O_NOCTTY) as descriptor 0 also makes it the session's controlling terminal. The
    // program is therefore started directly: no wrapper shell that could add variables of its own.
    SpawnSetup setup;
    posix_spawn_file_actions_addopen(&setup.actions, 0, name, O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&setup.actions, 0, 1);
    posix_spawn_file_actions_adddup2(&setup.actions, 0, 2);
    posix_spawn_file_actions_addchdir_np(&setup.actions, command.directory.c_str());
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);

    sigset_t everySignal, noSignal;
    sigfillset(&everySignal);
    sigemptyset(&noSignal);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID);
    posix_spawnattr_setsigdefault(&setup.attributes, &everySignal);
    posix_spawnattr_setsigmask(&setup.attributes, &noSignal);

    std::vector<std::string> argumentTexts{command.argv0};
    argumentTexts.insert(argumentTexts.end(), command.arguments.begin(), command.arguments.end());
    CStrings arguments(argumentTexts);
    CStrings environment(environmentVector(command.environment));

    pid_t pid = 0;
    int error = ::posix_spawn(&pid, command.executable.c_str(), &setup.actions, &setup.attributes,
                              arguments.pointers(), environment.pointers());
    if (error != 0)
        throw HostSocketError::system("Couldn't start " + command.executable + " in " + command.directory, error);

    Descriptors::setNonBlocking(primary.get());
    return Started{pid, primary.release()};
}

}
