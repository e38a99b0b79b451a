#pragma once
// What a shell keeps of its program's output so that a client attaching later sees the recent screen:
// `ReplayBuffer`, the bounded byte store with its trimming and snapshot, and `TerminalModes`, which
// watches the same output for the terminal modes the program switched on, so that a replay that lost
// its beginning can switch them on again in the client's fresh terminal. Plain values, used on the
// host queue only. Bytes are held in std::string.
#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class ReplayBuffer {
public:
    struct Snapshot {
        std::string data;  // the bytes to replay
        bool truncated;    // output was lost before them
        bool operator==(const Snapshot&) const = default;
    };

    explicit ReplayBuffer(std::int64_t capacity);  // a capacity below 1 becomes 1

    // Keeps `chunk`; once more than a quarter of the capacity beyond it is stored, cuts the storage
    // back to the last `capacity` bytes.
    void append(std::string_view chunk);
    // At most `capacity` bytes; when output was lost, starting at a whole line (a line feed within the
    // first 8 KiB) or else at a whole UTF-8 character.
    Snapshot snapshot() const;

    std::size_t capacity() const { return capacity_; }
    const std::string& storage() const { return storage_; }
    std::uint64_t dropped() const { return dropped_; }
    std::size_t count() const { return std::min(storage_.size(), capacity_); }

private:
    std::size_t capacity_;
    std::string storage_;
    std::uint64_t dropped_ = 0;
};

class TerminalModes {
public:
    // The DEC private modes whose state is recorded; cursor visibility (25) is kept in `cursorHidden`.
    static constexpr std::array<int, 12> tracked{1, 47, 1047, 1049, 1000, 1002, 1003, 1004, 1005, 1006, 1015, 2004};

    TerminalModes() = default;

    // Scans a chunk of output; a sequence split across chunks is recognised as if it came in one.
    void observe(std::string_view chunk);
    // The bytes that switch the remembered modes on again: alternate screens first, then the other
    // modes in ascending order, then a hidden cursor and the application keypad. Empty when nothing is set.
    std::string restoreSequence() const;

    const std::set<int>& enabled() const { return enabled_; }
    bool cursorHidden() const { return cursorHidden_; }
    bool applicationKeypad() const { return applicationKeypad_; }

    bool operator==(const TerminalModes&) const = default;

private:
    enum class State { ground, escape, csi, privateParams, ignore };

    void step(unsigned char byte);
    void apply(bool set);

    std::set<int> enabled_;
    bool cursorHidden_ = false;
    bool applicationKeypad_ = false;
    State state_ = State::ground;
    std::vector<int> params_;
    std::optional<int> current_;
};
