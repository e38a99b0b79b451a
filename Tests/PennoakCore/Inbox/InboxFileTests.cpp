/*
 * Drives Inbox against a throwaway directory and checks what reaches disk: the file name, JSON
 * layout and permissions, whether a call rewrote the file, how damaged or leftover files are
 * handled, and how write failures surface. Fixture's clock returns its mutable now field, so a
 * test moves time by assigning f.now before opening another Inbox. Opening the same scope again in
 * the same directory is how a test reads back what was saved.
 */
#include "PennoakCore/Inbox/Inbox.h"
#include "Platform/Files.h"
#include "Platform/Json.h"
#include "Tests/PennoakCore/Inbox/InboxSamples.h"
#include "Tests/Support/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

using namespace Pennoak;
using namespace std::chrono_literals;
using InboxSamples::at;
using TestSupport::TempDir;

namespace {

// The clock lambda captures this and reads now on each call, so it follows later assignments to
// now; each test keeps its one Fixture in place rather than copying it.
struct Fixture {
    TempDir dir;
    // The quarter-second fraction lets the first test see that stored instants are cut to whole
    // seconds.
    Date now = at("2026-03-05T14:07:09.250Z");
    Async::WallClock clock = [this] { return now; };

    Inbox open(std::string_view scope) { return Inbox(dir.path(), scope, clock); }
    FeedEvent event(std::string id, Date createdAt) {
        return InboxSamples::event(std::move(id), "note_added", "said \"hi\"", "Ann", createdAt);
    }
};

std::string contents(const std::filesystem::path& path) { return *Files::read(path, Files::MiB); }

struct Stamp {
    ino_t inode;
    timespec modified;
};
Stamp stamp(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return {info.st_ino, info.st_mtim};
}
// An equal inode and an equal nanosecond mtime mean the file was neither replaced by a new inode
// nor written in place.
bool same(const Stamp& a, const Stamp& b) {
    return a.inode == b.inode && a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec;
}

std::vector<std::filesystem::path> filesIn(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> out;
    for (const auto& item : std::filesystem::directory_iterator(dir)) out.push_back(item.path().filename());
    // Sorted names make the listing comparable to fixed vectors and let a test index into it.
    std::ranges::sort(out);
    return out;
}

}

TEST(InboxFile, WritesACompactOwnerOnlyFileOnlyWhenSomethingChanged) {
    Fixture f;
    auto inbox = f.open("team 7/Ann Lee");
    auto file = f.dir / "inbox-team_7_Ann_Lee.json";
    EXPECT_EQ(inbox.fileURL(), file);
    EXPECT_FALSE(std::filesystem::exists(file));

    int told = 0;
    auto observation = inbox.observe([&](Inbox::Property) { ++told; });
    // Event a is 650 ms after now and b is an hour before, so a comes first in the entries.
    auto page = std::vector{f.event("a", at("2026-03-05T14:07:09.900Z")), f.event("b", f.now - 1h)};
    EXPECT_EQ(inbox.receive(page).size(), 2u);
    inbox.markRead({"b"});
    auto text = contents(file);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    // a's 09.900 second is stored as 09, so stored instants are truncated, not rounded; readAt
    // comes from now, whose .250 also drops.
    EXPECT_NE(text.find("\"createdAt\":\"2026-03-05T14:07:09Z\""), std::string::npos);
    EXPECT_NE(text.find("\"readAt\":\"2026-03-05T14:07:09Z\""), std::string::npos);
    // Entry 0 is the unread a, which carries no readAt key at all rather than a null.
    EXPECT_EQ(Json::parse(text)["entries"][0].count("readAt"), 0u);
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // Every call from here to the stamp check changes nothing: a repeated page, an already-read
    // id, an unknown id, unmarking an unread entry and clearing an unknown id.
    auto before = stamp(file);
    told = 0;
    EXPECT_TRUE(inbox.receive(page).empty());
    inbox.markRead({"b", "nobody"});
    inbox.markUnread({"a"});
    EXPECT_TRUE(inbox.clear({"zzz"}).empty());
    EXPECT_TRUE(same(stamp(file), before));
    EXPECT_EQ(told, 1);  // the empty page is announced, the rest is not

    auto reopened = f.open("team 7/Ann Lee");
    EXPECT_EQ(reopened.entries().size(), 2u);
    EXPECT_EQ(reopened.unreadCount(), 1u);
    EXPECT_EQ(reopened.entries()[0].event.createdAt, at("2026-03-05T14:07:09Z"));
}

