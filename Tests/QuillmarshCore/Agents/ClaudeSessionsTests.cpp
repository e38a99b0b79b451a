/*
 * Checks ClaudeSessions, which reads session transcripts (JSON Lines files named by a UUID) for
 * title, folder, branch, login and update time, and lists them across several roots. read looks
 * only at chosen windows of a large file. list walks each root's projects folders, skips folders
 * outside the Scope, and keeps parsed results in an Index so unchanged files are not read again.
 * It merges copies of one session id into one entry. The helpers below build transcript records
 * one JSON object per line.
 */
#include "QuillmarshCore/Agents/ClaudeSessions.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "Support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace ClaudeSessions;
using TestSupport::TempDir;
using TestSupport::writeFile;

// Two fixed UUIDs used as session ids and file names.
const std::string idA = "0f8fad5b-d9cb-469f-a165-70867728950e", idB = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

std::string line(const std::string& json) { return json + "\n"; }
// A user record with the given folder and branch main; extra is spliced in before the closing
// brace.
std::string cwd(const std::string& folder, const std::string& extra = "") {
    return line(R"({"type":"user","cwd":")" + folder + R"(","gitBranch":"main")" + extra + "}");
}
std::string aiTitle(const std::string& title) { return line(R"({"type":"ai-title","aiTitle":")" + title + R"("})"); }
// Appends 59-byte assistant lines while more than 60 bytes remain, then pads with y and a newline
// so the result is exactly bytes long. bytes must be at least 1.
std::string filler(size_t bytes) {
    std::string text;
    while (text.size() + 60 < bytes) text += line(R"({"type":"assistant","message":"xxxxxxxxxxxxxxxxxxxxxxxxx"})");
    return text + std::string(bytes - text.size() - 1, 'y') + "\n";
}

TEST(ClaudeSessionsRead, ReadsTheWindowsItNeeds) {
    TempDir dir;
    auto file = [&](const std::string& contents) {
        auto path = dir / (idA + ".jsonl");
        writeFile(path, contents);
        return read(path, Login{}, std::nullopt);
    };
    // 100 KiB: read whole in one window; its first line counts.
    auto small = file(aiTitle("Small one") + cwd("/work/app") + filler(100 * 1024));
    // A title on the very first line is still found, because the whole file is read.
    ASSERT_TRUE(small);
    EXPECT_EQ(small->title, "Small one");
    EXPECT_EQ(small->folder, "/work/app");
    EXPECT_EQ(small->branch, "main");
    EXPECT_EQ(small->id, idA);
    // 300 KiB: the only title lies in the first 64 KiB, the folder in the tail.
    auto middle = file(aiTitle("From the head") + filler(300 * 1024) + cwd("/work/app/"));
    ASSERT_TRUE(middle);
    EXPECT_EQ(middle->title, "From the head");
    // The trailing slash on the folder is dropped.
    EXPECT_EQ(middle->folder, "/work/app");
    // 5 MiB: the folder records lie between the head and the last 1 MiB, which are never read.
    EXPECT_EQ(file(filler(100 * 1024) + cwd("/work/app") + aiTitle("lost") + filler(5 * 1024 * 1024)), std::nullopt);
    // ... but the last 1 MiB is, when head and tail say nothing.
    auto wide = file(filler(100 * 1024) + cwd("/work/app") + filler(512 * 1024));
    ASSERT_TRUE(wide);
    // No title record was written, so title stays empty while the session is still found.
    EXPECT_EQ(wide->title, std::nullopt);
}

