/*
 * Checks the code-tab model: opening, closing, activating and stepping through tabs, reading and
 * writing it as JSON, labels that tell clashing file names apart, breadcrumb segments, and the
 * scroll arithmetic of an overflowing tab row. Most checks build a starting state with `tabs`,
 * apply one change and compare whole `CodeTabs` values, so every case pins both the path order and
 * the active tab.
 */
#include "QuillmarshCore/Code/CodeTabs.h"

#include "Platform/Json.h"

#include <gtest/gtest.h>

namespace {

using Paths = std::vector<std::string>;

// Expected states go through the same `CodeTabs::make` as starting states, so the comparisons test
// what each change does and not how a value was built.
CodeTabs tabs(Paths paths, std::optional<std::string> active) { return CodeTabs::make(std::move(paths), std::move(active)); }

}

TEST(CodeTabs, OpenCloseAndActivate) {
    // One row per case: `change` runs on a copy of `before`, and the result must equal `after` as
    // a whole, active tab included.
    struct Case {
        const char* name;
        CodeTabs before;
        std::function<void(CodeTabs&)> change;
        CodeTabs after;
    };
    // Passed to `closeOthers` as the tabs to spare besides the named one: closing others than "b"
    // in a, b, c keeps "a" and "b" and closes only "c".
    auto keepA = [](const std::string& path) { return path == "a"; };
    // Opening a new path puts it right after the active tab and activates it. Closing the active
    // tab activates its right neighbour, or its left one when it was last. Unknown paths change
    // nothing. In "retain", the active "b" goes and "d", the next survivor, is expected to become
    // active.
    const Case cases[] = {
        {"open after the active", tabs({"a", "b", "c"}, "b"), [](CodeTabs& t) { t.open("d"); }, tabs({"a", "b", "d", "c"}, "d")},
        {"open again selects", tabs({"a", "b", "c"}, "b"), [](CodeTabs& t) { t.open("a"); }, tabs({"a", "b", "c"}, "a")},
        {"open into none", CodeTabs{}, [](CodeTabs& t) { t.open("a"); }, tabs({"a"}, "a")},
        {"close the active", tabs({"a", "b", "c"}, "b"), [](CodeTabs& t) { t.close("b"); }, tabs({"a", "c"}, "c")},
        {"close the last active", tabs({"a", "b", "c"}, "c"), [](CodeTabs& t) { t.close("c"); }, tabs({"a", "b"}, "b")},
        {"close another", tabs({"a", "b", "c"}, "c"), [](CodeTabs& t) { t.close("a"); }, tabs({"b", "c"}, "c")},
        {"close the only", tabs({"a"}, "a"), [](CodeTabs& t) { t.close("a"); }, CodeTabs{}},
        {"close unknown", tabs({"a", "b"}, "a"), [](CodeTabs& t) { t.close("z"); }, tabs({"a", "b"}, "a")},
        {"close in none", CodeTabs{}, [](CodeTabs& t) { t.close("a"); }, CodeTabs{}},
        {"close others", tabs({"a", "b", "c"}, "c"), [&](CodeTabs& t) { t.closeOthers("b", keepA); }, tabs({"a", "b"}, "b")},
        {"close others than unknown", tabs({"a", "b"}, "a"), [&](CodeTabs& t) { t.closeOthers("z", keepA); }, tabs({"a", "b"}, "a")},
        {"retain", tabs({"a", "b", "c", "d"}, "b"), [](CodeTabs& t) { t.retain([](const std::string& p) { return p == "a" || p == "d"; }); },
         tabs({"a", "d"}, "d")},
        {"activate", tabs({"a", "b"}, "a"), [](CodeTabs& t) { t.activate("b"); }, tabs({"a", "b"}, "b")},
        {"activate unknown", tabs({"a", "b"}, "a"), [](CodeTabs& t) { t.activate("z"); }, tabs({"a", "b"}, "a")},
    };
    for (const auto& c : cases) {
        // A copy, because the table is const and each case must start from its own `before`.
        auto changed = c.before;
        c.change(changed);
        EXPECT_EQ(changed, c.after) << c.name;
    }
}

