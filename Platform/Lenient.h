#pragma once
// Two ways of keeping one unfamiliar word or one unreadable entry from failing a whole service
// answer or stored document.
//
// `LenientEnum`: an enum with wire words that turns a word it does not know into its catch-all
// case. An enum takes part by specialising `LenientEnumWords`:
//
//     template <> struct LenientEnumWords<Pennoak::Status> {
//         static constexpr std::pair<Pennoak::Status, std::string_view> cases[] = {...};
//         static constexpr Pennoak::Status unknown = Pennoak::Status::unknown;
//     };
//
// It then decodes from and encodes to one JSON text. Only texts are lenient: a number, null or
// an object still fails. The word that was read is not kept; writing the catch-all writes its own word.
//
// `Lenient<T>`: one value that is absent when it cannot be decoded, for whatever reason. Its owner
// reads a list of them and keeps the present values in order (`Lenient<T>::presentValues`);
// nothing reports how many were dropped.
#include "Platform/Json.h"

#include <concepts>
#include <exception>
#include <type_traits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

template <class E>
struct LenientEnumWords;

template <class E>
concept LenientEnum = std::is_enum_v<E> && requires {
    { LenientEnumWords<E>::unknown } -> std::convertible_to<E>;
    LenientEnumWords<E>::cases;
};

// The wire word of `value`.
template <LenientEnum E>
std::string_view rawValue(E value) {
    for (const auto& [c, word] : LenientEnumWords<E>::cases)
        if (c == value) return word;
    return rawValue(E(LenientEnumWords<E>::unknown));
}

// The case whose wire word is exactly `word` (letter case counts, no trimming); nothing otherwise.
template <LenientEnum E>
std::optional<E> fromRawValue(std::string_view word) {
    for (const auto& [c, w] : LenientEnumWords<E>::cases)
        if (w == word) return c;
    return std::nullopt;
}

// The value itself, or nothing when it is the catch-all.
template <LenientEnum E>
std::optional<E> known(E value) {
    if (value == E(LenientEnumWords<E>::unknown)) return std::nullopt;
    return value;
}

template <class T>
struct Lenient {
    std::optional<T> value = std::nullopt;

    static Lenient fromJson(const Json::Value& v) {
        try {
            return Lenient{Json::decode<T>(v)};
        } catch (const std::exception&) { return Lenient{}; }
    }
    bool operator==(const Lenient&) const = default;

    static std::vector<T> presentValues(std::vector<Lenient> entries) {
        std::vector<T> out;
        for (auto& entry : entries)
            if (entry.value) out.push_back(std::move(*entry.value));
        return out;
    }
};

namespace Json {

template <LenientEnum E>
struct Codec<E> {
    static E decode(const Value& v) {
        if (!v.is_string()) typeMismatch(v, "a string");
        return fromRawValue<E>(v.get_ref<const std::string&>()).value_or(E(LenientEnumWords<E>::unknown));
    }
    static Value encode(E v) { return std::string(rawValue(v)); }
};

}
