/*
 * Checks how WorkSession and WorkSessionList read loosely typed JSON. Entries without a usable id
 * are skipped and counted, while a field that does not read stays absent without failing the whole
 * session. The plainWords, label and webLink helpers turn raw text into readable labels and
 * accepted web links.
 */
#include "PennoakCore/Models/WorkSession.h"

#include "LooseReading.h"

#include <gtest/gtest.h>

using namespace Pennoak;
using LooseReading::loose;

// The list takes objects whose id is text or a number and counts every other element as skipped; a
// missing sessions key, or one that is not an array, gives an empty list with nothing skipped.
TEST(WorkSessionReading, ListKeepsReadableEntriesAndCountsTheRest) {
    struct Case {
        const char* name;
        const char* json;
        std::vector<std::string> ids;
        std::int64_t skipped;
    };
    // A numeric id becomes its text, 42 giving "42", and an id of spaces is kept; an id beyond a
    // double's range is skipped, while a round out of range loses only that field.
    const Case cases[] = {
        {"four entries, one without id, one a string",
         R"({"sessions":[{"id":"a"},{"role":"builder"},"s",{"id":42}]})", {"a", "42"}, 2},
        {"ids that are no text or number",
         R"({"sessions":[{"id":null},{"id":true},{"id":""},{"id":[]},{"id":{}},{},{"id":"  "}]})", {"  "}, 6},
        {"numbers beyond a double's range", R"({"sessions":[{"id":1e999},{"id":"b","round":-1e999}]})", {"b"}, 1},
        {"no sessions key", R"({"other":[]})", {}, 0},
        {"sessions is an object", R"({"sessions":{"id":"a"}})", {}, 0},
        {"answer is a list", R"([{"id":"a"}])", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto list = WorkSessionList::read(loose(c.json));
        std::vector<std::string> ids;
        for (const auto& s : list.sessions) ids.push_back(s.id);
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(list.skipped, c.skipped);
    }
}

TEST(WorkSessionReading, FillsEveryFieldAndLeavesUnreadableOnesAbsent) {
    // The role is read after its spaces are trimmed, and the round given as the text "2" becomes
    // the number 2.
    auto full = WorkSession::read(loose(R"({
        "id":"s1","role":" reviewer ","client":"claude-code","round":"2","startedBy":"orchestrator","userId":"u1",
        "cloudSessionId":"cs","url":"HTTPS://example.com/s/1","headSha":"abc","startedAt":"2025-03-01T10:00:00Z",
        "lastSeenAt":"2025-03-01T10:00:05.500Z","expiresAt":"2025-03-01T11:00:00Z","endedAt":"2025-03-01T10:30:00Z",
        "endReason":"timeout","runId":"r1","owner":{"name":"Ada"},"live":false,"mine":true})"));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->role, SessionRole(SessionRoleCase::reviewer));
    EXPECT_EQ(full->round, 2);
    // A url keeps its text as given, upper-case scheme included.
    EXPECT_EQ(full->url->text, "HTTPS://example.com/s/1");
    EXPECT_EQ(full->ownerName, "Ada");
    EXPECT_EQ(full->live, false);
    EXPECT_EQ(full->mine, true);
    // endedAt is set, so isEnded holds.
    EXPECT_TRUE(full->isEnded());

    auto bare = WorkSession::read(loose(R"({"id":42})"));
    ASSERT_TRUE(bare);
    // Only the id is set; every other field keeps its default.
    EXPECT_EQ(*bare, WorkSession{"42"});

    // Each field here has the wrong type or shape: an ftp url, an owner given as text, booleans
    // given as text or a number, an endedAt that is no date and a fractional round.
    auto odd = WorkSession::read(loose(
        R"({"id":"s","role":"Builder","url":"ftp://example.com/x","owner":"Ada","live":"true","mine":1,)"
        R"("endedAt":"yesterday","round":2.5})"));
    ASSERT_TRUE(odd);
    // An unknown role is kept as its text rather than dropped, and label shows it as written.
    EXPECT_EQ(odd->role, SessionRole::of("Builder"));
    EXPECT_TRUE(odd->role->isUnknown());
    EXPECT_EQ(label(*odd->role), "Builder");
    EXPECT_EQ(odd->url, std::nullopt);
    EXPECT_EQ(odd->ownerName, std::nullopt);
    EXPECT_EQ(odd->live, std::nullopt);
    EXPECT_EQ(odd->mine, std::nullopt);
    EXPECT_EQ(odd->round, std::nullopt);
    // An endedAt that doesn't read leaves the session not ended.
    EXPECT_FALSE(odd->isEnded());
    // A role of empty text counts as no role.
    EXPECT_EQ(WorkSession::read(loose(R"({"id":"s","role":""})"))->role, std::nullopt);
}

TEST(WorkSessionReading, LabelsAndLinks) {
    // plainWords trims, turns underscores into spaces, drops those at the ends and raises the
    // first letter with full case mapping, so ß becomes SS and é becomes É.
    EXPECT_EQ(plainWords("needs_input "), "Needs input");
    EXPECT_EQ(plainWords("__note__"), "Note");
    EXPECT_EQ(plainWords("waiting_on_person"), "Waiting on person");
    EXPECT_EQ(plainWords(""), "");
    EXPECT_EQ(plainWords("ßig"), "SSig");
    EXPECT_EQ(plainWords("écrit"), "Écrit");
    EXPECT_EQ(label(SessionRole(SessionRoleCase::interactive)), "Interactive");
    EXPECT_EQ(label(SessionRole::of("code_reviewer")), "Code reviewer");

    // webLink takes only http and https addresses with a host, in any letter case of the scheme.
    EXPECT_EQ(webLink("https://example.com/a")->text, "https://example.com/a");
    EXPECT_TRUE(webLink("Http://example.com"));
    for (auto bad : {"ftp://example.com/x", "mailto:a@example.com", "file:///etc/passwd", "https:/no-host", "not a url",
                     "", "/relative"})
        EXPECT_EQ(webLink(bad), std::nullopt) << bad;
}
