/*
 * Checks the Json helpers: strict decoding into typed values with a sentence that names the
 * failing path, the full 64-bit range for whole floats, writing with sorted keys, typed parse
 * errors, a mode in which a number beyond a double's range fails only its reader, dates, nullable
 * keys, and exact numbers that keep their text. Sample is a small record that several tests use,
 * read through required, optional and valueOr and written back through put.
 */
#include "Platform/Json.h"
#include "Platform/JsonOutOfRange.h"

#include <gtest/gtest.h>

namespace {

struct Sample {
    std::string id;
    std::optional<std::int32_t> pid;
    std::vector<std::string> tags;
    // id must be present and not null; pid may be missing or null; tags becomes empty when it is
    // missing.
    static Sample fromJson(const Json::Value& v) {
        return {Json::required<std::string>(v, "id"), Json::optional<std::int32_t>(v, "pid"),
                Json::valueOr<std::vector<std::string>>(v, "tags", {})};
    }
    Json::Value toJson() const {
        Json::Value out = Json::Value::object();
        Json::put(out, "id", id);
        // A pid of nothing is left out of the object, as JsonWriting checks.
        Json::put(out, "pid", pid);
        Json::put(out, "tags", tags);
        return out;
    }
    bool operator==(const Sample&) const = default;
};

TEST(JsonStrictReading, AcceptsWhatTheRulesAllow) {
    struct Case {
        const char* text;
        Sample expected;
    };
    const Case cases[] = {
        {R"({"id":"a"})", {"a", std::nullopt, {}}},
        {R"({"id":"a","pid":null,"extra":[1,2]})", {"a", std::nullopt, {}}},
        {R"({"id":"a","pid":2147483647,"tags":["x"]})", {"a", 2147483647, {"x"}}},
        {R"({"id":"a","pid":-5.0})", {"a", -5, {}}},
    };
    for (const auto& c : cases) EXPECT_EQ(Json::decode<Sample>(Json::parse(c.text)), c.expected) << c.text;
}

TEST(JsonStrictReading, RefusesWithASentenceNamingThePlace) {
    struct Case {
        const char* text;
        const char* message;
    };
    // Each sentence ends with the path in curly quotes. 2147483648 is one past the largest 32-bit
    // integer and 1.5 is not whole, so both fail the same way.
    const Case cases[] = {
        {R"({})", "No value at \u201Cid\u201D."},
        {R"({"id":null})", "No value at \u201Cid\u201D."},
        {R"({"id":3})", "Expected a string but found a number at \u201Cid\u201D."},
        {R"({"id":"a","pid":"3"})", "Expected a number but found a string at \u201Cpid\u201D."},
        {R"({"id":"a","pid":2147483648})", "The number 2147483648 doesn't fit a 32-bit integer at \u201Cpid\u201D."},
        {R"({"id":"a","pid":1.5})", "The number 1.5 doesn't fit a 32-bit integer at \u201Cpid\u201D."},
        {R"({"id":"a","tags":["x",false]})", "Expected a string but found a boolean at \u201Ctags[1]\u201D."},
        {R"([])", "Expected an object but found an array."},
    };
    for (const auto& c : cases) {
        try {
            Json::decode<Sample>(Json::parse(c.text));
            ADD_FAILURE() << c.text << " decoded";
        } catch (const Json::DecodeError& e) { EXPECT_STREQ(e.what(), c.message) << c.text; }
    }
}

TEST(JsonStrictReading, WholeFloatsFitTheFullWidthOfSixtyFourBitIntegers) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> signed64;
        std::optional<std::uint64_t> unsigned64;
    };
    // 2^63 is 9223372036854775808, which fits uint64 but not int64; 2^64 is 18446744073709551616
    // and fits neither; -2^63 is the smallest int64, and a negative value never fits uint64.
    const Case cases[] = {
        {"9200000000000000000.0", 9200000000000000000, 9200000000000000000u},
        {"-9223372036854775808.0", std::numeric_limits<std::int64_t>::min(), std::nullopt},
        {"10000000000000000000.0", std::nullopt, 10000000000000000000u},
        {"9223372036854775808.0", std::nullopt, 9223372036854775808u},
        {"18446744073709551616.0", std::nullopt, std::nullopt},
        {"1e300", std::nullopt, std::nullopt},
        {"-1e300", std::nullopt, std::nullopt},
        {"-1.0", -1, std::nullopt},
        {"2.5", std::nullopt, std::nullopt},
    };
    // A DecodeError becomes nothing, so one lambda can check each target type.
    auto read = [](auto type, const Json::Value& v) -> std::optional<decltype(type)> {
        try {
            return Json::decode<decltype(type)>(v);
        } catch (const Json::DecodeError&) { return std::nullopt; }
    };
    for (const auto& c : cases) {
        auto v = Json::parse(c.text);
        EXPECT_EQ(read(std::int64_t{}, v), c.signed64) << c.text;
        EXPECT_EQ(read(std::uint64_t{}, v), c.unsigned64) << c.text;
    }
}

