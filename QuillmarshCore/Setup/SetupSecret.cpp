/*
 * Accepts a key only as 1 to 512 characters from a narrow set, and keeps it out of output:
 * streaming writes the fixed description, and `redact` swaps each occurrence of the key in a text
 * for the prefix-and-ellipsis form.
 */
#include "QuillmarshCore/Setup/SetupSecret.h"

#include "PennoakCore/Client/ServiceKey.h"

#include <algorithm>
#include <ostream>

std::optional<SetupSecret> SetupSecret::make(std::string_view text) {
    if (text.empty() || text.size() > 512) return std::nullopt;
    auto allowed = [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
               c == '.';
    };
    if (!std::all_of(text.begin(), text.end(), allowed)) return std::nullopt;
    return SetupSecret(std::string(text));
}

std::string SetupSecret::hiddenForm() { return std::string(Pennoak::keyPrefix) + "_…"; }

std::string SetupSecret::redact(std::string_view text) const {
    std::string out;
    auto hidden = hiddenForm();
    std::size_t from = 0;
    while (true) {
        // `make` never accepts empty text, so a made key has at least one character and `from`
        // always moves forward. With key "ab" and text "xabyab", `out` becomes "x", the hidden
        // form, "y", the hidden form.
        auto at = text.find(value_, from);
        if (at == std::string_view::npos) break;
        out.append(text.substr(from, at - from));
        out += hidden;
        from = at + value_.size();
    }
    out.append(text.substr(from));
    return out;
}

std::ostream& operator<<(std::ostream& stream, const SetupSecret& secret) { return stream << secret.description(); }