TEST(ClaudeSessionsRead, TitlesDatesAndSideChains) {
    TempDir dir;
    auto path = dir / (idB + ".jsonl");
    writeFile(path, line(R"({"type":"custom-title","customTitle":"  Mine\n\nin two lines "})") + aiTitle("Later AI") +
                        cwd("/w", R"(,"timestamp":"2025-01-02T03:04:05Z","isSidechain":false)") +
                        cwd("/w", R"(,"timestamp":"2025-01-02T03:04:04.500Z","isSidechain":true)") +
                        line(R"({"cwd": 5, "customTitle": "ignored"})") + "not json \"cwd\"\n");
    // A record whose cwd is a number and a line that is not JSON are skipped without failing the
    // read. The login passed in is stored on the session as given.
    auto session = read(path, Login::folder("/h/.claude-w"), std::nullopt);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->title, "Mine in two lines");  // a custom title wins over a later AI title
    // updated is 03:04:05Z, the time of the main record, not the earlier time of the side-chain
    // record.
    EXPECT_EQ(session->updated, *Iso8601::parse("2025-01-02T03:04:05Z"));
    EXPECT_EQ(session->login, Login::folder("/h/.claude-w"));

    writeFile(path, cwd("/w", R"(,"isSidechain":true)") + cwd("/w", R"(,"isSidechain":true)"));
    EXPECT_EQ(read(path, Login{}, std::nullopt), std::nullopt);  // side chains only
    writeFile(path, cwd("/w"));
    auto modified = *Iso8601::parse("2024-05-06T07:08:09Z");
    // With no timestamps in the records, updated falls back to the modified time passed in.
    EXPECT_EQ(read(path, Login{}, modified)->updated, modified);
    // A file name that is not a UUID gives nullopt.
    EXPECT_EQ(read(dir / "not-a-uuid.jsonl", Login{}, std::nullopt), std::nullopt);
}

struct Machine {
    TempDir dir;
    std::string home = (dir / "home").string();
    // Writes root/projects/folderName(folder)/id.jsonl, the layout that list walks.
    void transcript(const std::string& root, const std::string& folder, const std::string& id,
                    const std::string& contents) const {
        writeFile(fs::path(root) / "projects" / folderName(folder) / (id + ".jsonl"), contents);
    }
};

TEST(ClaudeSessionsList, ReadsOnlyChangedFilesAndListsEachSessionOnce) {
    Machine machine;
    auto shellRoot = machine.home + "/.claude", extra = machine.home + "/.claude-w";
    auto folder = machine.home + "/src/my.app";
    machine.transcript(shellRoot, folder, idA, aiTitle("A") + cwd(folder, R"(,"timestamp":"2025-03-01T00:00:00Z")"));
    machine.transcript(extra, folder, idA, aiTitle("A again") + cwd(folder, R"(,"timestamp":"2025-03-02T00:00:00Z")"));
    machine.transcript(extra, folder, idB, aiTitle("B") + cwd(folder, R"(,"timestamp":"2025-02-01T00:00:00Z")"));
    // The idB copy under /elsewhere is outside the scope used below.
    machine.transcript(shellRoot, "/elsewhere", idB, aiTitle("out of scope") + cwd("/elsewhere"));

    // The shell root gets the default Login, each extra root gets Login::folder of itself, and the
    // empty extra entry is dropped.
    auto searched = roots(shellRoot, {extra, ""}, machine.home);
    EXPECT_EQ(searched, (std::vector<Root>{{shellRoot, Login{}}, {extra, Login::folder(extra)}}));
    std::vector<std::string> reads;
    // Wraps read so the test can see which files list actually opens.
    Reader counting = [&](const std::string& file, const Login& login, std::optional<Date> modified) {
        reads.push_back(file);
        return read(file, login, modified);
    };
    Index index;
    Scope scope({}, {machine.home + "/src"});
    // The scope's home is home/src, so the project folder src/my.app lies inside it.
    auto sessions = list(scope, searched, index, counting);
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_EQ(sessions[0].title, "A again");  // the later of the two copies, with its root's login
    EXPECT_EQ(sessions[0].login, Login::folder(extra));
    EXPECT_EQ(sessions[1].id, idB);
    EXPECT_EQ(reads.size(), 3u);  // the out-of-scope project folder is never opened

    reads.clear();
    // Nothing changed, so the Index answers every file and nothing is read.
    EXPECT_EQ(list(scope, searched, index, counting), sessions);
    EXPECT_TRUE(reads.empty());

    auto touched = fs::path(extra) / "projects" / folderName(folder) / (idB + ".jsonl");
    // Moving one file's modification time forward by 5 seconds makes list read exactly that file
    // again.
    fs::last_write_time(touched, fs::last_write_time(touched) + std::chrono::seconds(5));
    list(scope, searched, index, counting);
    EXPECT_EQ(reads, std::vector<std::string>{touched.string()});

    auto entries = index.count();
    // An empty scope lists nothing and neither adds nor drops Index entries.
    EXPECT_TRUE(list(Scope({}, {}), searched, index, counting).empty());
    EXPECT_EQ(index.count(), entries);
}

