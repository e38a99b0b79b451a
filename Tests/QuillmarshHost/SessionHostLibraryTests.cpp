#include "HostConnection.h"
#include "HostProcess.h"
#include "QuillmarshCore/Host/SessionHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace {

using HostTest::HostConnection;
using HostTest::RunningHost;

// A host made in process whose start was refused must, when stopped, leave the serving host's
// socket alone: it never owned it.
TEST(SessionHostLibrary, StoppingAHostThatNeverStartedLeavesTheServingHostsSocket) {
    RunningHost serving;
    std::promise<void> stopped;
    SessionHost refused({HostPaths(serving.directory), 30, 1 << 20, HostProtocol::supported, nullptr},
                        [&] { stopped.set_value(); });
    EXPECT_THROW(refused.start(), SessionHost::StartError);
    refused.stop();
    ASSERT_EQ(stopped.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);

    EXPECT_TRUE(std::filesystem::exists(serving.socket()));
    HostConnection connection(serving.socket());
    EXPECT_TRUE(connection.greet());
}

// With a client attached to a shell that prints nothing, nothing wakes the host: its idle timer
// runs only while it is idle. Left idle again, the timer is back and stops the host.
TEST(SessionHostLibrary, AnAttachedHostWithASilentShellIsNotWokenByItsIdleTimer) {
    TestSupport::TempDir temp;
    std::mutex logged;
    std::vector<std::string> lines;
    std::promise<void> stopped;
    // Four seconds: a check every second while idle, and room for the client to come first.
    SessionHost host({HostPaths(temp / "host"), 4, 1 << 20, HostProtocol::supported,
                      [&](const std::string& line) {
                          std::lock_guard lock(logged);
                          lines.push_back(line);
                      }},
                     [&] { stopped.set_value(); });
    host.start();
    {
        HostConnection client(temp / "host" / "host.sock");
        ASSERT_TRUE(client.greet());
        ASSERT_TRUE(client.startAttached("quiet", "exec sleep 600"));
        ASSERT_TRUE(client.receive(HostMessage::Kind::attached, "quiet"));
        auto before = host.idleWakeUps();
        EXPECT_TRUE(client.silentFor(std::chrono::milliseconds(2500)));  // two and a half periods of the idle timer
        EXPECT_EQ(host.idleWakeUps(), before);

        client.send(HostMessage::kill("quiet"));
        ASSERT_TRUE(client.receive(HostMessage::Kind::exited, "quiet"));
    }
    ASSERT_EQ(stopped.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_GT(host.idleWakeUps(), 0u);
    std::lock_guard lock(logged);
    EXPECT_EQ(lines.back(), "stopping: idle for 4.0s with no shell and no client");
}

}
