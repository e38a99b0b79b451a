/*
 * Checks the map's glob patterns: matching repo-relative paths, reporting the first problem in a
 * pattern, compiling a pattern into per-segment parts, and agreeing with git. Patterns match
 * segment by segment on `/`. A trailing slash means anything below that folder, and `**` as a
 * whole segment spans any number of segments, including none. `*` stays within one segment, and
 * `?`, `[` and letter case are taken literally. The last test builds a real repository and
 * compares the results with `git ls-files` glob pathspecs.
 */
#include "QuillmarshCore/Map/MapGlob.h"

#include "Platform/Text.h"
#include "QuillmarshCore/Git/GitFixtures.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace {

struct GlobCase {
    const char* pattern;
    const char* path;
    bool matches;
};

TEST(MapGlob, MatchesByTheMapsRules) {
    const GlobCase cases[] = {
        {"src/", "src/a.json", true},
        {"src/", "src/a/b/c.json", true},
        {"src/", "src", false},
        {"src/**", "src", true},
        {"src/**", "src/a/b", true},
        {"**", "", true},
        {"**", "a/b", true},
        {"**/*.json", "map.json", true},
        {"**/*.json", "a/b/map.json", true},
        {"*.json", "map.json", true},
        {"*.json", "app/map.json", false},
        {"src/*", "src/", true},
        {"a/*/c", "a/b/c", true},
        {"a/*/c", "a/b/d/c", false},
        {"a/**/c", "a/c", true},
        {"a/**/c", "a/b/d/c", true},
        {"App/*.md", "app/README.md", false},
        {"file?.txt", "file?.txt", true},
        {"file?.txt", "file1.txt", false},
        {"[ab].txt", "[ab].txt", true},
        {"[ab].txt", "a.txt", false},
        {"a*b*c", "abc", true},
        {"a*b*c", "aXbYc", true},
        {"a*b*c", "abbbc", true},
        {"a*b*c", "acb", false},
        {"**x", "abx", true},
        {"**x", "a/x", false},
        {"a//b", "a//b", true},
        {"a//b", "a/b", false},
        {"src/*.json", "src/a.json/", false},
        {"src/**/", "src", false},
        {"src/**/", "src/a", true},
        {"\xC3\xA9/*", "\xC3\xA9/x", true},
        {"\xC3\xA9/*", "e\xCC\x81/x", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MapGlob::matches(c.pattern, c.path), c.matches) << c.pattern << " against " << c.path;
    }
}

TEST(MapGlob, ManyDoubleStarsStayQuick) {
    // Thirty `**` segments against 60 path segments allow a vast number of ways to split the path.
    // The matcher must settle both the match and the miss without trying them one by one.
    std::string pattern, path;
    for (int i = 0; i < 30; ++i) pattern += "**/b/";
    pattern += "x";
    for (int i = 0; i < 60; ++i) path += i % 2 ? "b/" : "a/";
    EXPECT_TRUE(MapGlob::matches(pattern, path + "x"));
    // With every b turned to a, no split can match.
    std::replace(path.begin(), path.end(), 'b', 'a');
    EXPECT_FALSE(MapGlob::matches(pattern, path + "x"));
}

TEST(MapGlob, ReportsTheFirstProblem) {
    // The first problem in left-to-right order wins: in "a/.//b" the "." segment comes before the
    // empty one. Wildcards and brackets are not problems.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"", "empty pattern"},
        {"/src", "must be relative to the repo root (no leading /)"},
        {"src//", "empty path segment (//)"},
        {"a//b", "empty path segment (//)"},
        {"a/../b", "\"..\" segments are not allowed"},
        {"a/./b", "\".\" segments are not allowed"},
        {"a/.//b", "\".\" segments are not allowed"},
        {"src/", std::nullopt},
        {"x/**y*/[z]", std::nullopt},
    };
    for (const auto& [pattern, problem] : cases) EXPECT_EQ(MapGlob::problem(pattern), problem) << pattern;
}

TEST(MapGlob, CompilesIntoParts) {
    // literalLead is the run of leading segments with no wildcard, as UTF-16 units. `literal`
    // flags each part, and `fixed` is false once any part holds a wildcard.
    MapGlob::Compiled folder("src/**/*.json");
    EXPECT_EQ(folder.literalLead(), std::vector<MapGlob::Units>{u"src"});
    EXPECT_EQ(MapGlob::Compiled("src/api/x*/y").literalLead(), (std::vector<MapGlob::Units>{u"src", u"api"}));
    EXPECT_EQ(MapGlob::Compiled("src/api/").literalLead(), (std::vector<MapGlob::Units>{u"src", u"api"}));
    EXPECT_FALSE(folder.fixed);
    EXPECT_EQ(folder.literal, (std::vector<bool>{true, false, false}));
    // A leading segment with a wildcard, even one partly literal like "s*c", leaves no literal
    // lead.
    for (auto pattern : {"**/x", "*.md", "s*c/x"}) EXPECT_TRUE(MapGlob::Compiled(pattern).literalLead().empty()) << pattern;
    // An empty segment stays a part of its own, and with no wildcards the pattern is fixed.
    MapGlob::Compiled empty("a//b");
    EXPECT_TRUE(empty.fixed);
    EXPECT_EQ(empty.parts.size(), 3u);
    // A trailing slash adds a final Some part for whatever must lie below the folder.
    EXPECT_TRUE(std::holds_alternative<MapGlob::Compiled::Some>(MapGlob::Compiled("src/").parts.back()));
}

// Where the pattern holds no "?", "[" or "\", the map's globs agree with git's own glob pathspecs
// on the files of a real repository.
TEST(MapGlob, AgreesWithGitGlobPathspecs) {
    // Files are written and committed so that git ls-files lists them.
    GitFixtures::Repository repository;
    const char* files[] = {"map.json", "src/a.json", "src/a/b/c.json", "src/api/x.ts", "a/c", "a/b/c", "a/b/d/c",
                           "aXbYc", "acb", "docs/README.md", "App/x.md", "abx", "src/api.json"};
    std::string list;
    for (auto file : files) {
        repository.write(file, "x");
        list += std::string(file) + "\n";
    }
    repository.run("git add -A && git commit -q -m files");
    const char* patterns[] = {"src/", "src/**", "**/*.json", "*.json", "a/*/c", "a/**/c", "a*b*c", "**/c", "src/*",
                              "**", "*", "src/**/*.json", "App/*.md", "**/x.ts", "src/api/**"};
    for (auto pattern : patterns) {
        auto listed = repository.run("git ls-files -- ':(glob)" + std::string(pattern) + "'");
        std::string ours;
        for (auto file : files)
            if (MapGlob::matches(pattern, file)) ours += std::string(file) + "\n";
        // Both outputs end each path with a newline; splitting on it and sorting compares the two
        // sets regardless of order.
        auto sorted = [](std::string text) {
            auto lines = Text::allPieces(text, '\n');
            std::vector<std::string> kept(lines.begin(), lines.end());
            std::sort(kept.begin(), kept.end());
            return kept;
        };
        EXPECT_EQ(sorted(ours), sorted(listed)) << pattern;
    }
}

}
