/*
 * Tests the JSON reader and printer the map uses. `parse` yields either a value or a `ParseError`
 * with a reason and a byte offset, and these tests pin each reason and offset, the nesting limit,
 * duplicate keys, string repair and number range. Printed text must parse back to the same value,
 * and must write numbers and quoted strings byte for byte as a Python script does. Object keys
 * must sort by UTF-16 code units through `jsLess` and `jsSort`, which are checked against
 * `MapGlob::unitsOf`. Indexing, `set` and `append` must leave a value unchanged when a request
 * does not fit its kind.
 */
#include "QuillmarshCore/Map/MapJSON.h"

#include "QuillmarshCore/Map/MapGlob.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

// Parses text the caller expects to be valid. A parse error becomes a non-fatal failure naming the
// text, and a default `MapJSON` is returned so the test can go on.
MapJSON parsed(std::string_view text) {
    auto result = MapJSON::parse(text);
    if (auto* error = std::get_if<MapJSON::ParseError>(&result)) ADD_FAILURE() << text << ": " << error->description();
    auto* value = std::get_if<MapJSON>(&result);
    return value ? *value : MapJSON();
}

// Returns the `ParseError` for text, or nullopt when it parses, so a caller can check both that it
// failed and where.
std::optional<MapJSON::ParseError> faultOf(std::string_view text) {
    auto result = MapJSON::parse(text);
    if (auto* error = std::get_if<MapJSON::ParseError>(&result)) return *error;
    return std::nullopt;
}

struct FaultCase {
    std::string text;
    std::string reason;
    // Byte where the parser must report the fault. For end-of-input faults this is the text's
    // length, as with `"[1"` at 2.
    std::size_t offset;
};

TEST(MapJSONParse, ReportsTheReasonAndByteOfEachFault) {
    // Each offset is the byte where parsing stops. `"[1,]"` fails at 3 on the `]` after the comma,
    // and `"01"` reads 0 then rejects the 1 at byte 1. A leading byte-order mark is not skipped,
    // so it fails at 0.
    const FaultCase cases[] = {
        {"", "unexpected end of input", 0},
        {"  ", "unexpected end of input", 2},
        {"\xEF\xBB\xBF{}", "unexpected character", 0},
        {"[1,]", "unexpected character", 3},
        {"[1 2]", "expected ',' or ']'", 3},
        {"[1", "unexpected end of input", 2},
        {"{\"a\" 1}", "expected ':'", 5},
        {"{,}", "expected a property name", 1},
        {"{\"a\":1,}", "expected a property name", 7},
        {"{", "expected a property name", 1},
        {"{\"a\":1 \"b\"", "expected ',' or '}'", 7},
        {"01", "unexpected text after the value", 1},
        {"-", "bad number", 1},
        {"1.", "bad number", 2},
        {"1e+", "bad number", 3},
        {".5", "unexpected character", 0},
        {"+1", "unexpected character", 0},
        {"tru", "unexpected character", 3},
        {"nul1", "unexpected character", 3},
        {"\"a\tb\"", "control character in string", 2},
        {"\"\\x\"", "bad escape", 3},
        {"\"\\u12\"", "bad \\u escape", 3},
        {"\"abc", "unterminated string", 4},
        {"\"\\", "unterminated string", 2},
        {"[] x", "unexpected text after the value", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto fault = faultOf(c.text);
        ASSERT_TRUE(fault);
        EXPECT_EQ(fault->reason, c.reason);
        EXPECT_EQ(fault->offset, c.offset);
    }
    // `description()` joins the reason and the offset as `"<reason> at byte <offset>"`.
    EXPECT_EQ(faultOf("[1,]")->description(), "unexpected character at byte 3");
}

TEST(MapJSONParse, NestsTo512AndFailsDeeperInputAtOnce) {
    // 512 levels of brackets parse, while 513 fail at offset 512, the first bracket past the
    // limit.
    EXPECT_FALSE(faultOf(std::string(512, '[') + std::string(512, ']')));
    auto deep = faultOf(std::string(513, '['));
    ASSERT_TRUE(deep);
    EXPECT_EQ(deep->reason, "nested too deeply");
    EXPECT_EQ(deep->offset, 512u);
    // Fifty million open brackets still report offset 512, so the fault is raised as soon as the
    // limit is crossed, not at the end of the input.
    auto huge = faultOf(std::string(50'000'000, '['));
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->offset, 512u);
}

