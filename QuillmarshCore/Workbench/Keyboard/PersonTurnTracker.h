#pragma once
// Whether the person's own input is being handled: an event being dispatched, a menu open, or the
// keyboard hop each closed menu still owes. Ends and hops with nothing to match are counted in
// `unmatched` and change nothing else.
#include <cstdint>

class PersonTurnTracker {
public:
    std::int64_t dispatchDepth() const { return dispatchDepth_; }
    std::int64_t menuDepth() const { return menuDepth_; }
    std::int64_t menuHopsOwed() const { return menuHopsOwed_; }
    std::int64_t unmatched() const { return unmatched_; }

    void dispatchBegan() { ++dispatchDepth_; }
    void dispatchEnded() { fall(dispatchDepth_); }
    void menuBegan() { ++menuDepth_; }
    void menuEnded() {
        fall(menuDepth_);
        ++menuHopsOwed_;
    }
    void hopped() { fall(menuHopsOwed_); }

    bool active() const { return dispatchDepth_ > 0 || menuDepth_ > 0 || menuHopsOwed_ > 0; }

    bool operator==(const PersonTurnTracker&) const = default;

private:
    void fall(std::int64_t& count) {
        if (count > 0)
            --count;
        else
            ++unmatched_;
    }

    std::int64_t dispatchDepth_ = 0;
    std::int64_t menuDepth_ = 0;
    std::int64_t menuHopsOwed_ = 0;
    std::int64_t unmatched_ = 0;
};
