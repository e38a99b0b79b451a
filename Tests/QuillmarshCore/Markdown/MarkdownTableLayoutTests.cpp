#include "QuillmarshCore/Markdown/MarkdownTableLayout.h"

#include <gtest/gtest.h>

#include <numeric>
#include <random>

namespace {

MarkdownTable tableOf(std::vector<std::string> header, std::vector<std::vector<std::string>> rows) {
    MarkdownTable table;
    table.alignments.assign(header.size(), MarkdownTable::Alignment::leading);
    table.header = std::move(header);
    table.rows = std::move(rows);
    return table;
}

TEST(MarkdownTableLayout, MeasuresColumnsByCharacters) {
    auto header = MarkdownTableLayout::columns(tableOf({"abcdefghij"}, {{"x"}}));
    EXPECT_NEAR(header.at(0).full, 91.82, 1e-9);
    EXPECT_NEAR(header.at(0).floor, 91.82, 1e-9);  // one long word: the floor is the whole column
    // Markdown is measured as plain text, code cells wider, and every line of a cell on its own.
    auto body = MarkdownTableLayout::columns(tableOf({"h"}, {{"**ab**"}, {"`abc`"}, {"one\ntwo three"}}));
    EXPECT_NEAR(body.at(0).full, 20 + 9 * 6.3, 1e-9);
    EXPECT_NEAR(body.at(0).floor, 20 + 5 * 6.3, 1e-9);  // the longest word, «three»
    // Combined characters count once.
    auto emoji = MarkdownTableLayout::columns(tableOf({"h"}, {{"👩‍💻e\u0301"}}));
    EXPECT_NEAR(emoji.at(0).full, 20 + 2 * 6.3, 1e-9);
    // A long sentence floors at a fifth of its width plus 20, within 44…190.
    auto sentence = MarkdownTableLayout::columns(tableOf({"h"}, {{std::string(99, 'a') + " b"}}));
    EXPECT_NEAR(sentence.at(0).floor, 190, 1e-9);
}

TEST(MarkdownTableLayout, FitsNaturalStretchedShrunkOrScrolling) {
    auto narrow = MarkdownTableLayout::fit(tableOf({"a"}, {{"b"}}), 1000);
    EXPECT_EQ(narrow, (MarkdownTableLayout::Fit{{44}, false}));
    // Just under 60 % of the width stays natural; from 60 % on the table fills the width.
    auto two = tableOf({"a", "b"}, {});
    EXPECT_EQ(MarkdownTableLayout::fit(two, 147), (MarkdownTableLayout::Fit{{44, 44}, false}));
    auto filled = MarkdownTableLayout::fit(two, 140);
    EXPECT_NEAR(filled.widths.at(0), 70, 1e-9);
    EXPECT_NEAR(filled.total(), 140, 1e-9);
    // Shrinking between floors and natural widths adds up to the width exactly.
    auto wide = tableOf({std::string(60, 'x') + " y", "short"}, {});
    auto shrunk = MarkdownTableLayout::fit(wide, 300);
    EXPECT_FALSE(shrunk.scrolls);
    EXPECT_NEAR(shrunk.total(), 300, 1e-9);
    // Floors past the width: scrolls, no width above max(floor, 240).
    auto columns = MarkdownTableLayout::columns(wide);
    auto scrolled = MarkdownTableLayout::fit(wide, 100);
    EXPECT_TRUE(scrolled.scrolls);
    for (std::size_t at = 0; at < columns.size(); ++at)
        EXPECT_LE(scrolled.widths[at], std::max(columns[at].floor, 240.0) + 1e-9);
    EXPECT_EQ(MarkdownTableLayout::fit(wide, 0), MarkdownTableLayout::Fit{});
    EXPECT_EQ(MarkdownTableLayout::fit(MarkdownTable{}, 500), MarkdownTableLayout::Fit{});
}

TEST(MarkdownTableLayout, RandomTablesKeepTheirPromises) {
    std::mt19937 random(103);
    for (int round = 0; round < 200; ++round) {
        std::size_t width = 1 + random() % 6;
        std::vector<std::string> header;
        for (std::size_t c = 0; c < width; ++c) header.push_back(std::string(random() % 70, 'w') + " x");
        auto table = tableOf(header, {});
        double available = static_cast<double>(random() % 1500);
        auto fit = MarkdownTableLayout::fit(table, available);
        if (available <= 0) {
            EXPECT_TRUE(fit.widths.empty());
            continue;
        }
        ASSERT_EQ(fit.widths.size(), width);
        auto columns = MarkdownTableLayout::columns(table);
        for (std::size_t c = 0; c < width; ++c) {
            EXPECT_GE(fit.widths[c], std::min(columns[c].floor, std::clamp(columns[c].full, 44.0, 320.0)) - 1e-9);
            if (fit.scrolls) { EXPECT_LE(fit.widths[c], std::max(columns[c].floor, 240.0) + 1e-9); }
        }
        if (!fit.scrolls) { EXPECT_LE(fit.total(), available + 1e-6); }
    }
}

}
