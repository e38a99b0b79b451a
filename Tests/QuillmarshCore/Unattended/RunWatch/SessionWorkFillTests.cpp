#include "QuillmarshCore/Unattended/RunWatch/SessionWorkFill.h"

#include <gtest/gtest.h>

namespace {

CloudSession cloud(const std::string& id) { return *CloudSession::fromLink("https://claude.ai/code/" + id); }

RunWatch::State::Session recorded(std::optional<std::string> id, const std::string& cloudId, bool finished = false) {
    return {2, "reviewer", std::move(id), cloud(cloudId), finished};
}

SessionWork::Session session(std::string id, std::optional<Url> url = std::nullopt) {
    SessionWork::Session made;
    made.id = std::move(id);
    made.url = std::move(url);
    made.state = SessionWork::SessionState::ended("done");
    return made;
}

TEST(SessionWorkFill, AppendsUnmatchedSessionsAndFillsOnlyMissingLinks) {
    SessionWork view;
    view.sessions = {session("s1"), session("s2", cloud("session_old").url)};
    view.waiting = SessionWork::Waiting{"s1"};
    const auto before = view;

    RunWatch::fill(view, {recorded(std::nullopt, "session_old")}, true);
    EXPECT_EQ(view, before);  // its link names an existing session: nothing changes

    RunWatch::fill(view, {recorded("s1", "session_a"), recorded("s2", "session_b"), recorded("s3", "session_c"),
                          recorded("s3", "session_d"), recorded(std::nullopt, "session_e", true)},
                   true);
    ASSERT_EQ(view.sessions.size(), 4u);
    EXPECT_EQ(view.sessions[0].url, cloud("session_a").url);
    EXPECT_EQ(view.sessions[0].state, SessionWork::SessionState::ended("done"));
    EXPECT_EQ(view.sessions[1].url, cloud("session_old").url);  // a link already there stays
    EXPECT_EQ(view.waiting->url, cloud("session_a").url);
    const auto& added = view.sessions[2];
    EXPECT_EQ(added.id, "s3");
    EXPECT_EQ(added.client, "cloud");
    EXPECT_EQ(added.round, 2);
    EXPECT_EQ(added.role, Pennoak::SessionRole::of("reviewer"));
    EXPECT_EQ(added.url, cloud("session_c").url);  // the second s3 matched the first
    EXPECT_EQ(added.state, SessionWork::SessionState::working());
    EXPECT_EQ(view.sessions[3].id, "session_e");
    EXPECT_EQ(view.sessions[3].state, SessionWork::SessionState::ended());  // finished

    SessionWork quiet;
    RunWatch::fill(quiet, {recorded("s9", "session_f")}, false);
    EXPECT_EQ(quiet.sessions.at(0).state, SessionWork::SessionState::ended());
}

}
