/*
 * Checks `LooseJSON`, a parsed JSON value whose accessors return something only when the stored
 * type fits and nothing otherwise. `parsed` wraps `parse`. The tests cover integer and text views
 * of numbers and strings, the typed `Loose` readers, object lookup, equality and hashing that
 * ignore key order and number spelling, and rejection of text that is not JSON or is nested too
 * deeply.
 */
#include "Platform/LooseJSON.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

namespace {

// Uses `EXPECT` rather than `ASSERT` so the caller keeps running; text that fails to parse yields
// a default `LooseJSON` and a recorded failure.
LooseJSON parsed(std::string_view text) {
    auto value = LooseJSON::parse(text);
    EXPECT_TRUE(value.has_value()) << text;
    return value.value_or(LooseJSON());
}

}

TEST(LooseJSON, NumbersAndTextsThroughIntAndText) {
    struct Case {
        std::string json;
        std::optional<std::int64_t> integer;
        std::optional<std::string> text;
    };
    // A number gives an integer only when it is whole and, as 999999999999999 against 1e15 shows,
    // smaller than 1e15. Its text is the shortest double form, so 1e15 reads "1e+15" and
    // 18446744073709551615 reads as the double it rounds to. A string gives an integer only for an
    // optional sign followed by digits within the int64 range, which 9223372036854775808 exceeds
    // by one. Booleans, null and arrays give neither view.
    const Case cases[] = {
        {"42.0", 42, "42"},
        {"-3", -3, "-3"},
        {"42.5", std::nullopt, "42.5"},
        {"2.5", std::nullopt, "2.5"},
        {"999999999999999", 999'999'999'999'999, "999999999999999"},
        {"1e15", std::nullopt, "1e+15"},
        {"-1e15", std::nullopt, "-1e+15"},
        {"18446744073709551615", std::nullopt, "18446744073709551616"},
        {R"("42")", 42, "42"},
        {R"("+7")", 7, "+7"},
        {R"("-7")", -7, "-7"},
        {R"(" 7")", std::nullopt, " 7"},
        {R"("7 ")", std::nullopt, "7 "},
        {R"("4.0")", std::nullopt, "4.0"},
        {R"("1e3")", std::nullopt, "1e3"},
        {R"("")", std::nullopt, ""},
        {R"("+")", std::nullopt, "+"},
        {R"("9223372036854775807")", 9223372036854775807, "9223372036854775807"},
        {R"("9223372036854775808")", std::nullopt, "9223372036854775808"},
        {"true", std::nullopt, std::nullopt},
        {"null", std::nullopt, std::nullopt},
        {"[1]", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        auto value = parsed(c.json);
        EXPECT_EQ(value.integer(), c.integer);
        EXPECT_EQ(value.text(), c.text);
        if (auto* number = std::get_if<double>(&value.value())) {  // every text form reads back as the same double
            EXPECT_EQ(std::stod(*value.text()), *number);
        }
    }
}

TEST(LooseJSON, WordsFlagsDatesAndListsReadOnlyTheirOwnType) {
    auto value = parsed(
        R"({"blank":"  ","padded":"\n hi \t","t":true,"one":1,"truth":"true","z":"2025-03-01T10:00:00Z",)"
        R"("ms":"2025-03-01T10:00:00.250Z","day":"2025-03-01","n":null,"list":[1,"a",null,{"e":[]}]})");
    // `words` trims whitespace and gives nothing for a blank string, while `text` keeps the string
    // as written.
    EXPECT_EQ(Loose::words(value["blank"]), std::nullopt);
    EXPECT_EQ(Loose::text(value["blank"]), "  ");
    EXPECT_EQ(Loose::words(value["padded"]), "hi");
    EXPECT_EQ(Loose::flag(value["t"]), true);
    // `flag` reads only real booleans, not 1 or "true".
    EXPECT_EQ(Loose::flag(value["one"]), std::nullopt);
    EXPECT_EQ(Loose::flag(value["truth"]), std::nullopt);
    EXPECT_EQ(Loose::integer(value["t"]), std::nullopt);
    EXPECT_EQ(Loose::words(value["one"]), std::nullopt);
    auto z = Loose::date(value["z"]), ms = Loose::date(value["ms"]);
    ASSERT_TRUE(z && ms);
    // `date` needs a full timestamp with a zone, and keeps fractions: 10:00:00.250Z minus
    // 10:00:00Z is 250 ms, while a date alone gives nothing.
    EXPECT_EQ(*ms - *z, std::chrono::milliseconds(250));
    EXPECT_EQ(Loose::date(value["day"]), std::nullopt);
    EXPECT_EQ(Loose::date(value["one"]), std::nullopt);

    // A null member is present, and nothing reads from it.
    ASSERT_NE(value["n"], nullptr);
    EXPECT_TRUE(value["n"]->isNull());
    EXPECT_FALSE(value["n"]->words() || value["n"]->integer() || value["n"]->date() || value["n"]->text() ||
                 value["n"]->flag() || value["n"]->list());
    EXPECT_EQ(value["missing"], nullptr);

    auto list = Loose::filledObject(&value) ? value["list"]->list() : std::nullopt;
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 4u);
    // Numbers are held as doubles, so 1 in the text equals `LooseJSON(1.0)`.
    EXPECT_EQ((*list)[0], LooseJSON(1.0));
    EXPECT_EQ((*list)[1], LooseJSON(std::string("a")));
    EXPECT_TRUE((*list)[2].isNull());
    EXPECT_EQ((*list)[3], LooseJSON(LooseJSON::Object{{"e", LooseJSON(LooseJSON::Array{})}}));
    // Lookups on what is no object, or an empty one, find nothing.
    EXPECT_EQ((*list)[1]["e"], nullptr);
    EXPECT_EQ(parsed("{}")["e"], nullptr);
    EXPECT_EQ(parsed("[]")["e"], nullptr);
}

