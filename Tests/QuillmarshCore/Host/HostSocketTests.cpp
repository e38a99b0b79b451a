/*
 * Checks where the host keeps its files and how HostSocket prepares that directory, checks socket
 * path lengths, listens, connects and sets timeouts. Descriptor counts read from /proc/self/fd
 * before and after a failing call show that the failure closed whatever it opened. Failures are
 * compared by the exact sentence a HostSocketError carries.
 */
#include "QuillmarshCore/Host/HostPaths.h"
#include "QuillmarshCore/Host/HostSocket.h"

#include "Support/TestSupport.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using TestSupport::TempDir;

namespace {

// The iteration opens a descriptor of its own, but it does so on every call, so only differences
// between counts matter.
int openDescriptorCount() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// lstat reports a symlink itself rather than its target; the mask keeps the permission, setuid,
// setgid and sticky bits.
mode_t modeOf(const fs::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) throw std::runtime_error("lstat " + path.string());
    return status.st_mode & 07777;
}

// Only HostSocketError is caught; any other exception leaves the test.
std::string failureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const HostSocketError& error) { return error.message(); }
    return "no failure";
}

// A path of exactly `bytes` UTF-8 bytes under `base`, made of two-byte letters where it can be.
fs::path pathOfBytes(const fs::path& base, std::size_t bytes) {
    std::string path = base.string() + "/";
    while (path.size() + 2 <= bytes) path += "é";
    // The loop adds the two-byte "é" while two more bytes fit, so this pad adds at most one 's' to
    // reach the exact count.
    path.append(bytes - path.size(), 's');
    return path;
}

}

TEST(HostPaths, NamesInsideTheDirectory) {
    // support appends a host directory to the given folder, and the socket, lock and log live
    // inside it.
    auto paths = HostPaths::support("/Users/x/Support");
    EXPECT_EQ(paths, HostPaths("/Users/x/Support/host"));
    EXPECT_EQ(paths.socket(), "/Users/x/Support/host/host.sock");
    EXPECT_EQ(paths.lock(), "/Users/x/Support/host/host.lock");
    EXPECT_EQ(paths.log(), "/Users/x/Support/host/host.log");
}

TEST(HostSocket, PrepareDirectoryMakesItOwnerOnly) {
    TempDir temp;
    auto fresh = temp / "a" / "b" / "host";
    // The missing parents a and b are created as well, and each must end up owner-only.
    HostSocket::prepareDirectory(fresh);
    EXPECT_EQ(modeOf(fresh), 0700u);
    EXPECT_EQ(modeOf(temp / "a"), 0700u);  // missing parents too

    auto open = temp / "open";
    fs::create_directory(open);
    ::chmod(open.c_str(), 0755);
    HostSocket::prepareDirectory(open);
    EXPECT_EQ(modeOf(open), 0700u);
}

TEST(HostSocket, PrepareDirectoryRefusesWhatIsNotOurDirectory) {
    TempDir temp;
    auto real = temp / "real";
    fs::create_directory(real);
    ::chmod(real.c_str(), 0755);
    fs::create_directory_symlink(real, temp / "link");
    TestSupport::writeFile(temp / "file", "x");
    auto foreign = temp / "foreign";
    fs::create_directory(foreign);
    passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    // Giving the directory to nobody needs the privilege to chown, so the test stops here without
    // it.
    ASSERT_EQ(::chown(foreign.c_str(), nobody->pw_uid, nobody->pw_gid), 0);

    struct Case {
        fs::path path;
        std::string sentence;
    };
    // A symlink is refused even when it names a directory and even with a trailing slash, and the
    // sentence names the link without that slash.
    const Case cases[] = {
        {temp / "link", (temp / "link").string() + " is not a directory."},
        {temp.path().string() + "/link/", (temp / "link").string() + " is not a directory."},
        {temp / "file", (temp / "file").string() + " is not a directory."},
        {foreign, foreign.string() + " belongs to another user."},
    };
    for (const auto& c : cases) EXPECT_EQ(failureOf([&] { HostSocket::prepareDirectory(c.path); }), c.sentence);
    EXPECT_EQ(modeOf(real), 0755u);  // the link's target was left alone
    // A path under a regular file fails in the filesystem library rather than with a
    // HostSocketError.
    EXPECT_THROW(HostSocket::prepareDirectory(temp / "file" / "below"), fs::filesystem_error);
}

