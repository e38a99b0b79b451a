/*
 * Tests the update-check pipeline through its public functions. AppVersion turns the bundle's
 * information dictionary into a build number and credit lines. UpdateCheck::parse validates a feed
 * document against the feed's address, and fetch pulls one through a CurlHTTPSession from a
 * LoopbackServer. offer and UpdateNotice decide what the person sees, and UpdateLoop repeats
 * checks on a schedule. The tests share only the feed address and the valid field set; the loop
 * test drives its coroutines with a ManualExecutor so the order of sleeps and checks can be
 * recorded.
 */
#include "QuillmarshCore/Account/UpdateCheck.h"

#include "Platform/CurlHTTPSession.h"
#include "Platform/Json.h"
#include "Support/LoopbackServer.h"

#include <gtest/gtest.h>

namespace {

using TestSupport::LoopbackServer;
using TestSupport::Reply;
using UpdateCheck::Offer;
using UpdateCheck::Release;

// Feed address handed to parse, so a release url can be checked against its scheme, host and port.
const std::string feed = "https://releases.example/q/latest.json";

// Wraps a comma-separated field list in braces, so a case can be built by appending fields to
// valid.
std::string document(const std::string& fields) { return "{" + fields + "}"; }
// A field set that parse accepts; most cases below change one field of it.
const std::string valid = R"("version":"1.4","build":213,"minimumSystemVersion":"15.0")";

// A missing dictionary gives an unbundled development build with no build number. A present one
// has its strings trimmed, so " 42\n" becomes build 42 and the summary reads 1.4 (42).
TEST(AppVersion, ReadsTheInformationDictionaryLeniently) {
    auto none = AppVersion::read(std::nullopt);
    EXPECT_TRUE(none.isUnbundled);
    EXPECT_EQ(none.summary(), "development build");
    EXPECT_EQ(none.builtLine(), "Development build.");
    EXPECT_EQ(none.credits(), "Development build.");
    EXPECT_EQ(none.buildNumber(), std::nullopt);

    auto app = AppVersion::read(Json::parse(R"({"CFBundleShortVersionString":" 1.4 ","CFBundleVersion":" 42\n",
        "QuillmarshCommit":"abc123","QuillmarshCommitDirty":"YES","QuillmarshBuildDate":"2025-03-05"})"));
    EXPECT_EQ(app.summary(), "1.4 (42)");
    EXPECT_EQ(app.buildNumber(), 42);
    // The commit, the dirty flag and the formatted build date make one sentence, and credits adds
    // updateLine on the next line.
    EXPECT_EQ(app.builtLine(), "Built from abc123 with local changes on 5 Mar 2025.");
    EXPECT_EQ(app.credits(),
              "Built from abc123 with local changes on 5 Mar 2025.\n" + std::string(AppVersion::updateLine));

    // The dirty flag accepts strings, numbers and booleans. A blank commit or an invalid date
    // leaves no built line at all rather than a partial one, even when the flag is set.
    struct Case {
        const char* info;
        bool dirty;
        std::optional<std::string> built;
    };
    const Case cases[] = {
        {R"({"QuillmarshCommitDirty":"no","QuillmarshCommit":"c"})", false, "Built from c."},
        {R"({"QuillmarshCommitDirty":"0","QuillmarshBuildDate":"2025-13-01"})", false, std::nullopt},
        {R"({"QuillmarshCommitDirty":1,"QuillmarshBuildDate":"2024-12-31"})", true, "Built on 31 Dec 2024."},
        {R"({"QuillmarshCommitDirty":true,"QuillmarshCommit":"   "})", true, std::nullopt},
        {R"({"QuillmarshCommitDirty":"","CFBundleVersion":7})", false, std::nullopt},
    };
    for (const auto& c : cases) {
        auto read = AppVersion::read(Json::parse(c.info));
        EXPECT_EQ(read.isDirty, c.dirty) << c.info;
        EXPECT_EQ(read.builtLine(), c.built) << c.info;
    }
    // A CFBundleVersion that is not a whole number gives no build number rather than a truncated
    // one.
    EXPECT_EQ(AppVersion::read(Json::parse(R"({"CFBundleVersion":"1.2"})")).buildNumber(), std::nullopt);
    // With nothing to say about the build, credits is only updateLine.
    EXPECT_EQ(AppVersion::read(Json::parse(R"({})")).credits(), AppVersion::updateLine);
}

// parse rejects the whole document if any field is malformed. version must be dot-separated
// numbers with no stray dots, prefix or whitespace. build must be a whole positive number that
// fits in a signed 32-bit value: 7.0 passes, while 7.5, 0, -3, "7" and 2147483648 fail. A url, if
// not null, must use https on the feed's host and default port and end in a disk image extension
// in any case.
TEST(UpdateCheckFeed, ValidatesEveryFieldStrictly) {
    struct Case {
        std::string fields;
        bool accepted;
    };
    const Case cases[] = {
        {valid, true},
        {R"("version":"1..4","build":213,"minimumSystemVersion":"15.0")", false},
        {R"("version":"1.4.","build":213,"minimumSystemVersion":"15.0")", false},
        {R"("version":"v1.4","build":213,"minimumSystemVersion":"15.0")", false},
        {R"("version":" 1.4","build":213,"minimumSystemVersion":"15.0")", false},
        {R"("version":"","build":213,"minimumSystemVersion":"15.0")", false},
        {R"("version":"1.4","build":213,"minimumSystemVersion":"15.x")", false},
        {R"("version":"1.4","build":7.0,"minimumSystemVersion":"15")", true},
        {R"("version":"1.4","build":0,"minimumSystemVersion":"15")", false},
        {R"("version":"1.4","build":-3,"minimumSystemVersion":"15")", false},
        {R"("version":"1.4","build":7.5,"minimumSystemVersion":"15")", false},
        {R"("version":"1.4","build":"7","minimumSystemVersion":"15")", false},
        {R"("version":"1.4","build":true,"minimumSystemVersion":"15")", false},
        {R"("version":"1.4","build":2147483648,"minimumSystemVersion":"15")", false},
        {R"("version":"1.4","build":2147483647,"minimumSystemVersion":"15")", true},
        {valid + R"(,"url":null)", true},
        {valid + R"(,"url":"https://releases.example/q/Quillmarsh-1.4.DMG")", true},
        {valid + R"(,"url":"https://elsewhere.example/q/Quillmarsh-1.4.dmg")", false},
        {valid + R"(,"url":"https://releases.example:8443/q/Quillmarsh-1.4.dmg")", false},
        {valid + R"(,"url":"https://releases.example/q/Quillmarsh-1.4.zip")", false},
        {valid + R"(,"url":"http://releases.example/q/Quillmarsh-1.4.dmg")", false},
        {valid + R"(,"url":"not a url")", false},
        {valid + R"(,"url":7)", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UpdateCheck::parse(document(c.fields), feed).has_value(), c.accepted) << c.fields;
    // A top-level array is not an object, so parse yields nothing.
    EXPECT_FALSE(UpdateCheck::parse("[1]", feed));
    auto release = UpdateCheck::parse(document(valid + R"(,"url":"https://releases.example/q/Q.DMG")"), feed);
    // The url keeps its original case, and name() joins the version and the build.
    EXPECT_EQ(release, (Release{"1.4", 213, Url::parse("https://releases.example/q/Q.DMG"), "15.0"}));
    EXPECT_EQ(release->name(), "1.4 (213)");
    // Ports are compared as numbers.
    EXPECT_TRUE(UpdateCheck::parse(document(valid + R"(,"url":"https://releases.example:0443/q.dmg")"),
                                   "https://releases.example:443/f"));
    // Plain HTTP only between a feed and a disk image both on this machine.
    EXPECT_TRUE(UpdateCheck::parse(document(valid + R"(,"url":"http://127.0.0.1:81/q.dmg")"), "http://127.0.0.1:81/f"));
    // Plain HTTP on loopback is allowed only when the feed is plain HTTP too; an https feed cannot
    // point to an http image.
    EXPECT_FALSE(
        UpdateCheck::parse(document(valid + R"(,"url":"http://127.0.0.1:81/q.dmg")"), "https://127.0.0.1:81/f"));
}

// A body of exactly 65536 bytes is accepted and one of 65537 is refused, both with and without
// chunked encoding, so the cap holds whether or not the size is sent ahead. A redirect or any
// status other than 200 yields nothing.
TEST(UpdateCheckFeed, FetchesAtMost64KiBOverALoopbackFeedWithoutFollowingRedirects) {
    LoopbackServer server;
    auto session = std::make_shared<CurlHTTPSession>();
    // Pads the valid document with trailing spaces to exactly size bytes, which keeps it valid
    // JSON; size must not be smaller than the document.
    auto padded = [](size_t size) {
        auto text = document(valid);
        return text + std::string(size - text.size(), ' ');
    };
    for (bool chunked : {false, true}) {
        Reply reply{200, padded(65536)};
        reply.chunked = chunked;
        server.answer(reply);
        EXPECT_EQ(UpdateCheck::fetch(server.url("/latest.json"), *session), (Release{"1.4", 213, std::nullopt, "15.0"}))
            << chunked;
        reply.body = padded(65537);
        server.answer(reply);
        EXPECT_EQ(UpdateCheck::fetch(server.url("/latest.json"), *session), std::nullopt) << chunked;
    }
    // The redirect is not followed: the result is nothing and the last request the server saw is
    // still the original target.
    server.answer(Reply{302, "", "text/plain", {{"Location", server.url("/other.json")}}});
    EXPECT_EQ(UpdateCheck::fetch(server.url("/latest.json"), *session), std::nullopt);
    EXPECT_EQ(server.requests().back().target, "/latest.json");
    // A valid body with status 201 is still refused.
    server.answer(Reply{201, document(valid)});
    EXPECT_EQ(UpdateCheck::fetch(server.url("/latest.json"), *session), std::nullopt);
    auto requests = server.requests().size();
    EXPECT_EQ(UpdateCheck::fetch("http://example.com/latest.json", *session), std::nullopt);  // not secure
    EXPECT_EQ(server.requests().size(), requests);
}

TEST(UpdateCheckFeed, AddressesAndBuildsThatCheck) {
    using Env = std::map<std::string, std::string>;
    const std::string builtIn(UpdateCheck::builtInURL);
    EXPECT_EQ(UpdateCheck::latestURL({}), builtIn);
    EXPECT_EQ(UpdateCheck::latestURL(Env{{"QUILLMARSH_LATEST_JSON_URL", " http://127.0.0.1:9/f.json\t"}}),
              "http://127.0.0.1:9/f.json");
    EXPECT_EQ(UpdateCheck::latestURL(Env{{"QUILLMARSH_LATEST_JSON_URL", "https://LOCALHOST/f.json"}}),
              "https://LOCALHOST/f.json");
    EXPECT_EQ(UpdateCheck::latestURL(Env{{"QUILLMARSH_LATEST_JSON_URL", "http://[::1]:8/f"}}), "http://[::1]:8/f");
    for (const char* refused : {"https://evil.example/f.json", "ftp://127.0.0.1/f", "   ", "http://127.0.0.2/f"})
        EXPECT_EQ(UpdateCheck::latestURL(Env{{"QUILLMARSH_LATEST_JSON_URL", refused}}), builtIn) << refused;

    // secure accepts https with a host, and plain http only to localhost; https with an empty host
    // fails.
    EXPECT_TRUE(UpdateCheck::secure("https://releases.example/f"));
    EXPECT_TRUE(UpdateCheck::secure("http://localhost:8/f"));
    EXPECT_FALSE(UpdateCheck::secure("http://releases.example/f"));
    EXPECT_FALSE(UpdateCheck::secure("https:///f"));

    // checks is true only for a bundled app with a whole build number, and not when the arguments
    // include --selftest.
    auto bundled = AppVersion::read(Json::parse(R"({"CFBundleVersion":"212"})"));
    EXPECT_TRUE(UpdateCheck::checks(bundled, {"Quillmarsh"}));
    EXPECT_FALSE(UpdateCheck::checks(bundled, {"Quillmarsh", "--selftest"}));
    EXPECT_FALSE(UpdateCheck::checks(AppVersion::read(std::nullopt), {}));
    EXPECT_FALSE(UpdateCheck::checks(AppVersion::read(Json::parse(R"({"CFBundleVersion":"1.2"})")), {}));
}

// offer yields nothing unless the release build is newer than a known running build. When the
// system is older than minimumSystemVersion, the offer becomes needsNewerMacOS and carries the
// running version as text.
TEST(UpdateCheckOffer, OnlyANewerBuildIsOfferedAndOnlyWhereItRuns) {
    Release release{"1.4", 213, std::nullopt, "15"};
    const UpdateCheck::SystemVersion fifteen{15, 0, 0};
    // A release without a url becomes askSharer, and the running version is left empty.
    EXPECT_EQ(UpdateCheck::offer(release, 212, fifteen), (Offer{Offer::Kind::askSharer, release, std::nullopt, {}}));
    EXPECT_EQ(UpdateCheck::offer(release, 213, fifteen), std::nullopt);
    EXPECT_EQ(UpdateCheck::offer(release, std::nullopt, fifteen), std::nullopt);
    release.minimumSystemVersion = "15.1";
    EXPECT_EQ(UpdateCheck::offer(release, 212, {15, 0, 9})->running, "15.0.9");
    release.minimumSystemVersion = "15.0.0.1";
    auto needs = UpdateCheck::offer(release, 212, fifteen);
    EXPECT_EQ(needs, (Offer{Offer::Kind::needsNewerMacOS, release, std::nullopt, "15.0"}));
    EXPECT_EQ(UpdateCheck::line(*needs, false),
              "Quillmarsh 1.4 (213) needs macOS 15.0.0.1 or later. This Mac has macOS 15.0.");
    EXPECT_EQ(UpdateCheck::compare("15.0.0.0", fifteen), std::strong_ordering::equal);
    EXPECT_EQ(UpdateCheck::compare("14.9", fifteen), std::strong_ordering::less);
    EXPECT_EQ(UpdateCheck::show({15, 2, 1}), "15.2.1");
}

// The notice keeps the shown offer across checks. line() announces it, download() returns the url
// and switches line() to the in-progress text, a failed or repeated check leaves that state alone,
// and dismiss() returns the build once and clears it. A newer build shown after a dismissal
// without a url tells the person to ask the sharer.
TEST(UpdateNotice, ShowsAnOfferUntilItsBuildIsDismissed) {
    auto download = Url::parse("https://releases.example/q/Q.dmg");
    Release build213{"1.4", 213, download, "15"};
    UpdateNotice notice;
    notice.read(build213, 212, {15, 0, 0});
    EXPECT_EQ(notice.line(), "Quillmarsh 1.4 (213) is available.");
    EXPECT_EQ(notice.download(), download);
    EXPECT_EQ(notice.line(),
              "Downloading Quillmarsh 1.4 in your browser. When it's done, open it and drag Quillmarsh over this one.");
    notice.read(std::nullopt, 212, {15, 0, 0});  // a failed check changes nothing
    notice.read(build213, 212, {15, 0, 0});      // the same build keeps its download going
    EXPECT_TRUE(notice.downloading);
    EXPECT_EQ(notice.dismiss(), 213);
    EXPECT_EQ(notice.shown(), std::nullopt);
    EXPECT_FALSE(notice.downloading);
    // Nothing is shown any more, so a second dismiss yields nothing.
    EXPECT_EQ(notice.dismiss(), std::nullopt);
    Release build214{"1.5", 214, std::nullopt, "15"};
    notice.read(build214, 212, {15, 0, 0});
    EXPECT_EQ(notice.line(),
              "Quillmarsh 1.5 (214) is available. Ask whoever shared Quillmarsh with you for the new build.");
    EXPECT_EQ(notice.download(), std::nullopt);
    EXPECT_FALSE(notice.downloading);
    // A default AppVersion has nothing to report, so its credits with the shown offer is only the
    // announcement.
    EXPECT_EQ(AppVersion{}.credits(*notice.shown()), "Quillmarsh 1.5 (214) is available.");
}

// start runs the first check before it returns, then alternates the injected sleep and check until
// a check answers false. Each sleep hops onto the manual executor, so later passes move only while
// runUntil drains it, and the trace ends on a check with no trailing sleep.
TEST(UpdateLoop, ChecksAtOnceAndStopsAfterACheckThatSaysSo) {
    auto main = std::make_shared<Async::ManualExecutor>();
    std::vector<std::string> steps;
    int checks = 0;
    auto handle = UpdateLoop::start(
        std::chrono::hours(6),
        [&](std::chrono::nanoseconds every) -> Async::Task<void> {
            // Recording the interval in hours shows that the loop passes its configured period on
            // unchanged.
            steps.push_back("sleep " + std::to_string(std::chrono::duration_cast<std::chrono::hours>(every).count()));
            co_await Async::hop(main);
        },
        [&]() -> Async::Task<bool> {
            steps.push_back("check");
            // True for the first two checks and false on the third, which ends the loop.
            co_return ++checks < 3;
        });
    EXPECT_EQ(steps, (std::vector<std::string>{"check", "sleep 6"}));  // the first check runs at once
    EXPECT_TRUE(main->runUntil([&] { return handle.task.done(); }));
    EXPECT_EQ(steps, (std::vector<std::string>{"check", "sleep 6", "check", "sleep 6", "check"}));

    steps.clear();
    auto cancelled = UpdateLoop::start(
        std::chrono::seconds(1), [&](std::chrono::nanoseconds) -> Async::Task<void> { co_await Async::hop(main); },
        [&]() -> Async::Task<bool> {
            steps.push_back("check");
            co_return true;
        });
    // Cancelling while the first sleep is pending ends the task without another check.
    cancelled.cancel();
    EXPECT_TRUE(main->runUntil([&] { return cancelled.task.done(); }));
    EXPECT_EQ(steps, std::vector<std::string>{"check"});
}

}
