/*
 * Tests the sync endpoints against a loopback HTTP server that records each request and answers
 * with queued replies. Pull is checked as a GET whose cursor is escaped so only letters and digits
 * stay literal. Push is checked as a POST whose body has sorted keys and no whitespace. Pull
 * answers are read strictly, except that an unreadable record is skipped and counted; push answers
 * are read leniently. Refusals and an unreachable port become error sentences. Independent results
 * from python3 and jq, run through the shell on files in a temp dir, serve as oracles for the
 * escaping and the key order.
 */
#include "PennoakCore/Time/SyncEndpoints.h"

#include "PennoakCore/Time/Store.h"
#include "Platform/CurlHTTPSession.h"
#include "Platform/Json.h"
#include "Support/LoopbackServer.h"
#include "Support/TestSupport.h"
#include "TimeSamples.h"

#include <gtest/gtest.h>

using TestSupport::LoopbackServer;
using TestSupport::Reply;
using TimeSamples::at;

namespace {

using TimeSamples::projectA;
// One id used both as an entry's id and as an invoice tombstone's id.
const std::string entryA = "11111111-0000-4000-8000-000000000000";

// Members are built in declaration order, so the server already exists when the client takes its
// URL; moving client above server would hand it an unset URL.
struct SyncWire : ::testing::Test {
    LoopbackServer server;
    PennoakClient client{server.url(), "tok", std::make_shared<CurlHTTPSession>()};
    TestSupport::TempDir dir;

    // Python's escaping of a whole query value, with the four marks it keeps escaped too.
    std::string oracle(const std::string& cursor) {
        // The cursor goes through a file rather than the command line, so characters such as '#',
        // '&', quotes and non-ASCII bytes reach Python unchanged by shell quoting.
        TestSupport::writeFile(dir / "cursor", cursor);
        // quote with safe='' leaves letters, digits and "-._~" as they are, and the replaces then
        // escape those four, so "a-b" becomes "a%2Db".
        auto result = TestSupport::shell(
            "python3 -c \"import sys, urllib.parse; t = open(sys.argv[1], encoding='utf-8').read(); "
            "q = urllib.parse.quote(t, safe=''); "
            "print(q.replace('-', '%2D').replace('.', '%2E').replace('_', '%5F').replace('~', '%7E'), end='')\" " +
            (dir / "cursor").string());
        // A non-zero status means python3 failed to run, so the returned output is no oracle.
        EXPECT_EQ(result.status, 0);
        return result.output;
    }

    std::string pulledTarget(const std::optional<std::string>& since) {
        // Clearing first makes front() this pull's own request, and the size check proves that one
        // pull sends exactly one request.
        server.clear();
        // The smallest answer pull accepts: a cursor and nothing else.
        server.answer(Reply{200, R"({"cursor":"c"})"});
        SyncEndpoints::pull(client, since);
        EXPECT_EQ(server.requests().size(), 1u);
        return server.requests().front().target;
    }

    template <class Call>
    std::string failure(Reply reply, Call call) {
        server.answer(reply);
        try {
            call();
        } catch (const APIError& e) { return e.errorDescription(); }
        return "no error";
    }
};

}

TEST_F(SyncWire, PullsSinceTheCursorWithOnlyLettersAndDigitsLeftAsThey) {
    // No cursor drops the query entirely, while an empty cursor still sends "since=" with nothing
    // after it.
    EXPECT_EQ(pulledTarget(std::nullopt), "/api/desktop/sync");
    EXPECT_EQ(pulledTarget("a b/c"), "/api/desktop/sync?since=a%20b%2Fc");
    // Traced: '-' becomes %2D, ':' becomes %3A and '.' becomes %2E, while the digits, 'T' and 'Z'
    // stay literal.
    EXPECT_EQ(pulledTarget("2025-01-01T00:00:00.000Z"), "/api/desktop/sync?since=2025%2D01%2D01T00%3A00%3A00%2E000Z");
    EXPECT_EQ(pulledTarget(""), "/api/desktop/sync?since=");
    // Non-ASCII text is expected to escape byte by byte from its UTF-8 form, as Python's quote
    // does.
    for (std::string cursor : {"a b/c", "2025-01-01T00:00:00.000Z", "x_y~z+1&2=3?#%", "caf\u00E9 \u00FCber", "42"})
        EXPECT_EQ(pulledTarget(cursor), "/api/desktop/sync?since=" + oracle(cursor)) << cursor;
    // Headers are checked on the last pull's request, the only one left after pulledTarget cleared
    // the server.
    const auto request = server.requests().front();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.header("Authorization"), "Bearer tok");
    EXPECT_EQ(request.header("Accept"), "application/json");
}

