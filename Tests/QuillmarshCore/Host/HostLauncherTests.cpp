/*
 * Tests the host launcher: finding the host executable from an environment variable or beside the
 * application, building its argument list, and spawning it detached. The spawned process is
 * inspected through /proc: statFields reads the session from its stat line, statusLine reads
 * signal masks, and asleep waits until the script has exec'd into sleep so its descriptor table is
 * settled before being listed. Failure cases check the sentences of the HostSocketError thrown
 * when the executable is missing or the folder is a link.
 */
#include "QuillmarshCore/Host/HostLauncher.h"

#include "QuillmarshCore/Host/HostSocketError.h"
#include "HostHelpers.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace TestSupport;
namespace fs = std::filesystem;

namespace {

using HostHelpers::eventually;
using HostHelpers::writeExecutable;

// The fields of /proc/<pid>/stat after the command name: state, parent, group, session, ...
std::vector<std::string> statFields(pid_t pid) {
    auto stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    // The command name sits in parentheses and may itself contain spaces or ')', so fields are
    // split after the last ')'.
    auto close = stat.rfind(')');
    if (close == std::string::npos) return {};
    // +2 skips ") "; fields[0] is then the state and fields[3] the session id.
    std::istringstream rest(stat.substr(close + 2));
    std::vector<std::string> fields;
    for (std::string field; rest >> field;) fields.push_back(field);
    return fields;
}

std::string statusLine(pid_t pid, const std::string& key) {
    std::istringstream status(readFile("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key + ":", 0) == 0) return line.substr(key.size() + 1);
    return "";
}

// Whether the script has become `sleep` and sleeps: only then has the loader closed the files it
// opened on the way.
bool asleep(pid_t pid) {
    auto base = "/proc/" + std::to_string(pid);
    // comm reads "sleep" only after the shell has exec'd, and the syscall check waits until it is
    // blocked there; only then are the listed descriptors final.
    return readFile(base + "/comm") == "sleep\n" && readFile(base + "/syscall").rfind("230 ", 0) == 0;
}

}

TEST(HostLauncherLocate, FindsTheHostByVariableOrBesideTheApplication) {
    TempDir dir;
    writeExecutable(dir / "app/QuillmarshHost", "#!/bin/sh\n");
    writeExecutable(dir / "app/Quillmarsh", "#!/bin/sh\n");
    writeExecutable(dir / "elsewhere/QuillmarshHost", "#!/bin/sh\n");
    writeExecutable(dir / "plain/QuillmarshHost", "#!/bin/sh\n", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directories(dir / "links");
    fs::create_symlink(dir / "app/Quillmarsh", dir / "links/Quillmarsh");

    struct Case {
        std::string name;
        std::map<std::string, std::string> environment;
        std::optional<fs::path> beside;
        std::optional<fs::path> expected;
    };
    // The variable wins when it names an executable file, fails outright when it names a missing
    // or non-executable one, and counts as unset when empty; otherwise the host is looked for
    // beside the application, following links to the real file.
    const Case cases[] = {
        {"variable wins",
         {{"QUILLMARSH_HOST", dir / "elsewhere/QuillmarshHost"}},
         dir / "app/Quillmarsh",
         dir / "elsewhere/QuillmarshHost"},
        {"variable naming a file that is not executable",
         {{"QUILLMARSH_HOST", dir / "plain/QuillmarshHost"}},
         dir / "app/Quillmarsh",
         std::nullopt},
        {"variable naming nothing", {{"QUILLMARSH_HOST", dir / "missing"}}, dir / "app/Quillmarsh", std::nullopt},
        {"empty variable counts as unset",
         {{"QUILLMARSH_HOST", ""}},
         dir / "app/Quillmarsh",
         dir / "app/QuillmarshHost"},
        {"beside the application", {}, dir / "app/Quillmarsh", dir / "app/QuillmarshHost"},
        {"beside the real file behind a link", {}, dir / "links/Quillmarsh", dir / "app/QuillmarshHost"},
        {"not executable beside", {}, dir / "plain/Quillmarsh", std::nullopt},
        {"no application", {}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(HostLauncher::locate(c.environment, c.beside), c.expected) << c.name;
}

TEST(HostLauncherArguments, PassTheDirectoryAndTheIdleTimeoutWithAFraction) {
    HostPaths paths{"/run/qm/host"};
    EXPECT_EQ((HostLauncher{"/bin/QuillmarshHost", paths, std::nullopt}.arguments()),
              (std::vector<std::string>{"/bin/QuillmarshHost", "--directory", "/run/qm/host"}));
    // Seconds are written in plain decimal with at least one digit after the point: 30 becomes
    // "30.0" and 1e-3 becomes "0.001", never exponent form.
    for (auto [seconds, text] :
         {std::pair{30.0, "30.0"}, {0.1, "0.1"}, {2.5, "2.5"}, {1e-3, "0.001"}, {100000.0, "100000.0"}})
        EXPECT_EQ((HostLauncher{"/h", paths, seconds}.arguments()),
                  (std::vector<std::string>{"/h", "--directory", "/run/qm/host", "--idle-timeout", text}));
}

// The host runs detached: a session of its own, /dev/null as input, the log for both outputs
// (appended, 0600), no descriptor of ours, default signals, no blocked signal; once it ends it
// is reaped and no defunct process stays.
TEST(HostLauncherLaunch, StartsTheHostDetachedAndReapsIt) {
    TempDir dir;
    auto executable = dir / "QuillmarshHost";
    writeExecutable(executable, "#!/bin/sh\necho \"out $*\"\necho err >&2\nexec sleep 60\n");
    HostPaths paths{dir / "host"};
    HostLauncher launcher{executable, paths, 0.5};

    // Things the host must not inherit: a descriptor without close-on-exec, an ignored signal and a
    // blocked one.
    int stray = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(stray, 0);
    // The ignored SIGUSR2 and the blocked SIGUSR1 are in place during launch only; both are
    // restored right after it.
    auto oldUser2 = std::signal(SIGUSR2, SIG_IGN);
    sigset_t blocked, old;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &blocked, &old);

    // Launched while `stray` is open without close-on-exec, so its absence from the host's
    // descriptors below shows the launcher closes it.
    pid_t first = launcher.launch();

    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    std::signal(SIGUSR2, oldUser2);
    ::close(stray);

    // Waits until sleep runs so the loader's own descriptors are closed before listing.
    ASSERT_TRUE(eventually([&] { return asleep(first); }));
    auto fields = statFields(first);
    ASSERT_GE(fields.size(), 4u);
    // A session id equal to the host's pid makes it a session leader, detached from ours.
    EXPECT_EQ(fields[3], std::to_string(first)) << "its own session";
    auto descriptors = [&] {
        std::vector<std::string> names;
        // The error_code form lets read_symlink fail for a vanished entry without throwing.
        std::error_code gone;  // a descriptor may close while it is listed
        for (auto& entry : fs::directory_iterator("/proc/" + std::to_string(first) + "/fd"))
            names.push_back(entry.path().filename().string() + "=" + fs::read_symlink(entry.path(), gone).string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> standard{"0=/dev/null", "1=" + paths.log().string(), "2=" + paths.log().string()};
    // Only standard input on /dev/null and both outputs on the log; `stray` must not appear.
    EXPECT_EQ(descriptors(), standard);
    // No signal blocked in the host, even though SIGUSR1 was blocked in the launching thread.
    EXPECT_EQ(statusLine(first, "SigBlk"), "\t0000000000000000");
    // Signals 1 to 31 as the system defines them; the C library keeps its own two above them.
    EXPECT_EQ(std::stoull(statusLine(first, "SigIgn"), nullptr, 16) & 0x7fffffff, 0u);

    struct stat directory {};
    ASSERT_EQ(::stat(paths.directory.c_str(), &directory), 0);
    // The launch makes the folder owner-only.
    EXPECT_EQ(directory.st_mode & 0777, 0700u);
    struct stat log {};
    ASSERT_EQ(::stat(paths.log().c_str(), &log), 0);
    // The log is created owner read and write only.
    EXPECT_EQ(log.st_mode & 0777, 0600u);

    ASSERT_EQ(::kill(first, SIGTERM), 0);
    // The host is reaped after it ends, so its /proc entry disappears and no zombie stays.
    EXPECT_TRUE(eventually([&] { return !fs::exists("/proc/" + std::to_string(first)); })) << "left a zombie";

    // A second launch without idle timeout appends to the same log.
    pid_t second = HostLauncher{executable, paths, std::nullopt}.launch();
    ASSERT_TRUE(eventually([&] { return asleep(second); }));
    ::kill(second, SIGTERM);
    EXPECT_TRUE(eventually([&] { return !fs::exists("/proc/" + std::to_string(second)); })) << "left a zombie";
    // Both runs' lines in order show the log is appended and the second run got no --idle-timeout.
    EXPECT_EQ(readFile(paths.log()), "out --directory " + paths.directory.string() + " --idle-timeout 0.5\nerr\n" +
                                         "out --directory " + paths.directory.string() + "\nerr\n");
}

TEST(HostLauncherLaunch, ReportsWhatKeptTheHostFromStarting) {
    TempDir dir;
    HostPaths paths{dir / "host"};
    try {
        // A missing executable throws HostSocketError with the system's reason appended.
        HostLauncher{dir / "missing", paths, std::nullopt}.launch();
        FAIL() << "launched a missing executable";
    } catch (const HostSocketError& error) {
        EXPECT_EQ(error.message(), "Couldn't start the terminal helper at " + (dir / "missing").string() +
                                       ": No such file or directory");
    }

    // A directory that cannot be made private stops the launch before anything is spawned.
    fs::create_directories(dir / "real");
    fs::create_symlink(dir / "real", dir / "link");
    writeExecutable(dir / "QuillmarshHost", "#!/bin/sh\n");
    try {
        // A folder path that is a symlink is refused before anything is spawned.
        HostLauncher{dir / "QuillmarshHost", HostPaths{dir / "link"}, std::nullopt}.launch();
        FAIL() << "launched into a linked directory";
    } catch (const HostSocketError& error) {
        EXPECT_EQ(error.message(), (dir / "link").string() + " is not a directory.");
    }
}
