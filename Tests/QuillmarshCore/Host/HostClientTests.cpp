/*
 * Exercises the host client against a fake host on the real socket path, a real launched host, and
 * a child process with no room for threads. FakeHost accepts connections on its own thread and
 * hands each one to a serve function. From the host's side, readUntil and greeting speak the frame
 * protocol. connectError turns a connect into the sentence a user would see, and Received collects
 * what a started client delivers, under a mutex, so a test can wait for a condition. The tests
 * cover connect errors and retry timing, welcome checks, folder and peer ownership, reader
 * ordering and close, concurrent sends, shutdown and the inbox.
 */
#include "QuillmarshCore/Host/HostClient.h"

#include "Platform/Async/Clock.h"
#include "Platform/Async/Executor.h"
#include "Platform/Descriptors.h"
#include "QuillmarshCore/Host/HostInbox.h"
#include "QuillmarshCore/Host/HostSocket.h"
#include "HostHelpers.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

using namespace TestSupport;
namespace fs = std::filesystem;

namespace {

// The only protocol version most tests accept: exactly version 1.
const HostProtocol::VersionRange oneToOne{1, 1};

using HostHelpers::eventually;
using HostHelpers::writeExecutable;

// Encodes the whole frame and writes all of it; the result says whether the write completed.
bool sendFrame(int fd, const HostMessage& message) { return Descriptors::writeAll(fd, message.encoded()); }

// Reads frames from `fd` until `kind` arrives (true) or the peer ends (false).
bool readUntil(int fd, HostFrameDecoder& decoder, HostMessage::Kind kind, std::vector<HostMessage>* seen = nullptr) {
    // Up to 64 KiB per read; a read may hold several frames or part of one.
    char buffer[65536];
    for (;;) {
        // Drains every frame already buffered before reading again. A frame of the wanted kind
        // returns at once and leaves any later frames in the decoder for the caller's next
        // readUntil.
        while (auto message = decoder.next()) {
            if (seen) seen->push_back(*message);
            if (message->kind() == kind) return true;
        }
        // Zero means the peer closed and negative means an error; both end the wait with false.
        ssize_t count = Descriptors::readSome(fd, buffer, sizeof buffer);
        if (count <= 0) return false;
        decoder.append(std::string_view(buffer, std::size_t(count)));
    }
}

// Starts from a bare "welcome" header and lets the case's edit set or leave out fields, so tests
// can send welcomes that lack version, compatible or pid.
HostMessage welcome(std::function<void(HostMessage::Header&)> edit) {
    HostMessage message{HostMessage::Header("welcome"), {}};
    edit(message.header);
    return message;
}

// A stand-in host on the real socket path: every accepted connection is handed to `serve`, on the
// host's own thread, and closed afterwards.
class FakeHost {
public:
    // The directory is prepared and the socket listens before the thread starts, so a client may
    // connect as soon as the constructor returns; the connection waits in the backlog until run
    // accepts it.
    FakeHost(const HostPaths& paths, std::function<void(int)> serve) : serve_(std::move(serve)) {
        HostSocket::prepareDirectory(paths.directory);
        listening_ = HostSocket::listen(paths.socket());
        thread_ = std::thread([this] { run(); });
    }
    // Setting stop_ ends run's loop within one 20 ms poll, but the join also waits for a serve in
    // progress, so a serve that never returns blocks the destructor.
    ~FakeHost() {
        stop_ = true;
        thread_.join();
    }
    int accepted() const { return accepted_; }

private:
    void run() {
        while (!stop_) {
            pollfd p{listening_.get(), POLLIN, 0};
            // The 20 ms timeout makes the loop recheck stop_; timeouts and poll errors just go
            // round again.
            if (::poll(&p, 1, 20) <= 0) continue;
            int fd = ::accept(listening_.get(), nullptr, nullptr);
            if (fd < 0) continue;
            // Counted before serving, so accepted() reflects a connection still being served.
            ++accepted_;
            // Connections are served one at a time on this thread; another client waits in the
            // backlog until this serve returns.
            serve_(fd);
            ::close(fd);
        }
    }
    std::function<void(int)> serve_;
    FileDescriptor listening_;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::thread thread_;
};

// Answers the hello with a proper welcome, then runs `after` on the connection.
std::function<void(int)> greeting(std::function<void(int, HostFrameDecoder&)> after = {}) {
    // Without `after`, reads until the client closes, so the connection stays open for the whole
    // life of the client.
    return [after](int fd) {
        HostFrameDecoder decoder;
        if (!readUntil(fd, decoder, HostMessage::Kind::hello)) return;
        // Version 1, the tests' range and pid 4242, which tests later read back through hostPID().
        sendFrame(fd, HostMessage::welcome(1, oneToOne, 4242));
        if (after)
            after(fd, decoder);
        else {
            char buffer[4096];
            while (Descriptors::readSome(fd, buffer, sizeof buffer) > 0) {}
        }
    };
}

// Returns "connected" on success and the error's sentence on ConnectError; any other exception
// escapes to fail the test.
std::string connectError(const HostPaths& paths, const std::optional<HostLauncher>& launcher, double timeout) {
    try {
        HostClient::connect(paths, launcher, oneToOne, timeout);
    } catch (const HostClient::ConnectError& error) { return error.message(); }
    return "connected";
}

// What a started client saw: its messages, in order, and whether it closed.
struct Received {
    // Guards every field below; `changed` is notified after each message and each close so waitFor
    // rechecks.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<HostMessage> messages;
    std::vector<std::string> threadNames;
    int closes = 0;

