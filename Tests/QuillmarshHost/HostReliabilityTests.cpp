// The host under hostile or heavy use: links in its place, texts that would break its log, input
// nobody reads, clients that write flat out, running out of descriptors; and its output frames as
// an independent reader sees them on the wire.
#include "HostConnection.h"
#include "HostProcess.h"
#include "QuillmarshCore/Host/HostFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <fstream>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using namespace HostTest;
using Kind = HostMessage::Kind;

namespace {

// The process's user and system time in clock ticks.
long cpuTicks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    auto fields = text.substr(text.rfind(')') + 2);
    std::istringstream in(fields);
    std::string skipped;
    for (int field = 3; field < 14; ++field) in >> skipped;  // state ... cmajflt
    long user = 0, system = 0;
    in >> user >> system;
    return user + system;
}

// Whether the process's main thread is parked for good (in pause), its start-up behind it.
bool mainThreadParked(pid_t pid) {
#ifdef SYS_pause
    std::ifstream syscall("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/syscall");
    long number = -1;
    return syscall >> number && number == SYS_pause;
#else
    (void)pid;
    return true;
#endif
}

// Whether every thread of the process has stopped (state 'T' in its /proc stat).
bool allThreadsStopped(pid_t pid) {
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        std::ifstream stat(task.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        auto close = text.rfind(')');
        if (close == std::string::npos || close + 2 >= text.size() || text[close + 2] != 'T') return false;
    }
    return true;
}

std::vector<int> openDescriptors(pid_t pid) {
    std::vector<int> numbers;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
        numbers.push_back(std::stoi(entry.path().filename().string()));
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

int sockets(pid_t pid) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
        std::error_code ignored;
        count += std::filesystem::read_symlink(entry.path(), ignored).string().starts_with("socket:");
    }
    return count;
}

// The lowest descriptor limit under which the process has exactly `free` descriptors left.
rlim_t limitLeaving(pid_t pid, int free) {
    auto open = openDescriptors(pid);
    for (rlim_t limit = 0;; ++limit) {
        auto below = std::count_if(open.begin(), open.end(), [&](int fd) { return rlim_t(fd) < limit; });
        if (limit - rlim_t(below) == rlim_t(free)) return limit;
    }
}

}

TEST(HostReliability, ALinkInTheLocksPlaceIsRefusedWithTheLocksSentence) {
    TestSupport::TempDir temp;
    auto directory = temp / "host";
    std::filesystem::create_directory(directory);
    std::filesystem::permissions(directory, std::filesystem::perms::owner_all);
    TestSupport::writeFile(temp / "elsewhere", "keep");
    std::filesystem::create_symlink(temp / "elsewhere", directory / "host.lock");

    HostProcess process({"--directory", directory.string()});
    EXPECT_EQ(process.waitExit(), 1);
    EXPECT_EQ(process.logTexts(),
              std::vector<std::string>{"couldn't start: Couldn't open " + (directory / "host.lock").string() + ": " +
                                       std::strerror(ELOOP)});
    EXPECT_EQ(TestSupport::readFile(temp / "elsewhere"), "keep");
    EXPECT_FALSE(std::filesystem::exists(directory / "host.sock"));
}

TEST(HostReliability, ControlCharactersInLoggedTextsAreEscapedSoEachEventStaysOneLine) {
    RunningHost host;
    HostConnection connection(host.socket());
    ASSERT_TRUE(connection.greet());
    std::string id = "a\nshell b started, pid 1, in /\r\x1b[2K\t\xc2\x85\xe2\x80\xa8";
    connection.send(createScript(id, "exit 0"));
    ASSERT_TRUE(connection.receive(Kind::created, id));
    std::string escaped = "a\\nshell b started, pid 1, in /\\r\\x1B[2K\\t\\u0085\\u2028";
    ASSERT_TRUE(host.process.waitForLog("shell " + escaped + " ended, code 0"));

    auto texts = host.process.logTexts();
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                            [&](const auto& text) { return text.starts_with("shell " + escaped + " started, pid "); }),
              1);
    EXPECT_EQ(
        std::count_if(texts.begin(), texts.end(), [](const auto& text) { return text.starts_with("shell b started"); }),
        0);
}

