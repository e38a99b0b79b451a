/*
 * Applies the keyboard-ownership model: `handle` turns each input into changes to the level stack,
 * the epoch and the grab record, collecting effects as it goes, and `reconcile` compares the top
 * owner with a window snapshot to ask for focus. Every owner decision ends in `newEpoch`, which
 * also forgets grab times and the last attempt, so the next reconcile may ask again. Frames leave
 * the stack only through `pop`, the sole source of overlay dismissals.
 */
#include "QuillmarshCore/Workbench/Keyboard/KeyboardIntent.h"

#include <algorithm>
#include <string>

namespace {

// Merges the lambdas into one visitor for a single `std::visit`.
template <class... Cases>
struct Overloaded : Cases... {
    using Cases::operator()...;
};
template <class... Cases>
Overloaded(Cases...) -> Overloaded<Cases...>;

}

KeyboardIntent::Owner KeyboardIntent::effective() const {
    const KeyboardTarget& owner = levels_.back().owner;
    return owner.isConcrete() ? Owner{owner} : Owner::handsOff();
}

// Clearing `lastTry_` lets `reconcile` ask again after any owner decision; grabs made before the
// decision no longer count toward the valve.
void KeyboardIntent::newEpoch() {
    ++epoch_;
    grabTimes_.clear();
    lastTry_.reset();
}

// Dismissals go top down: levels [base, A, B] with `from` 1 yield B, then A, and only then are the
// frames erased.
void KeyboardIntent::pop(std::size_t from, std::vector<Effect>& effects) {
    // Only overlays are ever stacked above the base, and the base is never popped.
    from = std::max<std::size_t>(from, 1);
    for (std::size_t i = levels_.size(); i-- > from;)
        if (auto id = levels_[i].owner.overlayID()) effects.push_back(Effect::dismissOverlay(*id, levels_[i].opening));
    if (from < levels_.size()) levels_.erase(levels_.begin() + std::ptrdiff_t(from), levels_.end());
}

void KeyboardIntent::setBase(const KeyboardTarget& target) {
    // An unchanged owner keeps its level and its `held` flag.
    if (levels_.front().owner != target) levels_.front() = Level{target, 0, false};
}

void KeyboardIntent::choose(const KeyboardTarget& target, std::vector<Effect>& effects) {
    if (top().owner == target)
        newEpoch();
    else
        adopt(target, effects);
}

void KeyboardIntent::adopt(const KeyboardTarget& target, std::vector<Effect>& effects) {
    // An owner already stacked as a frame is brought to the top; the base is not searched, so a
    // target equal to it drops all frames and is reported adopted.
    for (std::size_t i = levels_.size(); i-- > 1;)
        if (levels_[i].owner == target) {
            pop(i + 1, effects);
            newEpoch();
            return;
        }
    pop(1, effects);
    setBase(target);
    newEpoch();
    if (target.isConcrete()) effects.push_back(Effect::adopted(target));
}

void KeyboardIntent::noteHolder(const KeyboardTarget& target) {
    if (top().owner != target) return;
    top().held = true;
    lastTry_.reset();
}

void KeyboardIntent::background(const KeyboardTarget& target, double at, std::vector<Effect>& effects) {
    // A hands-off model is not steered by grabs, and a grab by the owner is no grab.
    if (!top().owner.isConcrete() || top().owner == target) return;
    while (!grabTimes_.empty() && at - grabTimes_.front() >= valveWindow) grabTimes_.erase(grabTimes_.begin());
    grabTimes_.push_back(at);
    if (grabTimes_.size() < valve) return;  // resisted: the next reconcile asks for the owner back
    // `adopt` clears the grab times through `newEpoch`, so they are copied first.
    std::vector<double> grabs = grabTimes_;
    effects.push_back(Effect::valveTripped(target));
    adopt(target, effects);
    // Kept, so that a further grab while two are still inside the window trips the valve again.
    grabTimes_ = std::move(grabs);
}