TEST(JsonWriting, SortsKeysAndLeavesAbsentOptionalsOut) {
    Sample s{"b", std::nullopt, {"t"}};
    EXPECT_EQ(Json::compact(s.toJson()), R"({"id":"b","tags":["t"]})");
    Json::Value v = {{"z", 1}, {"a", {{"y", true}, {"b", nullptr}}}};
    EXPECT_EQ(Json::pretty(v), "{\n  \"a\": {\n    \"b\": null,\n    \"y\": true\n  },\n  \"z\": 1\n}\n");
}

TEST(JsonParsing, BadTextIsATypedError) {
    // The library reports a number beyond a double's range apart from its syntax errors: both are bad text.
    for (const char* text : {"{\"a\":", "nope", "1e400", R"({"version": -1e400})"}) {
        EXPECT_THROW(Json::parse(text), Json::DecodeError) << text;
        EXPECT_FALSE(Json::tryParse(text).has_value()) << text;
    }
}

TEST(JsonParsing, ANumberBeyondRangeCanFailOnlyItsReader) {
    // Numbers beyond a double's range among ordinary ones, and texts that only look like them.
    const std::string text = R"({"a": [1e999, 2, -1.5E+400, "1e999 \" 9e999", 1e-999, 0.001e400], "b": )"
                             R"(18446744073709551616000000000000000000000000000000000000000000000000000000000000000000000000000)"
                             R"(00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000)"
                             R"(00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000)"
                             R"(0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000, "c": 3})";
    // A plain parse still fails the whole text because of its out-of-range numbers.
    EXPECT_THROW(Json::parse(text), Json::DecodeError);
    for (auto numbers : {Json::Numbers::nearest, Json::Numbers::exact}) {
        // With failsItsReader the text parses; each out-of-range number keeps its text and fails
        // only a decode that reaches it, and this holds for both ways of reading numbers.
        auto v = Json::parse(text, numbers, Json::OutOfRange::failsItsReader);
        const auto& a = v["a"];
        EXPECT_EQ(Json::outOfRangeNumberText(a[0]), "1e999");
        EXPECT_EQ(Json::decode<int>(a[1]), 2);
        EXPECT_EQ(Json::outOfRangeNumberText(a[2]), "-1.5E+400");
        EXPECT_EQ(Json::decode<std::string>(a[3]), "1e999 \" 9e999");
        EXPECT_EQ(Json::decode<double>(a[4]), 0.0);  // below the smallest double: zero, as before
        EXPECT_EQ(Json::outOfRangeNumberText(a[5]), "0.001e400");
        // The long integer under b is beyond a double's range too.
        EXPECT_TRUE(Json::outOfRangeNumberText(v["b"]));
        EXPECT_EQ(Json::decode<int>(v["c"]), 3);
        // No reader takes it, whatever it expects, and the sentence names it.
        EXPECT_THROW(Json::decode<double>(a[0]), Json::DecodeError);
        EXPECT_THROW(Json::decode<std::int64_t>(a[0]), Json::DecodeError);
        EXPECT_THROW(Json::decode<std::string>(a[0]), Json::DecodeError);
        try {
            Json::required<double>(v, "b");
            ADD_FAILURE();
        } catch (const Json::DecodeError& e) {
            EXPECT_NE(std::string(e.what()).find("is beyond the range of a double at \u201Cb\u201D"), std::string::npos) << e.what();
        }
        // Written back as it was read.
        const std::string tiny = numbers == Json::Numbers::exact ? "1e-999" : "0.0";
        EXPECT_EQ(Json::compact(a), R"([1e999,2,-1.5E+400,"1e999 \" 9e999",)" + tiny + ",0.001e400]");
    }
    // Every other fault still fails the whole text.
    for (const char* bad : {R"([1e999, nope])", R"([1e999)", R"({"a": 1e999,})"})
        EXPECT_THROW(Json::parse(bad, Json::Numbers::nearest, Json::OutOfRange::failsItsReader), Json::DecodeError) << bad;
}

