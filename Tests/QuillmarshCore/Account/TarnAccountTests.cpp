/*
 * Covers TarnAccount's state apart from the sign-in paths and writes. It checks the starting
 * state, the service clients it hands out, what the person's boards allow, how a failure becomes a
 * sign-out or just a sentence, and how observers hear changes. Person reads through refreshMe are
 * coalesced. Asks made while a read is running wait for one more pass, and an answer from an
 * earlier sign-in generation is dropped. Held replies on the fixture's server pause a read
 * mid-flight so sign-outs and new sign-ins can be ordered around it.
 */
#include "AccountFixture.h"

#include <gtest/gtest.h>

using namespace AccountTesting;
using Phase = TarnAccount::Phase;
using Source = SignIn::Source;

namespace {

// Casts a handed-out SetupAPI to the ServiceClient behind it to read the token its client was made
// with.
std::optional<std::string> tokenOf(const std::shared_ptr<SetupAPI>& api) {
    return std::dynamic_pointer_cast<ServiceClient>(api)->client().token;
}

TEST(TarnAccount, StartsSignedOutWithNothingHandedOut) {
    AccountFixture f;
    auto& a = *f.account;
    EXPECT_EQ(a.phase(), Phase::signedOut);
    EXPECT_EQ(a.signIns(), 0);
    EXPECT_FALSE(a.signedOutBy() || a.source() || a.me() || a.lastError());
    EXPECT_TRUE(a.boards().empty() && a.details().empty() && a.refusals().empty() && a.boardErrors().empty());
    EXPECT_FALSE(a.setupAPI() || a.boardChangeAPI() || a.repoLinkAPI() || a.harnessAPI());
    EXPECT_FALSE(a.mayRead("web"));
    // key joins board and number with '#' and escapes nothing, so a board name holding '#' gives
    // "a#b#3".
    EXPECT_EQ(TarnAccount::key("web", 12), "web#12");
    EXPECT_EQ(TarnAccount::key("a#b", 3), "a#b#3");
    EXPECT_TRUE(f.server.requests().empty());  // construction reads nothing
}

TEST(TarnAccount, HandsOutAFreshClientWithTheTokenHeldAtThatMoment) {
    AccountFixture f;
    f.signIn("tok-1", Source::borrowed);
    auto before = f.account->setupAPI();
    EXPECT_EQ(tokenOf(before), "tok-1");
    EXPECT_NE(f.account->setupAPI(), before);  // never cached
    auto repo = std::dynamic_pointer_cast<ServiceClient>(f.account->repoLinkAPI());
    EXPECT_EQ(repo->client().baseURL, f.server.url("/p/"));

    f.finish(f.account->signOut());
    EXPECT_FALSE(f.account->setupAPI() || f.account->boardChangeAPI() || f.account->repoLinkAPI() ||
                 f.account->harnessAPI());
    EXPECT_EQ(tokenOf(before), "tok-1");  // a client handed out keeps its token
    f.signIn("tok-2", Source::borrowed);
    EXPECT_EQ(tokenOf(f.account->setupAPI()), "tok-2");
    EXPECT_FALSE(f.account->setupKeyStore());  // the memory vault is no key store
}

TEST(TarnAccount, ThePersonsBoardsSayWhatMayBeReadAndWhichOrganisationHoldsThem) {
    AccountFixture f;
    // The person read lists web and ops. mayRead follows that list, and orgID gives the
    // organisation of a listed board but nullopt for an unlisted or absent one.
    f.route("GET /p/api/desktop/me", Reply{200, meJson("Ada", R"(["web","ops"])")});
    f.signIn("tok", Source::borrowed);
    EXPECT_TRUE(f.account->mayRead("ops"));
    EXPECT_FALSE(f.account->mayRead("elsewhere"));
    EXPECT_EQ(f.account->orgID("web"), "org-1");
    EXPECT_EQ(f.account->orgID("elsewhere"), std::nullopt);
    EXPECT_EQ(f.account->orgID(std::nullopt), std::nullopt);
}

TEST(TarnAccount, ARefusedTokenSignsOutWithTheSentenceOfWhereItCameFrom) {
    struct Case {
        Source source;
        const char* sentence;
        bool vaultKeepsOwn;
    };
    // Both sources end signed out, generation one higher, with no person, the own token gone and
    // the own flag cleared. The sentence names where the token came from.
    const Case cases[] = {
        {Source::own, "Quillmarsh is no longer connected to pennoak. Sign in again.", false},
        {Source::borrowed, "The Pennoak app's sign-in on this Mac is no longer valid.", false},
    };
    for (const auto& c : cases) {
        AccountFixture f;
        f.signIn("tok", c.source);
        auto generation = f.account->signIns();
        f.account->fail(APIError::unauthorized());
        EXPECT_EQ(f.account->phase(), Phase::signedOut);
        EXPECT_EQ(f.account->signedOutBy(), TarnAccount::SignedOutBy::refused);
        EXPECT_EQ(f.account->signIns(), generation + 1);
        EXPECT_EQ(f.account->lastError(), c.sentence);
        EXPECT_FALSE(f.account->source() || f.account->me());
        EXPECT_FALSE(f.vault->ownToken(f.host));
        EXPECT_FALSE(f.defaults->boolean(TarnAccount::signedInAsItselfKey));
        if (c.source == Source::borrowed) {  // the service app's token and flag are left alone
            EXPECT_EQ(f.vault->borrowedToken(f.host), "tok");
            EXPECT_TRUE(f.defaults->boolean(TarnAccount::connectedKey));
        }
    }
}

TEST(TarnAccount, AnyOtherFailureOnlySetsTheSentence) {
    AccountFixture f;
    f.signIn("tok", Source::own);
    auto generation = f.account->signIns();
    auto lost = APIError::network("The network connection was lost.");
    // A network error only sets its description as lastError; phase, generation and person stay.
    f.account->fail(lost, true);
    EXPECT_EQ(f.account->lastError(), lost.errorDescription());
    EXPECT_EQ(f.account->phase(), Phase::signedIn);
    EXPECT_EQ(f.account->signIns(), generation);
    EXPECT_TRUE(f.account->me());
    // Any other exception's what() text becomes the sentence.
    f.account->fail(std::runtime_error("Something else broke."));
    EXPECT_EQ(f.account->lastError(), "Something else broke.");
}

TEST(TarnAccount, ObserversHearEveryChangeOnTheMainExecutor) {
    AccountFixture f;
    std::vector<TarnAccount::Property> heard;
    // The returned handle keeps the observer; resetting it stops further calls, as the end of the
    // test shows.
    auto observation = f.account->observe([&](TarnAccount::Property p) { heard.push_back(p); });
    f.signIn("tok", Source::borrowed);
    using P = TarnAccount::Property;
    // Adopting a sign-in raises at least four changes: signIns first, phase somewhere after, and
    // meAnswers last as the person read lands.
    ASSERT_GE(heard.size(), 4u);
    EXPECT_EQ(heard.front(), P::signIns);  // adopting raises the generation first
    EXPECT_NE(std::find(heard.begin(), heard.end(), P::phase), heard.end());
    EXPECT_EQ(heard.back(), P::meAnswers);
    observation.reset();
    heard.clear();
    f.account->setLastError("dismissed");
    EXPECT_TRUE(heard.empty());
}

// ---- reading the person ----

TEST(TarnAccountPerson, ConcurrentReadsShareOneRequestAndALaterAskMakesExactlyOneMorePass) {
    AccountFixture f;
    f.vault->setBorrowedToken(f.host, "tok");
    f.defaults->setBoolean(TarnAccount::connectedKey, true);
    // The trailing true holds each me reply until server.release, so reads can be caught in
    // flight.
    f.route("GET /p/api/desktop/me", Reply{200, meJson(), "application/json", {}, {}, true});
    f.account->resume();  // adopting starts a read of its own
    // These three asks are made before the main executor runs. They join the read that resume
    // started, so only one request goes out.
    auto first = f.account->refreshMe(), second = f.account->refreshMe(), third = f.account->refreshMe();
    f.main->drain();
    ASSERT_TRUE(f.server.waitForRequests(1));
    auto late = f.account->refreshMe();  // asked while the request is under way
    f.server.release();
    f.waitFor([&] { return f.server.requests().size() == 2; });
    EXPECT_FALSE(first.done() || second.done() || third.done() || late.done());  // all wait for the last pass
    f.server.release();
    f.finish(late);
    EXPECT_TRUE(first.done() && second.done() && third.done());
    // Five asks (resume's and four refreshMe calls) make only two requests: the one in flight and
    // one more pass for all asked during it. meAnswers counts both answers.
    EXPECT_EQ(f.requestsTo("GET /p/api/desktop/me").size(), 2u);
    EXPECT_EQ(f.account->meAnswers(), 2);
    EXPECT_EQ(f.account->me()->user.name, "Ada");
}

TEST(TarnAccountPerson, AnAnswerOfAnEarlierSignInIsDroppedAndTheNewSignInReadsAgain) {
    AccountFixture f;
    f.route("GET /p/api/desktop/me", Reply{200, meJson("Old"), "application/json", {}, {}, true});
    f.vault->setBorrowedToken(f.host, "tok-1");
    f.defaults->setBoolean(TarnAccount::connectedKey, true);
    f.account->resume();
    f.main->drain();
    ASSERT_TRUE(f.server.waitForRequests(1));

    // Signing out mid-read: the answer is dropped and no further pass runs without a token.
    auto read = f.account->refreshMe();
    f.finish(f.account->signOut());
    f.server.release();
    f.finish(read);
    // The held answer belonged to the signed-out generation, so it is neither stored nor counted,
    // and no second pass runs.
    EXPECT_FALSE(f.account->me());
    EXPECT_EQ(f.account->meAnswers(), 0);
    EXPECT_EQ(f.requestsTo("GET /p/api/desktop/me").size(), 1u);

    // A new sign-in mid-read: the running pass's answer is dropped, the extra pass uses the new token.
    f.vault->setBorrowedToken(f.host, "tok-2");
    f.defaults->setBoolean(TarnAccount::connectedKey, true);  // signing out cleared it
    f.account->resume();
    f.waitFor([&] { return f.server.requests().size() == 2; });
    f.route("GET /p/api/desktop/me", Reply{200, meJson("New")});
    f.vault->setBorrowedToken(f.host, "tok-3");
    // Resuming again while tok-2's read is held adopts tok-3 as a newer generation. The held
    // answer is then dropped, and the one extra pass carries tok-3, so only the "New" answer
    // counts.
    f.account->resume();
    f.main->drain();
    f.server.release();
    f.waitFor([&] { return f.account->meAnswers() == 1; });
    auto requests = f.requestsTo("GET /p/api/desktop/me");
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].header("Authorization"), "Bearer tok-2");
    EXPECT_EQ(requests[2].header("Authorization"), "Bearer tok-3");
    EXPECT_EQ(f.account->me()->user.name, "New");
}