    void start(HostClient& client) {
        client.start(
            [this](const HostMessage& message) {
                // Records the delivering thread's name with each message, so a test can check
                // which thread runs the callback.
                char name[32] = {};
                pthread_getname_np(pthread_self(), name, sizeof name);
                std::lock_guard lock(mutex);
                messages.push_back(message);
                threadNames.push_back(name);
                changed.notify_all();
            },
            [this] {
                std::lock_guard lock(mutex);
                ++closes;
                changed.notify_all();
            });
    }
    template <class Condition>
    bool waitFor(Condition condition) {
        std::unique_lock lock(mutex);
        // Gives up after 20 seconds and returns false if the condition never held.
        return changed.wait_for(lock, std::chrono::seconds(20), [&] { return condition(*this); });
    }
};

}

// With no socket in the folder, connect fails at once instead of waiting out its 10 s limit.
TEST(HostClientConnect, WithoutAHostSaysSoAtOnce) {
    TempDir dir;
    HostPaths paths{dir / "host"};
    EXPECT_EQ(connectError(paths, std::nullopt, 10), "The terminal helper isn't running.");

    // A time limit of zero with a launcher: one attempt, no launch, the "didn't start" sentence.
    writeExecutable(dir / "QuillmarshHost", "#!/bin/sh\necho launched\n");
    // A zero limit with a launcher: one attempt, no launch, and the "didn't start" sentence.
    EXPECT_EQ(connectError(paths, HostLauncher{dir / "QuillmarshHost", paths, std::nullopt}, 0),
              "The terminal helper didn't start. Its log is at " + paths.log().string() + ".");
    // The log appears only when the host is launched, so its absence shows that no launch
    // happened.
    EXPECT_FALSE(fs::exists(paths.log()));
}

TEST(HostClientConnect, LaunchesAtMostOncePerSecondUntilTheDeadline) {
    TempDir dir;
    HostPaths paths{dir / "host"};
    writeExecutable(dir / "QuillmarshHost", "#!/bin/sh\necho launched\n");  // a host that never listens
    auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(connectError(paths, HostLauncher{dir / "QuillmarshHost", paths, std::nullopt}, 2.5),
              "The terminal helper didn't start. Its log is at " + paths.log().string() + ".");
    // The client keeps trying for the full 2.5 s before it gives up.
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(2500));
    // Launches at 0 s, after 1 s and after 2 s at most; the last one may not have written yet.
    eventually([&] { return readFile(paths.log()).size() >= 3 * std::string("launched\n").size(); },
               std::chrono::seconds(2));
    auto log = readFile(paths.log());
    auto launches = std::count(log.begin(), log.end(), '\n');
    EXPECT_GE(launches, 2);
    EXPECT_LE(launches, 3);
}

