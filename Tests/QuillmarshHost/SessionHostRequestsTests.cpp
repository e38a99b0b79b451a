// Requests to the real host over its real socket, and the life of the shells it runs.
#include "HostConnection.h"
#include "HostProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace HostTest;
using Kind = HostMessage::Kind;

namespace {

// A message with a type but no fields or payload, for kinds the host does not know, such as
// "bogus".
HostMessage withType(const std::string& type) { return HostMessage(HostMessage::Header(type), {}); }

// An empty optional leaves that field out of the hello, so the host's defaults for a missing
// version or minVersion are what gets tested.
HostMessage helloWith(std::optional<std::int64_t> version, std::optional<std::int64_t> minVersion) {
    HostMessage::Header header("hello");
    header.version = version;
    header.minVersion = minVersion;
    return HostMessage(header, {});
}

// Starts from createScript and overrides only the size; an empty optional leaves that dimension
// unset, so the host's default applies.
HostMessage createSized(const std::string& id, const std::string& script, std::optional<std::int64_t> cols,
                        std::optional<std::int64_t> rows) {
    auto message = createScript(id, script);
    message.header.cols = cols;
    message.header.rows = rows;
    return message;
}

// Sends list and picks the entry with the matching id. It returns nullopt both when no shells
// reply comes and when the id is absent, so a false result is how tests check that a shell is
// gone.
std::optional<HostShell> listed(HostConnection& connection, const std::string& id) {
    connection.send(HostMessage::list());
    auto shells = connection.receive(Kind::shells);
    if (!shells || !shells->header.shells) return std::nullopt;
    for (const auto& shell : *shells->header.shells)
        if (shell.id == id) return shell;
    return std::nullopt;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A greeted connection to `host` that asked to attach to shell `id`; its outputUntil() sees the
// replay too.
std::unique_ptr<HostConnection> viewing(RunningHost& host, const std::string& id) {
    auto connection = std::make_unique<HostConnection>(host.socket());
    // Does not wait for the attached answer, so the replay and later output stay unread for
    // outputUntil to scan; a failed greeting or send gives nullptr.
    if (!connection->greet() || !connection->send(HostMessage::attach(id))) return nullptr;
    return connection;
}

// A greeted connection to `host` attached to shell `id`, with its "attached" answer.
std::unique_ptr<HostConnection> attached(RunningHost& host, const std::string& id,
                                         std::optional<HostMessage>* answer = nullptr) {
    auto connection = std::make_unique<HostConnection>(host.socket());
    if (!connection->greet()) return nullptr;
    connection->send(HostMessage::attach(id));
    // Unlike viewing, this consumes the attached reply, which carries the replay as its payload
    // and the shell's state in its header; the reply reaches the caller through answer when one is
    // given.
    auto reply = connection->receive(Kind::attached, id);
    if (!reply) return nullptr;
    if (answer) *answer = reply;
    return connection;
}

}

TEST(HostRequests, BeforeHelloOnlyHelloIsServedAndUnknownKindsAreIgnored) {
    RunningHost host;
    HostConnection connection(host.socket());

    // Known kinds sent before hello are each refused with a bad-request error that carries no id,
    // whatever the request named.
    for (auto message : {HostMessage::list(), HostMessage::shutdown(), createScript("x", "true")}) {
        ASSERT_TRUE(connection.send(message));
        auto reply = connection.receive();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->kind(), Kind::error);
        EXPECT_EQ(reply->header.code, "bad-request");
        EXPECT_EQ(reply->header.message, "Say hello first.");
        EXPECT_EQ(reply->header.id, std::nullopt);
    }
    // An unknown kind before hello gets no reply at all, unlike the known kinds above.
    connection.send(withType("bogus"));
    EXPECT_TRUE(connection.silentFor(300ms));

