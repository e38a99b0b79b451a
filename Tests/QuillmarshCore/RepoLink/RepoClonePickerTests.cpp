#include "QuillmarshCore/RepoLink/RepoClonePicker.h"

#include "Platform/Process.h"
#include "QuillmarshCore/Git/RunnerTool.h"

#include <gtest/gtest.h>

#include "Support/TestSupport.h"

namespace {

using RepoClone::Reading;
using CloneRepository = RepoClone::Repository;
using RepoClone::Source;
using namespace std::chrono_literals;

Date at(const char* text) { return *Iso8601::parse(text); }

CloneRepository repository(std::string slug, std::optional<std::string> description = std::nullopt) {
    CloneRepository made;
    made.slug = std::move(slug);
    made.description = std::move(description);
    return made;
}

GitHubCLI::Output output(int status, std::string out, std::string err = {}) {
    return GitHubCLI::Output{status, std::move(out), std::move(err)};
}

TEST(RepoClonePicker, FailedCallsAreSignedOutOrOneLine) {
    const std::pair<GitHubCLI::Output, Reading> cases[] = {
        {output(4, "", ""), Reading::signedOut()},
        {output(1, "", "error: run gh auth login first"), Reading::signedOut()},
        {output(1, "", "gh: Requires HTTP 401 something"), Reading::signedOut()},
        {output(1, "You are NOT LOGGED IN", ""), Reading::signedOut()},
        {output(1, "", "Bad credentials (HTTP 403)"), Reading::signedOut()},
        {output(1, "", "\n  \t\n  connection reset \n second line"), Reading::failed("connection reset")},
        {output(1, "", "x" + std::string(250, 'y')), Reading::failed("x" + std::string(199, 'y'))},
        {output(2, "nothing useful", ""), Reading::failed("gh stopped without saying why.")},
    };
    for (const auto& [failed, reading] : cases) EXPECT_EQ(RepoClone::failure(failed), reading) << failed.stderr;
}

TEST(RepoClonePicker, ParsesOrdersAndSkipsLines) {
    auto parsed = RepoClone::parseRepositories(
        "{\"full_name\":\"a/undated\"}\n"
        "  {\"full_name\":\"a/old\",\"pushed_at\":\"2019-01-01T00:00:00Z\",\"description\":\"\"}  \r\n"
        "not json\n"
        "{\"full_name\":\"a/first\",\"pushed_at\":\"2025-05-01T10:00:00Z\",\"private\":true,\"archived\":true}\n"
        "{\"full_name\":\"not a slug\"}\n"
        "{\"full_name\":\"a/fraction\",\"pushed_at\":\"2025-06-01T10:00:00.5Z\",\"fork\":\"yes\"}\n"
        "{\"full_name\":\"a/second\",\"pushed_at\":\"2025-05-01T10:00:00Z\",\"description\":\"Tools\",\"fork\":true}\n"
        "\n");
    ASSERT_TRUE(parsed);
    const std::vector<CloneRepository> expected{
        {"a/first", std::nullopt, true, false, true, at("2025-05-01T10:00:00Z")},
        {"a/second", "Tools", false, true, false, at("2025-05-01T10:00:00Z")},  // equal dates keep gh's order
        {"a/old", std::nullopt, false, false, false, at("2019-01-01T00:00:00Z")},
        {"a/undated", std::nullopt, false, false, false, std::nullopt},
        {"a/fraction", std::nullopt, false, false, false, std::nullopt},  // fractional seconds read as missing
    };
    EXPECT_EQ(*parsed, expected);
    EXPECT_EQ(expected[0].marks(), (std::vector<std::string>{"Private", "Archived"}));

    EXPECT_EQ(RepoClone::parseRepositories(" \n\t\n"), std::vector<CloneRepository>{});
    EXPECT_EQ(RepoClone::parseRepositories("[]"), std::nullopt);
}

TEST(RepoClonePicker, ReadsTheLoginThenTheList) {
    struct Case {
        std::vector<std::optional<GitHubCLI::Output>> answers;
        Reading expected;
    };
    const auto list = output(0, "{\"full_name\":\"me/app\"}\n");
    const Case cases[] = {
        {{std::nullopt}, Reading::notInstalled()},
        {{output(0, "me\n"), std::nullopt}, Reading::notInstalled()},
        {{output(4, "")}, Reading::signedOut()},
        {{output(0, " \n")}, Reading::failed("gh didn't say who is signed in.")},
        {{output(0, "me\n"), output(1, "", "HTTP 401: Bad credentials")}, Reading::signedOut()},
        {{output(0, "me\n"), output(0, "[]\n")}, Reading::failed("gh's list of repositories couldn't be read.")},
        {{output(0, "me\n"), list}, Reading::read("me", {repository("me/app")})},
    };
    for (const auto& c : cases) {
        std::vector<std::vector<std::string>> calls;
        auto answers = c.answers;
        RepoClone::GitHubRunner run = [&](const std::vector<std::string>& arguments, const std::filesystem::path& in) {
            EXPECT_EQ(in, "/work/here");
            calls.push_back(arguments);
            auto answer = answers.front();
            answers.erase(answers.begin());
            return answer;
        };
        EXPECT_EQ(RepoClone::read(run, "/work/here"), c.expected);
        EXPECT_TRUE(answers.empty()) << "calls made: " << calls.size();
        EXPECT_EQ(calls.front(), (std::vector<std::string>{"api", "user", "--jq", ".login"}));
        if (calls.size() == 2) { EXPECT_EQ(calls[1], RepoClone::listArguments()); }
    }
}

TEST(RepoClonePicker, DebiansGhWithAnEmptyHomeIsSignedOut) {
    if (!RunnerTool::isExecutableFile("/usr/bin/gh")) GTEST_SKIP() << "gh is not installed";
    TestSupport::TempDir home;
    RunnerTool::Environment environment{
        {"HOME", home.path().string()}, {"PATH", "/usr/bin:/bin"}, {"GH_CONFIG_DIR", (home / "gh").string()}};
    RepoClone::GitHubRunner run = [&](const std::vector<std::string>& arguments, const std::filesystem::path& in) {
        return RunnerTool::execute("/usr/bin/gh", arguments, in, environment, 20);
    };
    EXPECT_EQ(RepoClone::read(run, home.path()), Reading::signedOut());
}

TEST(RepoClonePicker, MatchingKeepsRepositoriesHoldingEveryWord) {
    const std::vector<CloneRepository> list{repository("me/api-client", "HTTP library"),
                                       repository("me/client", "The API's client"), repository("me/api"),
                                       repository("me/web", "client for the api")};
    auto slugs = [](const std::vector<CloneRepository>& found) {
        std::vector<std::string> out;
        for (const auto& repository : found) out.push_back(repository.slug);
        return out;
    };
    EXPECT_EQ(slugs(RepoClone::matching(list, "  API  Client ")),
              (std::vector<std::string>{"me/api-client", "me/client", "me/web"}));
    EXPECT_EQ(RepoClone::matching(list, " \t "), list);
}

TEST(RepoClonePicker, RowsShowEachRepositoryOnce) {
    const auto board = Source::fromSlug("team/board-app");
    const std::vector<CloneRepository> list{repository("Owner/Name"), repository("team/board-app"),
                                       repository("me/tool", "app helper")};
    struct Case {
        std::string query;
        RepoClone::Rows expected;
    };
    const Case cases[] = {
        {"", {std::nullopt, board, {list[0], list[2]}}},
        {"owner/name", {std::nullopt, std::nullopt, {list[0]}}},  // listed: no typed row
        {"team/board-app", {std::nullopt, board, {}}},            // the board's: neither list nor typed row
        {"other/thing", {Source::fromSlug("other/thing"), std::nullopt, {}}},
        {"app", {std::nullopt, board, {list[2]}}},
        // A full address hides the lists.
        {" git@host.example:x/y.git ", {RepoClone::source("git@host.example:x/y.git"), std::nullopt, {}}},
    };
    for (const auto& c : cases) EXPECT_EQ(RepoClone::rows(c.query, board, list), c.expected) << c.query;
    EXPECT_EQ(RepoClone::rows("", board, list).sources().size(), 3u);
}

TEST(RepoClonePicker, PushedAges) {
    const auto now = at("2025-05-10T12:00:00Z");
    EXPECT_EQ(RepoClone::pushed(now - 59s, now), "pushed just now");
    EXPECT_EQ(RepoClone::pushed(now + 1h, now), "pushed just now");
    EXPECT_EQ(RepoClone::pushed(now - 60s, now), "pushed 1m ago");
    EXPECT_EQ(RepoClone::pushed(now - 3 * 24h, now), "pushed 3d ago");
}

}
