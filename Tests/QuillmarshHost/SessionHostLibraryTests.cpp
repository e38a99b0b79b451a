#include "HostConnection.h"
#include "HostProcess.h"
#include "QuillmarshCore/Host/SessionHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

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

}