// The program reads nothing until the test lets it, then counts what reaches it.
TEST(HostReliability, InputBeyondSixteenMiBWaitingIsRefusedAndNothingQueuedIsLost) {
    RunningHost host;
    auto go = host.temp / "go";
    HostConnection connection(host.socket());
    ASSERT_TRUE(connection.greet());
    std::string program = "import os, select, time, tty\n"
                          "tty.setraw(0)\n"
                          "os.write(1, b\"ready\\n\")\n"
                          "while not os.path.exists(\"" +
                          go.string() +
                          "\"): time.sleep(0.02)\n"
                          "count = 0\n"
                          "while select.select([0], [], [], 2)[0]: count += len(os.read(0, 65536))\n"
                          "os.write(1, b\"read %d\\n\" % count)\n"
                          "time.sleep(60)\n";
    ASSERT_TRUE(connection.startAttached("reader", "exec python3 -c '" + program + "'"));
    ASSERT_NE(connection.outputUntil("reader", "ready").find("ready"), std::string::npos);

    constexpr int frames = 20;
    const std::string mebibyte(1 << 20, 'a');
    for (int i = 0; i < frames; ++i) ASSERT_TRUE(connection.send(HostMessage::input("reader", mebibyte)));
    connection.send(HostMessage::list());  // answered only after every input before it
    int refused = 0;
    for (;;) {
        auto reply = connection.receive();
        ASSERT_TRUE(reply);
        if (reply->kind() == Kind::shells) break;
        if (reply->kind() != Kind::error) continue;
        ++refused;
        EXPECT_EQ(reply->header.id, "reader");
        EXPECT_EQ(reply->header.code, "input-full");
        EXPECT_EQ(reply->header.message, "The program in this terminal isn't reading its input and 16 MiB are "
                                         "already waiting for it, so this input wasn't sent.");
    }
    EXPECT_GE(refused, 1);
    EXPECT_LE(refused, 4);

    TestSupport::writeFile(go, "");
    std::string expected = "read " + std::to_string((frames - refused) << 20);
    EXPECT_NE(connection.outputUntil("reader", expected, 120s).find(expected), std::string::npos);
}

// Two clients send large frames for as long as the test lets them; a third one's request is still
// answered, since each client is read for a bounded share of every turn of the host's queue.
TEST(HostReliability, ClientsWritingFlatOutDoNotStallTheOthers) {
    RunningHost host;
    std::atomic<bool> stop{false};
    std::atomic<int> flooding{0};
    std::vector<std::thread> flooders;
    for (int i = 0; i < 2; ++i) {
        flooders.emplace_back([&] {
            HostConnection flooder(host.socket());
            if (!flooder.greet()) return;
            auto frame = HostMessage::input("nobody", std::string(1 << 20, 'f')).encoded();
            auto end = std::chrono::steady_clock::now() + 2 * patience;
            ++flooding;
            while (!stop && std::chrono::steady_clock::now() < end && flooder.sendBytes(frame)) {}
            --flooding;
        });
    }
    ASSERT_TRUE(eventually([&] { return flooding == 2; }));
    HostConnection other(host.socket());
    bool answered = other.greet() && other.send(HostMessage::list()) && other.receive(Kind::shells);
    int stillFlooding = flooding;
    stop = true;
    for (auto& flooder : flooders) flooder.join();
    EXPECT_TRUE(answered);
    EXPECT_EQ(stillFlooding, 2);
}

// The host is held still while two clients queue thousands of one-byte "input" frames, every
// hundredth followed by a "resize" that numbers it, and a third client queues "list". Once the host
// runs again, the sizes in the answer tell how many of the flooders' frames were taken before it:
// a share of one turn, not everything they had queued.
TEST(HostReliability, TinyFramesAreTakenAFewAtATimeSoAFloodDoesNotDelayTheOthers) {
    RunningHost host;
    constexpr int marks = 30, inputsPerMark = 100;
    std::vector<std::unique_ptr<HostConnection>> flooders;
    for (std::string id : {"a", "b"}) {
        auto& flooder = flooders.emplace_back(std::make_unique<HostConnection>(host.socket()));
        ASSERT_TRUE(flooder->greet());
        ASSERT_TRUE(flooder->send(createScript(id, "stty raw -echo; exec cat >/dev/null")));
        ASSERT_TRUE(flooder->receive(Kind::created, id));
    }
    HostConnection other(host.socket());
    ASSERT_TRUE(other.greet());

    host.process.signal(SIGSTOP);
    ASSERT_TRUE(eventually([&] { return allThreadsStopped(host.process.pid()); }));
    for (size_t i = 0; i < flooders.size(); ++i) {
        std::string id(1, char('a' + i)), stream;
        for (int mark = 1; mark <= marks; ++mark) {
            for (int input = 0; input < inputsPerMark; ++input) stream += HostMessage::input(id, "x").encoded();
            stream += HostMessage::resize(id, mark, 24).encoded();
        }
        // Without blocking: a host held still would never make room.
        ASSERT_EQ(::send(flooders[i]->descriptor(), stream.data(), stream.size(), MSG_DONTWAIT | MSG_NOSIGNAL),
                  ssize_t(stream.size()));
    }
    ASSERT_TRUE(other.send(HostMessage::list()));
    host.process.signal(SIGCONT);

    auto answer = other.receive(Kind::shells);
    ASSERT_TRUE(answer);
    ASSERT_TRUE(answer->header.shells);
    ASSERT_EQ(answer->header.shells->size(), 2u);
    for (const auto& shell : *answer->header.shells) {
        int marksTaken = shell.cols == 80 ? 0 : int(shell.cols.value_or(0));
        EXPECT_LE(marksTaken, 1) << shell.id << ": about " << marksTaken * inputsPerMark
                                 << " frames were taken before the answer";
    }

    // Nothing was lost on the way: each flooder's own "list", behind its flood, sees every resize.
    for (size_t i = 0; i < flooders.size(); ++i) {
        ASSERT_TRUE(flooders[i]->send(HostMessage::list()));
        auto own = flooders[i]->receive(Kind::shells);
        ASSERT_TRUE(own && own->header.shells);
        auto mine = std::find_if(own->header.shells->begin(), own->header.shells->end(),
                                 [&](const auto& shell) { return shell.id == std::string(1, char('a' + i)); });
        ASSERT_NE(mine, own->header.shells->end());
        EXPECT_EQ(mine->cols, marks) << mine->id;
    }
}

