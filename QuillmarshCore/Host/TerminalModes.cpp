/*
 * Follows terminal output byte by byte through a small escape-sequence state machine and records
 * which tracked DEC private modes, cursor visibility and keypad mode are on. observe skips plain
 * text and feeds each byte from an escape onward to step, whose state carries over between chunks.
 * step collects the numbers of an ESC [ ? sequence, and on its final 'h' or 'l' apply sets or
 * clears the modes. restoreSequence turns the recorded state into bytes that switch it on again.
 */
#include "QuillmarshCore/Host/TerminalModes.h"

#include <algorithm>

namespace {

constexpr unsigned char escape = 0x1B;

bool isFinal(unsigned char byte) { return byte >= 0x40 && byte <= 0x7E; }

}

void TerminalModes::observe(std::string_view chunk) {
    for (std::size_t i = 0; i < chunk.size(); ++i) {
        // Most output is plain text: in the ground state only an escape matters, so jump to the next one.
        if (state_ == State::ground) {
            // find gives npos when no escape remains, and returning then also keeps the loop's ++i
            // from wrapping npos round to zero.
            i = chunk.find(static_cast<char>(escape), i);
            if (i == std::string_view::npos) return;
        }
        step(static_cast<unsigned char>(chunk[i]));
    }
}

void TerminalModes::step(unsigned char byte) {
    switch (state_) {
    case State::ground:
        if (byte == escape) state_ = State::escape;
        return;
    case State::escape:
        switch (byte) {
        // A second escape starts the sequence afresh, so the state stays escape.
        case escape: return;
        case '=': applicationKeypad_ = true; break;
        case '>': applicationKeypad_ = false; break;
        case '[': state_ = State::csi; return;
        case 'c':  // full reset
            enabled_.clear();
            cursorHidden_ = false;
            applicationKeypad_ = false;
            break;
        default: break;
        }
        state_ = State::ground;
        return;
    case State::csi:
        // An escape inside any unfinished sequence abandons it and starts a new one, here and in
        // the states below.
        if (byte == escape)
            state_ = State::escape;
        else if (byte == '?') {
            params_.clear();
            current_.reset();
            state_ = State::privateParams;
        } else
            state_ = isFinal(byte) ? State::ground : State::ignore;
        return;
    case State::privateParams:
        if (byte == escape)
            state_ = State::escape;
        else if (byte >= '0' && byte <= '9')
            // Capped so that an endless run of digits cannot overflow.
            current_ = std::min(current_.value_or(0) * 10 + (byte - '0'), 100000);
        else if (byte == ';') {
            // Only the first 16 parameters count; keeping no more bounds what a long run of ";1" costs.
            if (current_ && params_.size() < 16) params_.push_back(*current_);
            current_.reset();
        } else if (byte == 'h' || byte == 'l') {
            // With "?1;1049h" the ';' stores 1 and the 'h' stores 1049, so apply sees {1, 1049};
            // an empty parameter, as in "?;25h", stores nothing.
            if (current_ && params_.size() < 16) params_.push_back(*current_);
            apply(byte == 'h');
            state_ = State::ground;
        } else
            state_ = isFinal(byte) ? State::ground : State::ignore;
        return;
    case State::ignore:
        if (byte == escape)
            state_ = State::escape;
        else if (isFinal(byte))
            state_ = State::ground;
        return;
    }
}

void TerminalModes::apply(bool set) {
    // Mode 25 works the other way round: setting it shows the cursor, so cursorHidden_ is its
    // negation; modes outside tracked are dropped.
    for (int mode : params_) {
        if (mode == 25)
            cursorHidden_ = !set;
        else if (std::find(tracked.begin(), tracked.end(), mode) != tracked.end()) {
            if (set)
                enabled_.insert(mode);
            else
                enabled_.erase(mode);
        }
    }
}

std::string TerminalModes::restoreSequence() const {
    constexpr std::array<int, 3> alternateScreens{1049, 1047, 47};
    // With 2004, 1 and 1049 enabled and the cursor hidden, the result is ESC[?1049h ESC[?1h
    // ESC[?2004h ESC[?25l.
    std::vector<int> order;
    for (int mode : alternateScreens)
        if (enabled_.contains(mode)) order.push_back(mode);
    for (int mode : enabled_)  // ascending
        if (std::find(alternateScreens.begin(), alternateScreens.end(), mode) == alternateScreens.end())
            order.push_back(mode);

    std::string sequence;
    for (int mode : order) sequence += "\x1b[?" + std::to_string(mode) + "h";
    if (cursorHidden_) sequence += "\x1b[?25l";
    if (applicationKeypad_) sequence += "\x1b=";
    return sequence;
}
