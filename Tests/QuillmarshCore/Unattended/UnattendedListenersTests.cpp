/*
 * Tests how listening TCP ports are found in lsof-style output. parse turns the text into "port
 * (command)" entries, and read tries a list of candidate tools in turn with a time limit, parsing
 * the first output it gets. The last test starts a real python3 HTTP server and expects the
 * default tool list to report it by port and command.
 */
#include "QuillmarshCore/Unattended/UnattendedListeners.h"

#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>

namespace {

namespace Listeners = Unattended::Listeners;
using List = std::vector<std::string>;

// The column header that lsof prints first; parse must not read it as a listener.
const std::string header = "COMMAND     PID USER   FD   TYPE DEVICE SIZE/OFF NODE NAME\n";

// Columns are split on runs of spaces only, so the tab-separated row and the row missing a column
// name no port. The port is the text after the colon of the ninth column and must be a
// non-negative decimal number. Each port appears once, with the first line's command, and ports
// are sorted by number, so 80 comes before 443. "\x20" in a command becomes a blank, and empty
// lines are skipped.
TEST(UnattendedListeners, ParsesOnePortPerLine) {
    struct Case {
        const char* name;
        std::string output;
        List expected;
    } cases[] = {
        {"nothing", "", {}},
        {"header only", header, {}},
        {"IPv4 and IPv6 of one port",
         header + "node 4242 someone 23u IPv4 0x1 0t0 TCP *:3000 (LISTEN)\n"
                  "node 4242 someone 24u IPv6 0x2 0t0 TCP [::1]:3000 (LISTEN)\n",
         {"3000 (node)"}},
        {"first line of a port wins",
         header + "postgres 1 p 5u IPv4 0x1 0t0 TCP 127.0.0.1:5432 (LISTEN)\n"
                  "other 2 p 5u IPv4 0x1 0t0 TCP 127.0.0.2:5432 (LISTEN)\n",
         {"5432 (postgres)"}},
        {"ports in numeric order",
         header + "c 3 p 5u IPv4 0x1 0t0 TCP *:3000 (LISTEN)\n\n"
                  "b 2 p 5u IPv4 0x1 0t0 TCP *:443 (LISTEN)\n"
                  "a 1 p 5u IPv4 0x1 0t0 TCP *:80 (LISTEN)\n",
         {"80 (a)", "443 (b)", "3000 (c)"}},
        {"escaped blanks and runs of spaces",
         header + "dev\\x20server   77   me   5u  IPv4 0x1      0t0  TCP 127.0.0.1:8080 (LISTEN)\n",
         {"8080 (dev server)"}},
        {"lines that name no port",
         header + "a 1 p 5u IPv4 0x1 0t0 TCP nocolon (LISTEN)\n"
                  "b 1 p 5u IPv4 0x1 0t0 TCP host: (LISTEN)\n"
                  "c 1 p 5u IPv4 0x1 0t0 TCP *:http (LISTEN)\n"
                  "d 1 p 5u IPv4 0x1 0t0 TCP *:-1 (LISTEN)\n"
                  "e 1 p 5u IPv4 TCP *:22 (LISTEN)\n"
                  "f\t1\tp\t5u\tIPv4\t0x1\t0t0\tTCP\t*:23\t(LISTEN)\n",
         {}},
    };
    for (const auto& c : cases) EXPECT_EQ(Listeners::parse(c.output), c.expected) << c.name;
}

// An executable shell script standing in for lsof.
std::filesystem::path script(const TestSupport::TempDir& dir, const std::string& body) {
    auto path = dir / "lsof";
    TestSupport::writeFile(path, "#!/bin/sh\n" + body + "\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

// A missing tool is skipped. The answering stub exits 1, yet its output is still parsed, so the
// exit status does not decide. With no usable tool the result is empty. A tool that prints a valid
// line but never exits is dropped after 300 ms, and even its early output is discarded.
TEST(UnattendedListeners, TriesEachToolAndGivesUpOnOneThatHangs) {
    TestSupport::TempDir dir;
    auto answering = script(dir, "printf '%s\\n' 'COMMAND PID' 'web 1 p 5u IPv4 0x1 0t0 TCP *:8000 (LISTEN)'; exit 1");
    EXPECT_EQ(Listeners::read({dir / "missing", answering}), List{"8000 (web)"});
    EXPECT_EQ(Listeners::read({dir / "missing"}), List{});

    auto hanging = script(dir, "echo 'COMMAND PID'; echo 'web 1 p 5u IPv4 0x1 0t0 TCP *:8000 (LISTEN)'; exec sleep 30");
    EXPECT_EQ(Listeners::read({hanging}, std::chrono::milliseconds(300)), List{});
}

// python3's own HTTP server on a port the system picks, stopped when the object goes.
class HttpServer {
public:
    // The shell prints its own pid and then execs python3, so that pid belongs to the server and
    // the destructor can signal it. -u keeps the banner unbuffered so the second line arrives at
    // once, and port 0 lets the system choose a free port.
    HttpServer() {
        pipe_ = popen("echo $$; exec /usr/bin/python3 -u -m http.server 0 --bind 127.0.0.1 2>&1", "r");
        if (!pipe_) throw std::runtime_error("python3 did not start");
        pid_ = std::stoi(line());
        std::string serving = line();  // "Serving HTTP on 127.0.0.1 port 41234 (http://...) ..."
        auto at = serving.find(" port ");
        if (at == std::string::npos) throw std::runtime_error("unexpected: " + serving);
        // stoi reads the digits after " port " and stops at the following blank.
        port_ = std::stoi(serving.substr(at + 6));
    }
    ~HttpServer() {
        // The server is stopped first, because pclose waits for the child and would otherwise
        // block.
        kill(pid_, SIGTERM);
        pclose(pipe_);
    }
    int port() const { return port_; }

private:
    std::string line() {
        char buffer[512];
        if (!fgets(buffer, sizeof buffer, pipe_)) throw std::runtime_error("python3 said nothing");
        return buffer;
    }
    FILE* pipe_ = nullptr;
    int pid_ = 0;
    int port_ = 0;
};

// Uses read's default tool list and timeout, and expects the server's port listed with "python3"
// as its command.
TEST(UnattendedListeners, RealLsofFindsARealServer) {
    HttpServer server;
    auto listeners = Listeners::read();
    EXPECT_NE(std::find(listeners.begin(), listeners.end(), std::to_string(server.port()) + " (python3)"),
              listeners.end())
        << testing::PrintToString(listeners);
}

}