TEST(HostSocket, SocketPathsAreLimitedTo103Bytes) {
    TempDir temp;
    // 103 bytes is the longest accepted length; the 104-byte path contains "é", so counting
    // characters would come out lower.
    auto longest = pathOfBytes(temp.path(), 103);
    auto tooLong = pathOfBytes(temp.path(), 104);
    ASSERT_EQ(longest.native().size(), 103u);
    ASSERT_NE(tooLong.native().find("é"), std::string::npos);  // bytes are counted, not characters
    EXPECT_NO_THROW(HostSocket::address(longest));
    auto listener = HostSocket::listen(longest);
    EXPECT_TRUE(HostSocket::connect(longest));

    int before = openDescriptorCount();
    std::string sentence = "The socket path is too long for a Unix socket (104 bytes, limit 103): " + tooLong.string();
    EXPECT_EQ(failureOf([&] { HostSocket::address(tooLong); }), sentence);
    EXPECT_EQ(failureOf([&] { HostSocket::listen(tooLong); }), sentence);
    EXPECT_EQ(failureOf([&] { HostSocket::connect(tooLong); }), sentence);
    // All three calls reject the long path with the same sentence without leaving any descriptor
    // open.
    EXPECT_EQ(openDescriptorCount(), before);
}

TEST(HostSocket, ListenReplacesAStaleSocketAndConnectFindsIt) {
    TempDir temp;
    auto path = temp / "host.sock";
    {
        // Closing the listener at the end of this block leaves its socket file on disk.
        auto dead = HostSocket::listen(path);  // a host that died and left its socket file behind
    }
    ASSERT_TRUE(fs::is_socket(path));
    // Connecting to a socket file with no listener gives an empty result rather than an error.
    EXPECT_FALSE(HostSocket::connect(path));
    auto listener = HostSocket::listen(path);
    // The replacing socket file is readable and writable by its owner only.
    EXPECT_EQ(modeOf(path), 0600u);
    auto client = HostSocket::connect(path);
    ASSERT_TRUE(client);
    EXPECT_TRUE(*client);
    EXPECT_GE(::accept(listener.get(), nullptr, nullptr), 0);
}

TEST(HostSocket, FailuresLeaveNoDescriptorOpen) {
    TempDir temp;
    int before = openDescriptorCount();
    // A missing socket is not an error for connect, only an empty result.
    EXPECT_EQ(HostSocket::connect(temp / "nobody.sock"), std::nullopt);
    EXPECT_EQ(openDescriptorCount(), before);
    auto missing = temp / "missing" / "host.sock";
    // The sentence ends with the system's text for the bind failure.
    EXPECT_EQ(failureOf([&] { HostSocket::listen(missing); }),
              "Couldn't bind " + missing.string() + ": No such file or directory");
    EXPECT_EQ(openDescriptorCount(), before);
}

TEST(HostSocket, TimeoutsAreSetAndCleared) {
    TempDir temp;
    auto listener = HostSocket::listen(temp / "t.sock");
    auto client = HostSocket::connect(temp / "t.sock");
    ASSERT_TRUE(client);
    auto read = [&](int option) {
        timeval value{};
        socklen_t length = sizeof value;
        ::getsockopt(client->get(), SOL_SOCKET, option, &value, &length);
        return std::pair<long, long>(value.tv_sec, value.tv_usec);
    };
    // 3.5 seconds reads back as 3 seconds and 500000 microseconds.
    HostSocket::setTimeouts(client->get(), 3.5, 1.5);  // halves and quarters survive the kernel's rounding
    EXPECT_EQ(read(SO_RCVTIMEO), (std::pair<long, long>(3, 500000)));
    EXPECT_EQ(read(SO_SNDTIMEO), (std::pair<long, long>(1, 500000)));
    // Both nullopt and a negative timeout clear the option to zero.
    HostSocket::setTimeouts(client->get(), std::nullopt, -1.0);
    EXPECT_EQ(read(SO_RCVTIMEO), (std::pair<long, long>(0, 0)));
    EXPECT_EQ(read(SO_SNDTIMEO), (std::pair<long, long>(0, 0)));
}
