/*
 * Exercises the lab's session list. It checks how one decoded draft reports its title, its status
 * word and whether it can be resumed, how LabSessions orders and scans session folders and names
 * their repository, and how LabSlug picks unique, local-time folder names. It also checks how
 * LabKind and LabFilter present and narrow the list. Sessions are built in memory by a helper that
 * decodes a draft only when JSON is given, so a missing draft behaves like one that couldn't be
 * read. The scan and repository tests work on real temporary folders, pipes, symlinks and git
 * checkouts.
 */
#include "QuillmarshCore/Lab/LabFilter.h"
#include "QuillmarshCore/Lab/LabKind.h"
#include "QuillmarshCore/Lab/LabSessions.h"

#include "Platform/Json.h"
#include "Support/Calendars.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unicode/timezone.h>

#include <memory>

namespace {

// Builds a session in memory. The file path follows the slug, a missing JSON leaves the draft
// empty as an unreadable file would, and the modification time is whatever the caller passes.
LabSession session(std::string slug, std::optional<std::string> json, std::optional<Date> modified = std::nullopt) {
    LabSession made;
    made.slug = std::move(slug);
    made.file = "/home/a/.pennoak/ideate/repo/" + made.slug + "/draft.json";
    if (json) made.draft = LabDraft::decode(*json);
    made.modified = modified;
    return made;
}

// Tests pass only valid timestamps; a text that fails to parse would dereference an empty
// optional.
Date at(std::string_view text) { return *Iso8601::parse(text); }

TEST(LabSession, UnreadableAndUntitledDraftsSayWhereTheyStand) {
    // With no draft, the slug serves as the title and the session can still be resumed.
    auto unreadable = session("session-1", std::nullopt);
    EXPECT_EQ(unreadable.title(), "session-1");
    EXPECT_EQ(unreadable.statusWord(), "Couldn't be read");
    EXPECT_TRUE(unreadable.canResume());

    // A title of only spaces counts as no title.
    auto starting = session("s", R"({"status": "asking", "title": "  "})");
    EXPECT_EQ(starting.title(), "New session");
    EXPECT_EQ(starting.statusWord(), "Starting");
    EXPECT_TRUE(starting.canResume());

    auto filed = session("s", R"({"status": "filed"})");
    EXPECT_EQ(filed.statusWord(), "Filed");
    // Among these cases, only a filed draft can't be resumed.
    EXPECT_FALSE(filed.canResume());
    // The same asking status reads "Questions" once there is a title, so the word depends on the
    // title as well as the status.
    EXPECT_EQ(session("s", R"({"status": "asking", "title": "Idea"})").statusWord(), "Questions");
}

// Traced: readable drafts come before unreadable ones whatever their dates. A draft's updated_at
// wins over the file time, so "a" (file time 2020) ties "b" on the draft date and the slug puts it
// first. "file-time" has only its file time, a day newer, so it leads, and "no-date" has neither
// and trails. "z-unreadable" has a 2030 file time yet stays behind every readable draft, though
// ahead of the undated "a-unreadable".
TEST(LabSessions, DraftsFirstThenNewestThenSlug) {
    auto sessions = LabSessions::sorted({
        session("z-unreadable", std::nullopt, at("2030-01-01T00:00:00Z")),
        session("b", R"({"updated_at": "2025-03-04T05:06:07Z"})"),
        session("no-date", "{}"),
        session("a", R"({"updated_at": "2025-03-04T05:06:07Z"})", at("2020-01-01T00:00:00Z")),
        session("file-time", "{}", at("2025-03-05T00:00:00Z")),
        session("a-unreadable", std::nullopt),
    });
    std::vector<std::string> slugs;
    for (const auto& s : sessions) slugs.push_back(s.slug);
    EXPECT_EQ(slugs, (std::vector<std::string>{"file-time", "a", "b", "no-date", "z-unreadable", "a-unreadable"}));
}

TEST(LabSlug, CollisionsCountOnWithinTheLongestSlug) {
    const std::string base = "session-20250304-140607";
    // A free slug comes back unchanged; taken ones count on from -2, skipping numbers already
    // used.
    EXPECT_EQ(LabSlug::unique(base, {}), base);
    EXPECT_EQ(LabSlug::unique(base, {base}), base + "-2");
    EXPECT_EQ(LabSlug::unique(base, {base, base + "-2"}), base + "-3");

    auto sixty = std::string(57, 'a') + "-xy";  // its 58th character is "-"
    ASSERT_EQ(sixty.size(), 60u);
    // Results stay within 60 characters, so the stem is cut to 58 to make room for "-2". That cut
    // ends on the hyphen, and the result is 57 letters then "-2", with no doubled hyphen.
    EXPECT_EQ(LabSlug::unique(sixty, {sixty}), std::string(57, 'a') + "-2");
    auto longer = std::string(70, 'b');
    EXPECT_EQ(LabSlug::unique(longer, {}), longer);  // a free slug is never shortened
    // 58 letters plus "-2" makes exactly 60 characters.
    EXPECT_EQ(LabSlug::unique(longer, {longer}), std::string(58, 'b') + "-2");
    // Thirty "a" and thirty "é" make 60 characters but 90 bytes in UTF-8. The cut to 58 characters
    // shows that length is counted in characters, so no "é" is split.
    auto accented = std::string(30, 'a');
    for (int i = 0; i < 30; ++i) accented += "\u00e9";
    EXPECT_EQ(LabSlug::unique(accented, {accented}), std::string(30, 'a') + [] {
        std::string e;
        for (int i = 0; i < 28; ++i) e += "\u00e9";
        return e;
    }() + "-2");
}

TEST(LabKind, TitlesColoursAndOffers) {
    EXPECT_EQ(LabKind::title("frontend"), "UI/UX");
    // Titles map only the exact lower-case kind, so "Frontend" passes through unchanged and an
    // empty kind stays empty.
    EXPECT_EQ(LabKind::title("Frontend"), "Frontend");
    EXPECT_EQ(LabKind::title(""), "");
    EXPECT_EQ(LabKind::colorIndex("security"), 6);
    EXPECT_EQ(LabKind::colorIndex(""), 4);
    // 5381 * 33 + 'a' (97) is even: the hash's last bit is the parity of the scalars' sum, plus one.
    EXPECT_EQ(LabKind::colorIndex("a"), 2);
    // 98 is even, so the hash stays odd like its starting value for the empty kind, and both give
    // 4.
    EXPECT_EQ(LabKind::colorIndex("b"), 4);
    EXPECT_EQ(LabKind::colorIndex("\u00e9"), 2);  // by its scalar (233, odd); its UTF-8 bytes would give 4
    std::vector<LabSession> sessions;
    for (auto kind : {"e2e", "zeta", "feature", "alpha", "feature", ""})
        sessions.push_back(session(kind, std::string(R"({"mode": ")") + kind + "\"}"));
    sessions.push_back(session("unreadable", std::nullopt));
    // Duplicates collapse, and the empty mode and the unreadable session add nothing. "feature"
    // and "e2e" lead in that order while "alpha" and "zeta" follow alphabetically, an order that
    // neither first-seen order nor plain sorting would give.
    EXPECT_EQ(LabKind::present(sessions), (std::vector<std::string>{"feature", "e2e", "alpha", "zeta"}));
}

TEST(LabFilter, AdmitsByKindThenStanding) {
    auto drafting = session("d", R"({"mode": "security", "status": "drafting"})");
    auto filed = session("f", R"({"mode": "security", "status": "filed"})");
    auto other = session("o", R"({"mode": "backend"})");
    auto unreadable = session("u", std::nullopt);

    LabFilter security{"security", LabFilter::Standing::active};
    EXPECT_TRUE(security.admits(drafting));
    // A kind filter needs the kind to match before the standing counts, so an unreadable draft,
    // which has no kind, fails any kind filter.
    EXPECT_FALSE(security.admits(filed) || security.admits(other) || security.admits(unreadable));

    // Without a kind, an unreadable draft counts as active and never as filed.
    EXPECT_TRUE((LabFilter{std::nullopt, LabFilter::Standing::active}).admits(unreadable));
    EXPECT_FALSE((LabFilter{std::nullopt, LabFilter::Standing::filed}).admits(unreadable));
    EXPECT_TRUE((LabFilter{std::nullopt, LabFilter::Standing::filed}).admits(filed));

    LabFilter backend{"backend", LabFilter::Standing::filed};
    // on keeps the kind while some listed session has it, and otherwise drops only the kind and
    // keeps the standing.
    EXPECT_EQ(backend.on({drafting, other}), backend);
    EXPECT_EQ(backend.on({drafting, unreadable}), (LabFilter{std::nullopt, LabFilter::Standing::filed}));
    EXPECT_FALSE(LabFilter{}.isNarrowed());
    // A filed standing still narrows the list after the kind is dropped.
    EXPECT_TRUE(backend.on({}).isNarrowed());
    EXPECT_EQ(LabFilter::title(LabFilter::Standing::active), "Active");
}

TEST(LabFilter, ReadsLenientlyAndWritesTheStandingAlways) {
    struct Case {
        std::string json;
        LabFilter filter;
    };
    // Bad values fall back field by field. A standing of "paused", 3 or "Active" (matching is
    // case-sensitive) gives the default standing, which the third case shows is all, while a valid
    // kind beside it survives. A kind of null or 7 becomes no kind.
    const Case cases[] = {
        {"{}", {}},
        {R"({"standing": "paused"})", {}},
        {R"({"standing": 3, "kind": "ui"})", {"ui", LabFilter::Standing::all}},
        {R"({"kind": null, "standing": "filed"})", {std::nullopt, LabFilter::Standing::filed}},
        {R"({"kind": 7, "standing": "Active"})", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(LabFilter::fromJson(Json::parse(c.json)), c.filter) << c.json;
    // Only a JSON object is accepted; an array throws rather than yielding the default.
    EXPECT_THROW(LabFilter::fromJson(Json::parse("[]")), Json::DecodeError);
    // An absent kind is left out, but the standing is always written.
    EXPECT_EQ(Json::compact((LabFilter{std::nullopt, LabFilter::Standing::active}).toJson()), R"({"standing":"active"})");
    LabFilter kept{"frontend", LabFilter::Standing::filed};
    EXPECT_EQ(LabFilter::fromJson(kept.toJson()), kept);
}


TEST(LabSessions, ScanListsReadableDraftsOnly) {
    TestSupport::TempDir home;
    auto root = LabSessions::root(home.path(), "widgets");
    // The root is the repository name under .pennoak/ideate in the given home folder.
    EXPECT_EQ(root, home.path() / ".pennoak" / "ideate" / "widgets");
    // A root that doesn't exist yet scans as empty rather than failing.
    EXPECT_TRUE(LabSessions::scan(root).empty());  // no root yet

    auto write = [&](const std::string& slug, const std::string& contents) {
        std::filesystem::create_directories(root / slug);
        TestSupport::writeFile(LabSessions::draftFile(root, slug), contents);
    };
    write("newer", R"({"title": "Newer", "updated_at": "2025-03-04T05:06:07Z"})");
    write("older", R"({"title": "Older", "updated_at": "2024-03-04T05:06:07Z"})");
    write("broken", "{\"title\":");
    write("array", "[]");
    write(".hidden", "{}");
    std::filesystem::create_directories(root / "empty");
    TestSupport::writeFile(root / "plain-file", "{}");
    // A pipe or a device where the draft should be is not a draft, and reading it must not block.
    std::filesystem::create_directories(root / "pipe");
    ASSERT_EQ(mkfifo((root / "pipe" / "draft.json").c_str(), 0600), 0);
    std::filesystem::create_directories(root / "device");
    // The link points at an endless character device, so reading it to its end would never finish.
    std::filesystem::create_symlink("/dev/zero", root / "device" / "draft.json");
    std::filesystem::create_directories(root / "linked");
    std::filesystem::create_symlink(LabSessions::draftFile(root, "older"), root / "linked" / "draft.json");

    // folders lists every visible subfolder, whether or not it holds a draft, and leaves out the
    // dot folder and the plain file.
    EXPECT_EQ(LabSessions::folders(root),
              (std::set<std::string>{"newer", "older", "broken", "array", "empty", "pipe", "device", "linked"}));
    std::vector<std::string> listed;
    for (const auto& session : LabSessions::scan(root)) {
        listed.push_back(session.slug + ": " + session.title() + " / " + session.statusWord());
        EXPECT_TRUE(session.modified) << session.slug;
    }
    // Readable drafts come first, newest updated_at first, with "linked" before "older" on their
    // equal date by slug. The symlinked draft is read like the file it points to. The pipe, the
    // device and the empty folder are left out, and the broken and array drafts are listed as
    // unreadable.
    EXPECT_EQ(listed, (std::vector<std::string>{"newer: Newer / Not started", "linked: Older / Not started",
                                                "older: Older / Not started", "array: array / Couldn't be read",
                                                "broken: broken / Couldn't be read"}));
}

TEST(LabSessions, RepositoryNames) {
    struct Case {
        std::optional<std::string> remote;
        std::string name;
    };
    // A remote is trimmed of spaces, line feeds and trailing slashes, and loses a lower-case .git
    // suffix and any scp-style host prefix. If nothing usable is left, or the last part is "." or
    // "..", or the remote holds a control character, the name is the last part of the folder path
    // instead.
    const Case cases[] = {
        {"https://example.com/team/widgets.git", "widgets"},
        {" https://example.com/team/widgets/ \n", "widgets"},
        {"https://example.com/team/widgets.git//", "widgets"},
        {"user@host:widgets.git", "widgets"},
        {"widgets.GIT", "widgets.GIT"},
        {std::nullopt, "tools"},
        {"", "tools"},
        {".git", "tools"},
        {"/", "tools"},
        {"https://example.com/evil/..", "tools"},
        {"https://example.com/evil/.", "tools"},
        {"https://example.com/a\x01b", "tools"},
    };
    for (const auto& c : cases) EXPECT_EQ(LabSessions::repoName(c.remote, "/src/tools"), c.name) << c.remote.value_or("none");
    // A trailing slash on the folder doesn't change its last part.
    EXPECT_EQ(LabSessions::repoName(std::nullopt, "/src/tools/"), "tools");

    TestSupport::TempDir folder;
    EXPECT_EQ(LabSessions::repoName(folder.path()), std::nullopt);  // not a working tree
    auto repo = folder / "checkout";
    ASSERT_EQ(TestSupport::shell("git init -q " + repo.string()).status, 0);
    std::filesystem::create_directories(repo / "sub");
    // With no remote, the name is the working tree's top folder, even when asked from a subfolder.
    EXPECT_EQ(LabSessions::repoName(repo / "sub"), "checkout");
    ASSERT_EQ(TestSupport::shell("git -C " + repo.string() + " remote add origin git@host:team/widgets.git").status, 0);
    // Once origin exists, its name wins over the folder's.
    EXPECT_EQ(LabSessions::repoName(repo / "sub"), "widgets");
}

TEST(LabSlug, SessionSlugsAreTheLocalTimeOfTheZone) {
    // The fraction of a second is dropped: the slug reads 07 seconds, not 08.
    auto moment = at("2025-03-04T05:06:07.900Z");
    for (auto zone : {"Asia/Tokyo", "America/St_Johns", "UTC", "Europe/Paris"}) {
        // The system date command, run with the zone in TZ, formats the same instant
        // (2025-03-04T05:06:07Z in Unix seconds) and ends its output with a line feed. St Johns
        // checks a half-hour offset.
        auto oracle = TestSupport::shell(std::string("TZ=") + zone + " date -d @1741064767 +session-%Y%m%d-%H%M%S").output;
        EXPECT_EQ(LabSlug::session(moment, TestSupport::calendarIn(zone), {}) + "\n", oracle) << zone;
    }
    auto tokyo = TestSupport::calendarIn("Asia/Tokyo");
    // Tokyo is nine hours ahead, so 05:06:07 UTC becomes 14:06:07 the same day.
    EXPECT_EQ(LabSlug::session(moment, tokyo, {}), "session-20250304-140607");
    // A taken slug is counted on the same way as in LabSlug::unique.
    EXPECT_EQ(LabSlug::session(moment, tokyo, {"session-20250304-140607"}), "session-20250304-140607-2");

    // A calendar that counts its own years still names the session by the Gregorian date.
    UErrorCode status = U_ZERO_ERROR;
    // The calendar has Tokyo's zone as above, so only its way of numbering years differs.
    std::unique_ptr<icu::Calendar> buddhist(icu::Calendar::createInstance(
        icu::TimeZone::createTimeZone("Asia/Tokyo"), icu::Locale("th_TH@calendar=buddhist"), status));
    ASSERT_TRUE(U_SUCCESS(status));
    EXPECT_EQ(LabSlug::session(moment, Calendar(*buddhist), {}), "session-20250304-140607");
}

}
