#pragma once
// Attributing a change of the window's keyboard holder to its cause, from facts the caller gathers
// at that moment. The model's own direct call wins over everything, even the person's turn; a
// setter write wins only for the target it was written for; a change nobody explains is
// `background`, which the model resists with its valve.
#include "QuillmarshCore/Workbench/Keyboard/KeyboardIntent.h"

#include <cstdint>
#include <optional>

struct KeyboardChangeFacts {
    std::optional<std::uint64_t> ourCall = std::nullopt;  // the token of a `focus` being carried out by a direct call
    std::optional<KeyboardTarget> writeTarget = std::nullopt;  // the latest setter write's target
    std::uint64_t writeToken = 0;                              // and its token
    bool dropped = false;                                      // dropped rather than given to a new holder
    bool personTurn = false;                                   // the person's own input is being handled
    std::optional<KeyboardTarget> toolRequest = std::nullopt;  // what an assistive tool asked to focus
    bool assistive = false;                                    // an assistive tool is active
    bool legacy = false;                                       // came through a path marked legacy

    bool operator==(const KeyboardChangeFacts&) const = default;
};

namespace KeyboardDriverRules {

KeyboardIntent::Cause cause(const KeyboardTarget& holder, const KeyboardChangeFacts& facts);
// While an assistive tool is active, a change to a field, list, overlay or foreign holder cannot be
// told apart from the tool's doing.
bool indistinct(const KeyboardTarget& target, bool assistive);
// Terminals, canvases and the editor see an assistive tool's request to focus them.
bool seesToolRequests(const KeyboardTarget& target);
// The three commands and the two overlay inputs decide the keyboard themselves.
bool endsTheReaffirm(const KeyboardIntent::Input& input);

}