    auto welcome = connection.greet();
    ASSERT_TRUE(welcome);
    EXPECT_EQ(welcome->header.compatible, true);
    EXPECT_EQ(welcome->header.version, 1);
    EXPECT_EQ(welcome->header.pid, host.process.pid());
    // The bogus message goes out just before list, and the very next reply must be shells, so the
    // unknown kind is still ignored after hello.
    connection.send(withType("bogus"));
    connection.send(HostMessage::list());
    auto shells = connection.receive();
    ASSERT_TRUE(shells);
    EXPECT_EQ(shells->kind(), Kind::shells);
    EXPECT_TRUE(host.process.running());
}

TEST(HostRequests, HelloReadsTheClientsRangeWithDefaults) {
    struct Case {
        std::optional<std::int64_t> version, minVersion;
        bool compatible;
    };
    // The host speaks 1 to 1, and compatible says whether the client's range meets it. For example
    // {3, 1} covers 1 and is compatible, {2, 2} starts above 1 and is not, and {nullopt, 2} shows
    // that a missing version does not rescue a minimum of 2.
    const Case cases[] = {
        {std::nullopt, std::nullopt, true}, {1, std::nullopt, true}, {3, 1, true}, {2, 2, false},
        {std::nullopt, 2, false},
    };
    RunningHost host;
    for (const auto& c : cases) {
        // A fresh connection for each case, so every hello is the first on its connection.
        HostConnection connection(host.socket());
        connection.send(helloWith(c.version, c.minVersion));
        auto welcome = connection.receive(Kind::welcome);
        ASSERT_TRUE(welcome);
        EXPECT_EQ(welcome->header.compatible, c.compatible)
            << c.version.value_or(-1) << " " << c.minVersion.value_or(-1);
        // Whatever the client asked, the welcome reports the host's own range, 1 to 1.
        EXPECT_EQ(welcome->header.version, 1);
        EXPECT_EQ(welcome->header.minVersion, 1);
    }
}

TEST(HostRequests, WithoutACommonVersionOnlyHelloAndShutdownAreServed) {
    RunningHost host;
    HostConnection connection(host.socket());
    connection.send(helloWith(2, 2));
    auto welcome = connection.receive(Kind::welcome);
    ASSERT_TRUE(welcome);
    EXPECT_EQ(welcome->header.compatible, false);
    EXPECT_TRUE(host.process.waitForLog("a client speaking 2...2 connected; this host speaks 1...1"));

    // After an incompatible hello, create is refused with a message of its own, distinct from the
    // one sent before hello.
    connection.send(createScript("x", "true"));
    auto refusal = connection.receive();
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->kind(), Kind::error);
    EXPECT_EQ(refusal->header.message, "No protocol version in common.");

    // shutdown is still served on this connection: the host hangs up, exits with status 0 and logs
    // who asked.
    connection.send(HostMessage::shutdown());
    EXPECT_TRUE(connection.closedByHost());
    EXPECT_EQ(host.process.waitExit(), 0);
    EXPECT_TRUE(host.process.logged("stopping: a client asked"));
}

TEST(HostRequests, CreateClampsTheSizeAndDefaultsTo80By24) {
    struct Case {
        std::optional<std::int64_t> cols, rows;
        std::int64_t wantCols, wantRows;
    };
    // Each dimension is clamped into 1 to 1000: 0 and -3 become 1, while 5000 and 1001 become
    // 1000. Unset sizes give 80 by 24.
    const Case cases[] = {
        {0, 5000, 1, 1000},
        {std::nullopt, std::nullopt, 80, 24},
        {-3, 1001, 1, 1000},
        {132, 43, 132, 43},
    };
    RunningHost host;
    HostConnection connection(host.socket());
    ASSERT_TRUE(connection.greet());
    int index = 0;
    for (const auto& c : cases) {
        // Each case needs its own id because the earlier shells are still alive and sleeping.
        std::string id = "size" + std::to_string(index++);
        // stty size prints rows then columns from inside the terminal, so the clamped size is
        // checked as the program sees it, not only in the listing.
        connection.send(createSized(id, "stty size; exec sleep 60", c.cols, c.rows));
        auto created = connection.receive(Kind::created, id);
        ASSERT_TRUE(created) << id;
        EXPECT_GT(created->header.pid.value_or(0), 1);
        auto shell = listed(connection, id);
        ASSERT_TRUE(shell) << id;
        EXPECT_EQ(shell->cols, c.wantCols) << id;
        EXPECT_EQ(shell->rows, c.wantRows) << id;
        EXPECT_EQ(shell->alive, true);
        EXPECT_EQ(shell->directory, "/tmp");

        // Rows first, to match stty's output: the first case expects "1000 1".
        std::string size = std::to_string(c.wantRows) + " " + std::to_string(c.wantCols);
        // A separate viewer is needed, because creating a shell does not subscribe the creator to
        // its output.
        auto viewer = viewing(host, id);
        ASSERT_TRUE(viewer);
        std::string seen = viewer->outputUntil(id, size);
        EXPECT_TRUE(contains(seen, size)) << id << ": " << seen;
    }
}