TEST(JsonParsing, OnlyJsonsOwnNumbersStandOutOfRange) {
    // A malformed number fails the text whether or not one beyond range came before it.
    struct Case {
        const char* rest;  // of an array that opens with an in-range or an out-of-range number
        bool reads;
    } cases[] = {
        {"01e400]", false},  {"-01e400]", false}, {"1.e400]", false},  {"-.5e400]", false}, {".5e400]", false},
        {"+1e400]", false},  {"1e+-400]", false}, {"1e400e5]", false}, {"1e400.5]", false}, {"01]", false},
        {"-]", false},       {"1E]", false},
        {"-0.5E+400, 0e99999, 10e400, -0, 2.50E-7, 1e-999]", true},
    };
    // Each malformed rest follows both an in-range and an out-of-range first number, so a bad
    // number fails the text either way, while the last row's valid forms read either way.
    for (const auto& c : cases) {
        for (const char* first : {"[1, ", "[1e999, "}) {
            std::string text = first + std::string(c.rest);
            bool read = true;
            try {
                Json::parse(text, Json::Numbers::exact, Json::OutOfRange::failsItsReader);
            } catch (const Json::DecodeError&) { read = false; }
            EXPECT_EQ(read, c.reads) << text;
        }
    }
}

TEST(JsonDates, BothInternetFormsReadAndOthersFail) {
    auto date = Json::decode<Date>(Json::Value("2025-03-04T09:15:30.250Z"));
    EXPECT_EQ(Iso8601::format(date, true), "2025-03-04T09:15:30.250Z");
    // The +0100 offset is an hour ahead of UTC, so the same moment in Z form is an hour earlier.
    EXPECT_EQ(Iso8601::format(Json::decode<Date>(Json::Value("2025-03-04T10:15:30+0100"))), "2025-03-04T09:15:30Z");
    try {
        Json::decode<Date>(Json::Value("2025-03-04"));
        ADD_FAILURE();
    } catch (const Json::DecodeError& e) { EXPECT_STREQ(e.what(), "Bad date 2025-03-04."); }
}

TEST(JsonNullableKeys, MissingFailsWithTheKeyAsSpelledNullReadsAsNothing) {
    auto read = [](const char* text) {
        auto v = Json::parse(text);
        // decodeNullable requires the key to be present; only an explicit null gives nothing.
        return Json::decodeNullable<std::int32_t>(v.at("outer"), "pid");
    };
    EXPECT_EQ(read(R"({"outer":{"pid":null}})"), std::nullopt);
    EXPECT_EQ(read(R"({"outer":{"pid":7}})"), 7);
    EXPECT_THROW(read(R"({"outer":{"pid":"7"}})"), Json::DecodeError);
    try {
        auto v = Json::parse(R"({"items":[{"id":"a"}]})");
        Json::decodeNullable<std::string>(v["items"][0], "pid");
        ADD_FAILURE() << "a missing key read";
    } catch (const Json::DecodeError& e) {
        EXPECT_STREQ(e.what(), "pid is always sent, possibly null at \u201Cpid\u201D.");
        // within puts the outer path in front, joined with a dot.
        EXPECT_STREQ(e.within("items[0]").what(), "pid is always sent, possibly null at \u201Citems[0].pid\u201D.");
    }
}

}

TEST(JsonExactNumbers, KeepTheirTextThroughReadingAndWriting) {
    const std::string text = "{\n  \"a\": [\n    123456789.123456789012345678901,\n    0.5,\n    {}\n  ],\n"
                             "  \"b\": -1.00000000000000000000000000001e-7,\n  \"c\": []\n}\n";
    // Numbers with more digits than a double holds keep their text when read exact.
    auto exact = Json::parse(text, Json::Numbers::exact);
    EXPECT_EQ(Json::exactNumberText(exact["a"][0]), "123456789.123456789012345678901");
    EXPECT_EQ(Json::exactNumberText(exact["a"][1]), std::nullopt);  // a double holds it
    // Pretty printing gives back the original text, digit for digit.
    EXPECT_EQ(Json::pretty(exact), text);
    EXPECT_EQ(Json::compact(exact),
              R"({"a":[123456789.123456789012345678901,0.5,{}],"b":-1.00000000000000000000000000001e-7,"c":[]})");
    // Read as doubles they are the nearest ones, as the plain reading gives them.
    auto nearest = Json::parse(text);
    EXPECT_EQ(Json::decode<double>(exact["a"][0]), nearest["a"][0].get<double>());
    // As a double this is exactly 1234567890.0, so it is whole and decodes as an int64.
    EXPECT_EQ(Json::decode<std::int64_t>(Json::parse("1234567890.0000000000000001", Json::Numbers::exact)), 1234567890);
    // Fifteen digits or fewer, and whole numbers, stay plain numbers.
    const char* plain = "[123456789012.345, 1e300, 12345678901234567890]";
    // The exact reading writes these the same way the library writes the plain reading.
    EXPECT_EQ(Json::compact(Json::parse(plain, Json::Numbers::exact)), Json::parse(plain).dump());
    // Exact reading still fails on bad text and on numbers beyond a double's range.
    for (const char* bad : {"{\"a\":", "1e400", "[1.2345678901234567890e400]"})
        EXPECT_THROW(Json::parse(bad, Json::Numbers::exact), Json::DecodeError) << bad;
}