TEST(LooseJSON, EqualityAndHashFollowTheValueNotTheSpelling) {
    // 1 and 1.0 are the same double, but the string "1" and true are other types.
    EXPECT_EQ(parsed("1"), parsed("1.0"));
    EXPECT_NE(parsed("1"), parsed(R"("1")"));
    EXPECT_NE(parsed("1"), parsed("true"));
    EXPECT_EQ(parsed(R"({"a":1,"b":[2]})"), parsed(R"({"b":[2.0],"a":1})"));
    // The hash agrees with equality, so reordered keys and 2 against 2.0 hash alike.
    EXPECT_EQ(std::hash<LooseJSON>{}(parsed(R"({"a":1,"b":[2]})")), std::hash<LooseJSON>{}(parsed(R"({"b":[2.0],"a":1})")));
    std::unordered_set<LooseJSON> set{parsed("1"), parsed("1.0"), parsed(R"("1")"), parsed("null")};
    // 1 and 1.0 collapse into one element, leaving 1, "1" and null.
    EXPECT_EQ(set.size(), 3u);
    // The last of duplicate keys wins.
    EXPECT_EQ(Loose::integer(parsed(R"({"a":1,"a":2})")["a"]), 2);
}

TEST(LooseJSON, TextThatIsNoJsonOrNestedTooDeeplyIsNoValue) {
    EXPECT_EQ(LooseJSON::parse(""), std::nullopt);
    EXPECT_EQ(LooseJSON::parse("<html>Bad gateway</html>"), std::nullopt);
    EXPECT_EQ(LooseJSON::parse("{\"a\":1} trailing"), std::nullopt);
    const std::size_t deep = 100'000;
    // Nesting deeper than `maximumDepth` makes `parse` return nothing, while exactly
    // `maximumDepth` levels still parse.
    EXPECT_EQ(LooseJSON::parse(std::string(deep, '[') + std::string(deep, ']')), std::nullopt);
    auto atLimit = std::string(LooseJSON::maximumDepth, '[') + std::string(LooseJSON::maximumDepth, ']');
    EXPECT_TRUE(LooseJSON::parse(atLimit).has_value());
}
