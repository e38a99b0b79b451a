/*
 * Checks UnifiedDiff::parse, which reads unified diff text into FilePatch values with old and new
 * paths, a status, hunks of numbered lines and an optional repo name. One test builds a real git
 * repository in a temporary directory and checks every parsed line number against the file
 * contents git shows. Another reads GNU diff output. A table of small texts pins the header and
 * body rules, and a seeded random test joins parser-steering pieces to show that any text parses
 * with consistent numbers.
 */
#include "PennoakCore/Runs/UnifiedDiff.h"

#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace {

using namespace UnifiedDiff;
using LineKind = Line::Kind;
using PatchStatus = UnifiedDiff::Status;
using TestSupport::shell;
using TestSupport::TempDir;
using TestSupport::writeFile;

// git in `dir` with no configuration of this machine's user, plain output and git's usual prefixes.
std::string git(const TempDir& dir, const std::string& arguments) {
    // HOME points at the temporary directory and GIT_CONFIG_NOSYSTEM is set, so no global or
    // system config is read. quotePath makes git quote the non-ASCII file name, which the expected
    // paths below rely on.
    auto result = shell("cd '" + dir.path().string() + "' && export HOME='" + dir.path().string() +
                        "' GIT_CONFIG_NOSYSTEM=1 && git -c user.name=T -c user.email=t@example.org -c color.ui=never"
                        " -c core.quotePath=true -c diff.noprefix=false -c diff.mnemonicPrefix=false " +
                        arguments);
    // A failing command is reported together with its arguments, and its output is still returned
    // so the test carries on.
    EXPECT_EQ(result.status, 0) << arguments;
    return result.output;
}

// Splits on newlines without making an empty last entry: "a\nb" and "a\nb\n" both give two lines,
// and "" gives none. Index n-1 is therefore line n.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        auto feed = text.find('\n', at);
        if (feed == std::string::npos) feed = text.size();
        lines.push_back(text.substr(at, feed - at));
        at = feed + 1;
    }
    return lines;
}

std::string numbered(int from, int to) {
    std::string text;
    for (int n = from; n <= to; ++n) text += "line " + std::to_string(n) + "\n";
    return text;
}

// Returns the first patch whose path() matches, or nullptr when none does.
const FilePatch* find(const std::vector<FilePatch>& patches, const std::string& path) {
    for (const auto& p : patches)
        if (p.path() == path) return &p;
    return nullptr;
}

// Every line's numbers: context on both sides, additions on the new, deletions on the old, markers on none.
void expectNumbersFitKinds(const std::vector<FilePatch>& patches) {
    for (const auto& patch : patches)
        for (const auto& hunk : patch.hunks) {
            // Each hunk keeps its header line, which starts with the @@ marker.
            EXPECT_TRUE(hunk.header.starts_with("@@"));
            for (const auto& line : hunk.lines) {
                EXPECT_EQ(line.oldNumber.has_value(),
                          line.kind == LineKind::context || line.kind == LineKind::deletion);
                EXPECT_EQ(line.newNumber.has_value(),
                          line.kind == LineKind::context || line.kind == LineKind::addition);
            }
        }
}

