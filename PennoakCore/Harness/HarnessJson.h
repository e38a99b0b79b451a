#pragma once
// Writing the keys the harness models always write, set or not: an absent value as JSON null, so
// a reader tells "cleared" from "not sent".
#include "Platform/Json.h"

#include <optional>

namespace HarnessJson {

template <class T>
Json::Value orNull(const std::optional<T>& value) {
    return value ? Json::encode(*value) : Json::Value(nullptr);
}

}
