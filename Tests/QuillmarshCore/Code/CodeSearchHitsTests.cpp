/*
 * Checks the parsing and shaping half of CodeSearch without running any engine. It turns git
 * grep's NUL-separated output and ripgrep's JSON lines into Records, and turns a Record plus a
 * query into a hit with UTF-16 columns, a preview window and highlights. It also caps and groups
 * hits per file, searches text held in memory, and maps a line number from an old text onto a new
 * one. The parsing tests cut output into arbitrary pieces, to show that a record is emitted only
 * once it is complete.
 */
#include "QuillmarshCore/Code/CodeSearch.h"

#include <gtest/gtest.h>

using CodeSearch::Record;

namespace {

// A query that is not a regex; case is ignored unless asked for.
CodeSearchQuery literal(std::string text, bool matchCase = false) { return {std::move(text), false, matchCase}; }

// Shapes a Record as ripgrep gives it: with the byte ranges of its matches and no column.
Record ripgrepLike(std::string text, std::vector<CodeSearchRange> ranges, std::string path = "a.c", std::int64_t line = 1) {
    return {std::move(path), line, std::move(text), std::move(ranges), std::nullopt};
}

// Feeds `bytes` to a parser in pieces of `size` bytes, then ends it.
std::vector<Record> chunked(CodeSearch::Parser parser, const std::string& bytes, std::size_t size) {
    std::vector<Record> all;
    std::string pending;
    // pending is the unread buffer. records takes every complete record out of it and leaves any
    // unfinished tail for the next piece.
    for (std::size_t at = 0; at < bytes.size(); at += size) {
        pending += bytes.substr(at, size);
        for (auto& record : CodeSearch::records(parser, pending, false)) all.push_back(std::move(record));
    }
    // The final call, with the end flag set, releases a last record that has no trailing newline.
    for (auto& record : CodeSearch::records(parser, pending, true)) all.push_back(std::move(record));
    // After the final call no byte may be left unread.
    EXPECT_TRUE(pending.empty());
    return all;
}

}

TEST(CodeSearchRecords, GitGrepRecordsSurviveAnySplit) {
    using namespace std::string_literals;
    // Each git grep record is path, line, column and text, separated by NUL and ended by a
    // newline; a path may hold spaces.
    const std::string output = "src/a file.c\0" "12\0" "5\0" "int main;\n"s
                               "bad\0" "x\0" "1\0" "skipped\n"s
                               "b.c\0" "3\0" "1\0" "last line"s;
    const std::vector<Record> expected = {{"src/a file.c", 12, "int main;", std::nullopt, 5},
                                          {"b.c", 3, "last line", std::nullopt, 1}};
    // Pieces of 1, 3 and 7 bytes split records inside fields and between the NULs, while 1000
    // delivers everything at once.
    for (std::size_t size : {1, 3, 7, 1000}) EXPECT_EQ(chunked(CodeSearch::Parser::gitGrep, output, size), expected) << size;

    std::string open = "b.c\0" "3\0" "1\0" "no end"s;
    EXPECT_EQ(CodeSearch::gitGrepRecords(open, false), std::vector<Record>{});
    // The kept bytes count 3 + 1 + 1 + 1 + 1 + 1 + 6 = 14.
    EXPECT_EQ(open.size(), 14u);  // an unfinished record waits for more
}

TEST(CodeSearchRecords, RipgrepMatchEventsOnly) {
    // Only match events become records; begin, end and summary events and lines that are not JSON
    // are skipped. A leading ./ is stripped from the path. Submatches whose end precedes their
    // start, or whose start is not a number, are dropped, and a fractional line number drops the
    // whole event.
    const std::string output =
        R"({"type":"begin","data":{"path":{"text":"./src/a.c"}}})" "\n"
        R"({"type":"match","data":{"path":{"text":"./src/a.c"},"lines":{"text":"foo bar\n"},"line_number":4,)"
        R"("submatches":[{"match":{"text":"bar"},"start":4,"end":7},{"start":5,"end":2},{"start":"x","end":3}]}})" "\n"
        R"({"type":"match","data":{"path":{"bytes":"Yi5j"},"lines":{"bytes":"Y2Fm6SE="},"line_number":1}})" "\n"
        R"({"type":"match","data":{"path":{"text":"c.c"},"lines":{"text":"x"},"line_number":1.5}})" "\n"
        "not json\n"
        R"({"type":"end","data":{}})" "\n"
        R"({"type":"summary","data":{}})";
    // A path and line given in bytes form rather than text still make a record, with an empty
    // rather than absent range list.
    const std::vector<Record> expected = {
        {"src/a.c", 4, "foo bar\n", std::vector<CodeSearchRange>{{4, 7}}, std::nullopt},
        {"b.c", 1, "caf\xEF\xBF\xBD!", std::vector<CodeSearchRange>{}, std::nullopt},
    };
    for (std::size_t size : {1, 10, 5000}) EXPECT_EQ(chunked(CodeSearch::Parser::ripgrep, output, size), expected) << size;
}