std::vector<KeyboardIntent::Effect> KeyboardIntent::handle(const Input& input) {
    std::vector<Effect> effects;
    std::visit(Overloaded{
                   [&](const Input::Command& c) {
                       pop(1, effects);
                       setBase(c.target);
                       newEpoch();
                   },
                   [&](const Input::CommandKeeping& c) {
                       // Frames survive only when the top owner is one to keep.
                       if (!c.keep.contains(top().owner)) {
                           pop(1, effects);
                           setBase(c.orElse);
                       }
                       newEpoch();
                   },
                   [&](const Input::CommandIfOwner& c) {
                       // Checks the base, not the top, and keeps frames, so an open overlay keeps
                       // the keyboard while the base changes beneath it.
                       if (!c.owners.contains(base().owner)) return;
                       setBase(c.then);
                       newEpoch();
                   },
                   [&](const Input::OverlayOpened& o) {
                       // A new opening of the same overlay replaces its frame silently.
                       KeyboardTarget owner = KeyboardTarget::overlay(o.id);
                       // Older frames of the same overlay go without a dismiss effect, and the new
                       // frame starts not held.
                       std::vector<Level> kept{levels_.front()};
                       for (std::size_t i = 1; i < levels_.size(); ++i)
                           if (levels_[i].owner != owner) kept.push_back(levels_[i]);
                       levels_ = std::move(kept);
                       levels_.emplace_back(owner, o.opening, false);
                       newEpoch();
                   },
                   [&](const Input::OverlayClosed& o) {
                       KeyboardTarget owner = KeyboardTarget::overlay(o.id);
                       for (std::size_t i = levels_.size(); i-- > 1;)
                           if (i < levels_.size() && levels_[i].owner == owner && levels_[i].opening == o.opening) {
                               pop(i, effects);
                               newEpoch();
                           }
                   },
                   [&](const Input::Settled& s) {
                       for (std::size_t i = levels_.size(); i-- > 1;)
                           if (i < levels_.size() && !s.drawn.contains(levels_[i].owner)) {
                               pop(i, effects);
                               newEpoch();
                           }
                       // An undrawn base falls back to the window, leaving the model hands off.
                       if (base().owner.isConcrete() && !s.drawn.contains(base().owner)) {
                           levels_.front() = Level{KeyboardTarget::window(), 0, false};
                           newEpoch();
                       }
                   },
                   [&](const Input::Changed& c) {
                       // Kept for `goesBack`; older reports are still handled here.
                       latest_ = std::max(latest_, c.at);
                       using Kind = Cause::Kind;
                       switch (c.cause.kind) {
                       case Kind::dropped: break;
                       case Kind::person:
                       case Kind::legacy:
                       case Kind::assistive:
                       // A change by the person or assistive tech is taken as the owner.
                       case Kind::unknownWhileAssistive: choose(c.holder, effects); break;
                       case Kind::background: background(c.holder, c.at, effects); break;
                       case Kind::driver:
                           if (setter_ && setter_->target == c.holder) setter_.reset();
                           break;
                       }
                       // Runs for every cause, dropped included.
                       noteHolder(c.holder);
                   },
                   [&](const Input::Reaffirmed& r) {
                       choose(r.target, effects);
                       noteHolder(r.target);
                   },
                   // The failed attempt stays as `lastTry`, so it is not repeated until the epoch, the
                   // holder or the target's presence changes.
                   [&](const Input::FocusFailed&) {},
               },
               input.value);
    // A pending setter request for a target no longer on top is withdrawn, after the input's own
    // effects.
    if (setter_ && setter_->target != top().owner) {
        effects.push_back(Effect::withdraw(setter_->target, setter_->token));
        setter_.reset();
    }
    return effects;
}

std::vector<KeyboardIntent::Effect> KeyboardIntent::reconcile(const Snapshot& snapshot) {
    KeyboardTarget want = top().owner;
    if (!want.isConcrete()) return {};
    if (snapshot.actual == want) {
        top().held = true;
        lastTry_.reset();
        return {};
    }
    // An absent target records no attempt, so it is asked for once it appears.
    auto present = snapshot.inWindow.find(want);
    if (present == snapshot.inWindow.end()) return {};
    Try attempt{epoch_, want, snapshot.actual, present->second};
    // A request is repeated only when epoch, wanted owner, holder or presence has changed, so a
    // failed focus is not retried unchanged.
    if (lastTry_ == attempt) return {};
    lastTry_ = attempt;
    // The token is the epoch, so a late answer can be matched and the request withdrawn if the
    // owner moves on.
    if (want.focusedBySetter()) setter_ = Setter{want, epoch_};
    // The caret comes back only if this level's owner already held the keyboard.
    return {Effect::focus(want, epoch_, top().held)};
}

std::string KeyboardIntent::Effect::description() const {
    return std::visit(Overloaded{
                          [](const Focus& f) {
                              return "focus " + f.target.description() + " token " + std::to_string(f.token) +
                                     (f.restoreCaret ? " restoring the caret" : "");
                          },
                          [](const Withdraw& w) {
                              return "withdraw " + w.target.description() + " token " + std::to_string(w.token);
                          },
                          [](const DismissOverlay& d) {
                              return "dismiss overlay(" + std::to_string(int(d.id)) + ") opening " +
                                     std::to_string(d.opening);
                          },
                          [](const Adopted& a) { return "adopted " + a.target.description(); },
                          [](const ValveTripped& v) { return "valve tripped by " + v.target.description(); },
                      },
                      value);
}
