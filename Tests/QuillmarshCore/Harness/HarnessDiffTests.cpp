/*
 * Exercises HarnessDiff. `lines` splits two texts on "\n" and aligns them into same, removed and
 * added lines; `counts` tallies the added and removed lines; `folded` hides runs of unchanged
 * lines away from changes. Minimality is checked against GNU `diff --minimal` on random texts of
 * many sizes, and a separate case shows the fallback when the input is too large.
 */
#include "QuillmarshCore/Harness/HarnessDiff.h"

#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <random>

using HarnessDiff::Kind;
using HarnessDiff::Line;

namespace {

// Turns a braced list into the vector of optional lines that `folded` returns, where nullopt marks
// a hidden run.
std::vector<std::optional<Line>> present(std::initializer_list<std::optional<Line>> lines) { return lines; }

// Joins with "\n" between lines and none after the last, the form HarnessDiff receives.
std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
    return out;
}

}

TEST(HarnessDiff, ComparesLinesWithRemovedBeforeAddedOnATie) {
    struct Case {
        std::string from, to;
        std::vector<Line> lines;
    };
    // "a\nb" to "b\na" allows two equally short alignments; the chosen one removes "a" before
    // keeping "b". An empty text has no lines, while "a\n" ends in an empty added line, since
    // every "\n" starts a line.
    const Case cases[] = {
        {"", "", {}},
        {"", "a\nb\nc", {{Kind::added, "a"}, {Kind::added, "b"}, {Kind::added, "c"}}},
        {"a\nb", "b\na", {{Kind::removed, "a"}, {Kind::same, "b"}, {Kind::added, "a"}}},
        {"a\nold\nc",
         "a\nnew\nc",
         {{Kind::same, "a"}, {Kind::removed, "old"}, {Kind::added, "new"}, {Kind::same, "c"}}},
        {"a", "a\n", {{Kind::same, "a"}, {Kind::added, ""}}},
        {"x\ny", "", {{Kind::removed, "x"}, {Kind::removed, "y"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(HarnessDiff::lines(c.from, c.to), c.lines) << c.from << " → " << c.to;
    EXPECT_EQ(HarnessDiff::counts(HarnessDiff::lines("a\nb", "b\na")), (HarnessDiff::Counts{1, 1}));
}

TEST(HarnessDiff, AgreesWithGnuDiffOnRandomTexts) {
    TestSupport::TempDir dir;
    std::mt19937 random(20251214);
    const std::size_t sizes[] = {0, 1, 5, 40, 300, 2000};
    for (std::size_t m : sizes)
        for (std::size_t n : {std::size_t(3), std::size_t(200), std::size_t(2000)}) {
            std::vector<std::string> older, newer;
            // Only six distinct words, so lines repeat often and the alignment is not trivial.
            std::uniform_int_distribution<int> word(0, 5);
            for (std::size_t i = 0; i < m; ++i) older.push_back("line " + std::to_string(word(random)));
            for (std::size_t i = 0; i < n; ++i) newer.push_back("line " + std::to_string(word(random)));
            // Both files end in a newline (an empty old text stays empty), so diff sees exactly
            // the lines HarnessDiff gets from the unterminated joined texts.
            TestSupport::writeFile(dir / "a", older.empty() ? "" : joined(older) + "\n");
            TestSupport::writeFile(dir / "b", joined(newer) + "\n");
            // Each `grep -c` prints one count and a newline: ">" lines are additions, "<" lines
            // are removals.
            auto gnu = TestSupport::shell("diff --minimal " + (dir / "a").string() + " " + (dir / "b").string() +
                                          " | grep -c '^>'; diff --minimal " + (dir / "a").string() + " " +
                                          (dir / "b").string() + " | grep -c '^<'");
            auto counts = HarnessDiff::counts(HarnessDiff::lines(joined(older), joined(newer)));
            EXPECT_EQ(gnu.output, std::to_string(counts.added) + "\n" + std::to_string(counts.removed) + "\n")
                << m << " × " << n;
        }
}

TEST(HarnessDiff, BeyondTheTableLimitEverythingIsRemovedThenAdded) {
    // 2001 old lines is past the table limit, while the 2000 by 2000 texts in the GNU comparison
    // are not.
    std::vector<std::string> many(2001, "same");
    auto lines = HarnessDiff::lines(joined(many), "same\nother");
    // 2003 is all 2001 old lines removed plus both new lines added, even though "same" appears on
    // both sides.
    ASSERT_EQ(lines.size(), 2003u);
    EXPECT_EQ(lines[2000], (Line{Kind::removed, "same"}));
    EXPECT_EQ(lines[2001], (Line{Kind::added, "same"}));
    // Counts list added first, then removed: 2 and 2001.
    EXPECT_EQ(HarnessDiff::counts(lines), (HarnessDiff::Counts{2, 2001}));
}

TEST(HarnessDiff, FoldingHidesEachRunOfUnchangedLinesAsOne) {
    Line same{Kind::same, "s"}, removed{Kind::removed, "r"}, added{Kind::added, "a"};
    // With no context, each run of unchanged lines between or around changes becomes one nullopt.
    EXPECT_EQ(HarnessDiff::folded({same, same, removed, same, added, same, same}, 0),
              present({std::nullopt, removed, std::nullopt, added, std::nullopt}));
    std::vector<Line> firstChanged(10, same);
    firstChanged[0] = added;
    // With one line of context, the line after the change stays and the other eight unchanged
    // lines fold into one marker.
    EXPECT_EQ(HarnessDiff::folded(firstChanged, 1), present({added, same, std::nullopt}));
    // A diff with no change at all is shown whole rather than folded away.
    EXPECT_EQ(HarnessDiff::folded({same, same}, 0), present({same, same}));
    EXPECT_EQ(HarnessDiff::folded({}, 3), present({}));
    // The largest size_t as context keeps every line, with no wrap-around in the window
    // arithmetic.
    EXPECT_EQ(HarnessDiff::folded({same, removed, same}, std::size_t(-1)), present({same, removed, same}));
}