TEST(HostReliability, OutOfDescriptorsTheHostRestsInsteadOfSpinningAndThenAcceptsAgain) {
    RunningHost host;
    pid_t pid = host.process.pid();
    {
        // Once through every step of serving a client while descriptors are plenty: the sanitizers'
        // first look at a type needs descriptors of its own.
        HostConnection warmUp(host.socket());
        ASSERT_TRUE(warmUp.greet());
        warmUp.send(HostMessage::list());
        ASSERT_TRUE(warmUp.receive(Kind::shells));
    }
    ASSERT_TRUE(eventually([&] { return sockets(pid) == 2; }));  // the listening one and its watcher's copy
    // The main thread goes on after "listening on" to take its signals in hand; on a loaded machine
    // it may get there only once the descriptors are gone, and the sanitizers' first look at that
    // call would then find none.
    ASSERT_TRUE(eventually([&] { return mainThreadParked(pid); }));
    // One connection takes two descriptors: its socket and the watcher's copy.
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = limitLeaving(pid, 2);
    ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, &limit, nullptr), 0);

    auto first = std::make_unique<HostConnection>(host.socket());
    ASSERT_TRUE(first->greet());
    HostConnection waiting(host.socket());  // the kernel completes the connection; the host can't take it
    waiting.send(HostMessage::hello(HostProtocol::supported));
    ASSERT_TRUE(host.process.waitForLog("out of descriptors: not accepting connections for a second"));

    long before = cpuTicks(pid);
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(waiting.receive(Kind::welcome, std::nullopt, 2500ms));
    double elapsedTicks = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() *
                          double(::sysconf(_SC_CLK_TCK));
    EXPECT_LT(double(cpuTicks(pid) - before), elapsedTicks / 2) << "the host spun on its listening socket";
    auto texts = host.process.logTexts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "out of descriptors: not accepting connections for a second"), 1);

    first.reset();  // gives two descriptors back
    EXPECT_TRUE(waiting.receive(Kind::welcome));
    EXPECT_TRUE(host.process.running());
}

// An independent reader splits the stream by the length fields alone: each "output" frame is the
// prefix, the compact header {"id":...,"type":"output"} and the bytes, as the encoder writes them.
TEST(HostReliability, OutputFramesOnTheWireAreTheEncodersFrames) {
    RunningHost host;
    HostConnection connection(host.socket());
    ASSERT_TRUE(connection.greet());
    ASSERT_TRUE(connection.startAttached("o", "read x; printf 'abc\\001\\000def'; exec sleep 60"));
    ASSERT_TRUE(connection.receive(Kind::attached, "o"));
    connection.send(HostMessage::input("o", "go\n"));

    std::string raw, payloads;
    auto deadline = std::chrono::steady_clock::now() + patience;
    while (payloads.find(std::string("abc\x01\0def", 7)) == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        pollfd ready{connection.descriptor(), POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0) continue;
        char bytes[65536];
        ssize_t count = ::read(connection.descriptor(), bytes, sizeof bytes);
        ASSERT_GT(count, 0);
        raw.append(bytes, std::size_t(count));
        while (raw.size() >= 8 && raw.size() >= 4 + std::size_t(bigEndianUInt32(raw, 0))) {
            std::size_t total = bigEndianUInt32(raw, 0), header = bigEndianUInt32(raw, 4);
            std::string frame = raw.substr(0, total + 4);
            raw.erase(0, total + 4);
            EXPECT_EQ(frame.substr(8, header), R"({"id":"o","type":"output"})");
            std::string payload = frame.substr(8 + header);
            EXPECT_EQ(frame, HostMessage::output("o", payload).encoded());
            payloads += payload;
        }
    }
    EXPECT_NE(payloads.find(std::string("abc\x01\0def", 7)), std::string::npos) << payloads;
}