// The same rules on a clock the test moves: an attempt every 30 ms, a launch when more than a second
// has passed since the last, and the end at the first attempt at or past the deadline.
TEST(HostClientConnect, AsAnOperationTriesAgainOnItsClockUntilTheDeadline) {
    using namespace std::chrono_literals;
    TempDir dir;
    HostPaths paths{dir / "host"};
    writeExecutable(dir / "QuillmarshHost", "#!/bin/sh\necho launched\n");  // a host that never listens
    // Work runs only inside runUntil and time moves only on advance, so the retry schedule is
    // exact and independent of real time.
    auto main = std::make_shared<Async::ManualExecutor>();
    auto clock = std::make_shared<Async::ManualClock>();
    auto task =
        HostClient::connect(main, clock, paths, HostLauncher{dir / "QuillmarshHost", paths, std::nullopt}, oneToOne, 2.5);
    int pauses = 0;
    for (;;) {
        // Runs work until the task has finished or is parked on exactly one clock wait, the pause
        // between attempts.
        ASSERT_TRUE(main->runUntil([&] { return task.done() || clock->waiting() == 1; }));
        if (task.done()) break;
        ++pauses;
        clock->advance(30ms);
    }
    // Attempts at 0, 30, …, 2490 ms are 84, each followed by a pause; the attempt at 2520 ms is at
    // or past the 2500 ms deadline and ends the task.
    EXPECT_EQ(pauses, 84);  // after the attempts at 0 ms, 30 ms, ..., 2.49 s; the one at 2.52 s gives up
    try {
        task.get();
        ADD_FAILURE() << "connected";
    } catch (const HostClient::ConnectError& error) {
        EXPECT_EQ(error.message(), "The terminal helper didn't start. Its log is at " + paths.log().string() + ".");
    }
    // Launched at 0 s, 1.02 s and 2.04 s.
    auto launches = [&] {
        auto log = fs::exists(paths.log()) ? readFile(paths.log()) : std::string();
        return std::count(log.begin(), log.end(), '\n');
    };
    EXPECT_TRUE(eventually([&] { return launches() >= 3; }));
    // Exactly three launches: at 0 ms, then at 1020 ms and 2040 ms, because at 1000 ms and 2010 ms
    // exactly a second has passed, not more than one.
    EXPECT_EQ(launches(), 3);
}

TEST(HostClientConnect, ReadsTheWelcome) {
    // `version` is what client->version() must report in the cases that connect.
    struct Case {
        std::string name;
        std::function<void(HostMessage::Header&)> edit;
        std::string expected;  // "connected" or the error's sentence
        std::int64_t version = 1;
    };
    const std::string different2 = "The running terminal helper is a different version (protocol 2) and this build "
                                   "can't talk to it. Its terminals are still running.";
    // The first three use version 2 and are refused whatever `compatible` says, since 2 is outside
    // oneToOne; the last two leave version out, which counts as 1.
    const Case cases[] = {
        {"says incompatible",
         [](auto& h) {
             h.version = 2;
             h.compatible = false;
         },
         different2},
        {"version above the range", [](auto& h) { h.version = 2; }, different2},
        {"compatible but outside the range",
         [](auto& h) {
             h.version = 2;
             h.minVersion = 2;
             h.compatible = true;
         },
         different2},
        {"no version counts as 1", [](auto& h) { h.pid = 4242; }, "connected", 1},
        {"no compatible, version inside",
         [](auto& h) {
             h.version = 1;
             h.pid = 4242;
         },
         "connected", 1},
    };
    for (const auto& c : cases) {
        TempDir dir;
        HostPaths paths{dir / "host"};
        // Each case gets its own folder and FakeHost, so the host of one case never serves
        // another.
        FakeHost host(paths, [&](int fd) {
            HostFrameDecoder decoder;
            if (!readUntil(fd, decoder, HostMessage::Kind::hello)) return;
            // Frames other than "welcome" (and of unknown types) are skipped while waiting.
            sendFrame(fd, HostMessage::output("s", "early"));
            sendFrame(fd, HostMessage{HostMessage::Header("gossip"), {}});
            sendFrame(fd, welcome(c.edit));
            char buffer[64];
            // Keeps the connection open until the client closes.
            while (Descriptors::readSome(fd, buffer, sizeof buffer) > 0) {}
        });
        try {
            auto client = HostClient::connect(paths, std::nullopt, oneToOne, 5);
            // Runs only when connect succeeded, so a case that expects an error fails here under
            // its name.
            EXPECT_EQ("connected", c.expected) << c.name;
            EXPECT_EQ(client->version(), c.version) << c.name;
            EXPECT_EQ(client->hostPID(), 4242) << c.name;
            client->close();
        } catch (const HostClient::ConnectError& error) { EXPECT_EQ(error.message(), c.expected) << c.name; }
    }
}

