/*
 * Checks the sample account that TarnAccount::sample builds from in-memory data. It starts signed
 * in and hands out no service clients. Every async call is answered at once without queuing work
 * on the main executor. Sample-only switches replay a new sign-in or a refused token. makeSample
 * parses a person, gives the "web" board that person's first project and passes an empty details
 * map. The last test shows the same switches have no effect on an ordinary fixture account.
 */
#include "AccountFixture.h"

#include <gtest/gtest.h>

using namespace AccountTesting;
using Phase = TarnAccount::Phase;

namespace {

std::shared_ptr<TarnAccount> makeSample(const std::shared_ptr<Async::ManualExecutor>& main) {
    auto me = Pennoak::Me::fromJson(Json::parse(meJson("Sam")));
    Pennoak::Board board;
    board.project = me.projects[0];
    return TarnAccount::sample(main, {me, {{"web", board}}, {}});
}

TEST(TarnAccountSample, StartsSignedInFromMemoryAndNeverHandsOutServiceAccess) {
    auto main = std::make_shared<Async::ManualExecutor>();
    auto sample = makeSample(main);
    EXPECT_TRUE(sample->isSample());
    EXPECT_EQ(sample->phase(), Phase::signedIn);
    EXPECT_EQ(sample->source(), std::nullopt);
    EXPECT_EQ(sample->me()->user.name, "Sam");
    EXPECT_EQ(sample->boards().count("web"), 1u);
    EXPECT_EQ(sample->signIns(), 0);
    EXPECT_TRUE(sample->mayRead("any-board"));
    EXPECT_FALSE(sample->setupAPI() || sample->boardChangeAPI() || sample->repoLinkAPI() || sample->harnessAPI() ||
                 sample->setupKeyStore());
    // The host ends in .invalid, a reserved top-level domain that never resolves, so no request
    // from a sample can reach a real server.
    EXPECT_TRUE(Url::parse(sample->baseURL())->host->ends_with(".invalid"));

    auto check = sample->checkServer();
    ASSERT_TRUE(check.done());  // at once, without touching the check's state
    EXPECT_EQ(check.get(), SignIn::Support::unsupported());
    EXPECT_FALSE(sample->support() || sample->checkingServer());

    for (auto task : {sample->connect(), sample->refreshMe(), sample->signOut(), sample->moveToOwnSignIn(),
                      sample->handle("pennoak-quillmarsh://auth?state=s&code=c")})
        EXPECT_TRUE(task.done());
    sample->resume();
    // A count of zero shows that resume and the finished tasks above queued nothing on the main
    // executor.
    EXPECT_EQ(main->drain(), 0u);
    EXPECT_EQ(sample->phase(), Phase::signedIn);
    EXPECT_EQ(sample->me()->user.name, "Sam");
}

TEST(TarnAccountSample, ControlsPlayBackARefusedTokenAndANewSignIn) {
    auto main = std::make_shared<Async::ManualExecutor>();
    auto sample = makeSample(main);
    sample->sampleSignInAgain();
    EXPECT_EQ(sample->signIns(), 1);
    EXPECT_EQ(sample->phase(), Phase::signedIn);

    // For a sample, an unauthorized board error is not stored, while notFound is stored under its
    // board.
    sample->setSampleBoardError(APIError::unauthorized(), "web");
    EXPECT_TRUE(sample->boardErrors().empty());
    sample->setSampleBoardError(APIError::notFound(), "web");
    EXPECT_EQ(sample->boardErrors().at("web"), APIError::notFound());

    // A refused token signs out and raises the generation from 1 to 2. It clears boards and
    // details but sets no lastError. A second call while signed out raises nothing.
    sample->sampleTokenRefused();
    EXPECT_EQ(sample->phase(), Phase::signedOut);
    EXPECT_EQ(sample->signedOutBy(), TarnAccount::SignedOutBy::refused);
    EXPECT_EQ(sample->signIns(), 2);
    EXPECT_TRUE(sample->boards().empty() && sample->details().empty());
    EXPECT_EQ(sample->boardErrors().size(), 1u);  // forgetting keeps the board errors
    EXPECT_EQ(sample->lastError(), std::nullopt);
    sample->sampleTokenRefused();
    EXPECT_EQ(sample->signIns(), 2);
    sample->resume();
    EXPECT_EQ(sample->phase(), Phase::signedOut);  // nothing signs a sample in again
}

TEST(TarnAccountSample, SampleOnlySwitchesAreIgnoredOutsideASampleAccount) {
    AccountFixture f;
    auto& a = *f.account;
    a.setSampleRefusesWrites("Refused.");
    a.setSampleBoardReadsCrossed({"web"});
    a.setSampleBoardError(APIError::notFound(), "web");
    a.sampleSignInAgain();
    EXPECT_EQ(a.sampleRefusesWrites(), std::nullopt);
    EXPECT_TRUE(a.sampleBoardReadsCrossed().empty());
    EXPECT_TRUE(a.boardErrors().empty());
    EXPECT_EQ(a.signIns(), 0);

    auto sample = makeSample(f.main);
    // On a sample the same switches take effect and read back as set.
    sample->setSampleRefusesWrites("Refused.");
    sample->setSampleBoardReadsCrossed({"web"});
    EXPECT_EQ(sample->sampleRefusesWrites(), "Refused.");
    EXPECT_EQ(sample->sampleBoardReadsCrossed(), std::set<std::string>{"web"});
}

}
