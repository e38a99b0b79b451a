/*
 * Tells whether text is shaped like a log's reference by splitting it at its first hyphen; a
 * second hyphen falls into the digit part and fails the digit test.
 */
#include "QuillmarshCore/GateScript.h"

#include <algorithm>

namespace GateScript {

bool isRef(std::string_view text) {
    auto hyphen = text.find('-');
    // The length bound is checked before any splitting.
    if (text.size() > 40 || hyphen == std::string_view::npos) return false;
    std::string_view letters = text.substr(0, hyphen), digits = text.substr(hyphen + 1);
    auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    return !letters.empty() && !digits.empty() && std::ranges::all_of(letters, isLetter) &&
           std::ranges::all_of(digits, isDigit);
}

}
