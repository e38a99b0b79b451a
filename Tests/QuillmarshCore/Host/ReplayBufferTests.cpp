/*
 * Checks that ReplayBuffer keeps only the newest capacity bytes, counts the bytes it drops, and
 * starts the snapshot of a trimmed buffer at a clean boundary. A table of fixed cases pins the
 * exact storage size, drop count and snapshot text. A seeded random run appends multi-byte output
 * in uneven chunks and checks every snapshot against the text appended so far. The cases show the
 * boundary rule: a line feed within the first 8192 bytes of the kept tail starts the snapshot just
 * after it; otherwise leading UTF-8 continuation bytes are skipped.
 */
#include "QuillmarshCore/Host/ReplayBuffer.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Concatenates piece times times; zero or a negative count gives an empty string.
std::string repeat(std::string_view piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

// One table row: the capacity and the chunks to append, then the expected stored size, total
// dropped bytes, snapshot text and truncated flag.
struct BufferCase {
    std::string name;
    std::int64_t capacity;
    std::vector<std::string> chunks;
    std::size_t stored;
    std::uint64_t dropped;
    std::string data;
    bool truncated;
};

TEST(ReplayBuffer, KeepsTheLastCapacityBytesAndSnapshots) {
    // 125 bytes whose last 100 begin with "xxxx\n" (the first 25 bytes lie beyond the capacity).
    std::string first = repeat("a", 25) + "xxxx\n" + repeat("b", 45);
    std::string second = repeat("c", 50);
    // The bytes the "a line feed after 8192 bytes" row places at the start of the kept tail, which
    // the snapshot must skip.
    std::string continuation = "\x80\xbf\x80";
    // Once the buffer is full, dropped equals total appended minus capacity. For example "ab",
    // "cd", "e", "fg" is 7 bytes at capacity 3, so 4 are dropped and "efg" remains. Truncated
    // turns true as soon as any byte is dropped.
    const BufferCase cases[] = {
        {"nothing lost", 100, {"one\n", "two"}, 7, 0, "one\ntwo", false},
        {"capacity below 1 becomes 1", 0, {"a"}, 1, 0, "a", false},
        {"the oldest bytes fall out and the snapshot starts after a line feed",
         100,
         {first, second},
         100,
         25,
         repeat("b", 45) + second,
         true},
        {"every byte more pushes one out", 100, {first, second, "d"}, 100, 26, repeat("b", 45) + second + "d", true},
        {"capacity 2, three bytes", 2, {"ab", "c"}, 2, 1, "bc", true},
        {"capacity 2, four bytes", 2, {"ab", "c", "d"}, 2, 2, "cd", true},
        {"a chunk larger than the capacity", 3, {"abcd"}, 3, 1, "bcd", true},
        {"capacity 3, five bytes at once", 3, {"abcde"}, 3, 2, "cde", true},
        {"capacity 3, wrapping round", 3, {"ab", "cd", "e", "fg"}, 3, 4, "efg", true},
        {"a line feed after 8192 bytes is not used; leading continuation bytes are skipped",
         10000,
         {"\n" + continuation + repeat("z", 8192) + "\n" + repeat("y", 1804)},
         10000,
         1,
         repeat("z", 8192) + "\n" + repeat("y", 1804),
         true},
        {"a line feed at byte 8192 of the tail is used",
         10000,
         {"\n" + repeat("z", 8191) + "\n" + repeat("y", 1808)},
         10000,
         1,
         repeat("y", 1808),
         true},
        {"only continuation bytes", 4, {"a" + repeat("\x80", 4)}, 4, 1, "", true},
    };
    for (const auto& c : cases) {
        ReplayBuffer buffer(c.capacity);
        for (const auto& chunk : c.chunks) buffer.append(chunk);
        // storage() is the raw kept bytes, so it can be longer than the snapshot: in the line-feed
        // row 100 bytes are stored but the snapshot is 95.
        EXPECT_EQ(buffer.storage().size(), c.stored) << c.name;
        EXPECT_EQ(buffer.dropped(), c.dropped) << c.name;
        EXPECT_EQ(buffer.snapshot(), (ReplayBuffer::Snapshot{c.data, c.truncated})) << c.name;
    }
}

// Lines of every length (some longer than 8 KiB) with two- and three-byte characters, appended in
// chunks of odd sizes: every snapshot is the end of the output and starts at a line or a character.
TEST(ReplayBuffer, SnapshotAfterTrimmingStartsAtALineOrCharacter) {
    std::mt19937 random(7);
    std::string output;
    for (int line = 0; line < 400; ++line) {
        int length = line % 37 == 0 ? 9000 + line : static_cast<int>(random() % 300);
        // The characters cycle through a two-byte, a three-byte and a one-byte UTF-8 character.
        for (int i = 0; i < length; ++i) output += i % 3 == 0 ? "é" : i % 3 == 1 ? "€" : "x";
        output += "\n";
    }
    constexpr std::size_t capacity = 12000;
    ReplayBuffer buffer(capacity);
    std::size_t appended = 0;
    int truncatedSnapshots = 0;
    while (appended < output.size()) {
        // Chunks are 1 to 5000 bytes, and the last one is cut to what remains.
        std::size_t size = std::min<std::size_t>(1 + random() % 5000, output.size() - appended);
        buffer.append(std::string_view(output).substr(appended, size));
        appended += size;

        auto [data, truncated] = buffer.snapshot();
        std::string_view seen = std::string_view(output).substr(0, appended);
        ASSERT_LE(data.size(), capacity);
        ASSERT_TRUE(seen.ends_with(data));
        if (!truncated) {
            ASSERT_EQ(data, seen);
            continue;
        }
        ++truncatedSnapshots;
        std::size_t start = appended - data.size();
        // Mirrors the buffer's kept bytes: the last min(capacity, appended) bytes of the output.
        std::string_view tail = seen.substr(seen.size() - std::min(capacity, seen.size()));
        bool lineEarly = tail.substr(0, 8192).find('\n') != std::string_view::npos;
        if (lineEarly) {
            // A truncated snapshot that follows an early line feed must begin right after a line
            // feed in the output.
            ASSERT_EQ(seen[start - 1], '\n') << "at " << appended;
        } else if (!data.empty()) {
            // Masking with 0xC0 gives 0x80 only for a UTF-8 continuation byte, so the snapshot
            // must start on a character. An empty snapshot is allowed.
            ASSERT_NE(static_cast<unsigned char>(data[0]) & 0xC0, 0x80) << "at " << appended;
        }
    }
    // Makes sure the run really trimmed often enough for the boundary checks to matter.
    EXPECT_GT(truncatedSnapshots, 100);
    EXPECT_GT(buffer.dropped(), 0u);
}

}
