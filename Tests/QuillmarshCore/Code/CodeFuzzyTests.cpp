/*
 * Checks CodeFuzzy's matching of a query against a path, in a loose and a strict mode, and its
 * ranking of many paths: best scores first, a boost per path, a cap on results with a count of all
 * matches, and cancellation.
 */
#include "QuillmarshCore/Code/CodeFuzzy.h"

#include <gtest/gtest.h>

#include <algorithm>

using CodeFuzzy::Match;

TEST(CodeFuzzy, ScoresAndPositions) {
    struct Case {
        const char* query;
        const char* path;
        std::optional<Match> loose, strict;
    };
    // Each case gives the score and matched byte positions for loose and strict matching; strict
    // rejects bw in TabView and ab in xaxb, which loose accepts. Positions count bytes, so the
    // two-byte é at the end of café takes 3 and 4.
    const Case cases[] = {
        {"ab", "src/ab.c", Match{164, {4, 5}}, Match{164, {4, 5}}},
        {"ab", "ab", Match{164, {0, 1}}, Match{164, {0, 1}}},
        {"tv", "ui/TabView.c", Match{152, {3, 6}}, Match{152, {3, 6}}},
        {"bw", "ui/TabView.c", Match{93, {5, 9}}, std::nullopt},
        {"view", "ui/TabView.c", Match{238, {6, 7, 8, 9}}, Match{238, {6, 7, 8, 9}}},
        {"ab", "xaxb", Match{95, {1, 3}}, std::nullopt},
        {"readme", "README.md", Match{372, {0, 1, 2, 3, 4, 5}}, Match{372, {0, 1, 2, 3, 4, 5}}},
        {"main", "src/main.c", Match{268, {4, 5, 6, 7}}, Match{268, {4, 5, 6, 7}}},
        {"main", "main/src.c", Match{156, {0, 1, 2, 3}}, Match{156, {0, 1, 2, 3}}},
        {"xyz", "abc", std::nullopt, std::nullopt},
        {"abcd", "abc", std::nullopt, std::nullopt},
        {"\xC3\xA9", "caf\xC3\xA9", Match{120, {3, 4}}, Match{120, {3, 4}}},
        {"\xC3\x89", "caf\xC3\xA9", std::nullopt, std::nullopt},  // only A-Z fold
        {"", "anything", Match{0, {}}, Match{0, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.query) + " in " + c.path);
        EXPECT_EQ(CodeFuzzy::match(c.query, c.path, false), c.loose);
        EXPECT_EQ(CodeFuzzy::match(c.query, c.path, true), c.strict);
    }
    // Query drops spaces and folds case, but keeps other whitespace such as a vertical tab.
    EXPECT_EQ(CodeFuzzy::Query("a b"), CodeFuzzy::Query("ab"));
    EXPECT_EQ(CodeFuzzy::Query("AB"), CodeFuzzy::Query("ab"));
    EXPECT_EQ(CodeFuzzy::Query("\v").bytes, "\v");
    // A path ending in "/" has its name start at its end: only the candidates from 0 exist.
    EXPECT_EQ(CodeFuzzy::match("ab", "ab/", false), (Match{76, {0, 1}}));
}

TEST(CodeFuzzy, RanksBestFirstAndBreaksTiesByLengthThenOrder) {
    // "none" has no x, and the duplicate a/x.c is ranked twice.
    std::vector<std::string> paths = {"main/src.c", "src/main.c", "b/x.c", "a/x.c", "ab/x.c", "a/x.c", "none"};
    auto noBoost = [](const std::string&) -> std::int64_t { return 0; };
    auto never = [] { return false; };
    auto ranked = CodeFuzzy::rank(CodeFuzzy::Query("x"), paths, 10, false, noBoost, never);
    // total counts all four matches, not only the results kept.
    EXPECT_EQ(ranked.total, 4);
    std::vector<std::string> order;
    for (const auto& entry : ranked.results) order.push_back(entry.path);
    EXPECT_EQ(order, (std::vector<std::string>{"a/x.c", "a/x.c", "b/x.c", "ab/x.c"}));

    // The boost adds to the score: main in main/src.c scores 156, and 156 + 200 gives 356, which
    // takes the single place ahead of src/main.c.
    auto boosted = CodeFuzzy::rank(CodeFuzzy::Query("main"), paths, 1, false,
                                   [](const std::string& path) -> std::int64_t { return path == "main/src.c" ? 200 : 0; },
                                   never);
    ASSERT_EQ(boosted.results.size(), 1u);
    EXPECT_EQ(boosted.results[0], (CodeFuzzy::Ranked{"main/src.c", {356, {0, 1, 2, 3}}}));
    EXPECT_EQ(boosted.total, 2);

    // A limit of 0 keeps no results but still counts the matches.
    auto none = CodeFuzzy::rank(CodeFuzzy::Query("x"), paths, 0, false, noBoost, never);
    EXPECT_TRUE(none.results.empty());
    EXPECT_EQ(none.total, 4);
    // An empty query ranks nothing, although match with an empty query gives a zero score.
    EXPECT_EQ(CodeFuzzy::rank(CodeFuzzy::Query(""), paths, 10, false, noBoost, never), CodeFuzzy::Ranking{});
}

TEST(CodeFuzzy, KeepsTheBestAcrossCutsAndStopsWhenCancelled) {
    // Enough paths to cut the working list many times: the kept scores must be the true best ones.
    // (After a cut, a path that only ties the threshold is dropped, so which of several equal
    // scores survive may differ from a full sort; the scores may not.)
    std::vector<std::string> paths;
    // 5,000 paths spread over 37 folders.
    for (int at = 0; at < 5000; ++at) paths.push_back("d" + std::to_string(at % 37) + "/file" + std::to_string(at) + ".c");
    auto noBoost = [](const std::string&) -> std::int64_t { return 0; };
    auto ranked = CodeFuzzy::rank(CodeFuzzy::Query("f1c"), paths, 7, false, noBoost, [] { return false; });
    std::vector<std::int64_t> best, kept;
    for (const auto& path : paths)
        if (auto found = CodeFuzzy::match("f1c", path, false)) best.push_back(found->score);
    std::ranges::sort(best, std::greater<>());
    best.resize(7);
    for (const auto& entry : ranked.results) {
        kept.push_back(entry.match.score);
        EXPECT_EQ(CodeFuzzy::match("f1c", entry.path, false), entry.match) << entry.path;
    }
    EXPECT_EQ(kept, best);
    EXPECT_EQ(ranked.total, static_cast<std::int64_t>(std::ranges::count_if(paths, [](const std::string& path) {
                  return CodeFuzzy::match("f1c", path, false).has_value();
              })));

    int polls = 0;
    // A cancel returns an empty Ranking, total included, rather than the part ranked so far.
    auto cancelledAtOnce = CodeFuzzy::rank(CodeFuzzy::Query("f"), paths, 7, false, noBoost, [&] { return ++polls > 0; });
    EXPECT_EQ(cancelledAtOnce, CodeFuzzy::Ranking{});
    EXPECT_EQ(polls, 1);
    polls = 0;
    auto later = CodeFuzzy::rank(CodeFuzzy::Query("f"), paths, 7, false, noBoost, [&] { return ++polls == 3; });
    EXPECT_EQ(later, CodeFuzzy::Ranking{});
    EXPECT_EQ(polls, 3);  // at paths 0, 1024 and 2048
}
