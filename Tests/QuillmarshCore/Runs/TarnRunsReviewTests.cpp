/*
 * Tests the store's review writes (approve, answer, clear an answer, set reviewers), its comments
 * and its artifact fetching, against the loopback server through RunsFixture, and also a sample
 * account's store. For writes, it checks how a refusal reads, that each write moves the run's
 * write counter by two, and that a refusal leaves the held record unchanged. Comments change the
 * held record locally and then reload the run. File bytes are cached per run and artifact id,
 * while stream links are asked for every time.
 */
#include "RunsFixture.h"

#include <gtest/gtest.h>

using namespace RunsTesting;

namespace {

// The refusal sentence expected whenever the service answers 404.
const std::string gone = "That run, or that part of it, is gone, or you can no longer see it.";

// An artifact named after its id, whose bytes the server serves at "/files/" plus the id.
Pennoak::Artifact artifact(const std::string& id) { return {id, id + ".png", "image/png", 4, "/files/" + id}; }

// Gives "(no refusal)" for a success, so a success never matches an expected refusal sentence.
template <class T>
std::string refusalOf(const Refusable<T>& answer) {
    return answer ? "(no refusal)" : answer.error().sentence;
}

}

// A 409 with a message shows that message as it is. An empty message, or another status, gets the
// generic error sentence with the status, and 404 gets `gone`.
TEST(TarnRunsReview, ARefusedWriteShowsTheServicesWordsOrOurs) {
    struct Case {
        TestSupport::Reply reply;
        std::string sentence;
    };
    const std::vector<Case> cases = {
        {{409, R"({"message":"Bo approved it a moment ago."})"}, "Bo approved it a moment ago."},
        {{409, R"({"message":""})"}, "pennoak returned an error (409): "},
        {{404, "{}"}, gone},
        {{500, R"({"message":"Down"})"}, "pennoak returned an error (500): Down"},
    };
    RunsFixture f;
    f.loadList({summaryJson("R", "awaiting_review")});
    f.route("GET " + runsPath + "/R", json(detailJson("R", "awaiting_review")));
    f.finish(f.runs->loadRun("R"));
    auto record = f.runs->details().at("R");
    // Every approve, though refused, moves the counter by two, so after n rows it reads 2n; the
    // held record stays as loaded.
    std::int64_t counter = 0;
    for (const auto& c : cases) {
        f.route("POST " + runsPath + "/R/approve", c.reply);
        EXPECT_EQ(f.finish(f.runs->approve("R")), refuse(c.sentence)) << c.reply.status;
        EXPECT_EQ(f.writes("R"), counter += 2);
        EXPECT_EQ(f.runs->details().at("R"), record);
    }

    // The other writes reach their own calls and file the answer like approving.
    f.route("PUT " + runsPath + "/R/decisions/d1", json(detailJson("R", "awaiting_review", 2)));
    // An empty answer and note are still sent, as empty strings. The record the service answers
    // with then replaces both the held record and the list's row.
    EXPECT_EQ(f.finish(f.runs->answer("R", "d1", "", "")), Refusable<>());
    EXPECT_EQ(Json::parse(f.requestsTo("PUT " + runsPath + "/R/decisions/d1").at(0).body),
              Json::parse(R"({"answer":"","note":""})"));
    EXPECT_EQ(f.runs->details().at("R"), detail("R", "awaiting_review", 2));
    EXPECT_EQ(f.runs->runs().at(0), detail("R", "awaiting_review", 2).summary);
    f.route("DELETE " + runsPath + "/R/decisions/d1", json(detailJson("R")));
    EXPECT_EQ(f.finish(f.runs->clearAnswer("R", "d1")), Refusable<>());
    f.route("PUT " + runsPath + "/R/reviewers", json(detailJson("R")));
    EXPECT_EQ(f.finish(f.runs->setReviewers("R", {"u3", "u2"})), Refusable<>());
    EXPECT_EQ(Json::parse(f.requestsTo("PUT " + runsPath + "/R/reviewers").at(0).body),
              Json::parse(R"({"reviewerIds":["u3","u2"]})"));
    // Three more successful writes, two counter steps each.
    EXPECT_EQ(f.writes("R"), counter + 6);

    // A refused token signs the account out, whatever the sentence.
    f.route("POST " + runsPath + "/R/approve", Reply{401, "{}"});
    // The 401 answer signs the account out, whatever its body.
    f.finish(f.runs->approve("R"));
    EXPECT_EQ(f.account->phase(), TarnAccount::Phase::signedOut);
}

