/*
 * Checks that Json5::parse reads the JSON5 forms (comments, bare and unusual keys, single quotes,
 * escaped line breaks, trailing commas, hex numbers, signs, bare decimal points) into the values
 * plain JSON would give, and returns nothing for broken or empty text. Each result is compared by
 * its compact JSON.
 */
#include "Platform/Json5.h"
#include "Platform/Json.h"

#include <gtest/gtest.h>

namespace {

TEST(Json5, ReadsTheSupersetAndRefusesWhatIsNoValue) {
    struct Case {
        std::string text;
        std::optional<std::string> json;  // compact JSON, or nothing
    };
    const Case cases[] = {
        {R"({"a": 1})", R"({"a":1})"},
        {"// a comment\n{a: 1, /* inner */ b_$: [1, 2,],}\n", R"({"a":1,"b_$":[1,2]})"},
        {"{'it\\'s': 'say \"hi\"', x: 'line\\\nbreak'}", R"({"it's":"say \"hi\"","x":"linebreak"})"},
        {"[0x1F, +2, .5, 5., -0x10, 1e3]", "[31,2,0.5,5.0,-16,1000.0]"},
        {"{a: null, b: true, c: false}", R"({"a":null,"b":true,"c":false})"},
        {"{a: 1", std::nullopt},
        {"/* open", std::nullopt},
        {"[Infinity]", std::nullopt},
        {"{a: b}", std::nullopt},
        {"'unterminated", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        auto value = Json5::parse(c.text);
        EXPECT_EQ(value ? std::optional(Json::compact(*value)) : std::nullopt, c.json) << c.text;
    }
}

}
