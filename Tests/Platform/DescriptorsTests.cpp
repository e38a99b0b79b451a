/*
 * Tests the Descriptors wrappers over raw descriptors: a write to a socket whose peer has closed
 * returns -1 with EPIPE rather than raising SIGPIPE, pipe reads report EAGAIN, data and end of
 * file, the setters turn on O_NONBLOCK and FD_CLOEXEC, and peerUserId works on socket pairs but
 * not pipes.
 */
#include "Platform/Descriptors.h"
#include "Platform/FileDescriptor.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

TEST(Descriptors, WritingToAVanishedSocketPeerFailsWithoutSignal) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    FileDescriptor ours(pair[0]);
    ::close(pair[1]);
    // SIGPIPE is left at its default here: a plain write() would end the test program.
    EXPECT_EQ(Descriptors::writeSome(ours.get(), "x", 1), -1);
    EXPECT_EQ(errno, EPIPE);
    // writeAll reports the same failure as false.
    EXPECT_FALSE(Descriptors::writeAll(ours.get(), "more"));
}

TEST(Descriptors, WritesAndReadsPipesAndFlags) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    FileDescriptor reader(fds[0]), writer(fds[1]);
    ASSERT_TRUE(Descriptors::setNonBlocking(reader.get()));
    ASSERT_TRUE(Descriptors::setCloseOnExec(reader.get()));
    EXPECT_TRUE(::fcntl(reader.get(), F_GETFL) & O_NONBLOCK);
    EXPECT_TRUE(::fcntl(reader.get(), F_GETFD) & FD_CLOEXEC);
    char buffer[8];
    // Nothing has been written yet, so a non-blocking read gives -1 with EAGAIN rather than
    // waiting.
    EXPECT_EQ(Descriptors::readSome(reader.get(), buffer, sizeof buffer), -1);
    EXPECT_EQ(errno, EAGAIN);
    ASSERT_TRUE(Descriptors::writeAll(writer.get(), "pipe"));  // not a socket: a plain write
    EXPECT_EQ(Descriptors::readSome(reader.get(), buffer, sizeof buffer), 4);
    // Closing the only write end makes the next read return 0, end of file.
    writer.reset();
    EXPECT_EQ(Descriptors::readSome(reader.get(), buffer, sizeof buffer), 0);
}

TEST(Descriptors, PeerUserIdOfASocketPair) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    FileDescriptor one(pair[0]), other(pair[1]);
    EXPECT_EQ(Descriptors::peerUserId(one.get()), ::geteuid());
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    FileDescriptor reader(fds[0]), writer(fds[1]);
    // A pipe carries no peer credentials, so the answer is nullopt.
    EXPECT_EQ(Descriptors::peerUserId(reader.get()), std::nullopt);
}
