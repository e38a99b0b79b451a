/*
 * Tests for CodeComment values and for CodeCommentStore, which keeps a list of comments in one
 * JSON file in a folder. The helpers build comments that differ only in path and lines, so
 * comments built the same way compare equal. Each comment is checked for line order, labels and
 * the review ref it can give. The store is then checked for several things. A save is written to a
 * golden fixture and read back. Saves go through a temporary file with owner-only modes. Load
 * removes leftovers from killed saves. A failed save leaves the old file in place. Damaged files
 * read as nothing rather than being overwritten. Missing keys get defaults.
 */
#include "QuillmarshCore/Code/CodeComments.h"

#include "Platform/Json.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

namespace fs = std::filesystem;
using TestSupport::readFile;
using TestSupport::TempDir;
using TestSupport::writeFile;

namespace {

// One fixed ID for every comment the helper builds, so two calls with the same path and lines give
// equal values, which the load checks depend on.
const std::string someID = "0F8E6D2A-4B1C-4E7A-9D3F-2A6B8C0E1F24";

// The parse result is dereferenced unchecked, so every literal passed here must be a valid ISO
// 8601 time.
Date at(const char* text) { return *Iso8601::parse(text); }

// Start and end are passed as given, so callers can hand them in reverse to test the ordering. No
// delivery is passed, which leaves the comment unsent. With no repoPath, the path stands in for
// it.
CodeComment comment(std::string path, std::int64_t start, std::int64_t end,
                    std::optional<std::string> repoPath = std::nullopt) {
    return CodeComment(someID, std::move(path), std::move(repoPath), start, end, "Why?", std::nullopt, "x",
                       at("2026-03-05T14:07:00Z"));
}

mode_t modeOf(const fs::path& path) {
    struct stat facts {};
    ::stat(path.c_str(), &facts);
    // The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the file-type
    // bits, so a directory compares directly with 0700.
    return facts.st_mode & 07777;
}

}

