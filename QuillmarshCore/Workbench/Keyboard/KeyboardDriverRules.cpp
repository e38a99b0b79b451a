/*
 * Names the cause of a keyboard-holder change by testing facts in a fixed order, where earlier
 * facts win. The helpers classify targets and inputs by kind.
 */
#include "QuillmarshCore/Workbench/Keyboard/KeyboardDriverRules.h"

namespace KeyboardDriverRules {

KeyboardIntent::Cause cause(const KeyboardTarget& holder, const KeyboardChangeFacts& facts) {
    using Cause = KeyboardIntent::Cause;
    if (facts.ourCall) return Cause::driver(*facts.ourCall);
    // A setter write counts only for the holder it targeted, even during the person's turn. If
    // `personTurn` is set and `writeTarget` equals the holder, the cause is the driver, with
    // `writeToken`.
    if (facts.writeTarget == holder) return Cause::driver(facts.writeToken);
    if (facts.dropped) return Cause::of(Cause::Kind::dropped);
    if (facts.personTurn) return Cause::of(Cause::Kind::person);
    if (facts.toolRequest == holder) return Cause::of(Cause::Kind::assistive);
    // Only checked once no tool request named this holder.
    if (indistinct(holder, facts.assistive)) return Cause::of(Cause::Kind::unknownWhileAssistive);
    // What is left unexplained is `legacy` when the change came through a legacy path, and
    // `background` otherwise.
    return Cause::of(facts.legacy ? Cause::Kind::legacy : Cause::Kind::background);
}

bool indistinct(const KeyboardTarget& target, bool assistive) {
    using Kind = KeyboardTarget::Kind;
    if (!assistive) return false;
    switch (target.kind()) {
    case Kind::field:
    case Kind::list:
    case Kind::overlay:
    case Kind::foreign: return true;
    case Kind::terminal:
    case Kind::canvas:
    case Kind::editor:
    case Kind::window: return false;
    }
    // Reached only for a kind outside the enumeration.
    return false;
}

bool seesToolRequests(const KeyboardTarget& target) {
    using Kind = KeyboardTarget::Kind;
    return target.kind() == Kind::terminal || target.kind() == Kind::canvas || target.kind() == Kind::editor;
}

bool endsTheReaffirm(const KeyboardIntent::Input& input) {
    using Input = KeyboardIntent::Input;
    return std::holds_alternative<Input::Command>(input.value) ||
           std::holds_alternative<Input::CommandKeeping>(input.value) ||
           std::holds_alternative<Input::CommandIfOwner>(input.value) ||
           std::holds_alternative<Input::OverlayOpened>(input.value) ||
           std::holds_alternative<Input::OverlayClosed>(input.value);
}

}
