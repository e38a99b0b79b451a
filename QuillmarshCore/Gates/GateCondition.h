#pragma once
// Whether a gate with a "when" condition is needed for the branch's changes. The one condition the
// system can check is the front-end one, against the harness's frontend_paths and
// frontend_excluded patterns; any other is prose for the agent, and the gate counts as needed.
#include "QuillmarshCore/Harness/Harness.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct GateCondition {
    enum class Kind {
        applies,    // the condition holds; the sentence names what matched
        notNeeded,  // it does not hold: the gate need not run
        unchecked,  // it can't be decided; the gate counts as needed
        always,     // the gate has no condition
    };
    Kind kind = Kind::always;
    std::string sentence;  // empty for `always`

    bool operator==(const GateCondition&) const = default;

    bool skips() const { return kind == Kind::notNeeded; }

    // `changed` is the world's changed paths; absent when they couldn't be read.
    static GateCondition evaluate(const Harness::Gate& gate, const Harness& harness,
                                  const std::optional<std::vector<std::string>>& changed);
    // Whether `text`, lower-cased and with everything but letters left out, reads "frontendaffected".
    static bool isFrontEnd(std::string_view text);
};
