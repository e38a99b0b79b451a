#pragma once
// Watches a shell's output for the terminal modes its program switched on (DEC private modes,
// cursor visibility, the keypad mode), so that a replay that lost its beginning can switch them on
// again in the client's fresh terminal. A plain value, used on the host queue only.
#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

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