TEST(HostRequests, RequestErrorsNameTheShell) {
    RunningHost host;
    HostConnection connection(host.socket());
    ASSERT_TRUE(connection.greet());

    // Two creates that are bad in different ways: one has no directory, the other names an
    // executable that does not exist.
    auto noDirectory = createScript("a", "true");
    noDirectory.header.directory.reset();
    auto missingProgram = createScript("b", "true");
    missingProgram.header.executable = "/nonexistent/program";
    struct Case {
        HostMessage request;
        std::optional<std::string> id;
        std::string code, message;
    };
    // Every error carries the id its request named, even when no shell with that id exists.
    const Case cases[] = {
        {noDirectory, "a", "bad-request", "A shell needs an id, an executable and a directory."},
        {missingProgram, "b", "spawn-failed", "Couldn't start /nonexistent/program in /tmp: No such file or directory"},
        {HostMessage::attach("nobody"), "nobody", "unknown-shell", "No such shell."},
        {HostMessage::resize("nobody", 10, 10), "nobody", "unknown-shell", "No such shell."},
    };
    for (const auto& c : cases) {
        connection.send(c.request);
        auto reply = connection.receive(Kind::error);
        ASSERT_TRUE(reply) << c.message;
        EXPECT_EQ(reply->header.id, c.id);
        EXPECT_EQ(reply->header.code, c.code);
        EXPECT_EQ(reply->header.message, c.message);
    }
    // Requests about a missing shell that have no answer.
    connection.send(HostMessage::detach("nobody"));
    connection.send(HostMessage::input("nobody", "x"));
    connection.send(HostMessage::kill("nobody"));
    EXPECT_TRUE(connection.silentFor(300ms));
    auto shell = listed(connection, "b");
    EXPECT_FALSE(shell);  // a failed start leaves no entry
}

TEST(HostRequests, AttachReplaysOutputMadeBeforeAnyAttach) {
    RunningHost host;
    HostConnection creator(host.socket());
    ASSERT_TRUE(creator.greet());
    // The marker file shows that the shell has printed, without anyone reading its output.
    auto marker = host.temp / "printed";
    creator.send(createScript("early", "echo made before; touch " + marker.string() + "; exec sleep 60"));
    ASSERT_TRUE(creator.receive(Kind::created, "early"));
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(marker); }));
    EXPECT_TRUE(creator.silentFor(300ms));  // creating does not subscribe

    std::optional<HostMessage> answer;
    // The early output arrives as the payload of the attached answer, not as later output
    // messages.
    auto viewer = attached(host, "early", &answer);
    ASSERT_TRUE(viewer);
    std::string replay(answer->payload.begin(), answer->payload.end());
    EXPECT_TRUE(contains(replay, "made before")) << replay;
    // truncated is false because the replay holds everything printed so far; the size is 80 by 24
    // because no size was asked for.
    EXPECT_EQ(answer->header.truncated, false);
    EXPECT_EQ(answer->header.alive, true);
    EXPECT_EQ(answer->header.exitCode, std::nullopt);
    EXPECT_EQ(answer->header.cols, 80);
    EXPECT_EQ(answer->header.rows, 24);
}

