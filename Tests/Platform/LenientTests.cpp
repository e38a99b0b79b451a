#include "PennoakCore/Client/Lenient.h"

#include <gtest/gtest.h>

namespace {

enum class Colour { red, darkBlue, other };

struct Point {
    int x;
    static Point fromJson(const Json::Value& v) { return {Json::required<int>(v, "x")}; }
    bool operator==(const Point&) const = default;
};

}

template <>
struct LenientEnumWords<Colour> {
    static constexpr std::pair<Colour, std::string_view> cases[] = {
        {Colour::red, "red"}, {Colour::darkBlue, "dark_blue"}, {Colour::other, "other"}};
    static constexpr Colour unknown = Colour::other;
};

namespace {

TEST(LenientEnum, UnfamiliarTextsBecomeTheCatchAllAndOtherTypesFail) {
    struct Case {
        const char* json;
        std::optional<Colour> decoded;
    };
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
    EXPECT_EQ(Json::compact(Json::encode(read)), R"("other")");
    EXPECT_EQ(Json::compact(Json::encode(Colour::darkBlue)), R"("dark_blue")");
    EXPECT_EQ(known(read), std::nullopt);
    EXPECT_EQ(known(Colour::red), Colour::red);
    EXPECT_EQ(fromRawValue<Colour>("other"), Colour::other);
    EXPECT_EQ(fromRawValue<Colour>("purple"), std::nullopt);
}

TEST(Lenient, DropsEntriesThatDoNotDecodeAndKeepsTheOrder) {
    auto read = [](const char* text) {
        return Lenient<Point>::presentValues(Json::decode<std::vector<Lenient<Point>>>(Json::parse(text)));
    };
    EXPECT_EQ(read(R"([{"x":1},{"x":"two"},{"x":3}])"), (std::vector<Point>{{1}, {3}}));
    EXPECT_EQ(read(R"([null,7,{"y":1},{"x":2}])"), (std::vector<Point>{{2}}));
    EXPECT_TRUE(read("[]").empty());
    // The list itself is not lenient: its owner still fails on a value that is no list.
    EXPECT_THROW(read("{}"), Json::DecodeError);
}

}
