/*
 * Exercises loading a board's harness through HarnessLoader. A good answer from the service is
 * stamped with the injected clock, saved to HarnessCache and returned as Fresh. A failure becomes
 * a HarnessLoad chosen by the kind of failure and by whether a saved copy exists, and the copy,
 * when there is one, is shown alongside. Further tests cover `applying` on loaded states, the
 * default HarnessAPI methods, cache file naming, save and load round trips, and a save that cannot
 * be written.
 */
#include "QuillmarshCore/Harness/HarnessLoader.h"

#include "Platform/CurlHTTPSession.h"
#include "Platform/Json.h"
#include "QuillmarshCore/Account/ServiceClient.h"
#include "Support/LoopbackServer.h"
#include "HarnessSamples.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <optional>

using namespace Pennoak;
using TestSupport::LoopbackServer;
using TestSupport::Reply;
using TestSupport::TempDir;
using Path = std::filesystem::path;

namespace {

// The stage time has milliseconds, so saving and loading must keep sub-second precision.
const std::string harnessJson =
    R"({"stages":[{"key":"plan","updatedAt":"2025-03-04T05:06:07.089Z"}],)"
    R"("entries":[{"number":1,"body":"Hi","tier":"lint","retiredAt":"2025-03-04T05:06:07Z"}]})";

using HarnessSamples::at;

// A clock that answers each read with the next second, so a test sees which read was taken.
struct Clock {
    // Each read returns the current value and moves it on a second, so the stamp shows which read
    // was used.
    Date next = at("2025-06-01T10:00:00.250Z");
    int reads = 0;
    // The returned function captures `this`, so it must not outlive the Clock it came from.
    std::function<Date()> function() {
        return [this] {
            ++reads;
            auto now = next;
            next += std::chrono::seconds(1);
            return now;
        };
    }
};

struct Service {
    LoopbackServer server;
    // Held in a std::optional by the first test, so resetting it shuts the server down while a
    // client still points at it.
    ServiceClient api{PennoakClient(server.url(), "tok", std::make_shared<CurlHTTPSession>())};
};

// Answers only the plain read; everything else falls to the interface's defaults.
struct ReadOnly : HarnessAPI {
    mutable int reads = 0;
    HarnessRead harness(std::string_view) const override {
        ++reads;
        // One stage, "plan", and no entries: just enough for a non-empty Fresh result.
        return {{{.key = "plan", .name = "plan"}}, {}};
    }
};

}

TEST(HarnessLoader, FallsBackToTheOfflineCopyByTheKindOfFailure) {
    TempDir dir;
    HarnessCache cache{dir.path(), "a:b", "u1"};
    Clock clock;
    std::optional<Service> service(std::in_place);
    service->server.answer(Reply{200, harnessJson});
    auto fresh = HarnessLoader::read("x y", service->api, cache, clock.function());
    ASSERT_TRUE(fresh.as<HarnessLoad::Fresh>());
    // The board name is percent-encoded in the path, and retired items are requested too
    // (status=all).
    EXPECT_EQ(service->server.requests().at(0).target, "/api/desktop/boards/x%20y/harness?status=all");
    EXPECT_FALSE(fresh.isStale());
    auto shown = *fresh.shown();
    EXPECT_EQ(shown.at, at("2025-06-01T10:00:00.250Z"));
    EXPECT_EQ(cache.load("x y"), shown);

    struct Case {
        std::string name;
        Reply reply;
        HarnessLoad withCopy;
        HarnessLoad withoutCopy;
    };
    // 401 and 404 give the same result with or without a copy. A server error, or a 200 without
    // "entries", shows the copy as Refused along with the message, or becomes Failed when there is
    // no copy.
    const Case cases[] = {
        {"unauthorized", {401, ""}, HarnessLoad::SignedOut{}, HarnessLoad::SignedOut{}},
        {"not found", {404, ""}, HarnessLoad::NotFound{}, HarnessLoad::NotFound{}},
        {"server error",
         {500, R"({"message":"Down for repairs"})"},
         HarnessLoad::Refused{shown.read, shown.at, "pennoak returned an error (500): Down for repairs"},
         HarnessLoad::Failed{"pennoak returned an error (500): Down for repairs"}},
        {"answer without entries",
         {200, R"({"stages":[]})"},
         HarnessLoad::Refused{
             shown.read, shown.at,
             "pennoak returned an error (200): Unexpected response shape: No value at \u201Centries\u201D."},
         HarnessLoad::Failed{
             "pennoak returned an error (200): Unexpected response shape: No value at \u201Centries\u201D."}},
    };
    // A different service key, so this cache has no saved file to fall back on.
    HarnessCache empty{dir.path(), "other", std::nullopt};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service->server.answer(c.reply);
        EXPECT_EQ(HarnessLoader::read("x y", service->api, cache, clock.function()), c.withCopy);
        EXPECT_EQ(HarnessLoader::read("x y", service->api, empty, clock.function()), c.withoutCopy);
    }
    EXPECT_EQ(clock.reads, 1) << "the clock is read only after a good answer";
    EXPECT_EQ(cache.load("x y"), shown) << "failures never change the copy";

    PennoakClient gone(service->server.url(), "tok", std::make_shared<CurlHTTPSession>());
    service.reset();  // the service stops
    // The client still targets the closed server, so the connection fails. With a copy the result
    // is Offline and stale; without one it is Unreachable with a non-empty message.
    auto offline = HarnessLoader::read("x y", ServiceClient(gone), cache, clock.function());
    EXPECT_EQ(offline, (HarnessLoad::Offline{shown.read, shown.at}));
    EXPECT_TRUE(offline.isStale());
    auto unreachable = HarnessLoader::read("x y", ServiceClient(gone), empty, clock.function());
    ASSERT_TRUE(unreachable.as<HarnessLoad::Unreachable>());
    EXPECT_FALSE(unreachable.as<HarnessLoad::Unreachable>()->text.empty());
    EXPECT_EQ(unreachable.shown(), std::nullopt);

    // Without a folder nothing is read or written.
    ReadOnly readOnly;
    // A cache without a folder still yields Fresh, with the single read reaching the API and no
    // file touched.
    auto noFolder =
        HarnessLoader::read("x y", readOnly, HarnessCache{std::nullopt, "s", std::nullopt}, clock.function());
    EXPECT_TRUE(noFolder.as<HarnessLoad::Fresh>());
    EXPECT_EQ(readOnly.reads, 1);
}

