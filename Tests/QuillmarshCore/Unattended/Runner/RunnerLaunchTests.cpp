#include "QuillmarshCore/Unattended/Runner/RunnerLaunch.h"

#include "Platform/Process.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "Support/TestSupport.h"

namespace {

using TestSupport::TempDir;
using TestSupport::writeFile;

RunnerLaunch plan(const RunnerLaunch::Environment& inherited, const std::string& path = "/bin") {
    return RunnerLaunch::plan("/usr/bin/node", "/s/runner/tollgrave-runner/", "/s/runner/tollgrave.config.json", path,
                              inherited);
}

TEST(RunnerLaunch, AnEmptyEnvironmentGivesExactlyTwelveVariables) {
    auto launch = plan({});
    EXPECT_EQ(launch.environment.size(), 12u);
    EXPECT_EQ(launch.environment.at("PATH"), "/bin");
    EXPECT_EQ(launch.environment.at("TOLLGRAVE_CONFIG"), "/s/runner/tollgrave.config.json");
    EXPECT_EQ(launch.environment.at("NO_COLOR"), "1");
    EXPECT_EQ(launch.environment.at("GIT_CONFIG_COUNT"), "4");
    EXPECT_EQ(launch.environment.at("GIT_CONFIG_VALUE_2"), "");
    EXPECT_EQ(launch.environment.at("GIT_CONFIG_VALUE_3"), "!gh auth git-credential");
    EXPECT_EQ(launch.executable, "/usr/bin/node");
    EXPECT_EQ(launch.arguments, std::vector<std::string>{"/s/runner/tollgrave-runner/bin/tollgrave.mjs"});
    EXPECT_EQ(RunnerLaunch::plan("/n", "/s/r", "/c", "", {}).arguments,
              std::vector<std::string>{"/s/r/bin/tollgrave.mjs"});
}

TEST(RunnerLaunch, InheritedVariablesAreFilteredAndReplaced) {
    RunnerLaunch::Environment inherited{
        {"TOLLGRAVE_CONFIG", "/old"},
        {"TOLLGRAVE_X", "1"},
        {"MAX_JOBS", "9"},
        {"max_jobs", "2"},
        {"PATH", "/usr/bin"},
        {"NO_COLOR", "0"},
        {"HOME", "/home/a"},
        {"GIT_CONFIG_COUNT", "7"},
        {"GIT_CONFIG_KEY_6", "x.y"},
        {"GIT_CONFIG_VALUE_6", "z"},
        {"GIT_CONFIG_GLOBAL", "/g"},
    };
    auto launch = plan(inherited, "");
    EXPECT_EQ(launch.environment.at("PATH"), "");
    EXPECT_EQ(launch.environment.at("TOLLGRAVE_CONFIG"), "/s/runner/tollgrave.config.json");
    EXPECT_EQ(launch.environment.at("NO_COLOR"), "1");
    EXPECT_EQ(launch.environment.at("max_jobs"), "2");
    EXPECT_EQ(launch.environment.at("HOME"), "/home/a");
    EXPECT_EQ(launch.environment.at("GIT_CONFIG_COUNT"), "4");
    for (const char* gone : {"TOLLGRAVE_X", "MAX_JOBS", "GIT_CONFIG_KEY_6", "GIT_CONFIG_VALUE_6", "GIT_CONFIG_GLOBAL"})
        EXPECT_FALSE(launch.environment.contains(gone)) << gone;
    EXPECT_EQ(plan(inherited), plan(inherited));
    auto changed = inherited;
    changed["HOME"] = "/home/b";
    EXPECT_NE(plan(inherited), plan(changed));
}

// git itself, under the plan's environment, asks only gh for GitHub credentials, whatever the
// person's own git configuration says.
TEST(RunnerLaunch, GitAsksOnlyGhForGitHubCredentials) {
    TempDir dir;
    auto bin = dir / "bin";
    std::filesystem::create_directories(bin);
    writeFile(bin / "gh", "#!/bin/sh\necho \"gh $*\" >> '" + (dir / "asked").string() +
                              "'\nprintf 'username=x\\npassword=from-gh\\n'\n");
    writeFile(bin / "other-helper", "#!/bin/sh\necho other >> '" + (dir / "asked").string() + "'\n");
    std::filesystem::permissions(bin / "gh", std::filesystem::perms::owner_all);
    std::filesystem::permissions(bin / "other-helper", std::filesystem::perms::owner_all);
    writeFile(dir / ".gitconfig", "[credential]\n\thelper = !" + (bin / "other-helper").string() +
                                      "\n[credential \"https://github.com\"]\n\thelper = !" +
                                      (bin / "other-helper").string() + "\n");

    auto launch = plan({{"HOME", dir.path().string()}}, bin.string() + ":/usr/bin:/bin");
    Process::Options options;
    options.executable = "/usr/bin/git";
    options.arguments = {"credential", "fill"};
    options.environment = launch.environment;
    options.standardInput = Process::Stream::pipe;
    options.input = "protocol=https\nhost=github.com\n\n";
    options.timeLimit = Process::Seconds(20);
    auto result = Process::run(options);
    EXPECT_EQ(result.status, 0) << result.error;
    EXPECT_NE(result.output.find("password=from-gh"), std::string::npos) << result.output;
    EXPECT_EQ(TestSupport::readFile(dir / "asked"), "gh auth git-credential get\n");
}

}
