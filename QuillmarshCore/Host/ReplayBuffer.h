#pragma once
// What a shell keeps of its program's output so that a client attaching later sees the recent
// screen: the last `capacity` bytes in a ring of that size, with how many bytes fell out of it
// before them. The ring's memory is taken on the first output and never moves or grows after, so
// streaming output costs one copy of each byte and no reallocation. A plain value, used on the
// host queue only.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class ReplayBuffer {
public:
    struct Snapshot {
        std::string data;  // the bytes to replay
        bool truncated;    // output was lost before them
        bool operator==(const Snapshot&) const = default;
    };

    explicit ReplayBuffer(std::int64_t capacity);  // a capacity below 1 becomes 1

    // Keeps `chunk`; what no longer fits pushes the oldest bytes out.
    void append(std::string_view chunk);
    // At most `capacity` bytes; when output was lost, starting at a whole line (a line feed within the
    // first 8 KiB) or else at a whole UTF-8 character.
    Snapshot snapshot() const;

    std::size_t capacity() const { return capacity_; }
    // The kept bytes, oldest first.
    std::string storage() const;
    // How many bytes have fallen out of the ring so far.
    std::uint64_t dropped() const { return total_ - count(); }
    std::size_t count() const { return total_ < capacity_ ? std::size_t(total_) : capacity_; }

private:
    std::size_t capacity_;
    std::unique_ptr<char[]> ring_;  // `capacity_` bytes once anything was appended
    std::size_t end_ = 0;           // where the next byte goes
    std::uint64_t total_ = 0;       // every byte ever appended
};