TEST(HarnessLoader, OtherFailuresShowTheCopyAsOffline) {
    struct Throwing : HarnessAPI {
        // An error that is not an API error still falls back like an unreachable service, using
        // its message as the text.
        HarnessRead harness(std::string_view) const override { throw std::runtime_error("disk on fire"); }
    };
    TempDir dir;
    HarnessCache cache{dir.path(), "s", std::nullopt};
    Clock clock;
    EXPECT_EQ(HarnessLoader::read("b", Throwing{}, cache, clock.function()), HarnessLoad::Unreachable{"disk on fire"});
    HarnessCache::Copy copy{{{}, {{.number = 3}}}, at("2025-01-02T03:04:05.006Z")};
    cache.save(copy, "b");
    EXPECT_EQ(HarnessLoader::read("b", Throwing{}, cache, clock.function()),
              (HarnessLoad::Offline{copy.read, copy.at}));
}

TEST(HarnessLoader, ApplyingChangesOnlyWhatIsShown) {
    auto retitle = [](const HarnessRead& read) { return read.replacing(HarnessEntry{.number = 1, .title = "new"}); };
    HarnessRead read{{}, {{.number = 1}}};
    Date t = at("2025-01-02T03:04:05Z");
    // Only states that show a read are transformed: the copy inside Refused is retitled and stays
    // stale, while NotFound passes through unchanged.
    auto refused = HarnessLoad(HarnessLoad::Refused{read, t, "M"}).applying(retitle);
    EXPECT_EQ(refused, (HarnessLoad::Refused{retitle(read), t, "M"}));
    EXPECT_TRUE(refused.isStale());
    EXPECT_EQ(HarnessLoad(HarnessLoad::NotFound{}).applying(retitle), HarnessLoad::NotFound{});
    // An invalid error with an empty message falls back to the loader's default sentence.
    EXPECT_EQ(HarnessLoader::fallback(APIError::invalid(""), std::nullopt),
              HarnessLoad::Failed{std::string(HarnessLoader::noSentence)});
}

TEST(HarnessInterface, AStandInThatOnlyReadsRefusesEverythingElse) {
    ReadOnly api;
    const HarnessAPI& read = api;
    // The call with a status reaches the overridden one-argument read, so both calls count: reads
    // becomes 2.
    EXPECT_EQ(read.harness("b", HarnessReadStatus::retired), api.harness("b"));
    EXPECT_EQ(api.reads, 2);
    const std::function<void()> calls[] = {
        [&] { read.createHarnessEntry("b", {}); },    [&] { read.editHarnessEntry("b", 1, {}); },
        [&] { read.retireHarnessEntry("b", 1, {}); }, [&] { read.unretireHarnessEntry("b", 1, {}); },
        [&] { read.harnessEntry("b", 1); },           [&] { read.harnessVersions("b", 1); },
        [&] { read.createHarnessStage("b", {}); },    [&] { read.editHarnessStage("b", "k", {}); },
        [&] { read.retireHarnessStage("b", "k"); },
    };
    // Every write or detail call throws the same invalid APIError, and none of them reaches the
    // read.
    for (const auto& call : calls) {
        try {
            call();
            ADD_FAILURE() << "nothing thrown";
        } catch (const APIError& e) {
            EXPECT_EQ(e, APIError::invalid("This stand-in for Pennoak only reads the harness."));
        }
    }
    EXPECT_EQ(api.reads, 2);
}

