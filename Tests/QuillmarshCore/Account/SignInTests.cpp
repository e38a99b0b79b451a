/*
 * Checks the sign-in rules that need no network. These cover how a callback link is read against
 * the proof waiting for it, how a link is described without its values, how the published app list
 * decides whether browser sign-in is supported, and which step, source or move follows from that
 * support. The first two tests are table-driven, and each row streams its link into any failure to
 * show which one broke.
 */
#include "QuillmarshCore/Account/SignIn.h"

#include "PennoakCore/Client/PennoakClient.h"

#include <gtest/gtest.h>

namespace {

using Kind = SignIn::Callback::Kind;

TEST(SignInRules, ACallbackLinkIsReadAgainstThePendingProof) {
    // The pending proof carries state s1; only a link whose state matches it can yield a code.
    PKCE pending("verifier", "s1");
    struct Case {
        std::string link;
        bool pendingProof;
        SignIn::Callback expected;
    };
    const Case cases[] = {
        {"pennoak-quillmarsh://auth?state=s1&code=C", true, {Kind::code, "C"}},
        {"PENNOAK-Quillmarsh://auth?code=C&state=s1", true, {Kind::code, "C"}},
        {"pennoak-quillmarsh://auth?state=s2&code=C", true, {Kind::stale, ""}},
        {"pennoak-quillmarsh://auth?state=s1&code=C", false, {Kind::stale, ""}},
        {"pennoak-quillmarsh://auth", true, {Kind::stale, ""}},
        {"pennoak-quillmarsh://auth?state=s1&code=", true, {Kind::stale, ""}},
        {"pennoak-quillmarsh://auth?state=s1&code", true, {Kind::stale, ""}},
        {"pennoak-quillmarsh://auth?state=s1", true, {Kind::stale, ""}},
        {"pennoak-quillmarsh://auth?state&code=C", true, {Kind::stale, ""}},
        {"pennoak-quillmarsh://auth?state=s1&state=s2&code=C", true, {Kind::code, "C"}},
        {"pennoak-quillmarsh://auth?state=s2&state=s1&code=C", true, {Kind::stale, ""}},
        {"pennoak-quillmarsh://auth?state=s1&error=denied&code=C", true, {Kind::cancelled, ""}},
        {"pennoak-quillmarsh://auth?state=s1&error", true, {Kind::cancelled, ""}},
        {"pennoak-quillmarsh://auth?state=s2&error=denied", true, {Kind::stale, ""}},
        {"pennoak-quillmarsh://Auth?state=s1&code=C", true, {Kind::foreign, ""}},
        {"pennoak-quillmarsh://a%75th?state=s1&code=C", true, {Kind::foreign, ""}},
        {"https://auth?state=s1&code=C", true, {Kind::foreign, ""}},
        {"pennoak-quillmarsh:auth?state=s1&code=C", true, {Kind::foreign, ""}},
        {"not a url", true, {Kind::foreign, ""}},
        {"pennoak-quillmarsh://auth?state=s1&code=a%2Fb", true, {Kind::code, "a/b"}},
    };
    // Without a pending proof every row is read with nullopt, so even a well-formed link comes out
    // stale.
    for (const auto& c : cases)
        EXPECT_EQ(SignIn::read(c.link, c.pendingProof ? std::optional(pending) : std::nullopt), c.expected) << c.link;
}

TEST(SignInRules, ADescriptionTellsWhichItemsALinkHasAndNeverTheirValues) {
    struct Case {
        const char* link;
        const char* line;
    };
    const Case cases[] = {
        {"pennoak-quillmarsh://auth?code=secret-code&state=", "a sign-in link (code: yes, state: empty, error: no)"},
        {"pennoak-quillmarsh://auth?error&state=s", "a sign-in link (code: no, state: yes, error: empty)"},
        {"pennoak-quillmarsh://auth", "a sign-in link (code: no, state: no, error: no)"},
        {"https://example.com/auth?code=x", "not a sign-in link"},
        {"pennoak-quillmarsh://other?code=x", "not a sign-in link"},
        {"pennoak-quillmarsh:auth", "not a sign-in link"},
    };
    // For code, state and error, describe reports only yes, empty (an item with no value, or with
    // "=" and nothing after) or no, so the code's value never reaches the line. Another scheme,
    // another host or a missing "//" gives "not a sign-in link".
    for (const auto& c : cases) EXPECT_EQ(SignIn::describe(c.link), c.line) << c.link;
}

TEST(SignInRules, TheAppListDecidesSupportAndSupportTheNextStep) {
    using Pennoak::ConnectApp;
    using Support = SignIn::Support;
    // Support needs an app whose id matches exactly, case included, and whose callback is the
    // exact sign-in link. Another callback, an empty list or a not-found answer means unsupported.
    EXPECT_EQ(SignIn::support(Pennoak::ConnectApps{{ConnectApp{"quillmarsh", "Q", "pennoak-quillmarsh://auth"}}}),
              Support::supported());
    EXPECT_EQ(SignIn::support(Pennoak::ConnectApps{{ConnectApp{"quillmarsh", "Q", "pennoak-quillmarsh://other"}}}),
              Support::unsupported());
    EXPECT_EQ(SignIn::support(Pennoak::ConnectApps{{ConnectApp{"Quillmarsh", "Q", "pennoak-quillmarsh://auth"}}}),
              Support::unsupported());
    EXPECT_EQ(SignIn::support(Pennoak::ConnectApps{}), Support::unsupported());
    EXPECT_EQ(SignIn::support(APIError::notFound()), Support::unsupported());
    auto network = APIError::network("The Internet connection appears to be offline.");
    // A network failure leaves support unknown and carries the error's description, which the
    // retry step later shows.
    EXPECT_EQ(SignIn::support(network), Support::unknown(network.errorDescription()));

    using Step = SignIn::Step;
    // Supported leads to the browser and unsupported to borrowing a token. With unknown support
    // the second argument decides: {false, true} borrows, and {true, false} offers a retry with
    // the stored reason.
    EXPECT_EQ(SignIn::onConnect(Support::supported(), {}), (Step{Step::Kind::browser, ""}));
    EXPECT_EQ(SignIn::onConnect(Support::unsupported(), {}), (Step{Step::Kind::borrow, ""}));
    EXPECT_EQ(SignIn::onConnect(Support::unknown("why"), {false, true}), (Step{Step::Kind::borrow, ""}));
    EXPECT_EQ(SignIn::onConnect(Support::unknown("why"), {true, false}), (Step{Step::Kind::retry, "why"}));

    // Moving to an own sign-in needs known support and a current source of borrowed.
    EXPECT_TRUE(SignIn::canMoveToOwn(Support::supported(), SignIn::Source::borrowed));
    EXPECT_FALSE(SignIn::canMoveToOwn(Support::supported(), SignIn::Source::own));
    EXPECT_FALSE(SignIn::canMoveToOwn(std::nullopt, SignIn::Source::borrowed));
    // atLaunch gives own when both flags are set, borrowed when only the second is, and no source
    // when neither is.
    EXPECT_EQ(SignIn::atLaunch({true, true}), SignIn::Source::own);
    EXPECT_EQ(SignIn::atLaunch({false, true}), SignIn::Source::borrowed);
    EXPECT_EQ(SignIn::atLaunch({}), std::nullopt);
}

}
