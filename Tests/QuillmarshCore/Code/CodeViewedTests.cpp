/*
 * Checks the store of files a person marked as viewed, kept per repository and branch scope. A
 * file's fingerprint is its content hash, its size and modification time, or its link target, and
 * a mark counts only while it still matches the file's current fingerprint. Further tests cover
 * carrying a mark across a change, counting progress, finding the next unviewed file and the cap
 * on scopes. The rest check the JSON file: its exact text, owner-only modes, setting aside an
 * unreadable file, staying in a claimed folder after it moves, and refusing to save from a copy
 * that does not own the folder.
 */
#include "QuillmarshCore/Code/CodeViewed.h"

#include "Platform/FolderClaim.h"
#include "Platform/Json.h"
#include "QuillmarshCore/Code/CodeFileWrite.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

namespace fs = std::filesystem;

namespace {
// Dates in these tests are whole seconds since the Unix epoch.
Date at(std::int64_t seconds) { return Date(std::chrono::seconds(seconds)); }
// Most marks go into this one scope, and other scopes are built only to show they stay apart.
const CodeViewed::Scope scope("/repo", "feature");
}

TEST(CodeViewedFingerprint, TellsFilesByContentSizeOrLink) {
    TestSupport::TempDir dir;
    // Exactly 1 MiB (1,048,576 bytes) is still hashed by content. One byte more switches to the
    // size and modification time fingerprint checked below.
    TestSupport::writeFile(dir / "exact", std::string(1'048'576, 'a'));
    TestSupport::writeFile(dir / "over", std::string(1'048'577, 'a'));
    TestSupport::writeFile(dir / "empty", "");
    fs::create_symlink("missing/target", dir / "dangling");
    fs::create_directory(dir / "folder");

    // The first 64 characters of `sha256sum` output are the hex digest, so the content fingerprint
    // must be that SHA-256.
    auto sum = TestSupport::shell("sha256sum '" + (dir / "exact").string() + "'").output.substr(0, 64);
    EXPECT_EQ(CodeViewedFingerprint::of(dir / "exact"), sum);
    EXPECT_EQ(CodeViewedFingerprint::of(dir / "empty"), CodeFileWrite::hash(""));
    // A dangling link is fingerprinted by the text of its target and not followed. Folders and
    // missing paths get no fingerprint.
    EXPECT_EQ(CodeViewedFingerprint::of(dir / "dangling"), "link:missing/target");
    EXPECT_EQ(CodeViewedFingerprint::of(dir / "folder"), std::nullopt);
    EXPECT_EQ(CodeViewedFingerprint::of(dir / "nothing"), std::nullopt);

    // `UTIME_OMIT` leaves the access time alone while the modification time is set to
    // 1,700,000,000 s plus 250,000,000 ns. That time appears as "1700000000.25", and a whole
    // second appears as "1700000000.0".
    timespec times[2] = {{0, UTIME_OMIT}, {1'700'000'000, 250'000'000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "over").c_str(), times, 0), 0);
    EXPECT_EQ(CodeViewedFingerprint::of(dir / "over"), "size:1048577:1700000000.25");
    times[1] = {1'700'000'000, 0};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "over").c_str(), times, 0), 0);
    EXPECT_EQ(CodeViewedFingerprint::of(dir / "over"), "size:1048577:1700000000.0");

    auto change = [](std::string path, CodeChange::Status status, bool untracked = false) {
        CodeChange c;
        c.path = std::move(path);
        c.status = status;
        c.untracked = untracked;
        return c;
    };
    auto removed = change("gone.c", CodeChange::Status::deleted);
    auto untracked = change("empty", CodeChange::Status::added, true);
    auto missing = change("nowhere.c", CodeChange::Status::modified);
    // Files are read under the temporary folder. The deleted file is fingerprinted "deleted"
    // without being read, the untracked empty file by its hash, and the modified file absent on
    // disk is left out.
    CodeChangeList list("feature", "main", "HEAD", "/nonexistent", {removed, untracked, missing});
    EXPECT_EQ(CodeViewedFingerprint::of(list, dir.path()),
              (CodeFingerprints{{"empty", CodeFileWrite::hash("")}, {"gone.c", "deleted"}}));
}

TEST(CodeViewed, CountsOnlyTicksThatStillMatchTheContent) {
    CodeViewed store;
    store.tick("a", "ha", scope, at(1));
    CodeFingerprints now = {{"a", "ha"}, {"b", "hb"}};
    EXPECT_TRUE(store.isViewed("a", "ha", scope));
    // A file with no fingerprint is never viewed, and a mark in one branch does not count for
    // another branch of the same repository.
    EXPECT_FALSE(store.isViewed("a", std::nullopt, scope));
    EXPECT_FALSE(store.isViewed("a", "ha", CodeViewed::Scope("/repo", "other")));
    auto progress = store.progress({"a", "b", "a", "c"}, now, scope);
    EXPECT_EQ(progress, (CodeViewedProgress{2, 3}));
    EXPECT_EQ(progress.label(), "2 of 3 viewed");
    // Zero of zero does not count as complete.
    EXPECT_FALSE(CodeViewedProgress{}.isComplete());
    // Files with no current fingerprint cannot be ticked.
    EXPECT_EQ(CodeViewed::untickable({"a", "c"}, now), std::set<std::string>{"c"});
    EXPECT_EQ(store.viewed(now, scope), std::set<std::string>{"a"});

    now["a"] = "ha2";  // the agent changed it: no longer viewed, the mark kept
    EXPECT_EQ(store.progress({"a", "b"}, now, scope), (CodeViewedProgress{0, 2}));
    // The stale mark stays stored under its old fingerprint, so it would count again if the
    // content returned to "ha".
    EXPECT_EQ(store.entries[0].files.at("a"), "ha");

    // Carrying needs the stored fingerprint as the old one. A different or absent old fingerprint
    // leaves "ha" in place.
    store.carry("a", "other", "ha3", scope, at(2));
    store.carry("a", std::nullopt, "ha3", scope, at(2));
    EXPECT_EQ(store.entries[0].files.at("a"), "ha");
    // With "ha" as the old fingerprint, the mark moves to "ha2" and the entry's time becomes that
    // of the carry.
    store.carry("a", "ha", "ha2", scope, at(3));
    EXPECT_TRUE(store.isViewed("a", "ha2", scope));
    EXPECT_EQ(store.entries[0].at, at(3));

    std::vector<std::string> order = {"a", "b", "c", "d"};
    CodeFingerprints fingerprints = {{"a", "ha2"}, {"b", "hb"}, {"d", "hd"}};
    store.tick("b", "hb", scope, at(4));
    // "a" and "b" match their marks and "c" has no fingerprint, so from no file or an unknown one
    // the next is "d". From "d" there is none left.
    EXPECT_EQ(store.nextUnviewed(std::nullopt, order, fingerprints, scope), "d");
    EXPECT_EQ(store.nextUnviewed("zzz", order, fingerprints, scope), "d");
    EXPECT_EQ(store.nextUnviewed("d", order, fingerprints, scope), std::nullopt);

    // Unticking an unknown path leaves the entry. Unticking its last file removes the scope's
    // entry entirely.
    store.untick("zzz", scope);
    EXPECT_EQ(store.entries.size(), 1u);
    store.untick("a", scope);
    store.untick("b", scope);
    EXPECT_TRUE(store.entries.empty());
}

TEST(CodeViewed, KeepsTheNewest200Scopes) {
    CodeViewed store;
    // An entry dated far before all the others, the same date a loaded entry gets when it has no
    // time.
    store.entries.push_back({CodeViewed::Scope("/undated", "x"), {{"f", "h"}}, Date(std::chrono::milliseconds(-62135596800000))});
    for (int i = 1; i < 200; ++i) store.tick("f", "h", CodeViewed::Scope("/r" + std::to_string(i), "b"), at(1000 + i));
    ASSERT_EQ(store.entries.size(), 200u);
    // A 201st scope evicts the oldest, the undated one, and the newest is kept first.
    store.tick("f", "h", CodeViewed::Scope("/new", "b"), at(5000));
    EXPECT_EQ(store.entries.size(), 200u);
    EXPECT_EQ(store.entries.front().scope.repo, "/new");
    EXPECT_EQ(std::ranges::count(store.entries, CodeViewed::Scope("/undated", "x"), &CodeViewed::Entry::scope), 0);
    store.tick("f", "h", CodeViewed::Scope("/ancient", "b"), at(1));  // older than all: it goes itself
    EXPECT_EQ(std::ranges::count(store.entries, CodeViewed::Scope("/ancient", "b"), &CodeViewed::Entry::scope), 0);
}

TEST(CodeViewed, StoresCompactSortedJsonWithReferenceDates) {
    TestSupport::TempDir dir;
    auto file = dir / "marks/viewed.json";
    CodeViewed store;
    // 1,700,000,000.5 s after the Unix epoch. It is saved as seconds since a reference date
    // 978,307,200 s later: 1,700,000,000.5 - 978,307,200 = 721,692,800.5.
    auto now = Date(std::chrono::milliseconds(1'700'000'000'500));
    store.tick("src/a.c", "ha", CodeViewed::Scope("/work/repo", "feat/x"), now);
    store.save(file);
    // Keys are sorted, slashes are written as "\/", and saving creates the missing "marks" folder.
    EXPECT_EQ(TestSupport::readFile(file),
              R"({"entries":[{"at":721692800.5,"branch":"feat\/x","files":{"src\/a.c":"ha"},"repo":"\/work\/repo"}]})");
    EXPECT_EQ(CodeViewed::load(file), store);

    // An entry without files or a time still loads, with no files and the fallback date. A missing
    // file loads as an empty store.
    TestSupport::writeFile(file, R"({"entries":[{"repo":"/r","branch":"b"}]})");
    auto bare = CodeViewed::load(file);
    ASSERT_EQ(bare.entries.size(), 1u);
    EXPECT_EQ(bare.entries[0], (CodeViewed::Entry{CodeViewed::Scope("/r", "b"), {}, Date(std::chrono::milliseconds(-62135596800000))}));
    EXPECT_EQ(CodeViewed::load(dir / "missing.json"), CodeViewed{});
}

// Which files a person has reviewed is theirs alone, as in the other stores.
TEST(CodeViewed, SavesOwnerOnly) {
    TestSupport::TempDir dir;
    auto file = dir / "marks/deeper/viewed.json";
    CodeViewed store;
    store.tick("a", "h", scope, at(1));
    store.save(file);
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
    // file-type bits.
    auto modeOf = [](const fs::path& path) {
        struct stat facts {};
        EXPECT_EQ(::stat(path.c_str(), &facts), 0) << path;
        return facts.st_mode & 07777;
    };
    // Every folder the save creates is 0700, and the file itself is 0600.
    EXPECT_EQ(modeOf(dir / "marks"), 0700u);
    EXPECT_EQ(modeOf(dir / "marks/deeper"), 0700u);
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(CodeViewed::load(file), store);
}

TEST(CodeViewed, AStoreThatDoesNotReadIsSetAsideNotOverwritten) {
    TestSupport::TempDir dir;
    auto file = dir / "viewed.json";
    // Valid JSON whose "files" is an array instead of an object, so the store cannot be read from
    // it.
    const std::string broken = R"({"entries":[{"repo":"/r","branch":"b","files":["a"]}]})";
    TestSupport::writeFile(file, broken);
    // An unreadable store loads as empty, and the next save moves the old file aside under an
    // "unreadable-" name instead of writing over it.
    EXPECT_EQ(CodeViewed::load(file), CodeViewed{});
    CodeViewed store;
    store.tick("a", "h", scope, at(1));
    store.save(file);
    std::vector<std::string> aside;
    for (const auto& item : fs::directory_iterator(dir.path()))
        if (item.path().filename().string().starts_with("viewed.json.unreadable-")) aside.push_back(TestSupport::readFile(item.path()));
    EXPECT_EQ(aside, std::vector<std::string>{broken});
    auto leftover = dir / ".viewed.json.tmp-Ab12Cd";  // a save killed before its rename
    // Loading clears the temporary file an interrupted save left behind.
    TestSupport::leaveLeftover(dir.path(), leftover.filename(), "{}");
    EXPECT_EQ(CodeViewed::load(file), store);
    EXPECT_FALSE(fs::exists(leftover));
    // A top-level array, text that is not JSON, "entries" as an object and a time given as a
    // string each load as an empty store.
    for (const auto* stranger : {"[1]", "not json", R"({"entries":{}})", R"({"entries":[{"at":"x"}]})"}) {
        TestSupport::writeFile(file, stranger);
        EXPECT_EQ(CodeViewed::load(file), CodeViewed{}) << stranger;
    }
}

TEST(CodeViewed, ASavedStoreOfAClaimedFolderStaysInTheFolderClaimed) {
    TestSupport::TempDir dir;
    auto folder = dir / "data";
    fs::create_directory(folder);
    TestSupport::writeFile(folder / "viewed.json", "not json");  // set aside at the next save
    // The claim must be writable, or the save below would refuse to write.
    auto claim = FolderClaim::claim(folder);
    ASSERT_FALSE(claim->readOnly());
    CodeViewed store = CodeViewed::load(folder / "viewed.json", *claim);
    store.tick("a", "h", scope, at(1));

    // A tool moves the folder away and links its name to a folder of its own.
    fs::rename(folder, dir / "claimed");
    TestSupport::writeFile(dir / "outside/viewed.json", "theirs");
    fs::create_directory_symlink(dir / "outside", folder);
    // The save follows the claimed folder to its new name and not through the link now at the old
    // name, so the other folder keeps only its own file, unchanged.
    store.save(folder / "viewed.json", *claim);
    EXPECT_EQ(TestSupport::fileNames(dir / "outside"), std::vector<std::string>{"viewed.json"});
    EXPECT_EQ(TestSupport::readFile(dir / "outside/viewed.json"), "theirs");
    EXPECT_EQ(CodeViewed::load(dir / "claimed/viewed.json"), store);
    auto setAside = [](const std::string& name) { return name.starts_with("viewed.json.unreadable-"); };
    // The unreadable "not json" file was set aside exactly once, inside the claimed folder.
    EXPECT_EQ(std::ranges::count_if(TestSupport::fileNames(dir / "claimed"), setAside), 1);
}

TEST(CodeViewed, ACopyThatDoesNotOwnTheFolderSavesNothing) {
    TestSupport::TempDir dir;
    // Another copy holds the folder first, so the claim taken below does not own it.
    TestSupport::OtherCopy owner(dir.path());
    ASSERT_TRUE(owner.owns());
    auto claim = FolderClaim::claim(dir.path());
    CodeViewed store;
    store.tick("a", "h", scope, at(1));
    // The save must throw `FolderClaim::notSaving` and write nothing, leaving only the owner's
    // lock file.
    try {
        store.save(dir / "viewed.json", *claim);
        ADD_FAILURE() << "a reader's save said nothing";
    } catch (const std::system_error& error) { EXPECT_EQ(std::string(error.what()), FolderClaim::notSaving); }
    EXPECT_EQ(TestSupport::fileNames(dir.path()), std::vector<std::string>{"owner.lock"});
}