TEST(HostRequests, TheSecondAttachNudgesTheSizeAndBack) {
    RunningHost host;
    HostConnection creator(host.socket());
    ASSERT_TRUE(creator.greet());
    // Reports every size change at once from its signal handler, without starting another program.
    auto watcher = createSized("tui", "", 100, 30);
    watcher.header.executable = "/usr/bin/python3";
    watcher.header.argv0 = "python3";
    // The program reads its window size on each SIGWINCH and writes it as "size rows cols"; it
    // writes ready once the handler is in place, so no signal is lost before then.
    watcher.header.arguments = std::vector<std::string>{
        "-c", "import fcntl, os, signal, struct, termios, time\n"
              "def report(*_):\n"
              "    rows, cols = struct.unpack('hhhh', fcntl.ioctl(0, termios.TIOCGWINSZ, bytes(8)))[:2]\n"
              "    os.write(1, b'size %d %d\\n' % (rows, cols))\n"
              "signal.signal(signal.SIGWINCH, report)\n"
              "os.write(1, b'ready\\n')\n"
              "while True: time.sleep(10)\n"};
    creator.send(watcher);
    ASSERT_TRUE(creator.receive(Kind::created, "tui"));

    // viewing leaves the replay unread, so outputUntil finds "ready" whether it came in the replay
    // or later.
    auto first = viewing(host, "tui");
    ASSERT_TRUE(first);
    std::string before = first->outputUntil("tui", "ready");
    ASSERT_TRUE(contains(before, "ready"));
    EXPECT_TRUE(first->silentFor(300ms));  // the first attach of a shell's life does not nudge

    // The second attach makes the host shrink the rows by one and then restore them, so the
    // program reports 29 rows and then 30 again.
    auto second = attached(host, "tui");
    ASSERT_TRUE(second);
    std::string seen = first->outputUntil("tui", "size 30 100");
    auto shrunk = seen.find("size 29 100");
    ASSERT_NE(shrunk, std::string::npos) << seen;
    // The search for the restored size starts after the shrink, so the order of the two reports is
    // checked, not just that both appear.
    EXPECT_NE(seen.find("size 30 100", shrunk), std::string::npos) << seen;

    // A resize to the size it has changes nothing, so the program sees no signal.
    second->send(HostMessage::resize("tui", 100, 30));
    EXPECT_TRUE(first->silentFor(300ms));
    // A real change, from 100 by 30 to 90 by 20: resize takes columns first, the report gives rows
    // first.
    second->send(HostMessage::resize("tui", 90, 20));
    EXPECT_TRUE(contains(first->outputUntil("tui", "size 20 90"), "size 20 90"));
}

TEST(HostRequests, AnExitIsReportedWithItsStatusAndTheShellStaysListed) {
    struct Case {
        std::string id, script;
        std::optional<std::int32_t> exitCode;
        std::string logLine;
    };
    // One shell ends by itself with code 3. The other is ended by signal 9 and so has no exit
    // code.
    const Case cases[] = {
        {"three", "read x; exit 3", 3, "shell three ended, code 3"},
        {"killed", "read x; kill -9 $$", std::nullopt, "shell killed ended, by signal 9"},
    };
    RunningHost host;
    HostConnection connection(host.socket());
    ASSERT_TRUE(connection.greet());
    for (const auto& c : cases) {
        // read x holds the shell until the input below, so the attach is answered before the shell
        // can end.
        ASSERT_TRUE(connection.startAttached(c.id, c.script));
        ASSERT_TRUE(connection.receive(Kind::attached, c.id));
        connection.send(HostMessage::input(c.id, "go\n"));
        auto exited = connection.receive(Kind::exited, c.id);
        ASSERT_TRUE(exited) << c.id;
        EXPECT_EQ(exited->header.exitCode, c.exitCode) << c.id;
        EXPECT_TRUE(host.process.waitForLog(c.logLine)) << host.process.standardError();

        // A shell that ended on its own stays listed, no longer alive, with its exit code.
        auto shell = listed(connection, c.id);
        ASSERT_TRUE(shell);
        EXPECT_EQ(shell->alive, false);
        EXPECT_EQ(shell->exitCode, c.exitCode);

        connection.send(createScript(c.id, "true"));  // its id stays taken
        auto refusal = connection.receive(Kind::error, c.id);
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->header.code, "exists");
        EXPECT_EQ(refusal->header.message, "That shell already exists.");

        // Attaching to an ended shell still succeeds, and the answer reports how it ended.
        std::optional<HostMessage> answer;
        ASSERT_TRUE(attached(host, c.id, &answer));
        EXPECT_EQ(answer->header.alive, false);
        EXPECT_EQ(answer->header.exitCode, c.exitCode);
    }
}

