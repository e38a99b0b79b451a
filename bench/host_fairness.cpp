// The session host under a flood of tiny frames: two clients send one-byte "input" frames to a
// shell of their own as fast as they can (a thousand frames per write), while a third asks "list"
// again and again and times each answer; the answer's time is what a person's own client waits
// behind the flood. Prints its median, 99th percentile and worst, and how many frames the host took.
// The host executable is the first argument (a sanitized build's, say), else the release build's.
#include "Platform/Descriptors.h"
#include "QuillmarshCore/Host/HostClient.h"
#include "QuillmarshCore/Host/HostFrame.h"
#include "QuillmarshCore/Host/HostLauncher.h"
#include "QuillmarshCore/Host/HostMessage.h"
#include "QuillmarshCore/Host/HostSocket.h"
#include "QuillmarshCore/Host/ShellCommand.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int answers = 300;
constexpr int framesPerWrite = 1000;

// One blocking connection that speaks the protocol.
struct Connection {
    FileDescriptor fd;
    HostFrameDecoder decoder;

    explicit Connection(const HostPaths& paths) {
        for (int attempt = 0; attempt < 500 && !fd; ++attempt) {
            if (auto connected = HostSocket::connect(paths.socket()))
                fd = std::move(*connected);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!fd) throw std::runtime_error("the host never listened");
        send(HostMessage::hello(HostProtocol::supported));
        await(HostMessage::Kind::welcome);
    }
    void send(const HostMessage& message) { Descriptors::writeAll(fd.get(), message.encoded()); }
    // The next message of `kind`; throws when the connection ends first.
    HostMessage await(HostMessage::Kind kind) {
        char bytes[65536];
        for (;;) {
            while (auto message = decoder.next())
                if (message->kind() == kind) return *message;
            ssize_t count = Descriptors::readSome(fd.get(), bytes, sizeof bytes);
            if (count <= 0) throw std::runtime_error("the host closed the connection");
            decoder.append(std::string_view(bytes, std::size_t(count)));
        }
    }
};

double percentile(std::vector<double> samples, double q) {
    std::sort(samples.begin(), samples.end());
    return samples[std::min(samples.size() - 1, std::size_t(q * double(samples.size())))];
}

}

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    std::filesystem::path executable = argc > 1 ? argv[1] : QM_HOST_EXECUTABLE;
    auto directory = std::filesystem::temp_directory_path() / ("qm-fairness-" + std::to_string(getpid()));
    HostPaths paths{directory};
    HostLauncher{executable, paths, std::nullopt}.launch();

    std::vector<std::unique_ptr<Connection>> flooders;
    for (std::string id : {"a", "b"}) {
        auto& flooder = flooders.emplace_back(std::make_unique<Connection>(paths));
        ShellCommand cat{"/bin/sh", "sh", {"-c", "stty raw -echo; exec cat >/dev/null"}, {{"PATH", "/usr/bin:/bin"}},
                         "/tmp"};
        flooder->send(HostMessage::create(id, cat, 80, 24));
        flooder->await(HostMessage::Kind::created);
    }
    Connection asker(paths);

    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> framesSent{0};
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < flooders.size(); ++i)
        threads.emplace_back([&, i] {
            std::string frame = HostMessage::input(std::string(1, char('a' + i)), "x").encoded(), batch;
            for (int n = 0; n < framesPerWrite; ++n) batch += frame;
            while (!stop && Descriptors::writeAll(flooders[i]->fd.get(), batch)) framesSent += framesPerWrite;
        });
    while (framesSent < 20 * framesPerWrite) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    std::vector<double> waits;
    auto begin = Clock::now();
    std::uint64_t sentBefore = framesSent;
    for (int i = 0; i < answers; ++i) {
        auto asked = Clock::now();
        asker.send(HostMessage::list());
        asker.await(HostMessage::Kind::shells);
        waits.push_back(std::chrono::duration<double, std::milli>(Clock::now() - asked).count());
    }
    double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
    std::uint64_t flooded = framesSent - sentBefore;

    stop = true;
    HostClient::shutDownHost(paths);  // ends the flooders' writes too
    for (auto& thread : threads) thread.join();
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);

    std::printf("session host fairness: %s\n", executable.c_str());
    std::printf("  two clients flooding one-byte \"input\" frames: %.0f frames/s written into the host\n",
                double(flooded) / elapsed);
    std::printf("  a third client's \"list\" answered in p50 %.2f ms, p99 %.2f ms, worst %.2f ms (%d answers)\n",
                percentile(waits, 0.5), percentile(waits, 0.99), percentile(waits, 1.0), answers);
    return 0;
}
