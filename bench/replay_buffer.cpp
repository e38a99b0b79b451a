// Throughput of the replay buffer's append on 64 KiB chunks of terminal output, at the host's 2 MiB
// capacity, and of the same chunks going through append and the terminal-mode scanner together, as
// every output chunk of a shell does.
#include <chrono>
#include <cstdio>
#include <string>

#include "QuillmarshCore/Host/ReplayBuffer.h"
#include "QuillmarshCore/Host/TerminalModes.h"

namespace {

std::string outputChunk() {
    std::string chunk;
    for (int line = 0; chunk.size() < 64 * 1024; ++line)
        chunk += "\x1b[32mok\x1b[0m  build step " + std::to_string(line) + " — compiled in 0.2 s, ünïcode too\r\n";
    chunk.resize(64 * 1024);
    return chunk;
}

template <typename Body>
double gibPerSecond(std::size_t chunkSize, Body body) {
    constexpr int chunks = 32768;  // 2 GiB
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < chunks; ++i) body();
    std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    return static_cast<double>(chunkSize) * chunks / seconds.count() / (1024.0 * 1024 * 1024);
}

}

int main() {
    const std::string chunk = outputChunk();
    constexpr std::int64_t capacity = 2 * 1024 * 1024;

    ReplayBuffer buffer(capacity);
    double append = gibPerSecond(chunk.size(), [&] { buffer.append(chunk); });

    ReplayBuffer withModes(capacity);
    TerminalModes modes;
    double appendAndScan = gibPerSecond(chunk.size(), [&] {
        withModes.append(chunk);
        modes.observe(chunk);
    });

    std::printf("replay buffer append, 64 KiB chunks, 2 MiB capacity: %.2f GiB/s\n", append);
    std::printf("append + terminal-mode scan, 64 KiB chunks:           %.2f GiB/s\n", appendAndScan);
    // Keeps the work observable so it cannot be optimised away.
    return buffer.snapshot().data.size() + withModes.snapshot().data.size() == 0 && modes.enabled().size() > 99;
}
