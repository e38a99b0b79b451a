/*
 * Spawns real programs with PtyProcess and inspects them from outside through /proc and the
 * pseudo-terminal. spawn returns the child's pid and the primary side of its terminal. Tests read
 * and write that side, check the child's session, descriptors, environment, arguments and
 * directory while it waits, and reap it with waitForExit. Failed spawns are checked for their
 * message and for descriptors left open, and setSize is checked for how it clamps window sizes.
 */
#include "QuillmarshCore/Host/PtyProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "Support/TestSupport.h"
#include "QuillmarshCore/TerminalReading.h"

namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
namespace fs = std::filesystem;
using TerminalReading::readUntil;
using TerminalReading::waitForExit;

// ptsname_r gives the path of the terminal's secondary device, the one the child sees as its
// terminal.
std::string terminalName(int primary) {
    char name[PATH_MAX];
    EXPECT_EQ(::ptsname_r(primary, name, sizeof name), 0);
    return name;
}

// The names are sorted so two listings compare equal regardless of directory order.
std::vector<std::string> openDescriptors(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The process leads its own session and process group, with the terminal as its controlling terminal
// and itself in the terminal's foreground.
void expectLeadsSessionOn(const PtyProcess::Started& started, const std::string& name) {
    std::string stat = TestSupport::readFile("/proc/" + std::to_string(started.pid) + "/stat");
    // The command name in parentheses may contain spaces, so reading starts after the last ')' and
    // its space; the fields that follow are state, parent pid, process group, session, terminal
    // device and foreground process group.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string state;
    long parent = 0, group = 0, session = 0, terminal = 0, foreground = 0;
    fields >> state >> parent >> group >> session >> terminal >> foreground;
    struct stat device {};
    ASSERT_EQ(::stat(name.c_str(), &device), 0);
    EXPECT_EQ(session, started.pid) << stat;
    EXPECT_EQ(group, started.pid) << stat;
    // The terminal field is a device number, matched against the secondary device's st_rdev.
    EXPECT_EQ(static_cast<dev_t>(terminal), device.st_rdev) << "controlling terminal: " << stat;
    EXPECT_EQ(foreground, started.pid) << stat;
}

TEST(PtyProcessSpawn, BashLeadsASessionOnItsOwnTerminal) {
    TestSupport::TempDir directory;
    // A descriptor the child must not inherit although it is not close-on-exec.
    int leaky = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaky, 0);
    ShellCommand command{
        "/bin/bash",
        "-probe",
        {"--noprofile", "--norc", "-c",
         "printf 'size=%s\\n' \"$(stty size)\"; printf 'ready\\n'; read -r line; printf 'got=%s\\n' \"$line\""},
        {{"PATH", "/usr/bin:/bin"}, {"HOME", "/nowhere"}, {"A", "1"}},
        directory.path().string(),
    };
    // Width 101 and height 33; stty size prints rows first, hence "33 101" below.
    auto started = PtyProcess::spawn(command, 101, 33);
    ::close(leaky);
    std::string name = terminalName(started.primary.get());
    // The returned primary side is non-blocking and close-on-exec.
    EXPECT_NE(::fcntl(started.primary.get(), F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(::fcntl(started.primary.get(), F_GETFD) & FD_CLOEXEC, 0);

    std::string shown = readUntil(started.primary.get(), "ready");
    EXPECT_NE(shown.find("size=33 101"), std::string::npos) << shown;

    // While the shell waits for a line, look at it from outside.
    fs::path process = "/proc/" + std::to_string(started.pid);
    expectLeadsSessionOn(started, name);
    // Only standard input, output and error are open in the child, all on its terminal, so the
    // leaky descriptor was not inherited.
    EXPECT_EQ(openDescriptors(process / "fd"), (std::vector<std::string>{"0", "1", "2"}));
    for (auto fd : {"0", "1", "2"}) EXPECT_EQ(fs::read_symlink(process / "fd" / fd), name);
    // The environment holds exactly the given variables, in key order rather than the listed
    // order.
    EXPECT_EQ(TestSupport::readFile(process / "environ"), "A=1\0HOME=/nowhere\0PATH=/usr/bin:/bin\0"s);
    // The second field of the command becomes argv[0], here with a leading dash.
    EXPECT_EQ(TestSupport::readFile(process / "cmdline").substr(0, 7), "-probe\0"s);
    // Compared canonically because the temporary directory's path may pass through symlinks.
    EXPECT_EQ(fs::read_symlink(process / "cwd"), fs::canonical(directory.path()));

    ASSERT_EQ(::write(started.primary.get(), "hello\n", 6), 6);
    EXPECT_NE(readUntil(started.primary.get(), "got=hello").find("got=hello"), std::string::npos);
    int status = waitForExit(started.pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// sleep, unlike bash, never claims a terminal itself: only the launcher can have made it controlling.
TEST(PtyProcessSpawn, ControlCInterruptsSleep) {
    TestSupport::TempDir directory;
    auto started = PtyProcess::spawn({"/bin/sleep", "sleep", {"60"}, {}, directory.path().string()}, 80, 24);
    expectLeadsSessionOn(started, terminalName(started.primary.get()));
    // Byte 0x03 is the terminal's default interrupt character, which sends SIGINT to the
    // foreground process group.
    ASSERT_EQ(::write(started.primary.get(), "\x03", 1), 1);
    int status = waitForExit(started.pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
}

TEST(PtyProcessSpawn, FailuresNameTheProgramAndDirectoryAndLeaveNothingOpen) {
    TestSupport::TempDir directory;
    std::string here = directory.path().string();
    struct Case {
        ShellCommand command;
        std::string sentence;
    };
    const Case cases[] = {
        {{"/bin/sh", "sh", {}, {}, here + "/missing"},
         "Couldn't start /bin/sh in " + here + "/missing: No such file or directory"},
        {{here + "/no-such-program", "x", {}, {}, here},
         "Couldn't start " + here + "/no-such-program in " + here + ": No such file or directory"},
    };
    // The listing taken before any attempt must match the one taken after both failures.
    auto before = openDescriptors("/proc/self/fd");
    for (const auto& c : cases) {
        try {
            PtyProcess::spawn(c.command, 80, 24);
            ADD_FAILURE() << "started " << c.command.executable;
        } catch (const HostSocketError& error) { EXPECT_EQ(error.message(), c.sentence); }
    }
    EXPECT_EQ(openDescriptors("/proc/self/fd"), before);
}

TEST(PtyProcessSetSize, ClampsEachSide) {
    TestSupport::TempDir directory;
    auto started = PtyProcess::spawn({"/bin/sleep", "sleep", {"60"}, {}, directory.path().string()}, 80, 24);
    // Columns above 65535 are clamped to 65535 and zero rows stay zero; below, negative columns
    // become 0 and 1000 rows pass unchanged.
    PtyProcess::setSize(started.primary.get(), 70000, 0);
    winsize size{};
    ASSERT_EQ(::ioctl(started.primary.get(), TIOCGWINSZ, &size), 0);
    EXPECT_EQ(size.ws_col, 65535);
    EXPECT_EQ(size.ws_row, 0);
    PtyProcess::setSize(started.primary.get(), -5, 1000);
    ASSERT_EQ(::ioctl(started.primary.get(), TIOCGWINSZ, &size), 0);
    EXPECT_EQ(size.ws_col, 0);
    EXPECT_EQ(size.ws_row, 1000);
    ::kill(started.pid, SIGKILL);
    waitForExit(started.pid);
}

}
