#pragma once
// Two ways of keeping one unfamiliar word or one unreadable entry from failing a whole service
// answer or stored document.
//
// `LenientEnum` (Platform/EnumWords.h): an enum whose word table names a catch-all case, which a
// word it does not know turns into. It decodes from and encodes to one JSON text. Only texts are
// lenient: a number, null or an object still fails. The word that was read is not kept; writing
// the catch-all writes its own word (`Worded<E>` keeps it).
//
// `Lenient<T>`: one value that is absent when it cannot be decoded, for whatever reason. Its owner
// reads a list of them and keeps the present values in order (`Lenient<T>::presentValues`);
// nothing reports how many were dropped.
#include "Platform/EnumWords.h"
#include "Platform/Json.h"

#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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
        return fromRawValue<E>(v.get_ref<const std::string&>()).value_or(E(EnumWords<E>::unknown));
    }
    static Value encode(E v) { return std::string(rawValue(v)); }
};

}