TEST_F(SyncWire, PushesTheBodySortedAndCompact) {
    server.answer(Reply{200, R"({"cursor":"next","rejected":[]})"});
    // An empty push still sends every array, including the three inside "deleted".
    EXPECT_EQ(SyncEndpoints::push(client, SyncPush{}), (SyncPushResult{"next", {}}));
    const auto request = server.requests().front();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/api/desktop/sync");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("Authorization"), "Bearer tok");
    // "deleted" comes before "entries" because keys are sorted at every level, nested objects
    // included.
    EXPECT_EQ(request.body, R"({"deleted":{"entries":[],"invoices":[],"projects":[]},"entries":[],"invoices":[],"projects":[]})");
}

TEST_F(SyncWire, ThePushBodyIsNormalisedFromACopy) {
    SyncPush body;
    body.projects.push_back(TimeSamples::project(projectA, "450.5"));
    auto entry = TimeSamples::entry(projectA, "2025-03-04T09:05:07.250Z", "2025-03-04T09:00:00Z", "late");
    entry.id = entryA;
    entry.activity = EntryActivity{};
    entry.updatedAt = at("2025-03-04T10:00:00.125Z");
    body.entries.push_back(entry);
    body.deleted.invoices.push_back({entryA, at("2025-03-04T11:00:00Z")});
    // The copy is compared after encoding to show that encoded() normalises only its output and
    // leaves the body's own values untouched.
    auto sent = body;
    std::string bytes = body.encoded();
    EXPECT_EQ(body, sent);
    // A compact body contains no newline anywhere.
    EXPECT_EQ(bytes.find('\n'), std::string::npos);
    TestSupport::writeFile(dir / "body.json", bytes);
    // jq keeps the order it reads unless told to sort: sorted already, both agree.
    auto asRead = TestSupport::shell("jq -c . " + (dir / "body.json").string());
    EXPECT_EQ(asRead.status, 0);
    EXPECT_EQ(asRead.output, TestSupport::shell("jq -S -c . " + (dir / "body.json").string()).output);
    // Parsing with exact numbers keeps dayRate as it was written rather than rounding it through a
    // double.
    auto json = Json::parse(bytes, Json::Numbers::exact);
    // A project with no updatedAt is sent with the epoch, in the millisecond form.
    EXPECT_EQ(json["projects"][0]["updatedAt"], "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(json["projects"][0]["dayRate"], 450.5);
    // Activity is set on the entry but is never sent.
    EXPECT_FALSE(json["entries"][0].contains("activity"));
    // Both start and end are expected to carry the first timestamp given to the sample, with its
    // milliseconds intact.
    EXPECT_EQ(json["entries"][0]["start"], "2025-03-04T09:05:07.250Z");
    EXPECT_EQ(json["entries"][0]["end"], "2025-03-04T09:05:07.250Z");
    EXPECT_EQ(json["entries"][0]["updatedAt"], "2025-03-04T10:00:00.125Z");
    // A tombstone time given in whole seconds goes out padded to ".000".
    EXPECT_EQ(json["deleted"]["invoices"][0]["updatedAt"], "2025-03-04T11:00:00.000Z");
    // Unset business details are left out of the body; once set, even to defaults, they appear
    // with an epoch updatedAt.
    EXPECT_FALSE(json.contains("business"));
    body.business = BusinessDetails{};
    EXPECT_EQ(Json::parse(body.encoded())["business"]["updatedAt"], "1970-01-01T00:00:00.000Z");
    // Amounts go out with every digit (jq itself would round this one through a double).
    body.projects[0].dayRate = *Decimal::parse("123456789012345678.901234567891");
    // The trailing comma in the match shows the number sits mid-object, because dayRate is not the
    // last key in sorted order.
    EXPECT_NE(body.encoded().find(R"("dayRate":123456789012345678.901234567891,)"), std::string::npos);
}

TEST_F(SyncWire, ReadsPullAnswersByTheirRules) {
    // Each call queues one answer and pulls with no cursor.
    auto pulled = [&](const std::string& answer) {
        server.answer(Reply{200, answer});
        return SyncEndpoints::pull(client, std::nullopt);
    };
    EXPECT_EQ(pulled(R"({"cursor":"c"})"), SyncPull{.cursor = "c"});
    // A numeric cursor is turned into text: 42 and 42.0 both become "42", 42.5 keeps its fraction,
    // and -7 keeps its sign.
    EXPECT_EQ(pulled(R"({"cursor":42})").cursor, "42");
    EXPECT_EQ(pulled(R"({"cursor":42.0})").cursor, "42");
    EXPECT_EQ(pulled(R"({"cursor":42.5})").cursor, "42.5");
    // A null "more" is accepted as if it were absent.
    EXPECT_EQ(pulled(R"({"cursor":-7,"more":null})").cursor, "-7");
    auto page = pulled(std::string(R"({"cursor":"c","more":true,"deleted":{"entries":[")") +
                       "11111111-0000-4000-8000-00000000000a" + R"("]},"projects":[{"id":")" + projectA +
                       R"(","dayRate":123456789012345678.901234567891}]})");
    EXPECT_TRUE(page.more);
    // The deleted id arrives ending in lower-case 'a' and is read upper-cased.
    EXPECT_EQ(page.deleted.entries, std::vector<std::string>{"11111111-0000-4000-8000-00000000000A"});
    // The rate keeps all of its digits, which a double could not hold.
    EXPECT_EQ(page.projects.at(0).dayRate, *Decimal::parse("123456789012345678.901234567891"));
    // The cursor is missing, null or boolean; "more" is a number; projects is an object; a deleted
    // id is no UUID; or the root is an array. Each of these fails the whole page, and the message
    // still carries status 200.
    for (std::string bad : {R"({})", R"({"cursor":null})", R"({"cursor":true})", R"({"cursor":"c","more":1})",
                            R"({"cursor":"c","projects":{}})", R"({"cursor":"c","deleted":{"entries":["x"]}})", R"([])"}) {
        auto said = failure(Reply{200, bad}, [&] { SyncEndpoints::pull(client, std::nullopt); });
        EXPECT_TRUE(said.starts_with("pennoak returned an error (200): Unexpected response shape: ")) << bad << ": " << said;
    }
}

