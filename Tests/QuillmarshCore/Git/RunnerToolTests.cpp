#include "QuillmarshCore/Git/RunnerTool.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <thread>

#include "Support/TestSupport.h"

namespace {

using namespace std::chrono_literals;
using Answer = RunnerTool::LoginShellAnswer;
using TestSupport::TempDir;
using TestSupport::writeFile;

void writeExecutable(const std::filesystem::path& path, const std::string& contents) {
    writeFile(path, contents);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// A temporary HOME whose login profiles print a banner and set PATH and a few variables.
struct LoginHome {
    TempDir dir;
    std::string home = dir.path().string();
    LoginHome() {
        std::string profile = "echo 'Welcome, __QM_END__ friend'\n"
                              "export PATH=\"/login/one:relative:.:/login/one:/usr/bin:/bin\"\n"
                              "export QM_EMPTY=''\nexport QM_SET=from-profile\nexport QM_OTHER=1\n";
        writeFile(dir / ".bash_profile", profile);
        writeFile(dir / ".zshrc", profile);
    }
    RunnerTool::Environment environment(const std::string& shell) const {
        return {{"HOME", home}, {"SHELL", shell}, {"PATH", "/usr/bin:/inherited/x"}};
    }
    std::string fallbacks() const {
        return "/opt/homebrew/bin:/usr/local/bin:" + home + "/.local/bin:" + home + "/.claude/local:" + home + "/bin";
    }
};

TEST(RunnerToolLogin, PathOfRealBashAndZshIsAbsoluteAndDeduplicated) {
    LoginHome login;
    for (const char* shell : {"/bin/bash", "/usr/bin/zsh"}) {
        EXPECT_EQ(RunnerTool::loginPath(login.environment(shell), 20),
                  "/login/one:/usr/bin:/bin:/inherited/x:" + login.fallbacks() + ":/usr/sbin:/sbin")
            << shell;
    }
}

TEST(RunnerToolLogin, PathFallsBackWithoutAShell) {
    LoginHome login;
    RunnerTool::Environment inherited{{"HOME", login.home},
                                      {"SHELL", login.home + "/.bash_profile"}};  // not executable
    EXPECT_EQ(RunnerTool::loginPath(inherited, 5), login.fallbacks() + ":/usr/bin:/bin:/usr/sbin:/sbin");
    auto processHome = TestSupport::shell("getent passwd $(id -u) | cut -d: -f6").output;
    processHome.pop_back();
    EXPECT_EQ(RunnerTool::loginPath({{"SHELL", "/nonexistent/zsh"}}, 5),
              "/opt/homebrew/bin:/usr/local/bin:" + processHome + "/.local/bin:" + processHome +
                  "/.claude/local:" + processHome + "/bin:/usr/bin:/bin:/usr/sbin:/sbin");
}

TEST(RunnerToolLogin, AnswersAboutOneVariable) {
    LoginHome login;
    auto bash = login.environment("/bin/bash");
    EXPECT_EQ(RunnerTool::loginShellAnswer("QM_SET", bash, 20), (Answer{Answer::Kind::value, "from-profile"}));
    EXPECT_EQ(RunnerTool::loginShellAnswer("QM_EMPTY", bash, 20), (Answer{Answer::Kind::unset, ""}));
    EXPECT_EQ(RunnerTool::loginShellAnswer("QM_NEVER", bash, 20), (Answer{Answer::Kind::unset, ""}));
    EXPECT_EQ(RunnerTool::loginShellValue("QM_SET", bash, 20), "from-profile");
    EXPECT_EQ(RunnerTool::loginShellValue("QM_EMPTY", bash, 20), std::nullopt);

    // Neither an inherited value nor an invalid name runs the shell at all.
    auto witness = login.dir / "ran";
    writeExecutable(login.dir / "witness-shell", "#!/bin/sh\ntouch '" + witness.string() + "'\n");
    auto recording = login.environment((login.dir / "witness-shell").string());
    recording["QM_SET"] = "inherited";
    EXPECT_EQ(RunnerTool::loginShellAnswer("QM_SET", recording, 5), (Answer{Answer::Kind::value, "inherited"}));
    for (const char* name : {"qm_set", "QM-SET", "", "QM SET", "$(touch x)"})
        EXPECT_EQ(RunnerTool::loginShellAnswer(name, recording, 5), Answer{}) << name;
    EXPECT_FALSE(std::filesystem::exists(witness));

    // A shell that prints no markers, and no shell at all, say nothing.
    EXPECT_EQ(RunnerTool::loginShellAnswer("QM_SET", login.environment((login.dir / "witness-shell").string()), 5),
              Answer{});
    EXPECT_EQ(RunnerTool::loginShellAnswer("QM_SET", login.environment("/nonexistent/zsh"), 5), Answer{});
}

TEST(RunnerToolLogin, SetsTellsUnknownFromNoneSet) {
    LoginHome login;
    auto zsh = login.environment("/usr/bin/zsh");
    zsh["QM_PRESET"] = "yes";
    using Names = std::set<std::string>;
    EXPECT_EQ(RunnerTool::loginShellSets({"QM_SET", "QM_EMPTY", "QM_PRESET", "QM_NEVER", "bad-name"}, zsh, 20),
              (Names{"QM_SET", "QM_PRESET"}));
    EXPECT_EQ(RunnerTool::loginShellSets({"QM_EMPTY", "QM_NEVER"}, zsh, 20), Names{});

    writeExecutable(login.dir / "silent-shell", "#!/bin/sh\nexit 0\n");
    auto silent = login.environment((login.dir / "silent-shell").string());
    EXPECT_EQ(RunnerTool::loginShellSets({"QM_SET"}, silent, 5), std::nullopt);
    silent["QM_SET"] = "inherited";
    EXPECT_EQ(RunnerTool::loginShellSets({"QM_SET", "QM_OTHER"}, silent, 5), Names{"QM_SET"});
}

TEST(RunnerToolLocate, SearchesAbsoluteFoldersInOrder) {
    std::vector<std::string> tested;
    auto recording = [&](const std::filesystem::path& path) {
        tested.push_back(path);
        return path == "/b/tool";
    };
    EXPECT_EQ(RunnerTool::locate("tool", "::/a::relative:.:/b:/c", recording), std::filesystem::path("/b/tool"));
    EXPECT_EQ(tested, (std::vector<std::string>{"/a/tool", "/b/tool"}));
    tested.clear();
    EXPECT_EQ(RunnerTool::locate("./bin/tool", "/a:/b", recording), std::nullopt);
    EXPECT_EQ(tested, std::vector<std::string>{"./bin/tool"});  // a name with "/" ignores PATH
    EXPECT_EQ(RunnerTool::locate("sh", "/nonexistent:/bin"), std::filesystem::path("/bin/sh"));
    EXPECT_EQ(RunnerTool::locate("tmp", "/"), std::nullopt);  // a folder is no executable file
}

RunnerTool::Environment plainEnvironment() { return {{"PATH", "/usr/bin:/bin"}}; }

TEST(RunnerToolExecute, TimeOutKeepsPartialOutputAndSaysSo) {
    auto started = std::chrono::steady_clock::now();
    auto output =
        RunnerTool::execute("/bin/sh", {"-c", "printf partial; exec sleep 100"}, std::nullopt, plainEnvironment(), 2);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);  // not the 100 s
    ASSERT_TRUE(output);
    EXPECT_EQ(*output, (GitHubCLI::Output{-1, "partial", "It didn't answer in 2 seconds."}));
}

// Ended, or a zombie waiting for whoever adopted it.
bool hasEnded(const std::string& pid) {
    for (int i = 0; i < 200; ++i) {
        auto stat = TestSupport::shell("cat /proc/" + pid + "/stat 2>/dev/null").output;
        auto state = stat.find(") ");
        if (state == std::string::npos || stat[state + 2] == 'Z') return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

TEST(RunnerToolExecute, TimeOutEndsWhatTheProgramLeftRunning) {
    TempDir dir;
    auto pidFile = dir / "background.pid";
    // The background child ignores SIGTERM and holds both pipes; only the group's SIGKILL ends it.
    auto script =
        "printf partial; (trap '' TERM; exec sleep 100) & echo $! > '" + pidFile.string() + "'; exec sleep 100";
    auto output = RunnerTool::execute("/bin/sh", {"-c", script}, std::nullopt, plainEnvironment(), 2.5);
    ASSERT_TRUE(output);
    EXPECT_EQ(*output, (GitHubCLI::Output{-1, "partial", "It didn't answer in 2 seconds."}));
    auto pid = TestSupport::readFile(pidFile);
    pid.pop_back();
    EXPECT_TRUE(hasEnded(pid)) << pid;
    EXPECT_EQ(TestSupport::zombieChildren(), 0);
}

TEST(RunnerToolExecute, InputEnvironmentFolderAndStatus) {
    TempDir dir;
    auto output =
        RunnerTool::execute("/bin/sh", {"-c", "cat; pwd; printf '%s' \"$ONLY\"; printf 'bad\\377' >&2; exit 3"},
                            dir.path(), {{"ONLY", "this"}}, 10, "to cat\n");
    ASSERT_TRUE(output);
    EXPECT_EQ(*output, (GitHubCLI::Output{3, "to cat\n" + dir.path().string() + "\nthis", "bad\xEF\xBF\xBD"}));

    EXPECT_EQ(RunnerTool::execute("/nonexistent/tool", {}, std::nullopt, {}, 5), std::nullopt);
    EXPECT_EQ(RunnerTool::execute("/bin/sh", {"-c", "true"}, dir / "missing", {}, 5), std::nullopt);
    EXPECT_EQ(RunnerTool::execute(dir.path(), {}, std::nullopt, {}, 5), std::nullopt);
}

TEST(RunnerToolLive, RunsWhatItFindsOnItsPathQuietly) {
    TempDir dir;
    writeExecutable(
        dir / "bin/tool",
        "#!/bin/sh\nprintf '%s|%s|%s|%s' \"$1\" \"$PATH\" \"$CI$NO_COLOR$GH_PROMPT_DISABLED\" \"$(pwd)\"\n");
    auto path = (dir / "bin").string() + ":/usr/bin:/bin";
    auto run = RunnerTool::live(path, 10);
    auto output = run("tool", {"--version"}, dir.path());
    ASSERT_TRUE(output);
    EXPECT_EQ(output->stdout, "--version|" + path + "|111|" + dir.path().string());
    EXPECT_EQ(run("no-such-tool", {}, std::nullopt), std::nullopt);
}

}