// The constructor swaps a reversed range: 12 and 10 become 10 to 12. The label uses only the last
// path component. It shows a single number when start equals end.
TEST(CodeComment, PutsItsLinesInOrderAndNamesThem) {
    auto c = comment("src/app/main.c", 12, 10);
    EXPECT_EQ(c.startLine, 10);
    EXPECT_EQ(c.endLine, 12);
    EXPECT_EQ(c.repoPath, "src/app/main.c");
    EXPECT_EQ(c.label(), "main.c:10-12");
    EXPECT_EQ(comment("src/app/main.c", 7, 7).label(), "main.c:7");
    // A range is written with an en dash (U+2013); a one-line range uses the singular word.
    EXPECT_EQ(CodeComment::linesWords(4, 9), "lines 4\u20139");
    EXPECT_EQ(CodeComment::linesWords(4, 4), "line 4");
    EXPECT_TRUE(c.isUnsent());

    // The ref uses repoPath, which here came from the path because none was given.
    EXPECT_EQ(c.ref(), AgentRunReview::CommentRef::lineRef("src/app/main.c", 10, 12));
    // A start line of 0 gives no ref, and neither does an absolute path or a repoPath that climbs
    // out with "..".
    EXPECT_EQ(comment("a.c", 0, 3).ref(), std::nullopt);
    EXPECT_EQ(comment("/abs", 1, 1).ref(), std::nullopt);
    EXPECT_EQ(comment("a.c", 1, 1, "../up.c").ref(), std::nullopt);
    // The end line is bounded: 9,007,199,254,740,991 still yields a ref, one more does not.
    EXPECT_EQ(comment("a.c", 1, 9'007'199'254'740'992).ref(), std::nullopt);
    EXPECT_NE(comment("a.c", 1, 9'007'199'254'740'991).ref(), std::nullopt);
}

TEST(CodeCommentStore, WritesTheFileFormatAndReadsItBack) {
    TempDir dir;
    auto plain = comment("src/a.c", 3, 4);
    // This comment has everything the plain one lacks: a repoPath that differs from its path, a
    // commit, an empty lines text, a time with milliseconds and a sent delivery.
    auto moved = CodeComment("11111111-2222-4333-8444-555555555555", "web/a.c", "a.c", 1, 1, "Rename", "abc1234",
                             "", at("2026-03-05T14:07:00.750Z"), CodeComment::Delivery::sent(at("2026-03-06T08:00:00Z")));
    auto posted = comment("p/b.md", 2, 2);
    // A posted delivery carries the ID of the posted comment.
    posted.delivery = CodeComment::Delivery::posted("c-9");
    CodeCommentStore::save({plain, moved, posted}, dir.path());

    // The written file is compared with the fixture through TestSupport::golden, so the key layout
    // and time format are fixed by that file.
    EXPECT_EQ(readFile(CodeCommentStore::file(dir.path())), TestSupport::golden(
        std::string(QM_FIXTURES) + "/CodeReview/comments.json", readFile(CodeCommentStore::file(dir.path()))));
    auto loaded = CodeCommentStore::load(dir.path());
    ASSERT_TRUE(loaded);
    moved.createdAt = at("2026-03-05T14:07:00Z");  // the file keeps whole seconds
    // Load keeps the saved order.
    EXPECT_EQ(*loaded, (std::vector{plain, moved, posted}));
}

// The save creates the missing parents "a" and "a/b" as 0700 and the file as 0600. The only name
// left in the folder is comments.json, so no temporary file stays behind.
TEST(CodeCommentStore, SavesOwnerOnlyThroughATemporaryFile) {
    TempDir dir;
    auto folder = dir / "a/b";
    CodeCommentStore::save({comment("x", 1, 1)}, folder);
    EXPECT_EQ(modeOf(dir / "a"), 0700u);
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(folder / "comments.json"), 0600u);
    EXPECT_EQ(TestSupport::fileNames(folder), std::vector<std::string>{"comments.json"});

    // An existing folder keeps its mode.
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    // Saving an empty list to a folder that exists leaves its mode alone. Loading it gives an
    // empty list, not the "damaged" nothing.
    CodeCommentStore::save({}, folder);
    EXPECT_EQ(modeOf(folder), 0755u);
    EXPECT_EQ(CodeCommentStore::load(folder), std::vector<CodeComment>{});
}

// The leftover made by leaveLeftover is deleted on load. A file with the same name pattern but
// other content survives, so removal does not go by name alone.
TEST(CodeCommentStore, LoadingRemovesWhatKilledSavesLeftAndNothingElse) {
    TempDir dir;
    CodeCommentStore::save({comment("x", 1, 1)}, dir.path());
    TestSupport::leaveLeftover(dir.path(), ".comments.json.0123ABCD.tmp");
    writeFile(dir / ".comments.json.89ABCDEF.tmp", "the person's own");
    EXPECT_EQ(CodeCommentStore::load(dir.path()), std::vector<CodeComment>{comment("x", 1, 1)});
    EXPECT_EQ(TestSupport::fileNames(dir.path()), (std::vector<std::string>{".comments.json.89ABCDEF.tmp", "comments.json"}));
}

// With the folder at 0755, the user nobody can read it but cannot create the temporary file. The
// closure returns 1 if save did not throw, and 2 if the error text does not name the temporary
// file.
TEST(CodeCommentStore, AFailedSaveKeepsTheOldFile) {
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    writeFile(dir / "comments.json", "old");
    EXPECT_EQ(TestSupport::asNobody([&] {
                  try {
                      CodeCommentStore::save({comment("x", 1, 1)}, dir.path());
                      return 1;
                  } catch (const std::system_error& error) {
                      return std::string(error.what()).find(".comments.json.") != std::string::npos ? 0 : 2;
                  }
              }),
              0);
    EXPECT_EQ(readFile(dir / "comments.json"), "old");
    EXPECT_EQ(TestSupport::fileNames(dir.path()), std::vector<std::string>{"comments.json"});
}

// Load has three outcomes: no file gives an empty list, a damaged file gives nullopt, and load
// never rewrites the file in either case.
TEST(CodeCommentStore, ReadsWhatItCanAndTellsADamagedFile) {
    TempDir dir;
    auto file = CodeCommentStore::file(dir.path());
    EXPECT_EQ(CodeCommentStore::load(dir.path()), std::vector<CodeComment>{});  // no file

    struct Case {
        const char* name;
        std::string text;
        std::optional<std::size_t> count;  // nothing: damaged
    };
    const Case cases[] = {
        {"an empty object", "{}", 0},
        {"no list", R"({"v":1,"comments":null})", 0},
        {"an array", "[]", std::nullopt},
        {"not JSON", "{\"comments\": [", std::nullopt},
        {"a start line as text", R"({"comments":[{"path":"a","startLine":9},{"path":"b","startLine":"3"}]})",
         std::nullopt},
        {"no path", R"({"comments":[{"startLine":9}]})", std::nullopt},
        {"a fractional line", R"({"comments":[{"path":"a","startLine":1.5}]})", std::nullopt},
        {"a date with fractions", R"({"comments":[{"path":"a","startLine":1,"createdAt":"2026-01-01T00:00:00.5Z"}]})",
         std::nullopt},
        {"an id that is no UUID", R"({"comments":[{"id":"7","path":"a","startLine":1}]})", std::nullopt},
        {"a version of another kind", R"({"v":"1","comments":[]})", std::nullopt},
    };
    // Past the limit a file reads as damaged, so it is moved aside rather than saved over.
    writeFile(file, "");
    // truncate makes the file one byte over 64 MiB without writing that much data.
    ASSERT_EQ(::truncate(file.c_str(), 64 * 1024 * 1024 + 1), 0);
    EXPECT_EQ(CodeCommentStore::load(dir.path()), std::nullopt);

    // A single bad entry makes the whole file damaged. In "a start line as text", the first entry
    // is fine but the second has its start line as a string. Fractional seconds are refused on
    // read even though save drops them on write.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(file, c.text);
        auto loaded = CodeCommentStore::load(dir.path());
        EXPECT_EQ(loaded ? std::optional(loaded->size()) : std::nullopt, c.count);
        EXPECT_EQ(readFile(file), c.text);  // never changed
    }
}

// Load fills gaps. It gives a generated 36-character ID and swaps the start and end lines (9 and 3
// become 3 to 9). repoPath comes from the path. Body and lines are empty, there is no commit, the
// time is the epoch and the comment is unsent.
TEST(CodeCommentStore, FillsMissingKeys) {
    TempDir dir;
    auto file = CodeCommentStore::file(dir.path());
    writeFile(file, R"({"comments":[{"path":"a","startLine":9,"endLine":3}]})");
    auto loaded = CodeCommentStore::load(dir.path());
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->size(), 1u);
    const auto& c = loaded->front();
    EXPECT_EQ(c.id.size(), 36u);
    EXPECT_EQ(c.startLine, 3);
    EXPECT_EQ(c.endLine, 9);
    EXPECT_EQ(c.repoPath, "a");
    EXPECT_EQ(c.body, "");
    EXPECT_EQ(c.lines, "");
    EXPECT_EQ(c.commit, std::nullopt);
    EXPECT_EQ(c.createdAt, at("1970-01-01T00:00:00Z"));
    EXPECT_TRUE(c.isUnsent());

    using Delivery = CodeComment::Delivery;
    struct Case {
        const char* keys;
        Delivery delivery;
    };
    // "posted" without a postedID, an unknown delivery word and a postedID alone all read as
    // unsent. "sent" without a sentAt takes createdAt. A sentAt with +01:00 is normalised, so
    // 10:00 becomes 09:00 UTC.
    const Case cases[] = {
        {R"("delivery":"posted")", Delivery::unsent()},
        {R"("delivery":"posted","postedID":"p1")", Delivery::posted("p1")},
        {R"("delivery":"sent")", Delivery::sent(at("2026-02-01T10:00:00Z"))},
        {R"("delivery":"sent","sentAt":"2026-02-02T10:00:00+01:00")", Delivery::sent(at("2026-02-02T09:00:00Z"))},
        {R"("delivery":"later","sentAt":"2026-02-02T10:00:00Z","postedID":"p1")", Delivery::unsent()},
        {R"("postedID":"p1")", Delivery::unsent()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        // Each case's keys are spliced into one entry whose createdAt, 2026-02-01T10:00:00Z, is
        // the time a bare "sent" is expected to take.
        writeFile(file, std::string(R"({"comments":[{"path":"a","startLine":1,"createdAt":"2026-02-01T10:00:00Z",)") +
                            c.keys + "}]}");
        auto read = CodeCommentStore::load(dir.path());
        ASSERT_TRUE(read && read->size() == 1);
        EXPECT_EQ(read->front().delivery, c.delivery);
    }
}