TEST(UnifiedDiff, ReadsWhatGitWrites) {
    TempDir repo;
    git(repo, "init -q .");
    // Thirty numbered lines, so two edits far apart fall into separate hunks.
    std::string keep = numbered(1, 30);
    writeFile(repo / "keep.txt", keep);
    writeFile(repo / "gone.txt", "one\ntwo\n");
    writeFile(repo / "old name.txt", numbered(1, 12));
    writeFile(repo / "mode.sh", "echo hi\n");
    // No final newline, so the diff must carry no-newline markers.
    writeFile(repo / "tail.txt", "a\nb");
    writeFile(repo / "with space.txt", "x\ny\n");
    // A non-ASCII file name that git prints quoted and octal-escaped under quotePath.
    writeFile(repo / "\xC3\xA4.txt", "alt\n");
    git(repo, "add -A");
    git(repo, "commit -q -m one");

    keep.replace(keep.find("line 3\n"), 7, "line three\nline 3.5\n");
    keep.replace(keep.find("line 25\n"), 8, "");
    writeFile(repo / "keep.txt", keep);
    std::filesystem::remove(repo / "gone.txt");
    // A rename with unchanged content gives a patch with no hunks.
    std::filesystem::rename(repo / "old name.txt", repo / "new name.txt");
    // Only the mode changes, so the patch is modified with no hunks.
    std::filesystem::permissions(repo / "mode.sh", std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
    writeFile(repo / "tail.txt", "a\nc");
    writeFile(repo / "with space.txt", "x\nz\n");
    writeFile(repo / "\xC3\xA4.txt", "neu\n");
    writeFile(repo / "new.txt", "first\nsecond\n");
    git(repo, "add -A");
    git(repo, "commit -q -m two");

    // -M makes git report the rename instead of a deletion plus an addition, and --no-ext-diff
    // keeps git's own output.
    const std::string text = git(repo, "diff --no-ext-diff -M HEAD~1 HEAD");
    const auto patches = parse(text, "o/web");
    ASSERT_EQ(patches.size(), 8u) << text;
    for (const auto& p : patches) EXPECT_EQ(p.repo, "o/web");
    expectNumbersFitKinds(patches);

    struct Expected {
        std::string path;
        PatchStatus status;
        std::optional<std::string> oldPath;
        std::optional<std::string> newPath;
        std::size_t hunks;
        std::int64_t additions, deletions;
    };
    // The quoted name keeps its quotes and its a/ or b/ prefix in the parsed paths, while plain
    // names lose the prefix.
    const Expected expected[] = {
        {"keep.txt", PatchStatus::modified, "keep.txt", "keep.txt", 2, 2, 2},
        {"gone.txt", PatchStatus::deleted, "gone.txt", std::nullopt, 1, 0, 2},
        {"new name.txt", PatchStatus::renamed, "old name.txt", "new name.txt", 0, 0, 0},
        {"mode.sh", PatchStatus::modified, "mode.sh", "mode.sh", 0, 0, 0},
        {"tail.txt", PatchStatus::modified, "tail.txt", "tail.txt", 1, 1, 1},
        {"with space.txt", PatchStatus::modified, "with space.txt", "with space.txt", 1, 1, 1},
        {"\"b/\\303\\244.txt\"", PatchStatus::modified, "\"a/\\303\\244.txt\"", "\"b/\\303\\244.txt\"", 1, 1, 1},
        {"new.txt", PatchStatus::added, std::nullopt, "new.txt", 1, 2, 0},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.path);
        const FilePatch* p = find(patches, e.path);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->status, e.status);
        EXPECT_EQ(p->oldPath, e.oldPath);
        EXPECT_EQ(p->newPath, e.newPath);
        EXPECT_EQ(p->hunks.size(), e.hunks);
        EXPECT_EQ(p->additions(), e.additions);
        EXPECT_EQ(p->deletions(), e.deletions);
        // The id joins the repo and the path with a bar.
        EXPECT_EQ(p->id(), "o/web|" + e.path);
    }
    EXPECT_EQ(find(patches, "new name.txt")->renamedFrom(), "old name.txt");
    EXPECT_EQ(find(patches, "keep.txt")->renamedFrom(), std::nullopt);

    // The markers carry no numbers and sit right after the line they belong to, the deleted "b"
    // and the added "c".
    const auto& tail = find(patches, "tail.txt")->hunks.at(0).lines;
    EXPECT_EQ(tail,
              (std::vector<Line>{{LineKind::context, "a", 1, 1},
                                 {LineKind::deletion, "b", 2, std::nullopt},
                                 {LineKind::noNewline, "No newline at end of file", std::nullopt, std::nullopt},
                                 {LineKind::addition, "c", std::nullopt, 2},
                                 {LineKind::noNewline, "No newline at end of file", std::nullopt, std::nullopt}}));

    // Every number points at the very line on its side, as git show gives the two versions.
    const std::map<std::string, std::string> realNames{{"\"a/\\303\\244.txt\"", "\xC3\xA4.txt"},
                                                       {"\"b/\\303\\244.txt\"", "\xC3\xA4.txt"}};
    for (const auto& p : patches) {
        auto real = [&](const std::optional<std::string>& path) {
            auto found = realNames.find(path.value_or(""));
            return found != realNames.end() ? found->second : path.value_or("");
        };
        // A patch with no old path has no old file, so no line may carry an old number.
        const auto before =
            p.oldPath ? linesOf(git(repo, "show 'HEAD~1:" + real(p.oldPath) + "'")) : std::vector<std::string>{};
        const auto after =
            p.newPath ? linesOf(git(repo, "show 'HEAD:" + real(p.newPath) + "'")) : std::vector<std::string>{};
        for (const auto& hunk : p.hunks)
            for (const auto& line : hunk.lines) {
                SCOPED_TRACE(p.path() + ": " + line.text);
                if (line.oldNumber) {
                    ASSERT_GE(*line.oldNumber, 1);
                    ASSERT_LE(std::size_t(*line.oldNumber), before.size());
                    // Numbers start at 1 and index the shown file's lines.
                    EXPECT_EQ(before[std::size_t(*line.oldNumber - 1)], line.text);
                }
                if (line.newNumber) {
                    ASSERT_GE(*line.newNumber, 1);
                    ASSERT_LE(std::size_t(*line.newNumber), after.size());
                    EXPECT_EQ(after[std::size_t(*line.newNumber - 1)], line.text);
                }
            }
    }

    std::string crlf;
    // Turning every newline into CRLF must give the same patches.
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(parse(crlf, "o/web"), patches);
}