TEST(MapJSONParse, BuildsValues) {
    // Duplicate keys keep a single entry, and the later value wins, so `a` ends up as 2.
    auto object = parsed("{\"a\":1,\"a\":2}");
    ASSERT_TRUE(object.objectValue());
    EXPECT_EQ(object.objectValue()->size(), 1u);
    EXPECT_EQ(object["a"]->numberValue(), 2.0);
    EXPECT_EQ(parsed("1E5").numberValue(), 100000.0);
    EXPECT_EQ(parsed(" [true, false, null, \"x\"] ").compact(), "[true,false,null,\"x\"]");

    // A surrogate-pair escape joins into one four-byte UTF-8 character. A lone high surrogate and
    // the invalid byte 0xFF each become the replacement character, and the letters around them are
    // kept.
    EXPECT_EQ(parsed("\"\\ud83d\\ude00\"").stringValue(), "\xF0\x9F\x98\x80");
    EXPECT_EQ(parsed("\"a\\ud800b\"").stringValue(), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(parsed("\"a\xFF" "b\"").stringValue(), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(parsed("\"\\u00e9\\n\\/\xC3\xA9\"").stringValue(), "\xC3\xA9\n/\xC3\xA9");

    // Numbers outside double range are not errors: 1e400 overflows to a non-finite value and
    // -1e-400 underflows to zero.
    auto beyond = parsed("1e400").numberValue();
    ASSERT_TRUE(beyond);
    EXPECT_FALSE(std::isfinite(*beyond));
    EXPECT_EQ(parsed("-1e-400").numberValue(), 0.0);
}

// Damaged documents (bytes flipped, cut short) never crash the parser, and whatever parses prints
// to text that parses back to the same value.
TEST(MapJSONParse, SurvivesDamagedDocuments) {
    // The document mixes escapes, a surrogate pair, nesting and non-ASCII bytes, so damage can
    // land inside every kind of token.
    const std::string document = R"({"a":[1,-2.5e3,"x\u00e9\ud83d\ude00",true,null,{"b":{}}],"c":"Ã©"})";
    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 3000; ++round) {
        // Each round keeps a random prefix, which may be empty or the whole text. It then
        // overwrites `round % 4` random bytes, 0 to 3 of them.
        std::string damaged = document.substr(0, random() % (document.size() + 1));
        for (int flips = round % 4; flips > 0 && !damaged.empty(); --flips) damaged[random() % damaged.size()] = char(byte(random));
        auto result = MapJSON::parse(damaged);
        if (auto* value = std::get_if<MapJSON>(&result)) {
            // A successful parse must print compact text that parses again and prints the same. A
            // failure may point at most one past the last byte.
            auto again = MapJSON::parse(value->compact());
            ASSERT_TRUE(std::holds_alternative<MapJSON>(again)) << damaged;
            EXPECT_EQ(std::get<MapJSON>(again).compact(), value->compact());
        } else {
            EXPECT_LE(std::get<MapJSON::ParseError>(result).offset, damaged.size());
        }
    }
}

TEST(MapJSONValue, ReadsAndChangesWithoutFailing) {
    auto array = parsed("[1,2,3]");
    // Indexes past the end, and negative ones, read as null rather than failing. A key lookup on
    // an array gives nullptr.
    EXPECT_TRUE(array[5].isNull());
    EXPECT_TRUE(array[-1].isNull());
    EXPECT_EQ(array[1].numberValue(), 2.0);
    EXPECT_EQ(array["a"], nullptr);
    // Setting a key on an array, and setting an index past its end, both leave it unchanged.
    // Setting an existing index replaces that element, and `append` adds at the end.
    array.set("a", MapJSON(1));
    EXPECT_EQ(array.compact(), "[1,2,3]");
    array.set(7, MapJSON(9));
    array.set(0, MapJSON("x"));
    array.append(MapJSON(nullptr));
    EXPECT_EQ(array.compact(), "[\"x\",2,3,null]");

    auto object = parsed("{\"a\":1}");
    object.set("b", MapJSON(true));
    // Setting a key to nullopt removes it, and `append` on an object does nothing.
    object.set("a", std::nullopt);
    object.append(MapJSON(1));
    EXPECT_EQ(object.compact(), "{\"b\":true}");
    // Equality follows double comparison: 0 equals -0, and NaN never equals itself.
    EXPECT_EQ(parsed("0"), parsed("-0"));
    EXPECT_NE(MapJSON(std::nan("")), MapJSON(std::nan("")));
}

TEST(MapJSONPrint, WritesNumbersAsTheMapDoes) {
    // Whole values below 1e21 print every digit, including 2^64 and the rounded form of
    // 123456789012345678901. From 1e21 up, and for fractions under 1e-4, output switches to
    // exponent form with a sign and at least two digits. NaN and infinity print as null, and -0
    // prints as 0.
    const std::pair<double, const char*> cases[] = {
        {1e20, "100000000000000000000"},
        {18446744073709551616.0, "18446744073709551616"},
        {0.00001, "1e-05"},
        {2.5e-7, "2.5e-07"},
        {1e21, "1e+21"},
        {-0.0, "0"},
        {123456789012345678901.0, "123456789012345683968"},
        {1.0, "1"},
        {0.1, "0.1"},
        {-12.375, "-12.375"},
        {0.00012, "0.00012"},
        {1.5e300, "1.5e+300"},
        {std::nan(""), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
    };
    for (const auto& [number, text] : cases) EXPECT_EQ(MapJSON::numberText(number), text) << text;
}

TEST(MapJSONPrint, SortsKeysByUtf16AndIndents) {
    // Keys sort by UTF-16 units, so B comes before a. `pretty` indents two spaces per level and
    // writes empty containers as `{}` and `[]`. A prefix passed to it goes before each inner line
    // and before the closing bracket.
    EXPECT_EQ(parsed("{\"b\":1,\"a\":2,\"B\":3}").compact(), "{\"B\":3,\"a\":2,\"b\":1}");
    EXPECT_EQ(parsed("{\"b\":{},\"a\":[1,2],\"c\":[]}").pretty(),
              "{\n  \"a\": [\n    1,\n    2\n  ],\n  \"b\": {},\n  \"c\": []\n}");
    EXPECT_EQ(parsed("[1]").pretty("  "), "[\n    1\n  ]");
    EXPECT_EQ(MapJSON::quote("a\n\"\\\x01/\x7F\xC3\xA9\x1B"), "\"a\\n\\\"\\\\\\u0001/\x7F\xC3\xA9\\u001b\"");
}

TEST(MapJSONOrder, ComparesUtf16CodeUnits) {
    // `jsLess` is a strict order: a prefix comes first and equal texts are not less. A character
    // above U+FFFF sorts before U+FFFF because its first UTF-16 unit is a surrogate.
    EXPECT_TRUE(jsLess("B", "a"));
    EXPECT_TRUE(jsLess("a", "ab"));
    EXPECT_FALSE(jsLess("ab", "a"));
    EXPECT_FALSE(jsLess("a", "a"));
    EXPECT_TRUE(jsLess("\xF0\x9F\x98\x80", "\xEF\xBF\xBF"));  // U+1F600 before U+FFFF
    EXPECT_FALSE(jsLess("\xEF\xBF\xBF", "\xF0\x9F\x98\x80"));
    std::vector<std::string> texts{"b", "a", "B", "a"};
    // `jsSort` keeps duplicates and orders by the same rule.
    jsSort(texts);
    EXPECT_EQ(texts, (std::vector<std::string>{"B", "a", "a", "b"}));
}

// The comparison skips the bytes two texts share before it decodes; it must order them exactly as
// their UTF-16 forms would, ill-formed bytes read as U+FFFD, wherever the first difference falls:
// between ASCII bytes, inside a multi-byte character, or inside a broken one.
TEST(MapJSONOrder, AgreesWithUtf16OrderWhereverTheTextsDiffer) {
    // The pieces include cut-off and stray multi-byte sequences, so the first difference can fall
    // inside a broken character. Each pair is tried after three shared prefixes, with and without
    // a trailing z on the left.
    const std::vector<std::string> pieces{"",         "a",         "B",    "\xC3\xA9", "\xC3\xA8",    "\xC3",
                                          "\x80",     "\xE2\x82", "\xE2\x82\xAC", "\xEF\xBF\xBF", "\xF0\x9F\x98\x80",
                                          "\xF0\x9F", "\xFF",      "\xEF\xBF\xBD"};
    for (const auto& shared : {std::string(), std::string("m1/"), std::string("\xC3\xA9")})
        for (const auto& left : pieces)
            for (const auto& right : pieces)
                for (const auto& tail : {std::string(), std::string("z")}) {
                    auto a = shared + left + tail, b = shared + right;
                    // `MapGlob::unitsOf` supplies the UTF-16 units that `jsLess` must agree with.
                    EXPECT_EQ(jsLess(a, b), MapGlob::unitsOf(a) < MapGlob::unitsOf(b)) << testing::PrintToString(a) << " < " << testing::PrintToString(b);
                }
}

// Random numbers, texts and orders against Python's own "%.0f", repr, json.dumps and UTF-16 sort.
TEST(MapJSONPrint, AgreesWithPythonOnRandomValues) {
    std::mt19937_64 random(20261214);
    std::vector<double> numbers;
    // Magnitudes run from subnormal to near the double limit. The second batch is rounded to whole
    // numbers under 1e25, so both branches of the script's `text()` are used.
    std::uniform_int_distribution<int> exponent(-320, 308);
    std::uniform_real_distribution<double> mantissa(-10, 10);
    for (int i = 0; i < 300; ++i) numbers.push_back(mantissa(random) * std::pow(10.0, exponent(random)));
    for (int i = 0; i < 100; ++i) numbers.push_back(std::round(mantissa(random) * std::pow(10.0, exponent(random) % 25)));
    // The alphabet covers named escapes, control bytes, the edges of the basic plane and two
    // characters above it. This tests quoting and surrogate ordering together.
    const char32_t alphabet[] = {U'a', U'B', U'\n', U'"', U'\\', U'/', 0x01, 0x1F, 0x7F, 0xE9, 0xFFFF, 0xE000, 0x1F600, 0x10000, U'z'};
    std::vector<std::string> texts;
    std::uniform_int_distribution<std::size_t> pick(0, std::size(alphabet) - 1), length(0, 6);
    for (int i = 0; i < 200; ++i) {
        std::u32string scalars;
        for (auto n = length(random); n > 0; --n) scalars += alphabet[pick(random)];
        std::string text;
        // Encodes each scalar to UTF-8 in one to four bytes.
        for (char32_t c : scalars) {
            if (c < 0x80) text += char(c);
            else if (c < 0x800) text += {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
            else if (c < 0x10000) text += {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
            else text += {char(0xF0 | (c >> 18)), char(0x80 | ((c >> 12) & 0x3F)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
        }
        texts.push_back(text);
    }

    TestSupport::TempDir dir;
    std::string input;
    for (double number : numbers) {
        char buffer[40];
        // Numbers go to Python in `%a` hexadecimal form, so `float.fromhex` reads back the exact
        // same double.
        std::snprintf(buffer, sizeof buffer, "%a", number);
        input += std::string(buffer) + "\n";
    }
    TestSupport::writeFile(dir.path() / "numbers", input);
    std::string textInput;
    // Texts are written through `quote`, so the script's `json.loads` must also accept our
    // quoting.
    for (const auto& text : texts) textInput += MapJSON::quote(text) + "\n";
    TestSupport::writeFile(dir.path() / "texts", textInput);
    // The script prints one line per number, then one per text, then the sorted list last. Its
    // `text()` uses `%.0f` for whole values under 1e21 and `repr` otherwise, matching
    // `numberText`.
    TestSupport::writeFile(dir.path() / "check.py", R"(import json, sys
def text(x):
    if x == int(x) and abs(x) < 1e21:
        return '%.0f' % x if x != 0 else '0'
    return repr(x)
for line in open(sys.argv[1] + '/numbers'):
    print(text(float.fromhex(line.strip())))
texts = [json.loads(line) for line in open(sys.argv[1] + '/texts')]
for t in texts:
    print(json.dumps(t, ensure_ascii=False))
key = lambda t: t.encode('utf-16-be')
print(json.dumps(sorted(texts, key=key), ensure_ascii=False))
)");
    // Runs python3 through the shell. A non-zero status fails the test and shows the script's
    // output.
    auto python = TestSupport::shell("python3 '" + (dir.path() / "check.py").string() + "' '" + dir.path().string() + "'");
    ASSERT_EQ(python.status, 0) << python.output;
    std::string expected;
    for (double number : numbers) expected += MapJSON::numberText(number) + "\n";
    for (const auto& text : texts) expected += MapJSON::quote(text) + "\n";
    auto sorted = texts;
    jsSort(sorted);
    MapJSON::Array array(sorted.begin(), sorted.end());
    std::string sortedLine = MapJSON(array).compact();
    // Every line before the last must match byte for byte. The last line, the sorted list, is
    // compared after reparsing instead.
    EXPECT_EQ(python.output.substr(0, python.output.rfind('\n', python.output.size() - 2) + 1), expected);
    // json.dumps separates elements with ", "; ours with ",".
    auto last = python.output.substr(python.output.rfind('\n', python.output.size() - 2) + 1);
    auto reparsed = MapJSON::parse(last);
    ASSERT_TRUE(std::holds_alternative<MapJSON>(reparsed));
    EXPECT_EQ(std::get<MapJSON>(reparsed).compact(), sortedLine);
}

}
