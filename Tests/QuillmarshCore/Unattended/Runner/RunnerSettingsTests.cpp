#include "QuillmarshCore/Unattended/Runner/RunnerSettings.h"

#include <gtest/gtest.h>

#include "Support/TestSupport.h"

namespace {

using TestSupport::readFile;
using TestSupport::TempDir;
using TestSupport::writeFile;

TEST(RunnerSettings, MissingOrMalformedFilesGiveDefaults) {
    TempDir dir;
    const RunnerSettings defaults;
    EXPECT_EQ(RunnerSettings::load(dir / "runner.json"), defaults);
    for (const char* text : {"[1,2]", "not json", ""}) {
        writeFile(dir / "runner.json", text);
        EXPECT_EQ(RunnerSettings::load(dir / "runner.json"), defaults) << text;
    }
    EXPECT_FALSE(defaults.enabled);
    EXPECT_EQ(defaults.maxJobs, 5);
    for (auto stranger : TestSupport::strangers) {
        TestSupport::place(stranger, dir / "runner.json");
        EXPECT_EQ(RunnerSettings::load(dir / "runner.json"), defaults) << TestSupport::describe(stranger);
    }
}

TEST(RunnerSettings, EachKeyIsReadOnItsOwn) {
    struct Case {
        const char* json;
        RunnerSettings expected;
    };
    const Case cases[] = {
        {R"({"maxJobs": 0})", {false, 1, std::nullopt, {}}},
        {R"({"maxJobs": 40})", {false, 16, std::nullopt, {}}},
        {R"({"maxJobs": "3"})", {false, 5, std::nullopt, {}}},
        {R"({"maxJobs": -99999999999999})", {false, 1, std::nullopt, {}}},
        {R"({"enabled": "yes", "maxJobs": 7})", {false, 7, std::nullopt, {}}},
        {R"({"enabled": true, "folder": ""})", {true, 5, std::nullopt, {}}},
        {R"({"folder": "\/Users\/a\/runner", "confirmed": ["environment", "githubConnected", "environment"]})",
         {false, 5, "/Users/a/runner", {"environment", "githubConnected"}}},
        {R"({"confirmed": "environment", "other": 1})", {false, 5, std::nullopt, {}}},
    };
    TempDir dir;
    for (const auto& c : cases) {
        writeFile(dir / "runner.json", c.json);
        EXPECT_EQ(RunnerSettings::load(dir / "runner.json"), c.expected) << c.json;
    }
    EXPECT_EQ(RunnerSettings(false, -2, std::nullopt, {}).maxJobs, 1);
}

TEST(RunnerSettings, SavesSortedEscapedAndReadsBack) {
    TempDir dir;
    auto file = dir / "support" / "deeper" / "runner.json";
    RunnerSettings settings(true, 3, "/a/b", {"githubConnected", "environment"});
    settings.save(file);
    auto text = readFile(file);
    EXPECT_NE(text.find(R"("\/a\/b")"), std::string::npos) << text;
    EXPECT_LT(text.find("environment"), text.find("githubConnected"));
    EXPECT_LT(text.find("\"confirmed\""), text.find("\"enabled\""));
    EXPECT_EQ(RunnerSettings::load(file), settings);

    settings.folder.reset();
    settings.save(file);
    EXPECT_EQ(readFile(file).find("folder"), std::string::npos);
}

TEST(RunnerPaths, DerivesEveryPlaceFromTheSupportFolder) {
    RunnerPaths paths{"/s"};
    EXPECT_EQ(paths.settings(), "/s/runner.json");
    EXPECT_EQ(paths.clone(), "/s/runner/tollgrave-runner/");
    EXPECT_EQ(paths.config(), "/s/runner/tollgrave.config.json");
    EXPECT_EQ(paths.keyFile(), "/s/runner/runner.key");
    EXPECT_EQ(paths.pidFile(), "/s/runner/runner.pid");
    EXPECT_EQ(paths.source(RunnerSettings()), paths.clone());
    EXPECT_EQ(paths.source(RunnerSettings(true, 5, "/own/checkout", {})), "/own/checkout/");
}

TEST(RunnerRepos, SlugsOnlyWhatTheRulesAllow) {
    struct Case {
        std::string origin;
        std::optional<std::string> slug;
    };
    const Case cases[] = {
        {"https://github.com/Owner/Repo.git", "Owner/Repo"},
        {"https://github.com/Owner/Repo/", "Owner/Repo"},
        {"  git@github.com:Owner/Repo.git\n", "Owner/Repo"},
        {"ssh://git@github.com/Owner/Repo", "Owner/Repo"},
        {"HTTPS://www.GitHub.com/o/r", "o/r"},
        {"https://user:secret@github.com/o/r", "o/r"},
        {"https://github.com/o/r.GIT", "o/r.GIT"},
        {"ftp://github.com/o/r", std::nullopt},
        {"https://github.com:443/o/r", std::nullopt},
        {"https://gitlab.com/o/r", std::nullopt},
        {"https://github.com/o/r/tree/main", std::nullopt},
        {"https://github.com/o_wner/r", std::nullopt},
        {"https://github.com/o/..", std::nullopt},
        {"https://github.com/" + std::string(40, 'a') + "/r", std::nullopt},
        {"https://github.com/o/my repo", std::nullopt},
        {"", std::nullopt},
        {"github.com/o/r", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(RunnerRepos::slug(c.origin), c.slug) << c.origin;
}

TEST(RunnerRepos, ListsDistinctSlugsCaselesslySorted) {
    EXPECT_EQ(RunnerRepos::list({"https://github.com/Beta/x", "https://github.com/alpha/y", "git@github.com:beta/X.git",
                                 "https://example.com/a/b"}),
              (std::vector<std::string>{"alpha/y", "Beta/x"}));
}

}