// Match events in ripgrep's own shape take a quick reader; the same events with one space added
// take the general parser. Both must read every line alike.
TEST(CodeSearchRecords, RipgrepQuickReaderAgreesWithTheGeneralParser) {
    const std::string lines[] = {
        R"({"type":"match","data":{"path":{"text":"./a.c"},"lines":{"text":"needle needle\n"},"line_number":2,"absolute_offset":21,"submatches":[{"match":{"text":"needle"},"start":0,"end":6},{"match":{"text":"needle"},"start":7,"end":13}]}})",
        R"({"type":"match","data":{"path":{"text":"q\"uo\\te\/d"},"lines":{"text":"a\tb\r\n\b\f"},"line_number":7,"absolute_offset":0,"submatches":[]}})",
        R"({"type":"match","data":{"path":{"text":"caf\u00e9 \ud83d\ude00.c"},"lines":{"text":"\u001b[0m"},"line_number":1,"absolute_offset":0,"submatches":[{"match":{"text":"x"},"start":3,"end":1}]}})",
        "{\"type\":\"match\",\"data\":{\"path\":{\"text\":\"\xC3\xA9.c\"},\"lines\":{\"text\":\"\xE2\x82\xAC\"},\"line_number\":3,\"absolute_offset\":9,\"submatches\":[{\"match\":{\"text\":\"\xE2\x82\xAC\"},\"start\":0,\"end\":3}]}}",
        "{\"type\":\"match\",\"data\":{\"path\":{\"text\":\"bad\xC3\"},\"lines\":{\"text\":\"x\"},\"line_number\":3,\"absolute_offset\":9,\"submatches\":[]}}",
        R"({"type":"match","data":{"path":{"text":"a.c"},"lines":{"text":"x"},"line_number":012,"absolute_offset":0,"submatches":[]}})",
        R"({"type":"match","data":{"path":{"text":"a.c"},"lines":{"text":"x"},"line_number":99999999999999999999,"absolute_offset":0,"submatches":[]}})",
        R"({"type":"match","data":{"path":{"text":"a.c"},"lines":{"text":"x"},"line_number":4,"absolute_offset":0,"submatches":[{"match":{"bytes":"eA=="},"start":0,"end":1}]}})",
        R"({"type":"match","data":{"path":{"text":"a.c"},"lines":{"text":"x"},"line_number":4,"absolute_offset":0,"submatches":[]}} )",
        R"({"type":"match","data":{"path":{"text":"a.c"},"lines":{"text":"x"},"line_number":4,"absolute_offset":0,"submatches":[]})",
        R"({"type":"match","data":{"path":{"text":"a.c"},"lines":{"text":"x"},"line_number":4,"absolute_offset":0,"submatches":[],"extra":1}})",
    };
    // A rejected line gives no record at all, never a partial one, while an extra key or trailing
    // whitespace is tolerated. The submatch that ends before it starts is dropped on its own.
    const std::optional<Record> expected[] = {
        Record{"a.c", 2, "needle needle\n", std::vector<CodeSearchRange>{{0, 6}, {7, 13}}, std::nullopt},
        Record{"q\"uo\\te/d", 7, "a\tb\r\n\b\f", std::vector<CodeSearchRange>{}, std::nullopt},
        Record{"caf\xC3\xA9 \xF0\x9F\x98\x80.c", 1, "\x1B[0m", std::vector<CodeSearchRange>{}, std::nullopt},
        Record{"\xC3\xA9.c", 3, "\xE2\x82\xAC", std::vector<CodeSearchRange>{{0, 3}}, std::nullopt},
        std::nullopt,
        std::nullopt,
        std::nullopt,
        Record{"a.c", 4, "x", std::vector<CodeSearchRange>{{0, 1}}, std::nullopt},
        Record{"a.c", 4, "x", std::vector<CodeSearchRange>{}, std::nullopt},
        std::nullopt,
        Record{"a.c", 4, "x", std::vector<CodeSearchRange>{}, std::nullopt},
    };
    for (std::size_t at = 0; at < std::size(lines); ++at) {
        EXPECT_EQ(CodeSearch::ripgrepRecord(lines[at]), expected[at]) << lines[at];
        auto spaced = lines[at];
        // find returns the offset of "data":, and adding its 7 characters lands just after the
        // colon.
        spaced.insert(spaced.find("\"data\":") + 7, " ");
        EXPECT_EQ(CodeSearch::ripgrepRecord(spaced), expected[at]) << spaced;
    }
}