TEST(InboxFile, SeedResetAndSampleFollowTheirOwnRules) {
    Fixture f;
    auto inbox = f.open("ann");
    auto file = f.dir / "inbox-ann.json";
    inbox.seed({}, f.now);
    EXPECT_TRUE(inbox.seeded());
    EXPECT_EQ(Json::parse(contents(file))["seeded"], true);

    inbox.receive({f.event("a", f.now - 1h)});
    inbox.reset();
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(inbox.entries().empty());
    EXPECT_FALSE(inbox.seeded());
    // After reset the first write starts from an empty state, so only b is saved and a is gone.
    inbox.receive({f.event("b", f.now)});
    auto stored = Json::parse(contents(file));
    ASSERT_EQ(stored["entries"].size(), 1u);
    EXPECT_EQ(stored["entries"][0]["event"]["id"], "b");

    TempDir elsewhere;
    // Running from an empty working directory exposes any relative-path write by the sample; the
    // later listing of elsewhere checks that it stays empty.
    std::filesystem::current_path(elsewhere.path());
    auto sample = Inbox::sample({InboxEntry{f.event("x", f.now - 2h)}, InboxEntry{f.event("y", f.now)}}, f.clock);
    EXPECT_EQ(sample.entries().front().id(), "y");
    sample.markAllRead();
    EXPECT_EQ(sample.entries().front().readAt, f.now);  // the sample's clock, not the system's
    sample.clear({"x"});
    // Switching a sample to a real scope still writes nothing: the fixture directory holds only
    // the file from before.
    sample.switchTo("ann");
    sample.receive({f.event("z", f.now)});
    sample.reset();
    EXPECT_TRUE(filesIn(elsewhere.path()).empty());
    EXPECT_EQ(filesIn(f.dir.path()), std::vector<std::filesystem::path>{"inbox-ann.json"});
    std::filesystem::current_path("/");
}

TEST(InboxFile, OldEntriesLeaveTheStateOnLoadAndTheFileOnTheNextWrite) {
    Fixture f;
    auto inbox = f.open("ann");
    // old is 59 days old; after the two-day step it is 61, past the 60-day retention.
    inbox.receive({f.event("old", f.now - 59 * 24h), f.event("new", f.now)});
    f.now += 2 * 24h;
    auto reopened = f.open("ann");
    EXPECT_EQ(reopened.entries().size(), 1u);
    // Loading drops old from memory but leaves the file as it was, still holding two entries.
    EXPECT_EQ(Json::parse(contents(f.dir / "inbox-ann.json"))["entries"].size(), 2u);
    reopened.markAllRead();
    EXPECT_EQ(Json::parse(contents(f.dir / "inbox-ann.json"))["entries"].size(), 1u);
}

TEST(InboxFile, ScopesThatShareASafeNameNeverShareAFile) {
    Fixture f;
    auto ann = f.open("team 7/Ann");
    ann.receive({f.event("private", f.now)});
    // team 7_Ann sanitises to the same team_7_Ann as team 7/Ann, yet sees none of its entries.
    auto other = f.open("team 7_Ann");
    EXPECT_TRUE(other.entries().empty());
    other.receive({f.event("mine", f.now)});
    EXPECT_NE(other.fileURL(), ann.fileURL());
    EXPECT_TRUE(other.fileURL()->filename().string().starts_with("inbox-team_7_Ann-"));
    // The name carries a hyphen and a 12-character suffix after the shared safe name.
    EXPECT_EQ(other.fileURL()->filename().string().size(), std::string("inbox-team_7_Ann-123456789012.json").size());

    EXPECT_EQ(f.open("team 7/Ann").entries().front().id(), "private");
    EXPECT_EQ(f.open("team 7_Ann").entries().front().id(), "mine");
    // Even once the shared name is gone, the second scope keeps its own file.
    std::filesystem::remove(*ann.fileURL());
    // The suffixed name is still found after the unsuffixed file is removed, so the choice does
    // not depend on the other file existing.
    EXPECT_EQ(f.open("team 7_Ann").entries().front().id(), "mine");

    // A file from before scopes were recorded counts as the asker's.
    Files::writeAtomically(f.dir / "inbox-bo.json", R"({"entries":[],"seeded":true})");
    EXPECT_TRUE(f.open("bo").seeded());
    // Letters, digits, dot and hyphen stay; the two-byte é becomes a single underscore.
    EXPECT_EQ(Inbox::safeScope("a.b-C9é"), "a.b-C9_");
}

