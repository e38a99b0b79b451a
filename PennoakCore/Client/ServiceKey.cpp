/*
 * Masks the service's keys in text down to their marker, the prefix and an underscore, and finds
 * where a key cut off at the end of a text begins.
 */
#include "PennoakCore/Client/ServiceKey.h"

#include <algorithm>

namespace Pennoak {

namespace {

bool isKeyCharacter(char c) { return c > ' ' && c <= '~'; }

std::string marker() { return std::string(keyPrefix) + "_"; }

}

std::string maskedKeys(std::string_view text) {
    const auto prefix = marker();
    std::string out;
    out.reserve(text.size());
    std::size_t done = 0;
    // Searching on from done skips any marker inside a key already masked: "pnok_pnok_x" becomes
    // "pnok_…".
    for (auto at = text.find(prefix); at != std::string_view::npos; at = text.find(prefix, done)) {
        auto end = at + prefix.size();
        while (end < text.size() && isKeyCharacter(text[end])) ++end;
        out.append(text, done, at + prefix.size() - done);  // what comes before the key, and its prefix
        // A bare marker with no key characters after it is kept without "…".
        if (end > at + prefix.size()) out += "\u2026";
        done = end;
    }
    out.append(text, done);
    return out;
}

std::optional<std::size_t> unfinishedKeyStart(std::string_view text) {
    const auto prefix = marker();
    auto run = text.size();
    while (run > 0 && isKeyCharacter(text[run - 1])) --run;
    if (auto at = text.find(prefix, run); at != std::string_view::npos) return at;
    // Tries the longest partial marker first, never longer than the trailing run: for "see pn" the
    // run starts at 4, "pn" matches, and the result is 4.
    for (auto length = std::min(prefix.size() - 1, text.size() - run); length > 0; --length)
        if (text.ends_with(std::string_view(prefix).substr(0, length))) return text.size() - length;
    return std::nullopt;
}

}