TEST(HostRequests, KillHangsUpKillsWhatIgnoresItAndForgetsTheShell) {
    RunningHost host;
    HostConnection connection(host.socket());
    ASSERT_TRUE(connection.greet());
    // The shell ignores SIGHUP, so the hang-up alone cannot end it.
    ASSERT_TRUE(connection.startAttached("stubborn", "trap '' HUP; echo ready; while :; do sleep 0.05; done"));
    ASSERT_TRUE(contains(connection.outputUntil("stubborn", "ready"), "ready"));

    auto asked = std::chrono::steady_clock::now();
    connection.send(HostMessage::kill("stubborn"));
    auto exited = connection.receive(Kind::exited, "stubborn");
    ASSERT_TRUE(exited);
    // It outlived the hang-up and ended by the SIGKILL sent 1.5 seconds after it.
    EXPECT_GE(std::chrono::steady_clock::now() - asked, 1200ms);
    EXPECT_EQ(exited->header.exitCode, std::nullopt);
    EXPECT_TRUE(host.process.logged("shell stubborn ended, by signal 9"));
    // Unlike a shell that ended by itself, a shell ended by kill is no longer listed.
    EXPECT_FALSE(listed(connection, "stubborn"));

    // An ended shell is forgotten at once, and its id is free again.
    connection.send(createScript("done", "exit 0"));
    ASSERT_TRUE(connection.receive(Kind::created, "done"));
    ASSERT_TRUE(host.process.waitForLog("shell done ended, code 0"));
    // done has already ended and is still listed; kill gets no reply but removes the entry, which
    // frees the id for the next create.
    connection.send(HostMessage::kill("done"));
    EXPECT_FALSE(listed(connection, "done"));
    connection.send(createScript("done", "exit 0"));
    EXPECT_TRUE(connection.receive(Kind::created, "done"));
}

TEST(HostRequests, AClientThatNeverReadsIsDroppedAndTheShellLivesOn) {
    RunningHost host;
    HostConnection creator(host.socket());
    ASSERT_TRUE(creator.greet());
    auto done = host.temp / "flooded";
    creator.send(
        createScript("flood", "read x; head -c 25000000 /dev/zero; touch " + done.string() + "; exec sleep 60"));
    ASSERT_TRUE(creator.receive(Kind::created, "flood"));
    // sleeper attaches and then never reads, so the host's writes to it pile up.
    auto sleeper = attached(host, "flood");
    ASSERT_TRUE(sleeper);

    // The creator is not attached, so the flood is meant only for sleeper.
    creator.send(HostMessage::input("flood", "go\n"));
    // The terminal holds only a few KiB, so once the program is through, nearly all of it has been
    // sent the sleeper's way.
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(done); }, 120s));
    // Only now does the sleeper look: what it gets must end with the host hanging up on it.
    EXPECT_TRUE(sleeper->closedByHost());

    // The shell is still alive: the slow reader cost only its own connection.
    auto shell = listed(creator, "flood");
    ASSERT_TRUE(shell);
    EXPECT_EQ(shell->alive, true);
}