// If the run's record is not held, a comment changes nothing locally and the run is then loaded.
// If it is held, the posted comment is added once and the count raised before the reload answers.
// An id already listed is not added again.
TEST(TarnRunsReview, CommentsChangeTheHeldRecordAndReloadIt) {
    RunsFixture f;
    f.loadList({summaryJson("R")});
    const std::string reload = "GET " + runsPath + "/R";
    auto posted = Json::parse(
        R"({"id":"c2","body":"Looks good","ref":"tab:run","createdAt":"2026-03-02T08:00:00Z","mine":true})");
    f.route("POST " + runsPath + "/R/comments", json(posted));

    // Not loaded: nothing changes here, and the run is loaded.
    f.route(reload, held(json(detailJson("R"))));
    auto asked = f.server.requests().size();
    auto posting = f.runs->postComment("R", "Looks good", "tab:run");
    f.waitFor([&] { return f.server.requests().size() == asked + 2; });  // the comment, then the reload
    EXPECT_TRUE(f.runs->details().empty());
    f.server.release();
    // postComment answers with the comment the service returned, once the held reload is released.
    EXPECT_EQ(f.finish(posting).value(), Pennoak::RunComment::fromJson(posted));
    EXPECT_EQ(Json::parse(f.requestsTo("POST " + runsPath + "/R/comments").at(0).body),
              Json::parse(R"({"body":"Looks good","ref":"tab:run"})"));
    ASSERT_TRUE(f.runs->details().contains("R"));

    // Loaded: the new comment is added once, before the reload answers.
    auto postAndLook = [&] {
        auto before = f.server.requests().size();
        auto task = f.runs->comment("R", "Looks good", "tab:run");
        f.waitFor([&] { return f.server.requests().size() == before + 2; });
        auto seen = f.runs->details().at("R");
        f.server.release();
        EXPECT_EQ(f.finish(task), Refusable<>());
        return seen;
    };
    auto seen = postAndLook();
    ASSERT_EQ(seen.comments.size(), 2u);
    EXPECT_EQ(seen.comments[1].id, "c2");
    EXPECT_EQ(seen.summary.commentCount, 2);
    posted["id"] = "c1";  // already listed
    f.route("POST " + runsPath + "/R/comments", json(posted));
    seen = postAndLook();
    // The record already lists c1, so posting a comment with id c1 leaves one comment and a count
    // of 1.
    EXPECT_EQ(seen.comments.size(), 1u);
    EXPECT_EQ(seen.summary.commentCount, 1);

    // Deleting at a count of 0 leaves 0.
    auto none = detailJson("R");
    none["commentCount"] = 0;
    f.route(reload, json(none));
    f.finish(f.runs->loadRun("R"));
    f.route("DELETE " + runsPath + "/R/comments/c1", Reply{204, ""});
    f.route(reload, held(json(none)));
    auto before = f.server.requests().size();
    auto deleting = f.runs->deleteComment("R", "c1");
    f.waitFor([&] { return f.server.requests().size() == before + 2; });
    // Before the reload answers, the comment is already gone and the count stays at 0.
    EXPECT_TRUE(f.runs->details().at("R").comments.empty());
    EXPECT_EQ(f.runs->details().at("R").summary.commentCount, 0);
    f.server.release();
    EXPECT_EQ(f.finish(deleting), Refusable<>());

    // Deleting a comment the service does not know answers 404, and so the `gone` sentence.
    f.route("DELETE " + runsPath + "/R/comments/c9", Reply{404, "{}"});
    EXPECT_EQ(f.finish(f.runs->deleteComment("R", "c9")), refuse(gone));
    EXPECT_EQ(f.writes("R"), std::nullopt);  // comments are no writes of the run
}

