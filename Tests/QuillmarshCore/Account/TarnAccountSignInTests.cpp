/*
 * Drives the sign-in paths of TarnAccount against the fixture's local server. The browser path
 * opens a connect page with a PKCE challenge, then trades the callback's code for an own token.
 * The other paths borrow a token the vault holds, resume from the stored flags, sign out, or move
 * from a borrowed to an own sign-in. serverSignsInItself makes the app list offer the browser path
 * and the token exchange return own-token. Each test starts a call, settles it with f.finish, then
 * reads the account, the vault, the defaults flags and the recorded requests.
 */
#include "AccountFixture.h"

#include <gtest/gtest.h>

using namespace AccountTesting;
using Phase = TarnAccount::Phase;
using Source = SignIn::Source;

namespace {

// Routes are written as the method, a space and the path, the same form requestsTo filters
// recorded requests by.
const std::string appsPath = "GET /p/api/desktop/apps";
const std::string tokenPath = "POST /p/api/desktop/token";
// Shown when a callback's state or code doesn't match the pending sign-in, which includes
// replaying a link already used.
const std::string staleSentence = "That sign-in link didn't come from this Mac's last sign-in. Try signing in again.";
// Shown when the account falls back to borrowing and the vault holds no borrowed token.
const std::string noBorrowed =
    "No Pennoak sign-in found on this Mac. Open the Pennoak app, connect it, then try again.";

void serverSignsInItself(AccountFixture& f) {
    f.route(appsPath, Reply{200, appsJson("quillmarsh", "pennoak-quillmarsh://auth")});
    f.route(tokenPath, Reply{200, R"({"token":"own-token","user":{"id":"u1","name":"Ada"}})"});
}

TEST(TarnAccountSignIn, TheBrowserSignInOpensThePageAndTradesTheCallbacksCodeForAKeptToken) {
    AccountFixture f;
    serverSignsInItself(f);
    // A connected flag set beforehand must be cleared once the own token is kept (checked below).
    f.defaults->setBoolean(TarnAccount::connectedKey, true);
    f.finish(f.account->connect());
    ASSERT_EQ(f.opened.size(), 1u);
    // The page URL carries device, app, state and challenge as query items, which openedItem reads
    // back by name.
    EXPECT_TRUE(f.opened[0].starts_with(f.server.url("/p/desktop/connect?challenge=")));
    EXPECT_EQ(f.openedItem("device"), "Ada's Mac");
    EXPECT_EQ(f.openedItem("app"), "quillmarsh");
    EXPECT_TRUE(f.account->waitingForBrowser());
    EXPECT_EQ(f.account->support(), SignIn::Support::supported());
    // The app list is asked for before any token is held, so the request has no Authorization
    // header.
    EXPECT_TRUE(f.requestsTo(appsPath)[0].header("Authorization") == std::nullopt);

    auto link = f.callback("state=" + f.openedItem("state") + "&code=the-code");
    f.finish(f.account->handle(link));
    auto exchange = f.requestsTo(tokenPath);
    ASSERT_EQ(exchange.size(), 1u);
    auto body = Json::parse(exchange[0].body);
    EXPECT_EQ(body["code"], "the-code");
    // The verifier sent with the code must hash to the challenge the page was opened with, which
    // ties this exchange to that connect.
    EXPECT_EQ(PKCE::challengeFor(body["verifier"].get<std::string>()), f.openedItem("challenge"));
    EXPECT_EQ(f.account->phase(), Phase::signedIn);
    EXPECT_EQ(f.account->source(), Source::own);
    EXPECT_FALSE(f.account->waitingForBrowser());
    EXPECT_EQ(f.vault->ownToken(f.host), "own-token");
    EXPECT_TRUE(f.defaults->boolean(TarnAccount::signedInAsItselfKey));
    EXPECT_FALSE(f.defaults->boolean(TarnAccount::connectedKey));
    f.waitFor([&] { return f.account->me().has_value(); });
    // The person read that follows the sign-in uses the new own token as its bearer.
    EXPECT_EQ(f.requestsTo("GET /p/api/desktop/me").back().header("Authorization"), "Bearer own-token");

    // The same link again is stale: the proof was taken out before the first exchange.
    f.finish(f.account->handle(link));
    // Still one exchange: the replayed link is turned away before any request is made.
    EXPECT_EQ(f.requestsTo(tokenPath).size(), 1u);
    EXPECT_EQ(f.account->lastError(), staleSentence);
}

TEST(TarnAccountSignIn, CallbackLinksThatDoNotBelongToThePendingSignInExchangeNothing) {
    AccountFixture f;
    serverSignsInItself(f);
    f.finish(f.account->connect());
    const std::string state = f.openedItem("state");
    // Each case gives a link, the sentence it should leave, and whether the browser wait should
    // still be on afterwards.
    struct Case {
        std::string link;
        std::optional<std::string> lastError;
        bool stillWaiting;
    };
    // A wrong state and an empty or missing code are called stale and keep the wait. A link with
    // another scheme and host, or the path capitalised as Auth, is ignored without a sentence. An
    // error parameter ends the wait quietly, even with a code present.
    const Case cases[] = {
        {f.callback("state=other&code=c"), staleSentence, true},
        {f.callback("state=" + state + "&code="), staleSentence, true},
        {f.callback("state=" + state), staleSentence, true},
        {"https://evil.example/auth?state=" + state + "&code=c", std::nullopt, true},
        {"pennoak-quillmarsh://Auth?state=" + state + "&code=c", std::nullopt, true},
        {f.callback("state=" + state + "&error=access_denied&code=c"), std::nullopt, false},
    };
    for (const auto& c : cases) {
        // Cleared per case so each expectation sees only what that link set.
        f.account->setLastError(std::nullopt);
        f.finish(f.account->handle(c.link));
        EXPECT_EQ(f.account->lastError(), c.lastError) << c.link;
        EXPECT_EQ(f.account->waitingForBrowser(), c.stillWaiting) << c.link;
    }
    // No case reaches the token endpoint, so the account stays signed out.
    EXPECT_TRUE(f.requestsTo(tokenPath).empty());
    EXPECT_EQ(f.account->phase(), Phase::signedOut);
}

TEST(TarnAccountSignIn, AnewConnectReplacesTheProofSoOnlyTheNewestPageCanComplete) {
    AccountFixture f;
    serverSignsInItself(f);
    f.finish(f.account->connect());
    auto firstState = f.openedItem("state");
    // The second connect opens a second page with a new state. The first state then counts as
    // stale, so only the newest page can complete.
    f.finish(f.account->connect());
    ASSERT_EQ(f.opened.size(), 2u);
    f.finish(f.account->handle(f.callback("state=" + firstState + "&code=c")));
    EXPECT_EQ(f.account->lastError(), staleSentence);
    f.finish(f.account->handle(f.callback("state=" + f.openedItem("state") + "&code=c")));
    EXPECT_EQ(f.account->source(), Source::own);
}

TEST(TarnAccountSignIn, AVaultThatWillNotKeepTheTokenStillSignsInForThisRun) {
    AccountFixture f;
    serverSignsInItself(f);
    // With the vault refusing to keep tokens, the sign-in holds for this run only. Both flags are
    // cleared so the next launch expects neither a kept own token nor a borrowed one, and
    // lastError says so.
    f.vault->setRefusesToKeep(true);
    f.defaults->setBoolean(TarnAccount::signedInAsItselfKey, true);
    f.defaults->setBoolean(TarnAccount::connectedKey, true);
    f.finish(f.account->connect());
    f.finish(f.account->handle(f.callback("state=" + f.openedItem("state") + "&code=c")));
    EXPECT_EQ(f.account->phase(), Phase::signedIn);
    EXPECT_EQ(f.account->lastError(),
              "Signed in, but the Keychain wouldn't keep it. Quillmarsh will ask again next time it opens.");
    EXPECT_FALSE(f.defaults->boolean(TarnAccount::signedInAsItselfKey));
    EXPECT_FALSE(f.defaults->boolean(TarnAccount::connectedKey));
}

TEST(TarnAccountSignIn, AFailedExchangeEndsTheWaitWithItsSentenceAndKeepsTheSignInThatWasThere) {
    AccountFixture f;
    // The borrowed sign-in stays in use while moveToOwnSignIn waits for the browser.
    f.signIn("borrowed-token", Source::borrowed);
    serverSignsInItself(f);
    f.route(tokenPath, Reply{401, R"({"error":"bad code"})"});
    f.finish(f.account->moveToOwnSignIn());
    EXPECT_TRUE(f.account->waitingForBrowser());
    f.finish(f.account->handle(f.callback("state=" + f.openedItem("state") + "&code=c")));
    EXPECT_FALSE(f.account->waitingForBrowser());
    // The 401 from the exchange becomes the unauthorized sentence.
    EXPECT_EQ(f.account->lastError(), APIError::unauthorized().errorDescription());
    EXPECT_EQ(f.account->phase(), Phase::signedIn);  // an unauthorized exchange does not sign out
    EXPECT_EQ(f.account->source(), Source::borrowed);
}

TEST(TarnAccountSignIn, GivingUpWhileTheCodeIsExchangedEndsTheWaitButNotTheExchange) {
    AccountFixture f;
    serverSignsInItself(f);
    // The trailing true holds the reply until server.release, so the exchange can be caught while
    // under way.
    f.route(tokenPath,
            Reply{200, R"({"token":"own-token","user":{"id":"u1","name":"Ada"}})", "application/json", {}, {}, true});
    f.finish(f.account->connect());
    auto handling = f.account->handle(f.callback("state=" + f.openedItem("state") + "&code=c"));
    // Two requests: the app list, then the held exchange.
    ASSERT_TRUE(f.server.waitForRequests(2));
    // cancelConnect ends only the wait; the exchange already sent still completes and signs in
    // with the own token.
    f.account->cancelConnect();
    EXPECT_FALSE(f.account->waitingForBrowser());
    f.server.release();
    f.finish(handling);
    EXPECT_EQ(f.account->source(), Source::own);
}

TEST(TarnAccountSignIn, ConnectFollowsWhatTheServerSaysAboutSigningInItself) {
    // Each case gives the app-list reply, the connected flag, whether a borrowed token exists, and
    // the expected source. It also says whether a page opens and gives a test on lastError.
    struct Case {
        const char* name;
        Reply apps;
        bool connectedFlag;
        bool borrowedToken;
        std::optional<Source> source;
        bool browser;
        std::function<bool(const std::optional<std::string>&)> lastError;
    };
    auto none = [](const std::optional<std::string>& e) { return !e; };
    // Only an app list naming this app's callback opens the browser. A list with another callback,
    // or a 404, falls back to borrowing, and with nothing to borrow leaves noBorrowed. After a
    // 500, the account borrows only if the connected flag was already set. Otherwise it reports
    // the failed check and adopts nothing, even with a borrowed token present.
    const Case cases[] = {
        {"listed", {200, appsJson("quillmarsh", "pennoak-quillmarsh://auth")}, false, false, std::nullopt, true, none},
        {"other callback",
         {200, appsJson("quillmarsh", "pennoak-quillmarsh://other")},
         false,
         true,
         Source::borrowed,
         false,
         none},
        {"no app list", {404, "{}"}, false, true, Source::borrowed, false, none},
        {"nothing to borrow",
         {404, "{}"},
         false,
         false,
         std::nullopt,
         false,
         [&](const std::optional<std::string>& e) { return e == noBorrowed; }},
        {"check failed, borrowed before", {500, "{}"}, true, true, Source::borrowed, false, none},
        {"check failed",
         {500, "{}"},
         false,
         true,
         std::nullopt,
         false,
         [](const std::optional<std::string>& e) { return e && e->starts_with("Couldn't check how to sign in. "); }},
    };
    for (const auto& c : cases) {
        AccountFixture f;
        f.route(appsPath, c.apps);
        f.defaults->setBoolean(TarnAccount::connectedKey, c.connectedFlag);
        if (c.borrowedToken) f.vault->setBorrowedToken(f.host, "borrowed");
        // An old sentence is set first; the cases expecting none show that connect clears it.
        f.account->setLastError("an old sentence");
        f.finish(f.account->connect());
        EXPECT_EQ(f.account->source(), c.source) << c.name;
        EXPECT_EQ(f.opened.size(), c.browser ? 1u : 0u) << c.name;
        EXPECT_TRUE(c.lastError(f.account->lastError())) << c.name << ": " << f.account->lastError().value_or("none");
        EXPECT_FALSE(f.account->checkingServer());
        // The connected flag ends up set exactly when a sign-in was adopted; a page left waiting
        // does not set it.
        EXPECT_EQ(f.defaults->boolean(TarnAccount::connectedKey), c.source.has_value()) << c.name;
        // Waits until an adopted sign-in's person read has landed before the case ends.
        f.waitFor([&] { return !c.source || f.account->me(); });
    }
}

TEST(TarnAccountSignIn, ResumeTakesUpWhatTheFlagsAndTheVaultAllow) {
    struct Case {
        const char* name;
        bool ownFlag, ownToken, connectedFlag, borrowedToken;
        std::optional<Source> source;
        bool ownFlagAfter;
        std::optional<std::string> lastError;
    };
    // The own flag with an own token resumes as own. Without the token the own flag is cleared,
    // and a borrowed token is taken only if the connected flag is set. An own token without the
    // own flag is ignored. Without the connected flag nothing is adopted even with tokens present.
    // With it and nothing to borrow, noBorrowed is shown.
    const Case cases[] = {
        {"own", true, true, true, true, Source::own, true, std::nullopt},
        {"own gone, borrow", true, false, true, true, Source::borrowed, false, std::nullopt},
        {"own gone", true, false, false, true, std::nullopt, false, std::nullopt},
        {"borrow", false, true, true, true, Source::borrowed, false, std::nullopt},
        {"nothing to borrow", false, false, true, false, std::nullopt, false, noBorrowed},
        {"nothing held", false, true, false, true, std::nullopt, false, std::nullopt},
    };
    for (const auto& c : cases) {
        AccountFixture f;
        f.defaults->setBoolean(TarnAccount::signedInAsItselfKey, c.ownFlag);
        f.defaults->setBoolean(TarnAccount::connectedKey, c.connectedFlag);
        if (c.ownToken) f.vault->keep("own", f.host);
        if (c.borrowedToken) f.vault->setBorrowedToken(f.host, "borrowed");
        f.account->resume();
        EXPECT_EQ(f.account->source(), c.source) << c.name;
        EXPECT_EQ(f.account->phase(), c.source ? Phase::signedIn : Phase::signedOut) << c.name;
        EXPECT_EQ(f.defaults->boolean(TarnAccount::signedInAsItselfKey), c.ownFlagAfter) << c.name;
        EXPECT_EQ(f.account->lastError(), c.lastError) << c.name;
        // held() reports the own and connected flags as they stand after resume; a missing
        // borrowed token does not clear the connected flag.
        EXPECT_EQ(f.account->held(), (SignIn::Held{c.ownFlagAfter, c.connectedFlag})) << c.name;
        f.waitFor([&] { return !c.source || f.account->me(); });
    }
}

TEST(TarnAccountSignIn, SigningOutRevokesAndDeletesOnlyAnOwnToken) {
    // For either source, signing out clears lastError and both flags and raises the generation
    // once. Only an own token is revoked with its bearer header and deleted from the vault, even
    // though the revoke answers 500. A borrowed token stays in the vault.
    for (auto source : {Source::own, Source::borrowed}) {
        AccountFixture f;
        f.route("DELETE /p/api/desktop/token", Reply{500, "{}"});  // a failed revoke changes nothing
        f.signIn("tok", source);
        f.account->setLastError("old");
        auto generation = f.account->signIns();
        f.finish(f.account->signOut());
        EXPECT_EQ(f.account->phase(), Phase::signedOut);
        EXPECT_EQ(f.account->signedOutBy(), TarnAccount::SignedOutBy::person);
        EXPECT_EQ(f.account->signIns(), generation + 1);
        EXPECT_EQ(f.account->lastError(), std::nullopt);
        EXPECT_EQ(f.account->held(), SignIn::Held{});
        auto revokes = f.requestsTo("DELETE /p/api/desktop/token");
        if (source == Source::own) {
            ASSERT_EQ(revokes.size(), 1u);
            EXPECT_EQ(revokes[0].header("Authorization"), "Bearer tok");
            EXPECT_FALSE(f.vault->ownToken(f.host));
        } else {
            EXPECT_TRUE(revokes.empty());
            EXPECT_EQ(f.vault->borrowedToken(f.host), "tok");
        }
        f.finish(f.account->signOut());  // signed out already: nothing more
        EXPECT_EQ(f.account->signIns(), generation + 1);
    }
}

TEST(TarnAccountSignIn, MovingToAnOwnSignInNeedsABorrowedOneAndAServerThatCan) {
    AccountFixture f;
    f.finish(f.account->moveToOwnSignIn());  // signed out: nothing, not even the check
    EXPECT_TRUE(f.requestsTo(appsPath).empty());

    f.signIn("borrowed", Source::borrowed);
    f.route(appsPath, Reply{404, "{}"});
    f.finish(f.account->moveToOwnSignIn());
    // A 404 app list means the server can't sign this app in itself, so the borrowed sign-in stays
    // and no page opens.
    EXPECT_EQ(f.account->lastError(), "This pennoak server can't sign Quillmarsh in on its own yet.");
    EXPECT_TRUE(f.opened.empty());

    serverSignsInItself(f);
    f.finish(f.account->moveToOwnSignIn());
    EXPECT_EQ(f.opened.size(), 1u);
    EXPECT_EQ(f.account->source(), Source::borrowed);  // in use until the callback brings the own token
    f.finish(f.account->connect());                    // signed in: connect does nothing
    EXPECT_EQ(f.opened.size(), 1u);
}

}