TEST(HostRequests, ABadFrameDropsOnlyItsClient) {
    struct Case {
        std::string bytes;
        std::string logLine;
    };
    // Each case pairs raw bytes that break the framing with the log line naming why the client was
    // dropped.
    const Case cases[] = {
        {std::string("\x02\x62\x5A\x00", 4), "dropping a client: frameTooLarge(40000000)"},
        {std::string("\x00\x00\x00\x02", 4), "dropping a client: malformed"},
        {std::string("\x00\x00\x00\x06\x00\x00\x00\x02{}", 10), "dropping a client: malformed"},
    };
    RunningHost host;
    HostConnection keeper(host.socket());
    ASSERT_TRUE(keeper.greet());
    // keeper attaches to a cat shell that echoes its input, to show that the host goes on serving
    // other clients.
    ASSERT_TRUE(keeper.startAttached("echo", "exec cat"));
    ASSERT_TRUE(keeper.receive(Kind::attached, "echo"));

    int round = 0;
    for (const auto& c : cases) {
        // A new attached client each round, because the previous one was dropped.
        auto bad = attached(host, "echo");
        ASSERT_TRUE(bad);
        bad->sendBytes(c.bytes);
        EXPECT_TRUE(bad->closedByHost()) << c.logLine;
        EXPECT_TRUE(host.process.waitForLog(c.logLine)) << host.process.standardError();

        // A different word each round, so a line echoed in an earlier round cannot satisfy the
        // check.
        std::string word = "still-here-" + std::to_string(round++);
        keeper.send(HostMessage::input("echo", word + "\n"));
        EXPECT_TRUE(contains(keeper.outputUntil("echo", word), word)) << c.logLine;
    }
}

TEST(HostRequests, EveryClientAttachedToAShellReceivesItsOutput) {
    RunningHost host;
    HostConnection creator(host.socket());
    ASSERT_TRUE(creator.greet());
    creator.send(createScript("shared", "exec cat"));
    ASSERT_TRUE(creator.receive(Kind::created, "shared"));
    std::vector<std::unique_ptr<HostConnection>> viewers;
    // viewing leaves each viewer's replay unread, so outputUntil scans through it to the line.
    for (int i = 0; i < 8; ++i) {
        viewers.push_back(viewing(host, "shared"));
        ASSERT_TRUE(viewers.back());
    }
    creator.send(HostMessage::input("shared", "first-line\n"));
    for (auto& viewer : viewers) EXPECT_TRUE(contains(viewer->outputUntil("shared", "first-line"), "first-line"));

    // One viewer goes away unannounced, another detaches; the rest see the next line as before.
    viewers[0].reset();
    viewers[1]->send(HostMessage::detach("shared"));
    ASSERT_TRUE(listed(*viewers[1], "shared"));  // answered in order, so the detach has been handled
    creator.send(HostMessage::input("shared", "second-line\n"));
    for (size_t i = 2; i < viewers.size(); ++i)
        EXPECT_TRUE(contains(viewers[i]->outputUntil("shared", "second-line"), "second-line")) << i;
    // Viewer 1 waits only 500 ms, since its line is expected never to come.
    EXPECT_FALSE(contains(viewers[1]->outputUntil("shared", "second-line", 500ms), "second-line"));
}

TEST(HostPeers, AConnectionFromAnotherUserIsRefused) {
    RunningHost host;
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Become "nobody" for the peer check (which reads the effective user) while the file system
        // still sees root, so that the owner-only folder lets the connection through to the host.
        if (::syscall(SYS_setresuid, -1, 65534, -1) != 0) ::_exit(10);
        ::syscall(SYS_setfsuid, 0);
        // The exit code tells the parent what happened: 0 when the host hung up, 11 when it did
        // not, 12 when connecting threw and 10 when the user could not be changed.
        try {
            HostConnection connection(host.socket(), 5s);
            ::_exit(connection.closedByHost(20s) ? 0 : 11);
        } catch (...) { ::_exit(12); }
    }
    int status = 0;
    // waitpid is retried on EINTR, so a signal cannot cut the wait short and leave status unset.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(host.process.waitForLog("refused a connection from another user")) << host.process.standardError();

    HostConnection own(host.socket());  // the owner's connections are served as before
    EXPECT_TRUE(own.greet());
}
