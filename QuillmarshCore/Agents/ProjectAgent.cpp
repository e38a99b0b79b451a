#include "QuillmarshCore/Agents/ProjectAgent.h"

#include "Platform/Text.h"

namespace OwnCommand {

std::optional<std::string> cleaned(const std::optional<std::string>& command) {
    if (!command) return std::nullopt;
    std::string text = Text::trimmed(*command);
    if (text.empty()) return std::nullopt;
    for (std::string_view breaker : {"\n", "\v", "\f", "\r", "\u0085", "\u2028", "\u2029"})
        if (text.find(breaker) != std::string::npos) return std::nullopt;
    return text;
}

}