// Scope drops trailing slashes, empty entries and "/" from its folders, merges duplicates, and
// resolves "." and ".." in its homes. A home contains only paths strictly below it, not itself and
// not a sibling that shares its prefix. A folder contains itself, even written with a trailing
// slash.
TEST(ClaudeSessionsScope, FoldersHomesAndLongNames) {
    Scope scope({"/a/b/", "/a/b", "", "/"}, {"/h/./x/../home"});
    EXPECT_EQ(scope.folders, std::vector<std::string>{"/a/b"});
    EXPECT_EQ(scope.homes, std::vector<std::string>{"/h/home"});
    EXPECT_TRUE(scope.contains("/h/home/p"));
    EXPECT_FALSE(scope.contains("/h/home"));
    EXPECT_FALSE(scope.contains("/h/homestead"));
    EXPECT_TRUE(scope.contains("/a/b/"));

    // folderName turns both slashes and dots into dashes.
    EXPECT_EQ(folderName("/Users/ann/my.app"), "-Users-ann-my-app");
    // Each of the two escaped bytes and the underscore becomes a dash.
    EXPECT_EQ(comparable("-Users-\xC3\xA9-a_b"), "-Users---a-b");
    // A project folder whose name passes 200 characters is matched by its first 200.
    Machine machine;
    // deep is 251 characters. The project folder is named from its first 230 characters plus
    // "-cut", so only the first 200 characters of the two names agree.
    std::string deep = "/" + std::string(250, 'd');
    machine.transcript(machine.home, deep.substr(0, 230) + "-cut", idA, aiTitle("long") + cwd(deep));
    Index index;
    auto sessions = list(Scope({deep}, {}), {{machine.home, Login{}}}, index);
    ASSERT_EQ(sessions.size(), 1u);
    // The session's folder comes from the record's cwd, not from the shortened folder name.
    EXPECT_EQ(sessions[0].folder, deep);
}

TEST(ClaudeSessionsLogin, TypedCommandsAndRoots) {
    EXPECT_EQ(Login{}.typed("claude --resume x"), "claude --resume x");
    // plainDefault clears CLAUDE_CONFIG_DIR; a folder login sets it to the single-quoted path.
    EXPECT_EQ((Login{Login::Kind::plainDefault, ""}).typed("claude"), "env -u CLAUDE_CONFIG_DIR claude");
    EXPECT_EQ(Login::folder("/h/my logins/.claude-w").typed("claude"),
              "CLAUDE_CONFIG_DIR='/h/my logins/.claude-w' claude");
    // With no shell root given, the default root is home/.claude, as root("", home) also shows.
    EXPECT_EQ(roots(std::nullopt, {"/h/.claude-w"}, "/h"),
              (std::vector<Root>{{"/h/.claude", Login{}}, {"/h/.claude-w", Login::folder("/h/.claude-w")}}));
    EXPECT_EQ(root("", "/h"), "/h/.claude");
    // A zero fractional part does not change the parsed date.
    EXPECT_EQ(date("2025-01-02T03:04:05Z"), date("2025-01-02T03:04:05.000Z"));
}

}
