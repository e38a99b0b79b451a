#pragma once
// Loose values from JSON fixtures written inline, for the tests of the channel's readers.
#include "Platform/LooseJSON.h"

#include <gtest/gtest.h>

#include <string_view>

namespace LooseReading {

inline LooseJSON loose(std::string_view json) {
    auto value = LooseJSON::parse(json);
    if (!value) ADD_FAILURE() << "not JSON: " << json;
    return value.value_or(LooseJSON());
}

}
