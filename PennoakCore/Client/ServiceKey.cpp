#include "PennoakCore/Client/ServiceKey.h"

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
    for (auto at = text.find(prefix); at != std::string_view::npos; at = text.find(prefix, done)) {
        auto end = at + prefix.size();
        while (end < text.size() && isKeyCharacter(text[end])) ++end;
        out.append(text, done, at + prefix.size() - done);  // what comes before the key, and its prefix
        if (end > at + prefix.size()) out += "\u2026";
        done = end;
    }
    out.append(text, done);
    return out;
}

}
