/*
 * Checks LogDigest, which sums up a log for a quick read: a lead sentence, a titled list of key
 * points anchored into the parsed Markdown, out-of-scope points, and short facts such as section
 * counts and reading time. The digest helper parses the description and passes it to make together
 * with the problem and the summary, so each test states only the text. isLong is checked on its
 * own at the end.
 */
#include "QuillmarshCore/Boards/LogDigest.h"

#include "Platform/Text.h"

#include <gtest/gtest.h>

namespace {

std::vector<MarkdownBlock> parse(const std::string& text) { return MarkdownBlocks::parse(text, 1000).blocks; }

LogDigest digest(const std::string& description, const std::string& problem = "",
                 std::optional<std::string> summary = std::nullopt) {
    return LogDigest::make(problem, description, parse(description), summary);
}

// Builds a Markdown bullet list from "word 1" up to "word count", one item per line.
std::string bullets(const char* word, int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += "- " + std::string(word) + " " + std::to_string(i) + "\n";
    return text;
}

// Joins count copies of word with single spaces, to make text of a known word count.
std::string repeated(const char* word, int count) {
    std::vector<std::string> pieces(static_cast<std::size_t>(count), word);
    return Text::joined(pieces, " ");
}

TEST(LogDigestLead, SummaryElseProblemElseFirstRealParagraph) {
    // A blank summary falls back to the trimmed problem, which is then not repeated as a separate
    // problem.
    auto d = digest("", "  The login fails.\n", "   ");
    EXPECT_EQ(d.lead, "The login fails.");
    EXPECT_EQ(d.problem, std::nullopt);
    // A summary equal to the problem after trimming also hides the problem.
    d = digest("", "The login fails.", " The login fails. ");
    EXPECT_EQ(d.lead, "The login fails.");
    EXPECT_EQ(d.problem, std::nullopt);
    // A different summary becomes the lead and keeps the problem beside it.
    d = digest("", "The login fails.", "Fix sign-in");
    EXPECT_EQ(d.lead, "Fix sign-in");
    EXPECT_EQ(d.problem, "The login fails.");

    // Without a summary or problem, the bold Owner paragraph and the five-word paragraph are
    // passed over, and the third paragraph leads.
    d = digest("**Owner:** Ann and the rest of the team\n\nOnly five words here now.\n\n"
               "This is the paragraph that leads the digest.");
    EXPECT_EQ(d.lead, "This is the paragraph that leads the digest.");
    EXPECT_EQ(digest("").lead, std::nullopt);
}

TEST(LogDigestLead, LongParagraphsAreCutAtASentenceOrAWord) {
    const std::string late = std::string(200, 'a') + ". " + repeated("word", 40);  // 402 characters
    // The sentence end at character 201 lies within the limit, so the lead stops there.
    EXPECT_EQ(digest(late).lead, std::string(200, 'a') + ".");
    // When the only sentence end comes too early, the text is cut at a word boundary instead and
    // marked with an ellipsis.
    const std::string early = "Opening words here now. " + repeated("word", 80);
    const auto lead = *digest(early).lead;
    EXPECT_EQ(lead, "Opening words here now. " + repeated("word", 59) + "\u2026");  // the cut 60th word goes
}

TEST(LogDigestPoints, AcceptanceBeatsGoalsWhereverItStands) {
    // Goals come first in the text, but the acceptance section is chosen. Six of its eight points
    // are shown, the other two are counted in more, and more points at the acceptance heading.
    const std::string text = "## Goals\n\n" + bullets("goal", 2) + "\n## Acceptance criteria\n\n" + bullets("check", 8);
    const auto blocks = parse(text);
    const auto d = LogDigest::make("", text, blocks, std::nullopt);
    ASSERT_EQ(d.kind, LogDigest::Kind::acceptance);
    EXPECT_EQ(d.title(), "Done when");
    ASSERT_EQ(d.points.size(), 6u);
    EXPECT_EQ(d.points.front().text, "check 1");
    const auto& list = std::get<MarkdownBlock::List>(blocks[3].value);
    EXPECT_EQ(d.points.front().anchor, list.items[0].anchor);
    EXPECT_EQ(d.more, 2u);
    EXPECT_EQ(d.moreAnchor, std::get<MarkdownBlock::Heading>(blocks[2].value).anchor);
}

TEST(LogDigestPoints, ScopeOutOfScopeAndParagraphPoints) {
    // A Scope section reads as goals, and a "Won't do" heading counts as out of scope.
    auto d = digest("## Scope\n\n" + bullets("do", 2) + "\n## Won\u2019t do\n\n" + bullets("skip", 1) +
                    "\n## Out of scope\n\n" + bullets("never", 1));
    EXPECT_EQ(d.kind, LogDigest::Kind::goals);
    EXPECT_EQ(d.points.size(), 2u);
    ASSERT_EQ(d.outOfScope.size(), 1u);
    EXPECT_EQ(d.outOfScope[0].text, "skip 1");  // only the first out-of-scope section counts

    // An out-of-scope section alone gives out-of-scope points but no kind.
    d = digest("## Out of scope\n\n" + bullets("never", 2));
    EXPECT_EQ(d.kind, std::nullopt);  // never read as goals
    EXPECT_EQ(d.outOfScope.size(), 2u);

    // Under a Done when heading with no list, each paragraph becomes a point anchored to the
    // heading.
    const auto blocks = parse("## Done when\n\nThe first paragraph.\n\nThe second one.");
    d = LogDigest::make("", "", blocks, std::nullopt);
    ASSERT_EQ(d.points.size(), 2u);
    EXPECT_EQ(d.points[1],
              (LogDigest::Point{"The second one.", std::get<MarkdownBlock::Heading>(blocks[0].value).anchor}));
}

TEST(LogDigestPoints, OutlineFromTheSmallestRepeatedLevel) {
    // The level-one title appears once, so the outline is built from the repeated level-two
    // headings, and an outline has no more anchor.
    auto d = digest("# Title\n\n## One\n\ntext\n\n## Two\n\ntext");
    EXPECT_EQ(d.kind, LogDigest::Kind::outline);
    ASSERT_EQ(d.points.size(), 2u);
    EXPECT_EQ(d.points[0].text, "One");
    EXPECT_EQ(d.moreAnchor, std::nullopt);
    // Two headings at different levels still give two points.
    d = digest("## One\n\n### Two\n");
    EXPECT_EQ(d.points.size(), 2u);
    // A single heading makes no outline, so there is neither kind nor title.
    d = digest("## One\n");
    EXPECT_EQ(d.kind, std::nullopt);
    EXPECT_EQ(d.title(), std::nullopt);
}

TEST(LogDigestFacts, CountsAndReadingTime) {
    // All four headings count as sections. A table inside a quote and a code fence inside a list
    // item are counted too.
    auto d = digest("# A\n\n### B\n\n### C\n\n### D\n\n> | a | b |\n> |---|---|\n> | 1 | 2 |\n\n- ```\n  x\n  ```\n");
    EXPECT_EQ(d.facts, (std::vector<std::string>{"4 sections", "1 table", "1 code block"}));
    const std::pair<int, const char*> reading[] = {{99, nullptr}, {100, "~1 min read"}, {300, "~2 min read"}};
    for (const auto& [count, fact] : reading) {
        // The words are split between the problem and the description. Under 100 words gives no
        // reading time, 100 words gives about a minute and 300 about two.
        d = LogDigest::make(repeated("word", count / 2), repeated("word", count - count / 2), {}, std::nullopt);
        EXPECT_EQ(d.facts, fact ? std::vector<std::string>{fact} : std::vector<std::string>{}) << count;
    }
    // Numbers are not words, and CR LF does not split.
    EXPECT_FALSE(LogDigest::isLong(repeated("42", 200) + repeated("a\r\nb", 149), {}));
    EXPECT_TRUE(LogDigest::isLong(repeated("word", 150), {}));
    // Two headings alone make a log long, whatever its word count.
    EXPECT_TRUE(LogDigest::isLong("", parse("# A\n\n## B")));
}

}
