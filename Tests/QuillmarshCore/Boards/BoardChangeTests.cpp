/*
 * Checks how BoardChange turns a failed board rename or delete into a Failure value, a sentence
 * for the user and a retry flag, and how it checks new names and typed confirmations. The first
 * test sends real HTTP requests through the client to a loopback server that answers each one with
 * a canned status and JSON body. That covers the whole path from status and error code to Failure,
 * including a port nobody listens on. The other tests call the pure helpers directly: sentences
 * for name clashes, rename rules, confirmation matching, delete texts, which deleted boards stay
 * hidden, and the focus order between fields.
 */
#include "QuillmarshCore/Boards/BoardChange.h"

#include "Platform/CurlHTTPSession.h"
#include "PennoakCore/Models/SetupEndpoints.h"
#include "Support/LoopbackServer.h"

#include <gtest/gtest.h>

namespace {

using BoardChange::Failure;
using BoardChange::Kind;
using TestSupport::LoopbackServer;
using TestSupport::Reply;

// Builds a board reference whose id, slug and name are all the given slug, in one fixed org; the
// tests vary only the slug and the personal flag.
Pennoak::ProjectRef ref(std::string slug, bool personal = false) { return {slug, slug, slug, "o1", "Acme", personal}; }

TEST(BoardChange, RefusalsFromTheRealClient) {
    LoopbackServer server;
    PennoakClient client(server.url(), "tok", std::make_shared<CurlHTTPSession>());
    // Queues one reply, runs a delete through the client and converts whatever it throws. If the
    // delete returns normally, the lambda records a test failure and returns an Other placeholder
    // so the table loop can go on.
    const auto refusalOf = [&](Reply reply) {
        server.answer(reply);
        try {
            SetupEndpoints::deleteBoard(client, "web", "Web");
        } catch (...) { return BoardChange::failure(std::current_exception()); }
        ADD_FAILURE() << "no refusal";
        return Failure{Failure::Other{""}};
    };
    const std::string personal =
        R"({"error":"board_exists","message":"Taken.","project":{"id":"p1","slug":"me","name":"Mine","orgId":"p","orgName":"P","personal":true}})";
    // A 409 whose body names a personal project gives a clash sentence that calls the board
    // Personal rather than by its stored name.
    auto refused = refusalOf(Reply{409, personal});
    EXPECT_EQ(BoardChange::sentence(refused, Kind::rename, "Mine", "Team"),
              "Another board here is already called \u2018Personal\u2019.");

    struct Case {
        Reply reply;
        Failure expected;
        bool retry;
    };
    // Each row pairs a reply with the expected Failure and whether a retry is offered. Only the
    // rate limit (429) and the unavailable server (503) can be retried. An error code not in the
    // table keeps the server's own message word for word.
    const Case cases[] = {
        {{429, R"({"error":"rate_limited","message":"Slow."})"}, {Failure::Simple::throttled}, true},
        {{503, "{}"}, {Failure::Simple::busy}, true},
        {{404, "{}"}, {Failure::Simple::gone}, false},
        {{400, R"({"error":"confirm_mismatch","message":"No."})"}, {Failure::Simple::nameChanged}, false},
        {{400, R"({"error":"bad_name","message":"That name won't do."})"},
         {Failure::Other{"That name won't do."}},
         false},
        {{401, "{}"}, {Failure::Simple::signedOut}, false},
    };
    for (const auto& c : cases) {
        const auto got = refusalOf(c.reply);
        EXPECT_EQ(got, c.expected) << c.reply.status;
        EXPECT_EQ(BoardChange::canRetry(got), c.retry) << c.reply.status;
    }

    // Creating and then destroying a server leaves a URL on a port that no longer listens, so the
    // request fails before any reply and must map to offline.
    auto closed = std::make_unique<LoopbackServer>();
    const auto url = closed->url();
    closed.reset();
    PennoakClient unreachable(url, "tok", std::make_shared<CurlHTTPSession>());
    try {
        SetupEndpoints::deleteBoard(unreachable, "web", "Web");
        ADD_FAILURE() << "reached a closed port";
    } catch (...) {
        const auto got = BoardChange::failure(std::current_exception());
        EXPECT_EQ(got, Failure{Failure::Simple::offline});
        EXPECT_EQ(BoardChange::sentence(got, Kind::remove, "", ""), "Can't reach Pennoak. Nothing was deleted.");
    }
}

TEST(BoardChange, ExistsSentencesNameTheBoard) {
    const Failure unnamed{Failure::Exists{}};
    // An Exists failure without a project falls back to the name the user typed. Here the typed
    // name differs from the current one only in letter case, so the sentence explains that
    // changing only the capitals is refused.
    EXPECT_EQ(BoardChange::sentence(unnamed, Kind::rename, "TEAM", "Team"),
              "Another board here is also called \u2018Team\u2019, so changing only its capitals isn't allowed. Pick "
              "a different name.");
    // In the other case the typed name is quoted after trimming its outer spaces and newline. An
    // Exists that carries a project quotes that project's name instead, as the next check shows.
    EXPECT_EQ(BoardChange::sentence(unnamed, Kind::rename, " Ops\n", "Team"),
              "Another board here is already called \u2018Ops\u2019.");
    EXPECT_EQ(BoardChange::sentence(Failure{Failure::Exists{ref("ops")}}, Kind::rename, "Ops", "Team"),
              "Another board here is already called \u2018ops\u2019.");
    EXPECT_EQ(BoardChange::sentence({Failure::Simple::signedOut}, Kind::rename, "", ""),
              "You're signed out of Pennoak. Sign in again; nothing was changed.");
}

TEST(BoardChange, NamesAndConfirmation) {
    // A rename is refused when the trimmed name equals the current one, when it is blank, or at 61
    // characters. A change of letter case alone still counts as a new name.
    EXPECT_FALSE(BoardChange::canRename("  Team  ", "Team"));
    EXPECT_TRUE(BoardChange::canRename("team", "Team"));
    EXPECT_FALSE(BoardChange::canRename(std::string(61, 'x'), "Team"));
    EXPECT_FALSE(BoardChange::canRename(" \n", "Team"));
    EXPECT_EQ(NewBoard::message(*BoardChange::renameProblem(std::string(61, 'x'))), "Keep it under 60 characters.");

    // Leading spaces and a trailing tab are ignored when matching. A trailing newline, a doubled
    // inner space or different letter case each count as a mismatch, and whitespace alone counts
    // as empty.
    const std::pair<const char*, BoardChange::Match> typed[] = {
        {"  Web Team\t", BoardChange::Match::matched},
        {"web team", BoardChange::Match::mismatched},
        {"   ", BoardChange::Match::empty},
        {"Web Team\n", BoardChange::Match::mismatched},
        {"Web  Team", BoardChange::Match::mismatched},
    };
    for (const auto& [text, expected] : typed) EXPECT_EQ(BoardChange::match(text, "Web Team"), expected) << text;
    EXPECT_TRUE(BoardChange::matches("Cafe\u0301", "Caf\u00E9"));  // canonically equal
    // While nothing has been typed there is no hint at all.
    EXPECT_EQ(BoardChange::matchHint(BoardChange::Match::empty), std::nullopt);
}

TEST(BoardChange, DeleteTexts) {
    // The consequence sentence names the board and puts its open-log count in brackets.
    EXPECT_EQ(BoardChange::consequence("Web", 3, std::nullopt),
              "Every log on Web (3 still open), with its notes and labels, is deleted for everyone who uses it. There "
              "is no undo.");
    // With no affected places the local line is left out. Places are joined with commas and a
    // final "and", and the places left with no board are named after a semicolon.
    EXPECT_EQ(BoardChange::onThisMac({}, {}, false), std::nullopt);
    EXPECT_EQ(BoardChange::onThisMac({"A", "B", "C"}, {"B"}, false),
              "On this Mac it comes off A, B and C; B has no board after.");
    // The third flag adds the sentence about terminals that stop filing, even when no places are
    // listed.
    EXPECT_EQ(BoardChange::onThisMac({}, {"B"}, true), "Terminals filing to it stop filing.");
    EXPECT_EQ(BoardChange::deletedLine("Web", {"A", "B"}),
              "Deleted \u2018Web\u2019 and its logs. A and B have no board now.");
}

TEST(BoardChange, OfferingDeletedBoardsAndFocus) {
    const std::vector<Pennoak::ProjectRef> refs{ref("web"), ref("me", true)};
    // A deleted board is offered again only when the loaded list holds it, it is not personal and
    // the third flag is clear. A list that hasn't loaded (nullopt) offers nothing.
    EXPECT_TRUE(BoardChange::offered("web", refs, false));
    EXPECT_FALSE(BoardChange::offered("web", refs, true));
    EXPECT_FALSE(BoardChange::offered("me", refs, false));
    EXPECT_FALSE(BoardChange::offered("gone", refs, false));
    EXPECT_FALSE(BoardChange::offered("web", std::nullopt, false));

    const BoardChange::Deleted deleted{{"web", "x"}, {"old", "y"}};
    EXPECT_FALSE(BoardChange::isDeleted("web", deleted, refs));  // the list shows it again
    // stillDeleted drops the entries that show up in the list again, but keeps every entry when no
    // list is known.
    EXPECT_EQ(BoardChange::stillDeleted(deleted, refs), (BoardChange::Deleted{{"old", "y"}}));
    EXPECT_EQ(BoardChange::stillDeleted(deleted, std::nullopt), deleted);

    using F = BoardChange::Focus;
    // The two flags pick the next focus. From confirm it goes back to name. From name it goes to
    // confirm when the second flag is set, and otherwise to pick-another.
    EXPECT_EQ(BoardChange::next(F::confirm, true, false), F::name);
    EXPECT_EQ(BoardChange::next(F::name, true, true), F::confirm);
    EXPECT_EQ(BoardChange::next(F::name, true, false), F::pickAnother);
    EXPECT_EQ(BoardChange::next(F::pickAnother, false, false), F::cancel);  // counts as the name field
}

}
