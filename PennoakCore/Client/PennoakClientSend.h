#pragma once
// The JSON layer's templates of `PennoakClient` (`send`, `decode`), apart from its header so that
// only the source files that make calls read the whole JSON library.
#include "PennoakCore/Client/PennoakClient.h"
#include "Platform/Json.h"
#include "Platform/JsonOutOfRange.h"

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

template <class T>
T PennoakClient::send(std::string_view method, std::string_view path, const Json::Value& body, bool authorized) const {
    return send<T>(method, path, std::optional<std::string>(Json::compact(body)), authorized);
}

// A type declaring `static constexpr bool readsRecordsApart = true` (a page that skips the records
// it can't read) lets a number beyond a double's range fail only the record holding it.
template <class T>
T PennoakClient::decode(std::string_view body) {
    constexpr bool exact = requires { requires T::exactNumbers; };
    constexpr bool apart = requires { requires T::readsRecordsApart; };
    return Json::decode<T>(Json::parse(body, exact ? Json::Numbers::exact : Json::Numbers::nearest,
                                       apart ? Json::OutOfRange::failsItsReader : Json::OutOfRange::failsParse));
}

template <class T>
T PennoakClient::send(std::string_view method, std::string_view path, const std::optional<std::string>& json,
                      bool authorized) const {
    Answer answer = exchange(method, path, json, authorized, "application/json", defaultTimeout);
    if (answer.status < 200 || answer.status > 299) throw refusal(answer.status, answer.body);
    if constexpr (std::is_same_v<T, Empty>) {
        return Empty{};
    } else {
        try {
            return decode<T>(answer.body);
        } catch (const Json::DecodeError& e) {
            throw APIError::server(answer.status, std::string("Unexpected response shape: ") + e.what());
        }
    }
}
