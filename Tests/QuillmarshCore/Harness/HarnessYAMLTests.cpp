/*
 * Checks the harness YAML reader, a line-based subset parser that returns values tagged with their
 * source line or throws a Failure carrying a line and a reason. Cases are compared through show, a
 * compact rendering with each node's line, so structure and line numbers are pinned at once. The
 * tests also cover the 32-level nesting limit and the helper pieces for comments, key separators
 * and number text. They check agreement with PyYAML on a fixture corpus through toJson, and run a
 * seeded fuzz loop that must always end in a value or a Failure.
 */
#include "QuillmarshCore/Harness/HarnessYAML.h"

#include "Platform/Text.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <random>

namespace {

using HarnessYAML::Value;

// A compact picture of a value with the line of every node: {a@1: [1@2, "x"@3]}.
std::string show(const Value& value);
// The value overload is declared above, so node and value rendering can recurse into each other.
std::string show(const HarnessYAML::Node& node) { return show(node.value) + "@" + std::to_string(node.line); }
std::string show(const Value& value) {
    if (value.isNull()) return "null";
    if (const bool* flag = value.asBool()) return *flag ? "true" : "false";
    // Numbers use the parser's own plain text, so 1.0 shows as 1. Strings are JSON-quoted, so
    // empty strings, spaces and escapes stay visible.
    if (const double* number = value.asNumber()) return HarnessYAML::plain(*number);
    if (const std::string* text = value.asString()) return nlohmann::json(*text).dump();
    std::string out;
    if (const HarnessYAML::List* list = value.asList()) {
        for (const auto& item : *list) out += (out.empty() ? "" : ", ") + show(item);
        return "[" + out + "]";
    }
    // Anything that is not null, bool, number, string or list is taken as a map, printed in its
    // stored order.
    for (const auto& entry : *value.asMap()) out += (out.empty() ? "" : ", ") + entry.key + ": " + show(entry.node);
    return "{" + out + "}";
}

// nested('[', ']', 3) gives [[[]]], three empty lists each inside the last.
std::string nested(char open, char close, int levels) { return std::string(levels, open) + std::string(levels, close); }

// nestedFlowMaps(2) gives {a: {a: 1}}, one flow map per level, all on one line.
std::string nestedFlowMaps(int levels) {
    std::string text;
    for (int level = 0; level < levels; ++level) text += "{a: ";
    return text + "1" + std::string(levels, '}');
}

// nestedMaps(2) gives k:, then k: indented by one space, then leaf: 1 indented by two, so the leaf
// lands on line levels + 1.
std::string nestedMaps(int levels) {
    std::string text;
    for (int level = 0; level < levels; ++level) text += std::string(level, ' ') + "k:\n";
    return text + std::string(levels, ' ') + "leaf: 1\n";
}

struct Parsed {
    std::string yaml;
    std::string expected;
};

TEST(HarnessYAMLParse, ReadsTheSubset) {
    // A repeated key keeps its last value and moves to the end, so a, b, a gives b then a. Inside
    // a list, -1 still starts an item with value 1, while the same line alone at the top fails. A
    // dash followed by key: value stays one string. A key with nothing under it and no deeper
    // lines is null.
    const Parsed cases[] = {
        {"", "{}"},
        {"\n# only a comment\n   \n\t\n", "{}"},
        {"a: 1\nb: 2\na: 3\n", "{b: 2@2, a: 3@3}"},
        {"- name: lint\n", "[\"name: lint\"@1]"},
        {"- a\n-1\n", "[\"a\"@1, 1@2]"},
        {"k:\n- a\n- b\nz: 1\n", "{k: [\"a\"@2, \"b\"@3]@1, z: 1@4}"},
        {"-\n  name: x\n  cmd: y\n- z\n", "[{name: \"x\"@2, cmd: \"y\"@3}@1, \"z\"@4]"},
        {"a:\n  b:\n    c: 1\n  d: 2\n", "{a: {b: {c: 1@3}@2, d: 2@4}@1}"},
        {"a:\nb: 1\n", "{a: null@1, b: 1@2}"},
        // comments need white space before "#" and respect quoted runs
        {"a: v # note\n", "{a: \"v\"@1}"},
        {"a: v#note\n", "{a: \"v#note\"@1}"},
        {"a: 'x # y'\n", "{a: \"x # y\"@1}"},
        {"a: it's # not a comment\n", "{a: \"it's # not a comment\"@1}"},
        {"#c\na: 1 #c\n", "{a: 1@2}"},
        // a "#" with a combining mark is another character, not a comment
        {"a: x #\u0301y\n", "{a: \"x #\u0301y\"@1}"},
        // scalars
        {"a: ~\nb: null\nc: true\nd: false\ne:\n", "{a: null@1, b: null@2, c: true@3, d: false@4, e: null@5}"},
        {"a: 01\nb: 1.50\nc: -7\nd: 1.\ne: -\n", "{a: 1@1, b: 1.5@2, c: -7@3, d: \"1.\"@4, e: \"-\"@5}"},
        {"a: [True, yes, NULL, 1e3, +1, .5, 0x10]\n",
         "{a: [\"True\"@1, \"yes\"@1, \"NULL\"@1, \"1e3\"@1, \"+1\"@1, \".5\"@1, \"0x10\"@1]@1}"},
        {"a: 'it''s'\nb: '\nc: ''\n", "{a: \"it's\"@1, b: \"\"@2, c: \"\"@3}"},
        {R"(a: "tab\tquote\"slash\/e\u00e9")", "{a: \"tab\\tquote\\\"slash/e\u00e9\"@1}"},
        {"url: http://example.com:8080/x\n", "{url: \"http://example.com:8080/x\"@1}"},
        {"a: b: c\n", "{a: \"b: c\"@1}"},
        // flow collections
        {"a: [1, , 2]\nb: [1, 2,]\nc: {}\nd: []\n", "{a: [1@1, null@1, 2@1]@1, b: [1@2, 2@2]@2, c: {}@3, d: []@4}"},
        {"a: {x: 1, y: [2, 'p, q'], x: 3}\n", "{a: {y: [2@1, \"p, q\"@1]@1, x: 3@1}@1}"},
        {"a: [\"x]\", '{']\n", "{a: [\"x]\"@1, \"{\"@1]@1}"},
        // keys
        {"'q k': 1\n\"d\": 2\n01: a\n1.0: b\ntrue: c\n", "{q k: 1@1, d: 2@2, 1: \"b\"@4, true: \"c\"@5}"},
        // line ends and indentation
        {"a: 1\r\nb: 2\rc: 3\n", "{a: 1@1, b: 2@2, c: 3@3}"},
        {"a:\n\tb: 1\n c: 2\n", "{a: {b: 1@2, c: 2@3}@1}"},
        {"a:\n\u3000b: 1\n", "{a: {b: 1@2}@1}"},
        {"k: " + nested('[', ']', 31) + "\n", "{k: " +
                                                  [] {
                                                      std::string inner = "[]@1";
                                                      for (int i = 1; i < 31; ++i) inner = "[" + inner + "]@1";
                                                      return inner;
                                                  }() +
                                                  "}"},
    };
    // Only lowercase null, ~, true, false and plain decimals such as 01 or 1.50 are typed; True,
    // yes, 1e3, +1, .5, 0x10 and 1. stay strings. A lone single quote reads as empty. Number keys
    // print as numbers, so 01 and 1.0 both become 1 and the later wins. In flow lists an empty
    // slot is null and a trailing comma adds nothing.
    for (const auto& c : cases) {
        try {
            // A Failure is caught and reported with its input, so the remaining cases still run.
            EXPECT_EQ(show(HarnessYAML::parse(c.yaml)), c.expected) << c.yaml;
        } catch (const HarnessYAML::Failure& failure) { ADD_FAILURE() << c.yaml << " failed: " << failure.what(); }
    }
}

TEST(HarnessYAMLParse, ThirtyTwoLevelsAreRead) {
    // 31 steps below the top-level map make 32 levels, the most that parses.
    EXPECT_NO_THROW(HarnessYAML::parse("k: " + nestedFlowMaps(31)));
    Value value = HarnessYAML::parse(nestedMaps(31));
    const Value* level = &value;
    for (int i = 0; i < 31; ++i) level = &(*level)["k"]->value;
    EXPECT_EQ(show(*level), "{leaf: 1@32}");
}

struct Failing {
    std::string yaml;
    int line;
    std::string reason;
};

TEST(HarnessYAMLParse, FailsWithTheLineAndReason) {
    const std::string misaligned = "this line's indentation doesn't line up with anything above it.";
    const std::string expected = "expected “key: value”.";
    const std::string deep = "nested more than 32 levels deep.";
    const Failing cases[] = {
        {"---\na: 1\n", 1, expected},
        {"a: |\n  text\n", 2, misaligned},
        {"a:\n    b: 1\n  c: 2\n", 3, misaligned},
        {"-1\n", 1, expected},
        {"k:\n-\n", 2, expected},
        {"a: 1\njust words\n", 2, expected},
        {": x\n", 1, "there is no key before the “:”."},
        {"~: x\n", 1, "there is no key before the “:”."},
        {"a: 1\n[a]: x\n", 2, "a key must be plain text, not a list or a map."},
        {"{}: x\n", 1, "a key must be plain text, not a list or a map."},
        {"a: \"x\\\" # y\"\n", 1, "a double-quoted value isn't a valid string. Check its quotes and backslashes."},
        {"a: \"\\q\"\n", 1, "a double-quoted value isn't a valid string. Check its quotes and backslashes."},
        {"a: \"\n", 1, "a double-quoted value isn't a valid string. Check its quotes and backslashes."},
        {"\n\na: [1, 2\n", 3, "a list opened with “[” isn't closed on the same line."},
        {"a: [\n", 1, "a list opened with “[” isn't closed on the same line."},
        {"a: {x: 1\n", 1, "a map opened with “{” isn't closed on the same line."},
        {"a: {x: 1, , y: 2}\n", 1, "“” inside { } isn't “key: value”."},
        {"a: {x:1}\n", 1, "“x:1” inside { } isn't “key: value”."},
        {"a: [{b: [{c}]}]\n", 1, "“c” inside { } isn't “key: value”."},
        {"k: " + nested('[', ']', 32) + "\n", 1, deep},
        {"k: " + nestedFlowMaps(32) + "\n", 1, deep},
        {nestedMaps(32), 33, deep},
    };
    // In "x\" # y" the comment stripper ends the quoted run at the escaped quote, so # y is cut as
    // a comment and the remaining string is unterminated. Inside flow maps the colon needs a
    // following space, so x:1 is refused.
    for (const auto& c : cases) {
        try {
            Value value = HarnessYAML::parse(c.yaml);
            ADD_FAILURE() << c.yaml << " parsed as " << show(value);
        } catch (const HarnessYAML::Failure& failure) {
            EXPECT_EQ(failure.line(), c.line) << c.yaml << " → " << failure.what();
            EXPECT_EQ(failure.reason(), c.reason) << c.yaml;
        }
    }
}

TEST(HarnessYAMLParse, FailureReadsLineThenReason) {
    // what() joins the two as line N, a colon, then the reason.
    EXPECT_STREQ(HarnessYAML::Failure(3, "expected “key: value”.").what(), "line 3: expected “key: value”.");
}

TEST(HarnessYAMLPieces, CommentsSeparatorsAndNumberText) {
    struct Comment {
        std::string line;
        std::string kept;
    };
    // A # starts a comment only at the line start or after a space or tab, and outside quoted
    // runs, and the kept text keeps its trailing white space. A single quote opens a run even
    // inside a word, so in it's # x the # sits in an unclosed run and the whole line stays.
    const Comment comments[] = {
        {"# all", ""},
        {"a # b", "a "},
        {"a#b", "a#b"},
        {"'a # b' # c", "'a # b' "},
        {"\"a\\\" # b\"", "\"a\\\" "},
        {"it's # x", "it's # x"},
        {"a\t# b", "a\t"},
        {"'open # x", "'open # x"},
    };
    for (const auto& c : comments) {
        auto characters = Text::characters(c.line);
        std::string kept;
        // stripComment returns the kept characters, which are joined back into text for the
        // comparison.
        for (auto character : HarnessYAML::stripComment(characters)) kept += character;
        EXPECT_EQ(kept, c.kept) << c.line;
    }
    struct Separator {
        std::string line;
        std::optional<std::size_t> index;
    };
    const Separator separators[] = {
        {"a: b", 1}, {"a:", 1}, {"a:b", std::nullopt}, {"url: http://x", 3}, {"'a: b': c", 6}, {"a:\tb", std::nullopt},
        {"é: x", 1},
    };
    for (const auto& c : separators) EXPECT_EQ(HarnessYAML::keySeparator(Text::characters(c.line)), c.index) << c.line;
    struct Plain {
        double number;
        std::string text;
    };
    // Whole values print without a point up to 999999999999999, and 1e15 switches to exponent
    // form. Negative zero prints as 0. Other values get the shortest text that reads back to the
    // same double, such as 0.1 and 0.8999999999999999.
    const Plain plains[] = {
        {3.0, "3"},      {-2.0, "-2"},
        {1.5, "1.5"},    {0.1, "0.1"},
        {-0.0, "0"},     {999999999999999.0, "999999999999999"},
        {1e15, "1e+15"}, {0.3 + 0.6, "0.8999999999999999"},
    };
    for (const auto& c : plains) EXPECT_EQ(HarnessYAML::plain(c.number), c.text) << c.number;
}

// Plain JSON of a value (no lines), in document order, to hold against PyYAML's reading.
nlohmann::ordered_json toJson(const Value& value) {
    if (value.isNull()) return nullptr;
    if (const bool* flag = value.asBool()) return *flag;
    // Every number becomes a JSON double, while PyYAML's integers arrive as JSON integers; the
    // equality check below compares them by value.
    if (const double* number = value.asNumber()) return *number;
    if (const std::string* text = value.asString()) return *text;
    if (const HarnessYAML::List* list = value.asList()) {
        auto out = nlohmann::ordered_json::array();
        for (const auto& item : *list) out.push_back(toJson(item.value));
        return out;
    }
    auto out = nlohmann::ordered_json::object();
    // ordered_json keeps entries in the order they are added, which mirrors the parser's map
    // order.
    for (const auto& entry : *value.asMap()) out[entry.key] = toJson(entry.node.value);
    return out;
}

TEST(HarnessYAMLOutsideCheck, AgreesWithPyYAMLOnTheCorpus) {
    std::filesystem::path corpus = std::filesystem::path(QM_FIXTURES) / "harness-yaml";
    // Runs python3 with PyYAML's safe_load over every .yaml fixture, sorted, and prints one JSON
    // object keyed by file name. A failing run stops the test at the status check.
    auto theirs = TestSupport::shell("python3 -c 'import json,pathlib,sys,yaml; print(json.dumps({p.name: "
                                     "yaml.safe_load(p.read_text(encoding=\"utf-8\")) "
                                     "for p in sorted(pathlib.Path(sys.argv[1]).glob(\"*.yaml\"))}))' '" +
                                     corpus.string() + "'");
    ASSERT_EQ(theirs.status, 0);
    auto expected = nlohmann::ordered_json::parse(theirs.output);
    // At least eight fixtures must be found, so a wrong fixture path or an empty folder cannot
    // pass with nothing compared.
    ASSERT_GE(expected.size(), 8u);
    for (const auto& [name, value] : expected.items()) {
        try {
            EXPECT_EQ(toJson(HarnessYAML::parse(TestSupport::readFile(corpus / name))), value) << name;
        } catch (const HarnessYAML::Failure& failure) { ADD_FAILURE() << name << " failed: " << failure.what(); }
    }
}

// Random texts over the characters the subset cares about, and random cuts and splices of the
// corpus: every parse must end in a value or a Failure, never a crash or a hang.
TEST(HarnessYAMLFuzz, RandomInputEndsInValueOrFailure) {
    const std::vector<std::string> alphabet = {
        "-",    ":",    " ",      " ",      "\t", "\n",          "\r",   "#", "'",     "\"",
        "[",    "]",    "{",      "}",      ",",  "\\",          "a",    "1", ".",     "~",
        "null", "true", "\u0301", "\u3000", "é",  "👩‍💻", "\xff", "u", "\\u00", std::string(1, '\0'),
    };
    std::vector<std::string> corpus;
    for (const auto& file : std::filesystem::directory_iterator(std::filesystem::path(QM_FIXTURES) / "harness-yaml"))
        corpus.push_back(TestSupport::readFile(file.path()));
    // A fixed seed gives every run the same inputs, so a failure repeats.
    std::mt19937 random(20240611);
    int values = 0, failures = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string text;
        // Even rounds, and every round when no fixtures exist, join up to 199 random tokens.
        if (round % 2 == 0 || corpus.empty()) {
            int length = static_cast<int>(random() % 200);
            for (int i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
        } else {
            text = corpus[random() % corpus.size()];
            // Odd rounds make up to eight edits to a fixture: insert a token, or delete one to
            // four bytes, which can split a multi-byte character. The edits stop early if the text
            // empties.
            for (int edit = 0; edit < 8 && !text.empty(); ++edit) {
                std::size_t at = random() % text.size();
                if (random() % 2)
                    text.insert(at, alphabet[random() % alphabet.size()]);
                else
                    text.erase(at, 1 + random() % 4);
            }
        }
        try {
            HarnessYAML::parse(text);
            ++values;
        } catch (const HarnessYAML::Failure&) { ++failures; }
    }
    // Both outcomes must exceed 100 of the 4000 rounds, so the inputs keep reaching both the value
    // and the failure paths.
    EXPECT_GT(values, 100);
    EXPECT_GT(failures, 100);
}

}