TEST(UnifiedDiff, ReadsGnuDiffWithTimeStampsAndWithoutGitHeaders) {
    TempDir dir;
    writeFile(dir / "a/x.txt", numbered(1, 5));
    writeFile(dir / "b/x.txt", numbered(1, 4) + "line five\n");
    writeFile(dir / "a/y.txt", "old\n");
    writeFile(dir / "b/y.txt", "new\n");
    // LC_ALL=C keeps diff's output in one fixed form, and diff exits 1 when the trees differ.
    auto result = shell("cd '" + dir.path().string() + "' && LC_ALL=C diff -ru a b");
    ASSERT_EQ(result.status, 1) << "diff finds differences";
    ASSERT_NE(result.output.find("--- a/x.txt\t"), std::string::npos) << result.output;

    // No repo is given, so each id starts with the bar alone.
    const auto patches = parse(result.output);
    ASSERT_EQ(patches.size(), 2u) << result.output;
    expectNumbersFitKinds(patches);
    // The a/ and b/ directories and the tab-separated time stamps are cut from the paths.
    EXPECT_EQ(patches[0].oldPath, "x.txt");
    EXPECT_EQ(patches[0].newPath, "x.txt");
    EXPECT_EQ(patches[0].status, PatchStatus::modified);
    EXPECT_EQ(patches[0].hunks.at(0).lines.back(), (Line{LineKind::addition, "line five", std::nullopt, 5}));
    EXPECT_EQ(patches[1].path(), "y.txt");
    EXPECT_EQ(patches[1].id(), "|y.txt");
}

TEST(UnifiedDiff, HeaderAndBodyRules) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<FilePatch> expected;
    };
    // Builds an expected patch with no repo.
    auto patch = [](std::optional<std::string> oldPath, std::optional<std::string> newPath, PatchStatus status,
                    std::vector<Hunk> hunks = {}) {
        return FilePatch{std::nullopt, std::move(oldPath), std::move(newPath), status, std::move(hunks)};
    };
    const Case cases[] = {
        {"empty", "", {}},
        {"no file header", "hello\n+added\n@@ -1 +1 @@\n", {}},
        {"created file numbers from 1",
         "diff --git a/n.txt b/n.txt\nnew file mode 100644\n--- /dev/null\n+++ b/n.txt\n@@ -0,0 +1,2 @@\n+a\n+b\n",
         {patch(std::nullopt, "n.txt", PatchStatus::added,
                {{"@@ -0,0 +1,2 @@",
                  {{LineKind::addition, "a", std::nullopt, 1}, {LineKind::addition, "b", std::nullopt, 2}}}})}},
        {"hunk without counts takes one line a side; an empty line is context",
         "diff --git a/f b/f\n@@ -3 +3 @@ fn main\n\n context after\n",
         {patch("f", "f", PatchStatus::modified, {{"@@ -3 +3 @@ fn main", {{LineKind::context, "", 3, 3}}}})}},
        {"digits that are no number start at 0 and count 1",
         "diff --git a/f b/f\n@@ -\xD9\xA1\xD9\xA2,2 +99999999999999999999 @@\n x\n-y\n",
         {patch("f", "f", PatchStatus::modified,
                {{"@@ -\xD9\xA1\xD9\xA2,2 +99999999999999999999 @@",
                  {{LineKind::context, "x", 0, 0}, {LineKind::deletion, "y", 1, std::nullopt}}}})}},
        {"a combined diff header starts no hunk",
         "diff --git a/f b/f\n@@@ -1,2 -1,2 +1,3 @@@\n  x\n+ y\n",
         {patch("f", "f", PatchStatus::modified)}},
        {"a short hunk reads the next file's headers as body until diff --git",
         "diff --git a/f b/f\n@@ -1,2 +1,2 @@\n-x\n+y\n--- a/g\n+++ b/g\ndiff --git a/h b/h\n",
         {patch("f", "f", PatchStatus::modified,
                {{"@@ -1,2 +1,2 @@",
                  {{LineKind::deletion, "x", 1, std::nullopt},
                   {LineKind::addition, "y", std::nullopt, 1},
                   {LineKind::deletion, "-- a/g", 2, std::nullopt},
                   {LineKind::addition, "++ b/g", std::nullopt, 2}}}}),
          patch("h", "h", PatchStatus::modified)}},
        {"binary before any file marks the next; a binary rename stays binary",
         "Binary files a/p.png and b/p.png differ\ndiff --git a/p.png b/p.png\n"
         "diff --git a/q.png b/r.png\nrename from q.png\nrename to r.png\nGIT binary patch\nliteral 0\n",
         {patch("p.png", "p.png", PatchStatus::binary), patch("q.png", "r.png", PatchStatus::binary)}},
        {"rename lines are taken whole",
         "diff --git a/x b/y\nrename from a/dir\tx\nrename to b/dir\ty\n",
         {patch("a/dir\tx", "b/dir\ty", PatchStatus::renamed)}},
        {"spaces in names cut at the last b/",
         "diff --git a/my file b/my file\ndeleted file mode 100644\n",
         {patch("my file", std::nullopt, PatchStatus::deleted)}},
        {"a diff --git line without b/ has no paths",
         "diff --git x y\n",
         {patch(std::nullopt, std::nullopt, PatchStatus::added)}},
        {"--- lines without diff --git begin a file at the first and after every hunk",
         "--- a/f\t2026-03-04 10:00:00\n+++ b/f\t2026-03-04 10:01:00\n@@ -1 +1 @@\n-x\n+y\n"
         "--- g\n+++ g\n--- h\n+++ h\n",
         {patch("f", "f", PatchStatus::modified,
                {{"@@ -1 +1 @@",
                  {{LineKind::deletion, "x", 1, std::nullopt}, {LineKind::addition, "y", std::nullopt, 1}}}}),
          patch("h", "h", PatchStatus::modified)}},
        {"a marker after a hunk ends keeps its place; body lines outside hunks are dropped",
         "diff --git a/f b/f\n+stray\n@@ -1 +1 @@\n-x\n+y\n\\ No newline at end of file  \n+late\n",
         {patch("f", "f", PatchStatus::modified,
                {{"@@ -1 +1 @@",
                  {{LineKind::deletion, "x", 1, std::nullopt},
                   {LineKind::addition, "y", std::nullopt, 1},
                   {LineKind::noNewline, "No newline at end of file", std::nullopt, std::nullopt}}}})}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse(c.text), c.expected);
    }
}