// R1's a1 is fetched once and then served from the cache. R2's a1 is fetched separately despite
// the same id, and R1's still comes from the cache afterwards.
TEST(TarnRunsReview, FilesAreFetchedOncePerRunAndStreamLinksEveryTime) {
    RunsFixture f;
    f.route("GET /files/a1", Reply{200, "PNG1", "image/png"});
    EXPECT_EQ(f.finish(f.runs->data("R1", artifact("a1"))).value(), "PNG1");
    EXPECT_EQ(f.finish(f.runs->data("R1", artifact("a1"))).value(), "PNG1");
    f.route("GET /files/a1", Reply{200, "PNG2", "image/png"});
    EXPECT_EQ(f.finish(f.runs->data("R2", artifact("a1"))).value(), "PNG2");  // the same id in another run
    EXPECT_EQ(f.requestsTo("GET /files/a1").size(), 2u);
    // The fetch asks for the artifact's own type in its Accept header.
    EXPECT_EQ(f.requestsTo("GET /files/a1").at(0).header("Accept"), "image/png");
    EXPECT_EQ(f.finish(f.runs->data("R1", artifact("a1"))).value(), "PNG1");

    f.route("GET /files/a9", Reply{404, "{}"});
    EXPECT_EQ(refusalOf(f.finish(f.runs->data("R1", artifact("a9")))), gone);
    // A refused fetch leaves nothing in the cache for that run and artifact.
    EXPECT_EQ(f.runs->files().find("R1", "a9"), nullptr);

    const std::string link = "POST " + runsPath + "/R1/artifacts/a1/link";
    f.route(link, json(Json::parse(R"({"url":"https://cdn.example/v/a1","expiresAt":"2026-03-02T09:00:00Z"})")));
    // Stream links are never cached: two calls make two requests.
    EXPECT_EQ(f.finish(f.runs->streamURL("R1", artifact("a1"))).value().text, "https://cdn.example/v/a1");
    EXPECT_EQ(f.finish(f.runs->streamURL("R1", artifact("a1"))).value().text, "https://cdn.example/v/a1");
    EXPECT_EQ(f.requestsTo(link).size(), 2u);

    // Signed out, only what the cache holds is there.
    f.finish(f.account->signOut());
    // After signing out, bytes given through showSample are still served. An uncached file and any
    // stream link are refused with a sign-in sentence.
    f.runs->showSample({{"R1", {{"a1", "sample"}}}});
    EXPECT_EQ(f.finish(f.runs->data("R1", artifact("a1"))).value(), "sample");
    EXPECT_EQ(refusalOf(f.finish(f.runs->data("R2", artifact("a1")))), "Sign in to see this run's files.");
    EXPECT_EQ(refusalOf(f.finish(f.runs->streamURL("R1", artifact("a1")))), "Sign in to play this run's videos.");
}

// The sample account's store runs on a manual executor, and its tasks are read with get(). It
// serves only the bytes it was shown; another run's file and stream links are refused with
// sample-data sentences.
TEST(TarnRunsReview, SampleDataServesOnlyItsOwnFiles) {
    auto main = std::make_shared<Async::ManualExecutor>();
    auto account = TarnAccount::sample(
        main, TarnAccount::Sample{Pennoak::Me::fromJson(Json::parse(personJson("u1"))), {}, {}, nullptr});
    auto runs = TarnRuns::make(main, account);
    runs->showSample({{"R1", {{"a1", "sample bytes"}}}});
    EXPECT_EQ(runs->data("R1", artifact("a1")).get(), "sample bytes");
    EXPECT_EQ(refusalOf(runs->data("R2", artifact("a1")).get()), "Sample data has no files to fetch.");
    EXPECT_EQ(refusalOf(runs->streamURL("R1", artifact("a1")).get()), "Sample data has no videos to play.");
}
