/*
 * Tests CommentRef, the parsed anchor of a run comment. parse accepts exactly five prefixed forms
 * and refuses everything else. raw() prints a canonical text that parses back to an equal value,
 * and tab() names the review tab each form opens. Line refs are normalised, so different spellings
 * of one range compare and hash equal. The last test resolves stored raw text against a RunDetail
 * through refLabel and comments.
 */
#include "PennoakCore/Runs/AgentRunCommentRef.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace {

using namespace Pennoak;
using namespace AgentRunReview;
using Line = CommentRef::Line;

// parse takes an optional string, and the refusal test also passes std::nullopt, so a literal is
// wrapped in std::string first.
std::optional<CommentRef> parsed(const char* raw) { return CommentRef::parse(std::string(raw)); }

TEST(CommentRef, ParsesEachFormAndPrintsItBack) {
    struct Case {
        const char* raw;
        CommentRef ref;
        const char* printed;  // the raw text it prints as
        Tab tab;
    };
    // The path runs up to the last "#L", so "a#Lb#L5" keeps "a#Lb" as its path. A one-line range
    // "12-12" and a padded "007-7" both print as a single "#L" number. Paths keep backslashes,
    // "./", spaces, colons and double slashes as given.
    const Case cases[] = {
        {"tab:tests", {CommentRef::TabPlace{Tab::tests}}, "tab:tests", Tab::tests},
        {"criterion:C1:x", {CommentRef::Criterion{"C1:x"}}, "criterion:C1:x", Tab::overview},
        {"decision:d 1", {CommentRef::Decision{"d 1"}}, "decision:d 1", Tab::decisions},
        {"artifact:a1", {CommentRef::Artifact{"a1"}}, "artifact:a1", Tab::screenshots},
        {"line:docs/guide.md#L12", {Line{"docs/guide.md", 12, 12}}, "line:docs/guide.md#L12", Tab::changes},
        {"line:docs/guide.md#L12-12", {Line{"docs/guide.md", 12, 12}}, "line:docs/guide.md#L12", Tab::changes},
        {"line:a#Lb#L5", {Line{"a#Lb", 5, 5}}, "line:a#Lb#L5", Tab::changes},
        {"line:x#L007-7", {Line{"x", 7, 7}}, "line:x#L7", Tab::changes},
        {"line:x#L3-9", {Line{"x", 3, 9}}, "line:x#L3-9", Tab::changes},
        {"line:\\a/./b c:d#L9007199254740991",
         {Line{"\\a/./b c:d", 9007199254740991, 9007199254740991}},
         "line:\\a/./b c:d#L9007199254740991",
         Tab::changes},
        {"line:a//b#L1", {Line{"a//b", 1, 1}}, "line:a//b#L1", Tab::changes},
    };
    for (const auto& c : cases) {
        auto ref = parsed(c.raw);
        ASSERT_TRUE(ref) << c.raw;
        EXPECT_EQ(*ref, c.ref) << c.raw;
        EXPECT_EQ(ref->raw(), c.printed) << c.raw;
        // Reparsing the printed text must give the same value, so raw() output is always a valid
        // input.
        EXPECT_EQ(CommentRef::parse(ref->raw()), ref) << c.raw;
        EXPECT_EQ(ref->tab(), c.tab) << c.raw;
    }
    // lineLabel joins the path and range with ':' and drops the end when it equals the start. Refs
    // that are not lines give nullopt.
    EXPECT_EQ(parsed("line:src/a.c#L3-9")->lineLabel(), "src/a.c:3-9");
    EXPECT_EQ(parsed("line:src/a.c#L3")->lineLabel(), "src/a.c:3");
    EXPECT_EQ(parsed("tab:run")->lineLabel(), std::nullopt);

    // "#L7" and "#L007-7" hash and compare equal, while "#L7-8" does not, which leaves 2 entries.
    std::unordered_set<CommentRef> set{*parsed("line:x#L7"), *parsed("line:x#L007-7"), *parsed("line:x#L7-8")};
    EXPECT_EQ(set.size(), 2u);
}

TEST(CommentRef, RefusesEveryOtherText) {
    // Prefixes are case-sensitive. A line ref needs a path, then "#L", then a positive number in
    // ASCII digits and an optional end no smaller than the start, both within the limit. Paths
    // that are absolute, contain a ".." segment after either slash, or contain tab, DEL or a line
    // separator are refused.
    const char* refused[] = {
        "",
        "tests",
        "tab:Tests",
        "tab:",
        "criterion:",
        "note:x",
        "Tab:tests",
        "line:",
        "line:#L",
        "line:x#L",
        "line:#L5",  // no path
        "line:x#5",
        "line:x#L0",
        "line:x#L3-2",
        "line:x#L+3",
        "line:x#L-3",
        "line:x#L3-",
        "line:x#L 3",
        "line:x#L1-2-3",
        "line:x#L١",  // digits of another script
        "line:x#L9007199254740992",
        "line:x#L1-9007199254740992",
        "line:x#L99999999999999999999",
        "line:/etc/passwd#L1",
        "line:a/../b#L1",
        "line:a\\..\\b#L1",
        "line:..#L1",
        "line:a/..#L1",
        "line:a\tb#L1",
        "line:a\x7F#L1",
        "line:a\u2028b#L1",
    };
    for (const char* raw : refused) EXPECT_EQ(parsed(raw), std::nullopt) << raw;
    EXPECT_EQ(CommentRef::parse(std::nullopt), std::nullopt);
}

