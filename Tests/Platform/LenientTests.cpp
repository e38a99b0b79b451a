/*
 * Checks that each lenient decoding helper turns bad input into a fallback only where it is meant
 * to, and fails everywhere else. `Colour` gets its JSON words from an `EnumWords` specialisation
 * that includes a catch-all case. `Point` needs an integer member "x". The tests cover enum
 * decoding and encoding, a list of `Lenient<Point>` that drops entries which fail, and the
 * `JsonFields` reader families, each with its own mix of throwing and returning nothing.
 */
#include "Platform/Lenient.h"
#include "Platform/LenientFields.h"

#include <gtest/gtest.h>

namespace {

enum class Colour { red, darkBlue, other };

struct Point {
    int x;
    // A missing or non-integer "x" makes `Json::required` throw, and that is what the
    // `Lenient<Point>` list test relies on to drop entries.
    static Point fromJson(const Json::Value& v) { return {Json::required<int>(v, "x")}; }
    bool operator==(const Point&) const = default;
};

}

template <>
struct EnumWords<Colour> {
    // Words are matched exactly, so "Red", "darkBlue", " red" and "" match none of these.
    static constexpr std::pair<Colour, std::string_view> cases[] = {
        {Colour::red, "red"}, {Colour::darkBlue, "dark_blue"}, {Colour::other, "other"}};
    // Any string that matches no word in `cases` decodes to this value instead of failing.
    static constexpr Colour unknown = Colour::other;
};

namespace {

TEST(LenientEnum, UnfamiliarTextsBecomeTheCatchAllAndOtherTypesFail) {
    struct Case {
        const char* json;
        std::optional<Colour> decoded;
    };
    // Only JSON strings are lenient here: an unmatched string becomes `Colour::other`, while a
    // number, null or object throws `DecodeError`.
    const Case cases[] = {
        {R"("red")", Colour::red},        {R"("dark_blue")", Colour::darkBlue},
        {R"("other")", Colour::other},    {R"("Red")", Colour::other},
        {R"("darkBlue")", Colour::other}, {R"(" red")", Colour::other},
        {R"("")", Colour::other},         {"3", std::nullopt},
        {"null", std::nullopt},           {"{}", std::nullopt},
    };
    for (const auto& c : cases) {
        if (c.decoded) {
            EXPECT_EQ(Json::decode<Colour>(Json::parse(c.json)), *c.decoded) << c.json;
        } else {
            EXPECT_THROW(Json::decode<Colour>(Json::parse(c.json)), Json::DecodeError) << c.json;
        }
    }
}

TEST(LenientEnum, WritesTheCatchAllsOwnWordAndKnowsItIsNoValue) {
    Colour read = Json::decode<Colour>(Json::parse(R"("purple")"));
    // The unfamiliar word "purple" is not kept; encoding writes the catch-all's own word.
    EXPECT_EQ(Json::compact(Json::encode(read)), R"("other")");
    EXPECT_EQ(Json::compact(Json::encode(Colour::darkBlue)), R"("dark_blue")");
    // `known` treats the catch-all as no value, even though "other" is a listed word;
    // `fromRawValue`, in contrast, maps "other" to `Colour::other` and an unlisted word to
    // nullopt.
    EXPECT_EQ(known(read), std::nullopt);
    EXPECT_EQ(known(Colour::red), Colour::red);
    EXPECT_EQ(fromRawValue<Colour>("other"), Colour::other);
    EXPECT_EQ(fromRawValue<Colour>("purple"), std::nullopt);
}

TEST(Lenient, DropsEntriesThatDoNotDecodeAndKeepsTheOrder) {
    auto read = [](const char* text) {
        // `presentValues` keeps only the entries that decoded, in their original order.
        return Lenient<Point>::presentValues(Json::decode<std::vector<Lenient<Point>>>(Json::parse(text)));
    };
    EXPECT_EQ(read(R"([{"x":1},{"x":"two"},{"x":3}])"), (std::vector<Point>{{1}, {3}}));
    // null, 7 and {"y":1} each fail `Point::fromJson`, so only {"x":2} is left.
    EXPECT_EQ(read(R"([null,7,{"y":1},{"x":2}])"), (std::vector<Point>{{2}}));
    EXPECT_TRUE(read("[]").empty());
    // The list itself is not lenient: its owner still fails on a value that is no list.
    EXPECT_THROW(read("{}"), Json::DecodeError);
}

}

namespace {

// The same members through each family of field readers: each keeps its own leniency.
TEST(LenientFields, EachFamilyKeepsItsOwnLeniency) {
    auto object = Json::parse(R"({"text": "hi", "number": 3, "null": null, "yes": true, "no": false})");
    auto asText = JsonFields::as<std::string>;

    // `member` returns nothing for a null or missing member. It throws for a mistyped member, with
    // the member name as the error path, and for an owner that is not an object.
    EXPECT_EQ(JsonFields::member(object, "text", asText), "hi");
    EXPECT_EQ(JsonFields::member(object, "null", asText), std::nullopt);
    EXPECT_EQ(JsonFields::member(object, "missing", asText), std::nullopt);
    try {
        JsonFields::member(object, "number", asText);
        ADD_FAILURE() << "a mistyped member read";
    } catch (const Json::DecodeError& e) { EXPECT_EQ(e.path(), "number"); }
    EXPECT_THROW(JsonFields::member(Json::parse("[]"), "text", asText), Json::DecodeError);

    // `lenient` and `lenientMember` turn both a mistyped member and a non-object owner into
    // nullopt.
    EXPECT_EQ(JsonFields::lenient(object, "number", asText), std::nullopt);
    EXPECT_EQ(JsonFields::lenient(Json::parse("[]"), "text", asText), std::nullopt);
    EXPECT_EQ(JsonFields::lenientMember<std::string>(object, "number"), std::nullopt);
    EXPECT_EQ(JsonFields::lenientMember<std::string>(Json::parse("7"), "text"), std::nullopt);

    EXPECT_EQ(JsonFields::text(object, "text"), "hi");
    EXPECT_EQ(JsonFields::text(object, "number"), std::nullopt);
    EXPECT_EQ(JsonFields::text(Json::parse("7"), "text"), std::nullopt);
    EXPECT_EQ(JsonFields::number(object, "yes"), std::nullopt);
    // `isTrue` and `isFalse` need an actual boolean with that value; a number or a missing member
    // gives false.
    EXPECT_TRUE(JsonFields::isTrue(object, "yes"));
    EXPECT_FALSE(JsonFields::isTrue(object, "number"));
    EXPECT_TRUE(JsonFields::isFalse(object, "no"));
    EXPECT_FALSE(JsonFields::isFalse(object, "missing"));
}

TEST(LenientFields, TheTwoObjectChecksNameWhatWasExpected) {
    // Returns the `DecodeError` message, or "no failure" when the check passes.
    auto reason = [](auto check) {
        try {
            check();
        } catch (const Json::DecodeError& e) { return std::string(e.what()); }
        return std::string("no failure");
    };
    // The message names what was expected, and an optional description goes before "object".
    EXPECT_NE(reason([] { JsonFields::requireObject(Json::parse("3")); }).find("an object"), std::string::npos);
    EXPECT_NE(reason([] { JsonFields::requireObject(Json::parse("3"), "a pane"); }).find("a pane object"),
              std::string::npos);
    EXPECT_EQ(reason([] { JsonFields::requireObject(Json::parse("{}"), "a pane"); }), "no failure");
}

}
