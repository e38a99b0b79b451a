#pragma once
// One table of key cases per model: for each key, what a missing, null and mistyped value does.
#include "Platform/Json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ModelCases {

enum class Kind {
    required,    // missing, null and mistyped all fail
    optional,    // missing and null give the same value; mistyped fails
    lenient,     // an enum word: an unfamiliar word decodes; missing, null and a number fail
    bestEffort,  // missing, null and mistyped all decode, to the same value
};

struct Key {
    std::string pointer;  // a JSON pointer into the valid object, "/user/email"
    Kind kind;
    Json::Value mistyped;  // a value of another JSON type
};

inline Json::Value with(Json::Value object, const std::string& pointer, std::optional<Json::Value> value) {
    Json::Value::json_pointer at(pointer);
    if (value) {
        object[at] = *value;
    } else if (object[at.parent_pointer()].is_object()) {
        object[at.parent_pointer()].erase(at.back());
    }  // a list element cannot be missing: it stays as it is
    return object;
}

template <class T>
bool decodes(const Json::Value& v) {
    try {
        Json::decode<T>(v);
        return true;
    } catch (const Json::DecodeError&) { return false; }
}

// Checks every key of `keys` against `valid` (which must decode), and that keys the model does
// not name are ignored and that encoding and decoding again gives an equal value.
template <class T>
void check(const Json::Value& valid, const std::vector<Key>& keys) {
    const T original = Json::decode<T>(valid);
    EXPECT_EQ(Json::decode<T>(Json::parse(Json::compact(Json::encode(original)))), original) << "round trip";
    EXPECT_EQ(Json::decode<T>(with(valid, "/someKeyNobodyNamed", Json::Value{{"x", 1}})), original) << "unknown key";
    for (const auto& key : keys) {
        auto missing = with(valid, key.pointer, std::nullopt);
        auto null = with(valid, key.pointer, nullptr);
        auto mistyped = with(valid, key.pointer, key.mistyped);
        switch (key.kind) {
        case Kind::required:
            if (missing != valid) { EXPECT_FALSE(decodes<T>(missing)) << key.pointer << " missing"; }
            EXPECT_FALSE(decodes<T>(null)) << key.pointer << " null";
            EXPECT_FALSE(decodes<T>(mistyped)) << key.pointer << " mistyped";
            break;
        case Kind::optional:
            ASSERT_TRUE(decodes<T>(missing)) << key.pointer << " missing";
            ASSERT_TRUE(decodes<T>(null)) << key.pointer << " null";
            EXPECT_EQ(Json::decode<T>(missing), Json::decode<T>(null)) << key.pointer;
            EXPECT_NE(Json::decode<T>(missing), original) << key.pointer << " was ignored";
            EXPECT_FALSE(decodes<T>(mistyped)) << key.pointer << " mistyped";
            break;
        case Kind::lenient:
            EXPECT_FALSE(decodes<T>(missing)) << key.pointer << " missing";
            EXPECT_FALSE(decodes<T>(null)) << key.pointer << " null";
            EXPECT_FALSE(decodes<T>(mistyped)) << key.pointer << " mistyped";
            EXPECT_TRUE(decodes<T>(with(valid, key.pointer, "a_word_from_the_future"))) << key.pointer;
            break;
        case Kind::bestEffort:
            ASSERT_TRUE(decodes<T>(missing)) << key.pointer << " missing";
            ASSERT_TRUE(decodes<T>(null)) << key.pointer << " null";
            ASSERT_TRUE(decodes<T>(mistyped)) << key.pointer << " mistyped";
            EXPECT_EQ(Json::decode<T>(missing), Json::decode<T>(null)) << key.pointer;
            EXPECT_EQ(Json::decode<T>(missing), Json::decode<T>(mistyped)) << key.pointer;
            EXPECT_NE(Json::decode<T>(missing), original) << key.pointer << " was ignored";
            break;
        }
    }
}

}
