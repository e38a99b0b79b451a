/*
 * Matches a typed query against a row's text piece by piece after folding both sides, and words
 * the line shown when nothing matches.
 */
#include "QuillmarshCore/Boards/GroupedList.h"

#include "Platform/Text.h"

#include <algorithm>

namespace GroupedList {

bool matches(std::string_view text, std::string_view query) {
    const std::string haystack = Text::searchFolded(text);
    // Each piece is found on its own, so pieces match in any order and may overlap.
    return std::ranges::all_of(Text::words(query), [&](const std::string& piece) {
        return haystack.find(Text::searchFolded(piece)) != std::string::npos;
    });
}

std::string noMatch(std::string_view noun, std::string_view query) {
    return "No " + std::string(noun) + " match \u201C" + Text::trimmedSpaces(query) + "\u201D";
}

}