TEST(InboxFile, AnUnreadableFileIsMovedAsideAndFractionalDatesStillRead) {
    Fixture f;
    auto file = f.dir / "inbox-ann.json";
    Files::writeAtomically(file, R"({"entries":[]})");  // no "seeded"
    auto inbox = f.open("ann");
    EXPECT_TRUE(inbox.entries().empty());
    // A file without seeded counts as unreadable: the state starts empty and unseeded, and the
    // file is left untouched until the first write.
    EXPECT_FALSE(inbox.seeded());
    EXPECT_EQ(contents(file), R"({"entries":[]})");
    inbox.receive({f.event("a", f.now)});
    auto files = filesIn(f.dir.path());
    ASSERT_EQ(files.size(), 2u);
    // The first write moves the old content aside under a .unreadable- suffix; that name sorts
    // after the new file's shorter one.
    EXPECT_TRUE(files[1].string().starts_with("inbox-ann.json.unreadable-")) << files[1];
    EXPECT_EQ(contents(f.dir.path() / files[1]), R"({"entries":[]})");

    Files::writeAtomically(file, R"({"seeded":false,"entries":[{"readAt":"2026-03-05T10:00:00.5Z","event":{"id":"f","type":"created","message":"","actor":"Ann","createdAt":"2026-03-05T09:00:00.125Z","project":{"slug":"w","name":"W"},"isMessage":false}}]})");
    auto fractional = f.open("ann");
    ASSERT_EQ(fractional.entries().size(), 1u);
    EXPECT_TRUE(fractional.entries()[0].isRead());
}

TEST(InboxFile, LoadingRemovesWhatAKilledSaveLeftBesideTheFile) {
    Fixture f;
    TestSupport::leaveLeftover(f.dir.path(), ".inbox-ann.json.tmp-Ab12Cd", "{}");
    TestSupport::leaveLeftover(f.dir.path(), ".inbox-ann.json.tmp-note", "{}");  // not a name a save gives
    f.open("ann");
    // Only the leftover whose suffix has a save's shape is removed; the other one is kept.
    EXPECT_EQ(filesIn(f.dir.path()), std::vector<std::filesystem::path>{".inbox-ann.json.tmp-note"});
}

TEST(InboxFile, AFailedWriteIsReportedAndKeepsTheChange) {
    Fixture f;
    auto folder = f.dir / "inbox";
    std::filesystem::create_directory(folder);
    ::chmod(folder.c_str(), 0555);
    // Runs as nobody so that the 0555 folder actually refuses the write; each nonzero return names
    // the check that failed.
    auto status = TestSupport::asNobody([&] {
        Inbox inbox(folder, "ann", f.clock);
        std::optional<Inbox::Property> told;
        auto observation = inbox.observe([&](Inbox::Property property) { told = property; });
        inbox.receive({f.event("a", f.now)});
        // The entry stays in memory despite the failed save, and observers are told about
        // lastWriteError.
        if (inbox.entries().size() != 1 || told != Inbox::Property::lastWriteError) return 1;
        if (!inbox.lastWriteError() || !inbox.lastWriteError()->starts_with("The inbox couldn't be saved")) return 2;
        return 0;
    });
    EXPECT_EQ(status, 0);

    ::chmod(folder.c_str(), 0755);
    status = TestSupport::asNobody([&] {
        Inbox inbox(f.dir / "blocked", "ann", f.clock);
        inbox.receive({f.event("a", f.now)});
        return inbox.lastWriteError() ? 0 : 1;
    });
    EXPECT_EQ(status, 0);

    Inbox inbox(folder, "ann", f.clock);
    // A directory where the file should be makes the save fail even with write permission.
    std::filesystem::create_directory(folder / "inbox-ann.json");  // a folder in the file's place
    inbox.receive({f.event("a", f.now)});
    ASSERT_TRUE(inbox.lastWriteError());
    std::filesystem::remove(folder / "inbox-ann.json");
    inbox.markAllRead();
    EXPECT_EQ(inbox.lastWriteError(), std::nullopt);
}

TEST(InboxFile, LiveKeepsItsFileInTheOwnerOnlyDataFolder) {
    Fixture f;
    TestSupport::ScopedEnvironment home("XDG_DATA_HOME", f.dir.path().string());
    auto inbox = Inbox::live("ann", f.clock);
    inbox.receive({f.event("a", f.now)});
    auto folder = *inbox.fileURL();
    folder.remove_filename();
    EXPECT_EQ(inbox.fileURL()->filename(), "inbox-ann.json");
    EXPECT_TRUE(std::filesystem::exists(*inbox.fileURL()));
    EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_all);
}
