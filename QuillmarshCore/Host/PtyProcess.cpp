#include "QuillmarshCore/Host/PtyProcess.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "Platform/Descriptors.h"
#include "Platform/FileDescriptor.h"
#include "Platform/SpawnSetup.h"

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
    if (primary.get() < 0) throw HostSocketError::system("Couldn't open a terminal", errno);

    char name[PATH_MAX];
    if (::grantpt(primary.get()) != 0 || ::unlockpt(primary.get()) != 0 ||
        ::ptsname_r(primary.get(), name, sizeof name) != 0)
        throw HostSocketError::system("Couldn't set up a terminal", errno);
    if (name[0] == '\0') throw HostSocketError::system("Couldn't set up a terminal", ENOTTY);

    FileDescriptor secondary(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (secondary.get() < 0) throw HostSocketError::system("Couldn't open the terminal", errno);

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
    setup.open(0, name, O_RDWR);
    setup.duplicate(0, 1);
    setup.duplicate(0, 2);
    setup.changeDirectory(command.directory.c_str());
    setup.closeFrom(3);
    setup.newSession();

    std::vector<std::string> argumentTexts{command.argv0};
    argumentTexts.insert(argumentTexts.end(), command.arguments.begin(), command.arguments.end());
    CStrings arguments(argumentTexts);
    CStrings environment = CStrings::environment(command.environment);
    auto pid = setup.start(command.executable.c_str(), arguments, &environment);
    if (!pid)
        throw HostSocketError::system("Couldn't start " + command.executable + " in " + command.directory, pid.error());

    Descriptors::setNonBlocking(primary.get());
    return Started{*pid, std::move(primary)};
}

}