TEST(CodeSearchHits, PlacesColumnsPreviewsAndHighlightsInUtf16) {
    struct Case {
        const char* name;
        Record record;
        CodeSearchQuery query;
        CodeSearchHit hit;
    };
    // A 400-character line with the match at bytes 100 to 103.
    std::string longLine(400, 'x');
    longLine.replace(100, 3, "hit");
    // The preview shows 160 characters starting 24 before the match, between ellipses. In it the
    // match sits at 100 − 76 = 24, plus 1 for the leading ellipsis, so 25 to 28.
    std::string expectedPreview = "…" + longLine.substr(76, 160) + "…";
    // A hit holds the line, a 1-based UTF-16 column, a UTF-16 length, the preview, the highlight
    // ranges within the preview and a match count. A byte range that starts inside a two-byte
    // letter widens to the whole letter. A range running past the line once CR LF is trimmed gives
    // column 1, length 0 and no highlight. Records without ranges find their own non-overlapping
    // matches, leading indent is dropped with highlights shifted by 4, and a regex that fails to
    // compile keeps the column but highlights nothing.
    const Case cases[] = {
        {"byte range", ripgrepLike("foo bar\n", {{4, 7}}), literal("bar"), {1, 5, 3, "foo bar", {{4, 7}}, 1}},
        {"inside a letter", ripgrepLike("\xC3\xA9x", {{1, 3}}), literal("x"), {1, 1, 2, "\xC3\xA9x", {{0, 2}}, 1}},
        {"after a letter", ripgrepLike("\xC3\xA9x", {{2, 3}}), literal("x"), {1, 2, 1, "\xC3\xA9x", {{1, 2}}, 1}},
        {"beyond the line", ripgrepLike("ab\r\n", {{1, 4}}), literal("b"), {1, 1, 0, "ab", {}, 1}},
        {"long line", ripgrepLike(longLine, {{100, 103}}), literal("hit"), {1, 101, 3, expectedPreview, {{25, 28}}, 1}},
        {"own matches", {"a.c", 2, "aaaa\n", std::nullopt, 1}, literal("aa"), {2, 1, 2, "aaaa", {{0, 2}, {2, 4}}, 2}},
        {"indent hidden", {"a.c", 1, "    return x", std::nullopt, 12}, literal("x"), {1, 12, 1, "return x", {{7, 8}}, 1}},
        {"regex the platform refuses", {"a.c", 1, "a(b", std::nullopt, 2}, {"(?<", true, false}, {1, 2, 0, "a(b", {}, 1}},
        {"case folded", {"a.c", 1, "Café", std::nullopt, 1}, literal("CAFÉ"), {1, 1, 4, "Café", {{0, 4}}, 1}},
        {"case kept", {"a.c", 1, "ABC abc", std::nullopt, 5}, literal("abc", true), {1, 5, 3, "ABC abc", {{4, 7}}, 1}},
        {"composed or not", {"a.c", 1, "cafe\xCC\x81!", std::nullopt, 1}, literal("caf\xC3\xA9"), {1, 1, 5, "cafe\xCC\x81!", {{0, 5}}, 1}},
    };
    // hit takes the compiled pattern separately from the query.
    for (const auto& c : cases)
        EXPECT_EQ(CodeSearch::hit(c.record, c.query, CodeSearch::pattern(c.query)), c.hit) << c.name;
}

TEST(CodeSearchHits, PreviewWindowsNeverCutACharacter) {
    // With the match at offset 32 of a 40-character line the whole line fits; at 33 the window
    // starts later and gains a leading ellipsis.
    EXPECT_EQ(CodeSearch::preview(std::string(40, 'a'), 32).text, std::string(40, 'a'));
    EXPECT_TRUE(CodeSearch::preview(std::string(40, 'a'), 33).text.starts_with("…"));
    // A flag is two scalars of two units each; the window's end falls inside it and moves before it.
    std::string line = std::string(159, 'a') + "\U0001F1E9\U0001F1EA" + "tail";
    // 159 letters plus the flag's 4 units would cross the 160-unit end, so the window stops at
    // 159.
    auto shown = CodeSearch::preview(line, 0);
    EXPECT_EQ(shown.text, std::string(159, 'a') + "…");
    EXPECT_EQ(shown.window, (CodeSearch::Span{0, 159}));
    // In plain ASCII too, a CR and the LF after it are one character, kept whole.
    auto split = CodeSearch::preview(std::string(159, 'a') + "\r\ntail", 0);
    EXPECT_EQ(split.text, std::string(159, 'a') + "…");
    EXPECT_EQ(split.window, (CodeSearch::Span{0, 159}));
    // The leading tabs are dropped. In the preview the ellipsis sits at 0 and original character
    // 17 at 1, so shift is 1 − 17 = −16.
    auto tabbed = CodeSearch::preview("\t\t" + std::string(40, 'b') + "x", 41);
    EXPECT_EQ(tabbed.text, "…" + std::string(25, 'b') + "x");
    EXPECT_EQ(tabbed.shift, -16);
    // utf16Offset turns a byte offset into UTF-16 units: a scalar above U+FFFF takes 4 bytes and 2
    // units. Offset 6 lies past the 5-byte text, and a negative offset has no answer.
    EXPECT_EQ(CodeSearch::utf16Offset(4, "\U0001F600x"), 2);
    EXPECT_EQ(CodeSearch::utf16Offset(6, "\U0001F600x"), std::nullopt);
    EXPECT_EQ(CodeSearch::utf16Offset(0, ""), 0);
    EXPECT_EQ(CodeSearch::utf16Offset(-1, "a"), std::nullopt);
}

