#pragma once
// What a click landed on during one event dispatch, handed back when the click should decide who
// holds the keyboard: when the holder resigns during the dispatch or when the dispatch ends, unless
// a command or overlay input already decided it. `T` is whatever the caller's clicks land on.
#include "QuillmarshCore/Workbench/Keyboard/KeyboardDriverRules.h"

#include <optional>

template <class T>
class KeyboardHitTest {
public:
    const std::optional<T>& hit() const { return hit_; }
    bool spent() const { return spent_; }

    // At the start of a click's dispatch.
    void hitTested(std::optional<T> hit) {
        hit_ = std::move(hit);
        spent_ = false;
    }
    // Every input sent to the keyboard model during the dispatch.
    void delivered(const KeyboardIntent::Input& input) {
        if (hit_ && KeyboardDriverRules::endsTheReaffirm(input)) spent_ = true;
    }
    // The holder resigns: the hit, once, when it is not spent and `holds` accepts it.
    template <class Holds>
    std::optional<T> holderLeaving(const Holds& holds) {
        if (!hit_ || spent_ || !holds(*hit_)) return std::nullopt;
        std::optional<T> out = std::move(hit_);
        hit_.reset();
        return out;
    }
    // The same question at the dispatch's end, which then forgets the hit either way.
    template <class Holds>
    std::optional<T> dispatchEnded(const Holds& holds) {
        std::optional<T> out;
        if (hit_ && !spent_ && holds(*hit_)) out = std::move(hit_);
        hit_.reset();
        spent_ = false;
        return out;
    }

    bool operator==(const KeyboardHitTest&) const = default;

private:
    std::optional<T> hit_;
    bool spent_ = false;
};