TEST(UnifiedDiff, DerivedValuesAndStatusWords) {
    // Two hunks whose body lines are a, -b, +c and d, e, -f, +g.
    auto patches = parse("diff --git a/f b/f\n@@ -1,2 +1,2 @@\n a\n-b\n+c\n@@ -9,3 +9,3 @@\n d\n e\n-f\n+g\n", "web");
    ASSERT_EQ(patches.size(), 1u);
    // lineCount is 9 for seven body lines in two hunks.
    EXPECT_EQ(patches[0].lineCount(), 9);
    EXPECT_EQ(patches[0].id(), "web|f");
    // A default patch has an empty path, and its id is just the bar.
    EXPECT_EQ(FilePatch{}.path(), "");
    EXPECT_EQ(FilePatch{}.id(), "|");
    for (PatchStatus s :
         {PatchStatus::modified, PatchStatus::added, PatchStatus::deleted, PatchStatus::renamed, PatchStatus::binary})
        EXPECT_EQ(fromRawValue<PatchStatus>(rawValue(s)), s);
    // Status raw values match exactly, so a capitalised word is rejected.
    EXPECT_EQ(fromRawValue<PatchStatus>("Binary"), std::nullopt);
}

TEST(UnifiedDiff, AnyTextParses) {
    // Pieces that steer the parser, joined at random with stray bytes: nothing may crash or hang,
    // and every line keeps the numbers its kind calls for.
    const std::vector<std::string> pieces{
        "diff --git a/x b/y\n",
        "--- a/x\n",
        "+++ b/y\n",
        "--- /dev/null\n",
        "@@ -1,3 +1,2 @@\n",
        "@@ -0,0 +5 @@ f\n",
        "@@ -99999999999999999999,1 +1 @@\n",
        "@@ -\xD9\xA1 +1 @@\n",
        "+add\n",
        "-del\n",
        " ctx\n",
        "\n",
        "\r\n",
        "\\ No newline\n",
        "Binary files x\n",
        "GIT binary patch\n",
        "rename from \n",
        "rename to b/\n",
        "new file mode 1\n",
        "deleted file mode 1\n",
        "@@",
        "\xFF\xFE",
        "\t",
        std::string(1, '\0'),
        " b/",
    };
    // A fixed seed makes every run see the same 3000 texts, so a failure can be reproduced.
    std::mt19937 random(1234);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        // Each text joins 0 to 40 pieces, including a NUL byte, a bare CR, a bare @@ with no
        // newline and an overflowing number.
        const int count = std::uniform_int_distribution<int>(0, 40)(random);
        for (int i = 0; i < count; ++i)
            text += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)];
        auto patches = parse(text);
        expectNumbersFitKinds(patches);
        // Counted additions and deletions never exceed the line count.
        for (const auto& p : patches) EXPECT_LE(p.additions() + p.deletions(), p.lineCount());
        // On the first failing text, print it and stop, so one fault does not fill the log with
        // thousands of repeats.
        if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << "for " << ::testing::PrintToString(text);
            return;
        }
    }
}

}
