#pragma once
// A word of the service's that the system may not know yet, kept as written when it does not: for
// models whose unfamiliar words must stay apart and be shown, where `LenientEnum` alone would fold
// them all into one catch-all.
#include "Platform/EnumWords.h"

#include <string>
#include <string_view>

// A case of `E`, or, for a word `E` does not know, its catch-all with that word kept as written,
// so two unfamiliar words stay apart and the word can still be shown. Known cases keep no word.
template <LenientEnum E>
struct Worded {
    E value = E(EnumWords<E>::unknown);
    std::string word;  // the unfamiliar word; empty for a known case

    Worded() = default;
    Worded(E known) : value(known) {}

    // The case whose wire word is exactly `text`; any other text (the catch-all's own word included)
    // is kept as an unfamiliar word.
    static Worded of(std::string_view text) {
        Worded result;
        if (auto c = fromRawValue<E>(text); c && *c != result.value) return Worded(*c);
        result.word = std::string(text);
        return result;
    }
    // The wire word of a known case, else the kept word.
    std::string raw() const { return isUnknown() ? word : std::string(rawValue(value)); }
    bool isUnknown() const { return value == E(EnumWords<E>::unknown); }
    bool operator==(const Worded&) const = default;
};