TEST_F(SyncWire, AnUnreadableRecordIsSkippedAndCountedNotFatal) {
    // The first project has an unknown rounding word, the second has no id, and business has a
    // numeric name: three bad records. The entry with no end still reads.
    server.answer(Reply{200, std::string(R"({"cursor":"c2","projects":[{"id":")") + projectA +
                                 R"(","rounding":"weekly"},{"name":"no id"}],"entries":[{"id":")" + entryA +
                                 R"(","projectId":")" + projectA +
                                 R"(","start":"2025-01-01T09:00:00Z","note":""}],"business":{"name":7}})"});
    auto page = SyncEndpoints::pull(client, "c1");
    EXPECT_EQ(page.cursor, "c2");
    EXPECT_TRUE(page.projects.empty());
    EXPECT_EQ(page.entries.size(), 1u);
    // A bad business record is dropped to nullopt rather than failing the page.
    EXPECT_EQ(page.business, std::nullopt);
    EXPECT_EQ(page.skipped, 3);
}

TEST_F(SyncWire, ANumberBeyondRangeFailsOnlyItsRecord) {
    const std::string entryB = "22222222-0000-4000-8000-000000000000";
    // The first entry's start is out of a double's range, so only that entry is lost and the
    // following one is still read.
    server.answer(Reply{200, R"({"cursor":"c2","projects":[{"id":")" + projectA + R"("}],"entries":[{"id":")" + entryA +
                                 R"(","projectId":")" + projectA + R"(","start":1e999,"note":""},{"id":")" + entryB +
                                 R"(","projectId":")" + projectA + R"(","start":"2025-01-01T09:00:00Z","note":""}]})"});
    auto page = SyncEndpoints::pull(client, "c1");
    EXPECT_EQ(page.cursor, "c2");
    EXPECT_EQ(page.projects.size(), 1u);
    ASSERT_EQ(page.entries.size(), 1u);
    EXPECT_EQ(page.entries[0].id, entryB);
    EXPECT_EQ(page.skipped, 1);

    // Where no record holds it, and with any other fault of the text, the whole answer fails.
    for (std::string bad : {R"({"cursor":1e999})", R"({"cursor":"c","more":-1e400})",
                            R"({"cursor":"c","entries":[{"start":1e999}],)"}) {
        auto said = failure(Reply{200, bad}, [&] { SyncEndpoints::pull(client, std::nullopt); });
        EXPECT_TRUE(said.starts_with("pennoak returned an error (200): Unexpected response shape: ")) << bad << ": " << said;
    }
}