TEST(HarnessCacheFiles, NamesAreSafePerCharacterAndTellAccountsApart) {
    HarnessCache withAccount{"/c", "a:b", "u1"};
    // Any character that is not a letter or number, such as ":" or a space, becomes "_". The
    // service, account and board are joined with "-".
    EXPECT_EQ(withAccount.file("x y"), Path("/c/harness-a_b-u1-x_y.json"));
    EXPECT_EQ(withAccount.legacyOrderFile("x y"), Path("/c/harness-a_b-u1-x_y.order.json"));
    // Without an account the segment and its dash are omitted, while an empty account leaves a
    // double dash.
    EXPECT_EQ((HarnessCache{"/c", "a:b", std::nullopt}.file("x y")), Path("/c/harness-a_b-x_y.json"));
    EXPECT_EQ((HarnessCache{"/c", "a:b", ""}.file("x y")), Path("/c/harness-a_b--x_y.json"));
    // Letters and numbers of any script stay; an emoji or a "/" is one "_" however many bytes it has.
    EXPECT_EQ((HarnessCache{"/c", "https://p.example:8443", "é1"}.file("Ünï-٣/../👩‍👩‍👧")),
              Path("/c/harness-https___p.example_8443-é1-Ünï-٣_..__.json"));
    // Without a folder there is no file name at all.
    EXPECT_EQ((HarnessCache{std::nullopt, "s", std::nullopt}.file("b")), std::nullopt);
}

TEST(HarnessCacheFiles, SavedCopiesReadBackToTheMillisecondAndBadOnesCountAsNone) {
    TempDir dir;
    HarnessCache cache{dir.path() / "deeper" / "cache", "s", "u"};
    auto read = Json::decode<HarnessRead>(Json::parse(harnessJson));
    HarnessCache::Copy copy{read, at("2025-03-04T05:06:07.089Z")};
    // A legacy order file sits beside the copy before the save; it must be gone after the load
    // below.
    TestSupport::writeFile(*cache.legacyOrderFile("b"), "[]");
    cache.save(copy, "b");
    auto leftover = dir / "deeper/cache/.harness-s-u-b.json.tmp-Ab12Cd";  // a save killed before its rename
    // The leftover is created after the save, so its removal below comes from the load.
    TestSupport::leaveLeftover(leftover.parent_path(), leftover.filename(), "{}");
    EXPECT_EQ(cache.load("b"), copy);
    EXPECT_FALSE(std::filesystem::exists(leftover));
    EXPECT_FALSE(std::filesystem::exists(*cache.legacyOrderFile("b")));
    auto text = TestSupport::readFile(*cache.file("b"));
    EXPECT_EQ(text.find('\n'), std::string::npos) << "compact";
    EXPECT_NE(text.find(R"("at":"2025-03-04T05:06:07.089Z")"), std::string::npos) << text;

    // Unparsable text, a copy missing "at", and a read missing "entries" all load as no copy.
    for (std::string bad : {"not json", R"({"read":{"stages":[],"entries":[]}})",
                            R"({"read":{"stages":[]},"at":"2025-03-04T05:06:07Z"})"}) {
        SCOPED_TRACE(bad);
        TestSupport::writeFile(*cache.file("b"), bad);
        EXPECT_EQ(cache.load("b"), std::nullopt);
        // Set aside, not left for the next good read to overwrite.
        EXPECT_FALSE(std::filesystem::exists(*cache.file("b")));
    }
    // A time without milliseconds also loads.
    TestSupport::writeFile(*cache.file("b"), R"({"read":{"stages":[],"entries":[]},"at":"2025-03-04T05:06:07Z"})");
    EXPECT_EQ(cache.load("b"), (HarnessCache::Copy{{}, at("2025-03-04T05:06:07Z")}));
}

TEST(HarnessCacheFiles, ASaveThatCannotBeWrittenLeavesTheOldCopySilently) {
    TempDir dir;
    HarnessCache cache{dir.path(), "s", std::nullopt};
    HarnessCache::Copy old{{}, at("2025-03-04T05:06:07.089Z")};
    cache.save(old, "b");
    // 0755 leaves the folder writable only by its owner, so the save attempted as another user
    // cannot write there.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    EXPECT_EQ(TestSupport::asNobody([&] {
                  try {
                      cache.save({{}, at("2026-01-01T00:00:00Z")}, "b");
                      return 0;
                  } catch (...) { return 1; }
              }),
              0);
    // The old copy is unchanged, and the folder holds only its file, with no temporary left
    // behind.
    EXPECT_EQ(cache.load("b"), old);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}
