// Throughput of the incremental frame decoder fed 64 KiB reads, as the host and the client read
// their sockets: a stream of large "output" frames (64 KiB payloads, so frames straddle reads) and
// a stream of small ones (80-byte payloads, many frames per read).
#include "QuillmarshCore/Host/HostFrame.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

struct Figures {
    double gibPerSecond;
    double framesPerSecond;
};

Figures decodeStream(std::size_t payloadSize) {
    std::string frame = HostMessage::output("7F3A-shell", std::string(payloadSize, 'x')).encoded();
    std::string stream;
    while (stream.size() < 64 * 1024 * 1024) stream += frame;
    constexpr std::size_t chunk = 64 * 1024;
    constexpr int passes = 8;

    std::size_t frames = 0, payloadBytes = 0;
    auto start = std::chrono::steady_clock::now();
    for (int pass = 0; pass < passes; ++pass) {
        HostFrameDecoder decoder;
        for (std::size_t offset = 0; offset < stream.size(); offset += chunk) {
            decoder.append(std::string_view(stream).substr(offset, chunk));
            while (auto message = decoder.next()) {
                ++frames;
                payloadBytes += message->payload.size();
            }
        }
    }
    std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    if (payloadBytes == 0) std::puts("nothing decoded");
    return {double(stream.size()) * passes / seconds.count() / (1024.0 * 1024 * 1024),
            double(frames) / seconds.count()};
}

}

int main() {
    Figures large = decodeStream(64 * 1024);
    Figures small = decodeStream(80);
    std::printf("frame decoder, 64 KiB reads, 64 KiB output frames: %.2f GiB/s (%.0f frames/s)\n", large.gibPerSecond,
                large.framesPerSecond);
    std::printf("frame decoder, 64 KiB reads, 80-byte output frames: %.2f GiB/s (%.0f frames/s)\n", small.gibPerSecond,
                small.framesPerSecond);
}