TEST_F(SyncWire, ReadsPushAnswersLeniently) {
    // Each call queues one answer and pushes an empty body.
    auto answered = [&](const std::string& answer) {
        server.answer(Reply{200, answer});
        return SyncEndpoints::push(client, SyncPush{});
    };
    // An empty answer gives no cursor and no rejections.
    EXPECT_EQ(answered("{}"), SyncPushResult{});
    // Unlike pull, a push answer with a null, boolean, array or object cursor leaves the cursor
    // unset instead of failing.
    for (std::string cursor : {"null", "true", "[]", "{}"})
        EXPECT_EQ(answered(R"({"cursor":)" + cursor + "}").cursor, std::nullopt) << cursor;
    EXPECT_EQ(answered(R"({"cursor":42})").cursor, "42");
    // A missing reason reads as "rejected". An id that is numeric or no UUID is dropped. A
    // lower-case UUID is expected to equal projectA. Kind words go through the same rules as
    // fromWire.
    auto result = answered(R"({"rejected":[{"reason":"stale"},{},{"id":7,"reason":"Stale"},{"id":"abc","kind":"TimeEntry"},)"
                           R"({"id":"aaaaaaaa-0000-4000-8000-000000000000","kind":"item","reason":"forbidden"},{"kind":"Projects"}]})");
    using Rejection = SyncPushResult::Rejection;
    EXPECT_EQ(result.rejected, (std::vector<Rejection>{{SyncKind::unknown, std::nullopt, "stale"},
                                                       {SyncKind::unknown, std::nullopt, "rejected"},
                                                       {SyncKind::unknown, std::nullopt, "Stale"},
                                                       {SyncKind::entry, std::nullopt, "rejected"},
                                                       {SyncKind::unknown, projectA, "forbidden"},
                                                       {SyncKind::project, std::nullopt, "rejected"}}));
    // isStale matches case-sensitively, so "Stale" does not count as stale.
    EXPECT_TRUE(result.rejected[0].isStale());
    EXPECT_FALSE(result.rejected[1].isStale() || result.rejected[1].isForbidden());
    EXPECT_FALSE(result.rejected[2].isStale());
    EXPECT_TRUE(result.rejected[4].isForbidden());
    // Leniency stops at types: a rejected list that is not an array, or a kind or reason of the
    // wrong type, still fails the answer.
    for (std::string bad : {R"({"rejected":{}})", R"({"rejected":[{"kind":1}]})", R"({"rejected":[{"reason":false}]})"})
        EXPECT_NE(failure(Reply{200, bad}, [&] { SyncEndpoints::push(client, SyncPush{}); }), "no error") << bad;
}

TEST_F(SyncWire, KindsAreReadByTheirStart) {
    // Case is ignored, and plural, snake-case and "Time"-prefixed forms map to their kind, while
    // an unrecognised word maps to unknown.
    for (auto [word, kind] : std::vector<std::pair<std::string, SyncKind>>{
             {"project", SyncKind::project}, {"Projects", SyncKind::project}, {"TimeEntry", SyncKind::entry},
             {"entries", SyncKind::entry}, {"time_entry", SyncKind::entry}, {"INVOICE", SyncKind::invoice},
             {"business", SyncKind::business}, {"item", SyncKind::unknown}, {"", SyncKind::unknown}})
        EXPECT_EQ(SyncKinds::fromWire(word), kind) << word;
}

TEST_F(SyncWire, RefusalsAndAClosedPortGiveTheClientsSentences) {
    auto pull = [&] { SyncEndpoints::pull(client, "c"); };
    // A 401 or a 404 maps to a fixed error; other statuses take their text from the body's "error"
    // or "message" member.
    EXPECT_EQ(failure(Reply{401, "{}"}, pull), APIError::unauthorized().errorDescription());
    EXPECT_EQ(failure(Reply{404, "{}"}, pull), APIError::notFound().errorDescription());
    EXPECT_EQ(failure(Reply{409, R"({"error":"conflict"})"}, pull), "pennoak returned an error (409): conflict");
    EXPECT_EQ(failure(Reply{500, R"({"message":"down"})"}, [&] { SyncEndpoints::push(client, SyncPush{}); }),
              "pennoak returned an error (500): down");
    int port = 0;
    {
        LoopbackServer gone;
        port = gone.port();
    }
    PennoakClient closed("http://127.0.0.1:" + std::to_string(port), "tok", std::make_shared<CurlHTTPSession>());
    try {
        SyncEndpoints::pull(closed, std::nullopt);
        // Reached only if the pull returned without throwing.
        ADD_FAILURE();
    } catch (const APIError& e) {
        // A failed connection is reported as the Network variant, not as a status error.
        EXPECT_NE(e.as<APIError::Network>(), nullptr);
        EXPECT_TRUE(e.errorDescription().starts_with("Couldn't reach pennoak: ")) << e.errorDescription();
    }
}