TEST(TarnAccountPerson, AFailedReadKeepsThePersonAndALaterSuccessTakesBackOnlyItsOwnSentence) {
    AccountFixture f;
    f.signIn("tok", Source::borrowed);
    const Reply failure{500, R"({"error":"database down"})"};
    const Reply success{200, meJson("Ada B.")};

    f.route("GET /p/api/desktop/me", failure);
    f.finish(f.account->refreshMe());
    // A failed read sets a sentence but keeps the person loaded at sign-in.
    auto shown = f.account->lastError();
    ASSERT_TRUE(shown);
    EXPECT_EQ(f.account->me()->user.name, "Ada");  // the last known person stays
    f.route("GET /p/api/desktop/me", success);
    f.finish(f.account->refreshMe());
    EXPECT_EQ(f.account->lastError(), std::nullopt);
    EXPECT_EQ(f.account->me()->user.name, "Ada B.");

    f.route("GET /p/api/desktop/me", failure);
    f.finish(f.account->refreshMe());
    // Another sentence replaces the read's own. The next successful read leaves it, since a
    // success takes back only the sentence its own failure set.
    f.account->setLastError("Another feature's sentence.");
    f.route("GET /p/api/desktop/me", success);
    f.finish(f.account->refreshMe());
    EXPECT_EQ(f.account->lastError(), "Another feature's sentence.");
}

TEST(TarnAccountPerson, ARefusedReadOfAnOwnSignInDeletesTheTokenAndShowsTheSentence) {
    AccountFixture f;
    f.route("GET /p/api/desktop/me", Reply{401, R"({"error":"unauthorized"})"});
    f.signIn("tok", Source::own);
    // The 401 answers the person read that signing in starts, so the sign-out comes later and
    // waitFor polls for it.
    f.waitFor([&] { return f.account->phase() == Phase::signedOut; });
    EXPECT_EQ(f.account->lastError(), "Quillmarsh is no longer connected to pennoak. Sign in again.");
    EXPECT_FALSE(f.vault->ownToken(f.host));
    EXPECT_FALSE(f.defaults->boolean(TarnAccount::signedInAsItselfKey));
    EXPECT_EQ(f.account->signedOutBy(), TarnAccount::SignedOutBy::refused);
}

}
