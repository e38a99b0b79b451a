#pragma once
// The question asked before a terminal is closed while its agent still has a session open.
#include "QuillmarshCore/Agents/AgentState.h"

#include <optional>
#include <string>
#include <string_view>

namespace PaneClosing {

struct Confirmation {
    std::string question;
    std::string detail;
    std::string confirm;  // the confirming button
    bool operator==(const Confirmation&) const = default;
};

// None unless the terminal runs an agent that has not ended and the pane is awake. The question
// names the work item's ref when there is one, else the pane's title.
std::optional<Confirmation> confirmation(bool running, const std::optional<AgentState::Phase>& agent,
                                         const std::optional<std::string>& ref, std::string_view title, bool asleep);

}