TEST(CodeSearchHits, TheCapCountsMatches) {
    // The cap counts matches, not lines. With cap 3, a.c's two matches and one of b.c's fill it,
    // so b.c's hit counts 1 but still highlights both, and c.c is dropped.
    auto query = literal("ab");
    std::vector<Record> two = {{"a.c", 1, "ab ab", std::nullopt, 1}, {"b.c", 1, "ab ab", std::nullopt, 1},
                               {"c.c", 1, "ab", std::nullopt, 1}};
    auto capped = CodeSearch::collect(two, query, 3, CodeSearch::Engine::Kind::gitGrep);
    ASSERT_EQ(capped.files.size(), 2u);
    EXPECT_EQ(capped.files[1].hits[0].count, 1);
    EXPECT_EQ(capped.files[1].hits[0].highlights.size(), 2u);
    EXPECT_TRUE(capped.capped);
    EXPECT_EQ(capped.matches(), 3);
    // A cap of 0 keeps nothing and is reported as capped, while empty input is never capped.
    auto none = CodeSearch::collect(two, query, 0, CodeSearch::Engine::Kind::gitGrep);
    EXPECT_TRUE(none.files.empty());
    EXPECT_TRUE(none.capped);
    EXPECT_FALSE(CodeSearch::collect({}, query, 3, CodeSearch::Engine::Kind::gitGrep).capped);
    // Records for the same file are grouped even when not adjacent, so a.c ends with 2 hits and 3
    // matches.
    auto grouped = CodeSearch::collect({two[0], two[2], {"a.c", 9, "ab", std::nullopt, 1}}, query, 100,
                                       CodeSearch::Engine::Kind::ripgrep);
    ASSERT_EQ(grouped.files.size(), 2u);
    EXPECT_EQ(grouped.files[0].hits.size(), 2u);
    EXPECT_EQ(grouped.files[0].matches(), 3);
}

TEST(CodeSearchHits, InMemorySearchGivesGitGrepsRecords) {
    // The in-memory search gives records in git grep's shape: 1-based line, a byte column, case
    // folded by default and the CR left in the text. The column is 4 because the two-byte letter
    // and a space come first.
    EXPECT_EQ(CodeSearch::records("x\n\xC3\xA9 needle\r\nneedle\n", "f.c", literal("NEEDLE")),
              (std::vector<Record>{{"f.c", 2, "\xC3\xA9 needle\r", std::nullopt, 4}, {"f.c", 3, "needle", std::nullopt, 1}}));
    // A regex that fails to compile yields no records rather than an error.
    EXPECT_EQ(CodeSearch::records("a(b", "f.c", {"(?<", true, false}), std::vector<Record>{});
    CodeSearchFile file{"src/ui/a.c", {}};
    // name and folder split the path at its last slash, and a path without one has an empty
    // folder.
    EXPECT_EQ(file.name(), "a.c");
    EXPECT_EQ(file.folder(), "src/ui");
    EXPECT_EQ((CodeSearchFile{"a.c", {}}).folder(), "");
}

TEST(CodeSearchHits, RemapsALineOntoANewText) {
    struct Case {
        std::int64_t line;
        const char* from;
        const char* onto;
        std::optional<std::int64_t> answer;
    };
    const Case cases[] = {
        {3, "a\nb\nc\nd", "a\nX\nb\nc\nd", 4}, {2, "a\nb\nc\nz", "a\nq\nb\nb\ny\nz", 3}, {1, "a", "a\nb", 1},
        {2, "a", "a\nb", std::nullopt},       {1, "", "x", std::nullopt},                 {2, "a\r\nb\rc", "a\nb\nc", 2},
        {0, "a", "a", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(CodeSearch::line(c.line, c.from, c.onto), c.answer) << c.line << " " << c.from;
}