// The 500 limit counts UTF-16 units, not bytes. The emoji adds two units, so 498 + 2 passes and
// 499 + 2 = 501 fails. "é" is two UTF-8 bytes but one unit, so 499 + 1 passes.
TEST(CommentRef, LinePathsCountUtf16Units) {
    EXPECT_TRUE(CommentRef::isLinePath(std::string(500, 'a')));
    EXPECT_FALSE(CommentRef::isLinePath(std::string(501, 'a')));
    const std::string astral = "\U0001F600";  // two UTF-16 units
    EXPECT_TRUE(CommentRef::isLinePath(std::string(498, 'a') + astral));
    EXPECT_FALSE(CommentRef::isLinePath(std::string(499, 'a') + astral));
    EXPECT_TRUE(CommentRef::isLinePath(std::string(499, 'a') + "\u00E9"));  // one unit, two bytes
    // Dots are refused only as a whole ".." segment, so "...a", ".b" and "..c" are accepted.
    EXPECT_TRUE(CommentRef::isLinePath("...a/.b/..c"));
    EXPECT_FALSE(CommentRef::isLinePath(""));

    // The end defaults to the start. An end below the start, a zero line, an absolute path or an
    // end past lineNumberLimit gives nullopt.
    EXPECT_EQ(CommentRef::lineRef("a.c", 4), (CommentRef{Line{"a.c", 4, 4}}));
    EXPECT_EQ(CommentRef::lineRef("a.c", 4, 6), (CommentRef{Line{"a.c", 4, 6}}));
    EXPECT_EQ(CommentRef::lineRef("a.c", 1, 0), std::nullopt);
    EXPECT_EQ(CommentRef::lineRef("a.c", 0), std::nullopt);
    EXPECT_EQ(CommentRef::lineRef("/a.c", 1), std::nullopt);
    EXPECT_EQ(CommentRef::lineRef("a.c", 1, CommentRef::lineNumberLimit + 1), std::nullopt);
}

RunComment comment(const char* id, std::optional<std::string> ref) {
    RunComment c;
    c.id = id;
    c.ref = ref;
    return c;
}

// refLabel passes nullopt through and echoes text it cannot parse. Refs that resolve get readable
// labels, and refs whose target is absent fall back to the raw text.
TEST(CommentRef, LabelsAndCommentsOfAStoredRef) {
    RunDetail detail;
    detail.decisions = {{"d1", "Which cache?", ""}};
    detail.artifacts = {{"a1", "login.png", "image/png", 1, "/a"}};
    std::vector<RunProgress::Criterion> derived{{"c1", "From progress"}, {"c9", "Only live"}};

    struct Case {
        std::optional<std::string> stored;
        std::optional<std::string> label;
    };
    auto check = [&](const std::vector<Case>& cases) {
        for (const auto& c : cases) EXPECT_EQ(refLabel(c.stored, detail, derived), c.label) << c.stored.value_or("-");
    };
    check({
        {std::nullopt, std::nullopt},
        {"whatever", "whatever"},
        {"tab:tests", "Tests & CI tab"},
        {"criterion:c1", "C1 \u00B7 From progress"},  // no package: the live criteria
        {"criterion:c2", "criterion:c2"},
        {"decision:d1", "Decision \u00B7 Which cache?"},
        {"decision:gone", "decision:gone"},
        {"artifact:a1", "login.png"},
        {"artifact:a2", "artifact:a2"},
        {"line:src/a.c#L3-9", "src/a.c:3-9"},
    });
    // Once a package exists, its criterion text wins for the ids it has, while derived criteria
    // still label ids it lacks, such as c9.
    detail.package = Package{};
    detail.package->criteria = {{"c1", "From the package", CriterionState::met}};
    check({{"criterion:c1", "C1 \u00B7 From the package"}, {"criterion:c9", "C9 \u00B7 Only live"}});

    // comments returns only comments whose stored text equals the canonical "line:a#L3", in stored
    // order. "line:a#L3-3" parses to the same line but is not returned, and entries with no ref or
    // a tab ref are skipped.
    detail.comments = {comment("1", "line:a#L3"), comment("2", std::nullopt), comment("3", "line:a#L3-3"),
                       comment("4", "line:a#L3"), comment("5", "tab:run")};
    auto about = comments(*CommentRef::lineRef("a", 3), detail);
    ASSERT_EQ(about.size(), 2u);
    EXPECT_EQ(about[0].id, "1");
    EXPECT_EQ(about[1].id, "4");
}

}