// Three tabs with "c", index 2, active. A step of 1 gives (2 + 1) mod 3 = 0, "a". A step of -7
// gives (2 - 7) mod 3 = 1 once wrapped positive, "b". Stepping an empty model gives nothing.
TEST(CodeTabs, StepsWrapAndReadsNormalise) {
    auto three = tabs({"a", "b", "c"}, "c");
    EXPECT_EQ(three.stepped(1), "a");
    EXPECT_EQ(three.stepped(-1), "b");
    EXPECT_EQ(three.stepped(0), "c");
    EXPECT_EQ(three.stepped(-7), "b");
    EXPECT_EQ(tabs({"a", "b", "c"}, "a").stepped(-1), "c");
    EXPECT_EQ(CodeTabs{}.stepped(1), std::nullopt);

    // Reading drops the second "a" and, since "z" is not among the paths, falls back to the first
    // tab.
    EXPECT_EQ(CodeTabs::fromJson(Json::parse(R"({"paths":["a","b","a"],"active":"z"})")), tabs({"a", "b"}, "a"));
    // A number where the active path should be, and no paths at all, still read as an empty model
    // rather than failing.
    EXPECT_EQ(CodeTabs::fromJson(Json::parse(R"({"active":3})")), CodeTabs{});
    // An empty model writes an empty path list and leaves the active key out.
    EXPECT_EQ(Json::compact(CodeTabs{}.toJson()), R"({"paths":[]})");
}

// Each path's detail is the shortest run of trailing folders that sets it apart from others with
// the same file name, or none when its name is unique.
TEST(CodeTabs, LabelsTellClashingNamesApart) {
    struct Case {
        Paths paths;
        std::vector<std::optional<std::string>> details;
    };
    // "src/a" and "lib/a" share "a", so both need two folders, while "b" alone is enough for the
    // middle path. A top-level "README.md" has no folder to show. Different file names need no
    // detail.
    const Case cases[] = {
        {{"src/a/index.ts", "src/b/index.ts", "lib/a/index.ts"}, {"src/a", "b", "lib/a"}},
        {{"README.md", "docs/README.md"}, {std::nullopt, "docs"}},
        {{"x/y.c", "z.c"}, {std::nullopt, std::nullopt}},
    };
    for (const auto& c : cases) {
        auto labels = CodeTabs::labelsFor(c.paths);
        ASSERT_EQ(labels.size(), c.paths.size());
        for (std::size_t at = 0; at < labels.size(); ++at) {
            EXPECT_EQ(labels[at].path, c.paths[at]);
            EXPECT_EQ(labels[at].detail, c.details[at]) << c.paths[at];
        }
    }
    // A label holds the path, the file name shown and the optional detail.
    EXPECT_EQ(tabs({"src/ui/x.c"}, std::nullopt).labels(), (std::vector<CodeTabs::Label>{{"src/ui/x.c", "x.c", std::nullopt}}));
}

// A segment holds its name, the path up to and including it, and a flag that is true for every
// folder and false for the last part.
TEST(CodeTabs, BreadcrumbSegments) {
    using Segment = CodeBreadcrumb::Segment;
    EXPECT_EQ(CodeBreadcrumb::segments("src/ui/x.c"),
              (std::vector<Segment>{{"src", "src", true}, {"ui", "src/ui", true}, {"x.c", "src/ui/x.c", false}}));
    // Leading and doubled slashes make no empty segments.
    EXPECT_EQ(CodeBreadcrumb::segments("/a//b"), (std::vector<Segment>{{"a", "a", true}, {"b", "a/b", false}}));
    EXPECT_TRUE(CodeBreadcrumb::segments("").empty());
}

// The three numbers act as scroll offset, content width and visible width: 500 wide content in 200
// of view can scroll up to 500 - 200 = 300. A page moves 140, forward from 0 to 140 or back from
// 250 to 110, and never below 0.
TEST(CodeTabs, OverflowScrollArithmetic) {
    CodeTabOverflow row{0, 500, 200};
    EXPECT_FALSE(row.moreBefore());
    EXPECT_TRUE(row.moreAfter());
    EXPECT_EQ(row.page(true), 140);
    EXPECT_EQ(row.page(false), 0);
    // To bring 300..380 into view, its end goes to the right edge at 380 - 200 = 180, plus a
    // margin of 44, giving 224. When scrolled to 250, 100..180 goes to 100 - 44 = 56. A range
    // already visible gives nothing.
    EXPECT_EQ(row.reveal(300, 380), 224);
    EXPECT_EQ(row.reveal(0, 80), std::nullopt);
    EXPECT_EQ(row.reveal(450, 500), 300);  // clamped to the largest offset, no margin at the end

    CodeTabOverflow scrolled{250, 500, 200};
    EXPECT_TRUE(scrolled.moreBefore());
    EXPECT_TRUE(scrolled.moreAfter());
    EXPECT_EQ(scrolled.reveal(100, 180), 56);
    EXPECT_EQ(scrolled.page(false), 110);

    // Content narrower than the view cannot scroll, so there is nothing more on either side and
    // every page is 0.
    CodeTabOverflow fits{0, 150, 200};
    EXPECT_FALSE(fits.moreBefore());
    EXPECT_FALSE(fits.moreAfter());
    EXPECT_EQ(fits.page(true), 0);
    EXPECT_EQ(fits.page(false), 0);
    EXPECT_EQ(fits.reveal(100, 149), std::nullopt);
}
