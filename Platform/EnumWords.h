#pragma once
// The one way an enum maps its cases to the words it is written and read as: a table of
// (case, word) pairs, declared once beside the enum by specialising `EnumWords`:
//
//     template <> struct EnumWords<Pane::Kind> {
//         static constexpr std::pair<Pane::Kind, std::string_view> cases[] = {
//             {Pane::Kind::terminal, "terminal"}, {Pane::Kind::agent, "agent"}};
//         static constexpr Pane::Kind unknown = Pane::Kind::terminal;  // only for lenient enums
//     };
//
// `rawValue` and `fromRawValue` read the table both ways. A table with an `unknown` case makes the
// enum a `LenientEnum`: a word it does not know reads as that catch-all (see Platform/Lenient.h for
// its JSON codec). The words are compared exactly: letter case counts and nothing is trimmed.
// Knows nothing of JSON, so a header that only declares words stays light.
#include <concepts>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

template <class E>
struct EnumWords;

template <class E>
concept WordedEnum = std::is_enum_v<E> && requires {
    EnumWords<E>::cases;
};

template <class E>
concept LenientEnum = WordedEnum<E> && requires {
    { EnumWords<E>::unknown } -> std::convertible_to<E>;
};

// The word of `value`. Every case has a row; a value outside the table (which only a cast can
// make) gives the catch-all's word, or "" for a table without one.
template <WordedEnum E>
constexpr std::string_view rawValue(E value) {
    for (const auto& [c, word] : EnumWords<E>::cases)
        if (c == value) return word;
    if constexpr (LenientEnum<E>) {
        for (const auto& [c, word] : EnumWords<E>::cases)
            if (c == E(EnumWords<E>::unknown)) return word;
    }
    return {};
}

// The case whose word is exactly `word` (letter case counts, no trimming); nothing otherwise.
template <WordedEnum E>
constexpr std::optional<E> fromRawValue(std::string_view word) {
    for (const auto& [c, w] : EnumWords<E>::cases)
        if (w == word) return c;
    return std::nullopt;
}

// The value itself, or nothing when it is the catch-all.
template <LenientEnum E>
constexpr std::optional<E> known(E value) {
    if (value == E(EnumWords<E>::unknown)) return std::nullopt;
    return value;
}