TEST(HostClientConnect, AHostThatHangsUpIsReportedAndRetriedWithALauncher) {
    TempDir dir;
    HostPaths paths{dir / "host"};
    // Its serve returns at once, so each connection is closed right after accept.
    FakeHost host(paths, [](int) {});  // accepts and closes at once
    auto error = connectError(paths, std::nullopt, 5);
    // Either sentence is accepted; with no launcher there is one attempt, so the host sees one
    // connection.
    EXPECT_TRUE(error == "The terminal helper didn't answer." || error == "The terminal helper hung up.") << error;
    EXPECT_EQ(host.accepted(), 1);

    writeExecutable(dir / "QuillmarshHost", "#!/bin/sh\n");
    error = connectError(paths, HostLauncher{dir / "QuillmarshHost", paths, std::nullopt}, 1);
    EXPECT_TRUE(error == "The terminal helper didn't answer." || error == "The terminal helper hung up.") << error;
    // With a launcher, the failed handshake is retried until the 1 s deadline, reaching the
    // hung-up host more than once again.
    EXPECT_GT(host.accepted(), 2);
}

// "create" frames carry environments with tokens: a host in a folder others may enter, or a
// peer of another user, is refused before anything is sent.
TEST(HostClientConnect, RefusesAFolderOthersMayEnter) {
    TempDir dir;
    HostPaths paths{dir / "host"};
    FakeHost host(paths, greeting());
    // Gives the group read and search rights on the folder, so it no longer has mode 0700.
    fs::permissions(paths.directory, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    EXPECT_EQ(connectError(paths, std::nullopt, 5),
              "The terminal helper's folder " + paths.directory.string() +
                  " isn't private to you (it must be your own, with mode 0700), so this app won't talk to the "
                  "helper in it.");
    // Back to owner-only, the same host connects, so the refusal came from the mode alone.
    fs::permissions(paths.directory, fs::perms::owner_all);
    EXPECT_EQ(connectError(paths, std::nullopt, 5), "connected");
}

TEST(HostClientConnect, RefusesAHostOfAnotherUser) {
    // Changing to another user's identity and chowning need root; the test is skipped otherwise.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a listener as nobody";
    TempDir dir;
    HostPaths paths{dir / "host"};
    HostSocket::prepareDirectory(paths.directory);
    // nobody listens in a folder of its own; the socket is then moved into our host folder.
    auto theirs = dir / "theirs";
    fs::create_directories(theirs);
    // Per the comment above, the listener's own folder belongs to nobody, so nobody can bind its
    // socket there.
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    ::chmod(dir.path().c_str(), 0755);
    const std::string listener =
        "import socket,struct,json,sys\n"
        "s=socket.socket(socket.AF_UNIX); s.bind(sys.argv[1]); s.listen(4)\n"
        "import os; open(sys.argv[1]+'.ready','w').write(str(os.getpid()))\n"
        "h=json.dumps({'type':'welcome','version':1,'minVersion':1,'compatible':True,'pid':1}).encode()\n"
        "while True:\n"
        "  c,_=s.accept(); c.sendall(struct.pack('>II',4+len(h),len(h))+h); c.recv(4096); c.close()\n";
    writeFile(theirs / "listener.py", listener);
    ::chmod((theirs / "listener.py").c_str(), 0644);
    auto socket = theirs / "host.sock";
    // setpriv drops to nobody's user and group with no extra groups; `exec` replaces the shell, so
    // the listener is the process popen waits on.
    FILE* nobody = ::popen(("exec setpriv --reuid=65534 --regid=65534 --clear-groups /usr/bin/python3 " +
                            (theirs / "listener.py").string() + " " + socket.string() + " 2>&1")
                               .c_str(),
                           "r");
    ASSERT_NE(nobody, nullptr);
    // The listener writes its pid to the `.ready` file only after binding, so waiting for the file
    // waits for the socket.
    ASSERT_TRUE(eventually([&] { return !readFile(socket.string() + ".ready").empty(); }));
    // The pid is kept so the listener can be killed; pclose alone would wait for it forever.
    pid_t listenerPid = std::stoi(readFile(socket.string() + ".ready"));
    // The socket keeps its owner when moved, so our private folder now holds a socket whose
    // listener runs as another user.
    fs::rename(socket, paths.socket());

    EXPECT_EQ(connectError(paths, std::nullopt, 5), "The terminal helper at " + paths.socket().string() +
                                                        " runs as another user, so this app won't talk to it.");
    ::kill(listenerPid, SIGTERM);
    ::pclose(nobody);
}

TEST(HostClientReader, HandsOnFramesThatCameWithTheWelcomeFirst) {
    TempDir dir;
    HostPaths paths{dir / "host"};
    std::mutex gate;
    std::condition_variable opened;
    bool later = false;
    FakeHost host(paths, [&](int fd) {
        HostFrameDecoder decoder;
        if (!readUntil(fd, decoder, HostMessage::Kind::hello)) return;
        // "welcome" and two outputs in one write, so they arrive in the handshake's read.
        Descriptors::writeAll(fd, HostMessage::welcome(1, oneToOne, 7).encoded() +
                                      HostMessage::output("a", "one").encoded() +
                                      HostMessage::output("a", "two").encoded());
        // The host holds back "three" until the test has started the reader, so "one" and "two"
        // can only come from bytes read during the handshake.
        std::unique_lock lock(gate);
        opened.wait(lock, [&] { return later; });
        sendFrame(fd, HostMessage::output("a", "three"));
        readUntil(fd, decoder, HostMessage::Kind::list);
    });
    auto client = HostClient::connect(paths, std::nullopt, oneToOne, 5);
    Received received;
    received.start(*client);
    {
        std::lock_guard lock(gate);
        later = true;
    }
    opened.notify_all();
    // One, two, three in order shows that frames left in the decoder after the welcome are
    // delivered before any frame the reader reads itself.
    ASSERT_TRUE(received.waitFor([](auto& r) { return r.messages.size() == 3; }));
    std::vector<std::string> payloads;
    for (auto& message : received.messages) payloads.push_back(message.payload);
    EXPECT_EQ(payloads, (std::vector<std::string>{"one", "two", "three"}));
    // The callback runs on the client's reader thread, named "qm.host-client".
    EXPECT_EQ(received.threadNames[0], "qm.host-client");
    // The fake host returns when it sees "list" and then closes the connection, which the client
    // reports through the close callback.
    client->send(HostMessage::list());
    EXPECT_TRUE(received.waitFor([](auto& r) { return r.closes == 1; }));
}

TEST(HostClientReader, CloseEndsTheConnectionOnce) {
    TempDir dir;
    HostPaths paths{dir / "host"};
    FakeHost host(paths, greeting());
    auto client = HostClient::connect(paths, std::nullopt, oneToOne, 5);
    Received received;
    received.start(*client);
    EXPECT_FALSE(client->isClosed());
    // Sends succeed while the connection is open.
    EXPECT_TRUE(client->send(HostMessage::list()));
    client->close();
    // Once close() is called, send fails at once, without waiting for the reader to notice.
    EXPECT_FALSE(client->send(HostMessage::list()));
    ASSERT_TRUE(received.waitFor([](auto& r) { return r.closes == 1; }));
    EXPECT_TRUE(client->isClosed());
    // A second close() must not report a second close.
    client->close();
    EXPECT_FALSE(client->send(HostMessage::list()));
    // Gives a second close callback, if any, time to arrive before the count is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(received.closes, 1);
}

// When no reader thread can be made, nothing else would close the socket: releasing the client
// must. Run in a child as nobody with no room for another thread.
TEST(HostClientReader, AReaderThatCannotStartLeavesTheSocketToTheClient) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to become nobody";
    // Close-on-exec stays on both ends of the pair.
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Once the child runs as nobody with a process limit of zero, it cannot create another
        // thread.
        rlimit none{0, 0};
        // Exit status 3 means the child could not drop to nobody; the parent then fails because it
        // expects 0.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0 || ::setrlimit(RLIMIT_NPROC, &none) != 0) ::_exit(3);
        // Built directly around one end of the pair, without connect, so the only descriptor at
        // stake is pair[0].
        auto client = std::make_shared<HostClient>(1, std::nullopt, FileDescriptor(pair[0]), HostFrameDecoder());
        try {
            client->start([](const HostMessage&) {}, [] {});
            ::_exit(4);  // a thread was made after all: nothing to learn here
        } catch (const std::system_error&) {}
        // Dropping the last reference must close pair[0]; fcntl failing with EBADF proves the
        // descriptor is gone, giving exit status 0.
        client.reset();
        ::_exit(::fcntl(pair[0], F_GETFD) < 0 && errno == EBADF ? 0 : 1);
    }
    ::close(pair[0]);
    ::close(pair[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the socket stayed open";
}

// Frames written from many threads at once arrive whole and unmixed.
TEST(HostClientSend, IsSafeFromManyThreads) {
    TempDir dir;
    HostPaths paths{dir / "host"};
    // 8 threads times 150 frames make 1200 frames, which the host waits for before it ends the
    // connection.
    constexpr int threads = 8, each = 150;
    std::vector<HostMessage> arrived;
    FakeHost host(paths, greeting([&](int fd, HostFrameDecoder& decoder) {
                      // The loop stops once all frames have arrived or the peer has ended; the
                      // serve then returns and FakeHost closes the connection.
                      while (arrived.size() < threads * each &&
                             readUntil(fd, decoder, HostMessage::Kind::input, &arrived)) {}
                  }));
    auto client = HostClient::connect(paths, std::nullopt, oneToOne, 5);
    Received received;
    received.start(*client);
    std::vector<std::thread> senders;
    for (int t = 0; t < threads; ++t)
        senders.emplace_back([&, t] {
            for (int i = 0; i < each; ++i) {
                // Sizes up to 48 KiB, so writes are split by the socket and would interleave.
                std::string payload(std::size_t((t * 7919 + i * 104729) % 49152 + 1), char('a' + t));
                EXPECT_TRUE(client->send(HostMessage::input(std::to_string(t) + ":" + std::to_string(i), payload)));
            }
        });
    for (auto& sender : senders) sender.join();
    // The host ends the connection only after the last frame, so the close means every frame has
    // arrived.
    ASSERT_TRUE(received.waitFor([](auto& r) { return r.closes == 1; }));  // the host ends after the last
    ASSERT_EQ(arrived.size(), std::size_t(threads * each));
    std::vector<int> next(threads, 0);
    for (auto& message : arrived) {
        // Ids have the form "t:i", giving the sender thread and its sequence number.
        auto id = *message.id();
        int t = std::stoi(id.substr(0, id.find(':'))), i = std::stoi(id.substr(id.find(':') + 1));
        // Frames of one thread keep their order; frames of different threads may interleave with
        // one another.
        EXPECT_EQ(i, next[t]++) << "order within one thread";
        EXPECT_EQ(message.payload, std::string(std::size_t((t * 7919 + i * 104729) % 49152 + 1), char('a' + t)));
    }
}

TEST(HostClientShutDown, ReportsWhetherTheRequestWentOut) {
    TempDir dir;
    HostPaths paths{dir / "host"};
    // With no host listening, no request goes out and the call returns false.
    EXPECT_FALSE(HostClient::shutDownHost(paths));
    std::vector<HostMessage> seen;
    {
        // Scoped so the host's destructor joins its thread before `seen` is read.
        FakeHost host(paths, [&](int fd) {
            HostFrameDecoder decoder;
            readUntil(fd, decoder, HostMessage::Kind::shutdown, &seen);
        });
        EXPECT_TRUE(HostClient::shutDownHost(paths));
    }
    // The host sends no welcome here, yet shutDownHost still writes hello and then shutdown,
    // exactly these two frames.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], HostMessage::hello(HostProtocol::supported));
    EXPECT_EQ(seen[1], HostMessage::shutdown());
}

TEST(HostInbox, AnswersQueriesByKindAndShell) {
    HostInbox inbox;
    // The payload holds a byte that is not valid UTF-8; text() returns it as the replacement
    // character's UTF-8 encoding.
    HostMessage attached{HostMessage::Header("attached"), "replay \xff;"};
    attached.header.id = "a";
    inbox.receive(attached);
    inbox.receive(HostMessage::output("b", "other"));
    inbox.receive(HostMessage::output("a", "one "));
    inbox.receive(HostMessage{HostMessage::Header("gossip"), {}});
    inbox.receive(HostMessage::output("a", "two"));
    inbox.receive(HostMessage::list());

    // text() joins the "attached" replay and the outputs for "a" in arrival order; liveText()
    // leaves the replay out.
    EXPECT_EQ(inbox.text("a"), "replay \xEF\xBF\xBD;one two");
    EXPECT_EQ(inbox.liveText("a"), "one two");
    EXPECT_EQ(inbox.first(HostMessage::Kind::output, std::string("a"))->payload, "one ");
    EXPECT_EQ(inbox.last(HostMessage::Kind::output, std::string("a"))->payload, "two");
    EXPECT_EQ(inbox.last(HostMessage::Kind::output)->payload, "two");
    // Without an id, first() is the earliest output of any shell, here "b"'s.
    EXPECT_EQ(inbox.first(HostMessage::Kind::output)->payload, "other");
    EXPECT_EQ(inbox.first(HostMessage::Kind::list), HostMessage::list());
    EXPECT_FALSE(inbox.first(HostMessage::Kind::list, std::string("a")));  // "list" has no id
    EXPECT_FALSE(inbox.first(HostMessage::Kind::exited));
    // all() keeps every message received, the unknown kind included.
    EXPECT_EQ(inbox.all().size(), 6u);
    EXPECT_FALSE(inbox.closed());
    inbox.markClosed();
    EXPECT_TRUE(inbox.closed());
}

// The real host, started by the launcher: one launch serves every client; the host's output goes to
// its log; asked to shut down it stops, ends the clients' connections and is reaped.
TEST(HostClientWithTheRealHost, LaunchesServesAndShutsDown) {
    TempDir dir;
    HostPaths paths{dir / "host"};
    // The launched host is given a 30 s idle timeout.
    HostLauncher launcher{QM_HOST_EXECUTABLE, paths, 30.0};
    auto client = HostClient::connect(paths, launcher, HostProtocol::supported, 20);
    ASSERT_TRUE(client->hostPID());
    pid_t host = *client->hostPID();
    EXPECT_EQ(client->version(), 1);
    HostInbox inbox;
    client->start([&](const HostMessage& message) { inbox.receive(message); }, [&] { inbox.markClosed(); });

    // A shell that prints "ready" and then echoes its input through cat, so both the replay and
    // live output can be observed.
    ShellCommand echo{
        "/bin/sh", "sh", {"-c", "printf 'ready\\n'; exec cat"}, {{"PATH", "/usr/bin:/bin"}}, dir.path().string()};
    EXPECT_TRUE(client->send(HostMessage::create("s", echo, 80, 24)));
    EXPECT_TRUE(client->send(HostMessage::attach("s")));
    // text() includes the attach replay, so "ready" counts whether it came before or after the
    // attach.
    ASSERT_TRUE(eventually([&] { return inbox.text("s").find("ready") != std::string::npos; }));
    EXPECT_TRUE(client->send(HostMessage::input("s", "typed\n")));
    // The echoed "typed" must arrive as live output, after the attach.
    ASSERT_TRUE(eventually([&] { return inbox.liveText("s").find("typed") != std::string::npos; }));
    EXPECT_EQ(inbox.first(HostMessage::Kind::created, std::string("s"))->header.pid.has_value(), true);

    // A second client without a launcher finds the same host.
    auto second = HostClient::connect(paths, std::nullopt, HostProtocol::supported, 0);
    // A second client with a zero limit and no launcher reaches the same host, so no second host
    // was started.
    EXPECT_EQ(second->hostPID(), host);
    second->close();

    EXPECT_TRUE(HostClient::shutDownHost(paths));
    EXPECT_TRUE(eventually([&] { return inbox.closed(); }));
    EXPECT_FALSE(client->send(HostMessage::list()));
    // The host's /proc entry must vanish, which shows the host was reaped, not left as a zombie.
    EXPECT_TRUE(eventually([&] { return !fs::exists("/proc/" + std::to_string(host)); })) << "the host stayed a zombie";
    EXPECT_EQ(connectError(paths, std::nullopt, 5), "The terminal helper isn't running.");
    EXPECT_FALSE(HostClient::shutDownHost(paths));
    // The host's output went to its log, including the line naming the socket it listened on.
    EXPECT_NE(readFile(paths.log()).find("listening on " + paths.socket().string()), std::string::npos);
}
