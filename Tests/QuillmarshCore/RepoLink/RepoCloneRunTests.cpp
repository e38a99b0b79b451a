#include "QuillmarshCore/RepoLink/RepoCloneRun.h"

#include "Platform/Process.h"
#include "QuillmarshCore/RepoLink/RepoCloneDestination.h"

#include <gtest/gtest.h>

#include <csignal>
#include <future>
#include <thread>

#include "QuillmarshCore/Git/GitFixtures.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using RepoClone::Progress;
using CloneRun = RepoClone::Run;  // testing::Test has a Run of its own
using RepoClone::Source;
using Outcome = CloneRun::Outcome;
using Claim = CloneRun::Claim;

TEST(RepoCloneProgress, ReadsGitsProgressLines) {
    const std::pair<std::string, std::optional<Progress>> cases[] = {
        {"remote: Counting objects:  45% (9/20)", Progress{"Counting objects", 45}},
        {"Receiving objects: 100% (20/20), 5.00 KiB | 5.00 MiB/s, done.", Progress{"Receiving objects", 100}},
        {"Cloning into 'app'...", Progress{"Starting", std::nullopt}},
        {"remote: Enumerating objects: 20, done.", Progress{"Counting objects", std::nullopt}},
        {"  Updating files:  7% (1/14)\t", Progress{"Checking out files", 7}},
        {"Resolving deltas: 150%", Progress{"Resolving deltas", 100}},
        {"Resolving deltas: -5%", Progress{"Resolving deltas", 0}},
        {"Resolving deltas: x%", Progress{"Resolving deltas", std::nullopt}},
        {"warning: redirecting", std::nullopt},
        {"Total 20 (delta 3)", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [line, progress] : cases) EXPECT_EQ(RepoClone::progress(line), progress) << line;
}

TEST(RepoCloneProgress, FractionsAndTexts) {
    const std::pair<Progress, double> cases[] = {
        {{"Starting", std::nullopt}, 0},
        {{"Counting objects", 100}, 0.05},
        {{"Compressing objects", 20}, 0.01},
        {{"Receiving objects", 100}, 0.85},
        {{"Receiving objects", std::nullopt}, 0.05},
        {{"Resolving deltas", 50}, 0.90},
        {{"Checking out files", 100}, 1.0},
        {{"Something else", 50}, 0},
    };
    for (const auto& [progress, fraction] : cases) EXPECT_NEAR(progress.fraction(), fraction, 1e-9) << progress.text();
    EXPECT_EQ((Progress{"Receiving objects", 45}).text(), "Receiving objects 45%");
    EXPECT_EQ((Progress{"Starting", std::nullopt}).text(), "Starting");
}

TEST(RepoCloneFailure, OneLineOfReasonWithoutCredentials) {
    const std::pair<std::string, std::string> cases[] = {
        {"Cloning into 'x'...\nfatal: repository 'x' not found\n", "repository 'x' not found"},
        {"fatal: first\nerror: later\r\n", "first"},
        {"error: one\nerror:  two  \nhint: three\n", "two"},
        {"warning: odd\nReceiving objects: 10% (1/10)\r", "warning: odd"},
        {"Receiving objects: 10% (1/10)\rReceiving objects: 20% (2/10)\r\n\n", "git stopped without saying why."},
        {"", "git stopped without saying why."},
        {"fatal: unable to access 'https://u:secret@git.example.com/x.git/': 403",
         "unable to access 'https://git.example.com/x.git/': 403"},
        {"fatal: could not read from ssh://deploy:hunter2@host.example/x and user:tok3n@host.example:y",
         "could not read from ssh://host.example/x and host.example:y"},
        {"fatal: " + std::string(400, 'r'), std::string(300, 'r')},
    };
    for (const auto& [output, reason] : cases) EXPECT_EQ(RepoClone::failure(output), reason) << output;
    // The cut comes after the redaction: no fragment of a password survives at the edge.
    auto longLine = "fatal: " + std::string(280, 'r') + " https://u:secretsecret@host.example/x";
    EXPECT_EQ(RepoClone::failure(longLine).find("secr"), std::string::npos);
    EXPECT_EQ(RepoClone::failedSentence(*Source::fromSlug("o/n"), "boom"), "Couldn't clone o/n: boom");
}

TEST(RepoCloneRun, ArgumentsAndEnvironment) {
    const auto github = *Source::fromSlug("owner/name");
    const auto scpLike = *RepoClone::source("git@github.com:owner/name.git");
    const auto elsewhere = *RepoClone::source("https://git.example.com/team/app.git");
    const fs::path gh = "/opt/tools/bin/gh";
    const std::vector<std::string> credential{"-c", "credential.https://github.com.helper=", "-c",
                                              "credential.https://github.com.helper=!gh auth git-credential"};
    auto plain = [](const Source& source) {
        return std::vector<std::string>{"clone", "--progress", "--", source.url, "/dest/app"};
    };
    auto withCredential = credential;
    for (const auto& argument : plain(github)) withCredential.push_back(argument);
    const std::tuple<Source, std::optional<fs::path>, std::vector<std::string>> cases[] = {
        {github, gh, withCredential},
        {github, std::nullopt, plain(github)},
        {scpLike, gh, plain(scpLike)},
        {elsewhere, gh, plain(elsewhere)},
    };
    for (const auto& [source, ghPath, arguments] : cases)
        EXPECT_EQ(CloneRun(source, "/dest/app", {"git"}, {}, ghPath).arguments(), arguments) << source.url;

    auto environment =
        CloneRun(github, "/d", {"git"},
                 {{"PATH", "/a:/b"}, {"GIT_SSH_COMMAND", "ssh -F ssh.conf"}, {"LC_ALL", "de_DE"}, {"KEEP", "1"}}, gh)
            .processEnvironment();
    EXPECT_EQ(environment, (std::map<std::string, std::string>{
                               {"GCM_INTERACTIVE", "never"},
                               {"GIT_SSH_COMMAND", "ssh -F ssh.conf -o BatchMode=yes"},
                               {"GIT_TERMINAL_PROMPT", "0"},
                               {"KEEP", "1"},
                               {"LC_ALL", "C"},
                               {"PATH", "/a:/b:/opt/tools/bin:/usr/bin:/bin:/opt/homebrew/bin:/usr/local/bin"},
                           }));
    auto bare =
        CloneRun(github, "/d", {"git"}, {{"GIT_SSH_COMMAND", "ssh -o BatchMode=no"}, {"PATH", ""}}, std::nullopt)
            .processEnvironment();
    EXPECT_EQ(bare["GIT_SSH_COMMAND"], "ssh -o BatchMode=no");
    EXPECT_EQ(bare["PATH"], "/usr/bin:/bin:/opt/homebrew/bin:/usr/local/bin");  // never an empty entry
    EXPECT_EQ(CloneRun(github, "/d", {"git"}, {}, std::nullopt).processEnvironment()["GIT_SSH_COMMAND"],
              "ssh -o BatchMode=yes");
}

// Each test gets a home folder of its own, so sentences show "~/code/app".
class RepoCloneRunning : public ::testing::Test {
protected:
    TestSupport::TempDir home;
    TestSupport::ScopedEnvironment homeVariable{"HOME", home.path().string()};
    fs::path destination = home / "code" / "app";

    // A launcher that runs `script` with sh; git's arguments follow as "$@".
    std::vector<std::string> fake(const std::string& script) {
        auto path = home / ("fake-git-" + std::to_string(++fakes) + ".sh");
        TestSupport::writeFile(path, script + "\n");
        return {"/bin/sh", path.string()};
    }
    int fakes = 0;

    std::shared_ptr<CloneRun> make(const std::string& url, std::vector<std::string> launcher) {
        auto source = RepoClone::source(url);
        EXPECT_TRUE(source) << url;
        auto environment = Process::currentEnvironment();
        environment["STATE"] = home.path().string();
        return std::make_shared<CloneRun>(source.value_or(Source{}), destination, std::move(launcher), environment,
                                          std::nullopt);
    }

    // Runs to the end; the reports come in order.
    Outcome clone(const std::shared_ptr<CloneRun>& run, std::vector<Progress>* reports = nullptr,
                  std::function<void(const Progress&)> also = {}) {
        std::promise<Outcome> ended;
        auto future = ended.get_future();
        auto lock = std::make_shared<std::mutex>();
        run->run(
            [=](const Progress& progress) {
                if (reports) {
                    std::lock_guard guard(*lock);
                    reports->push_back(progress);
                }
                if (also) also(progress);
            },
            [&](const Outcome& outcome) { ended.set_value(outcome); });
        return TestSupport::await(future);
    }
};

bool processGone(pid_t pid) {
    for (int tries = 0; tries < 500; ++tries) {
        auto stat = TestSupport::readFile("/proc/" + std::to_string(pid) + "/stat");
        auto close = stat.rfind(')');
        if (stat.empty() || (close != std::string::npos && stat.substr(close + 2, 1) == "Z")) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

TEST_F(RepoCloneRunning, ClonesOverFileUrlsAndCleansUpAfterGitsFailure) {
    GitFixtures::Repository repo;
    repo.write("README", "hello\n");
    repo.run("git add README && git commit -q -m readme");
    repo.addBareOrigin();
    auto url = "file://" + (repo.dir() / "origin.git").string();

    std::vector<Progress> reports;
    EXPECT_EQ(clone(make(url, {"/usr/bin/git"}), &reports), Outcome::cloned(destination));
    EXPECT_TRUE(fs::exists(destination / "README"));
    EXPECT_TRUE(std::any_of(reports.begin(), reports.end(),
                            [](const Progress& p) { return p.phase == Progress::receiving && p.percent == 100; }));
    EXPECT_FALSE(CloneRun::isInFlight(destination));

    // The repository isn't there: git's reason, and the folder the run made is gone again.
    fs::remove_all(destination);
    // (git names the path in an earlier "fatal:" line; the last one is the reason.)
    EXPECT_EQ(clone(make("file://" + (repo.dir() / "missing.git").string(), {"/usr/bin/git"})),
              Outcome::failed("Could not read from remote repository."));
    EXPECT_FALSE(fs::exists(destination));
    EXPECT_TRUE(fs::exists(destination.parent_path()));

    // An empty folder found there stays.
    fs::create_directories(destination);
    EXPECT_EQ(clone(make("file://" + (repo.dir() / "missing.git").string(), {"/usr/bin/git"})).kind,
              Outcome::Kind::failed);
    EXPECT_TRUE(fs::is_directory(destination));
    EXPECT_EQ(TestSupport::zombieChildren(), 0);
}

TEST_F(RepoCloneRunning, CarriageReturnProgressAndAReasonWithoutItsPassword) {
    auto launcher = fake(R"(printf 'Cloning into %s...\n' "$5" >&2
printf 'Receiving objects:  10%% (1/10)\rReceiving objects:  50%% (5/10)\r' >&2
printf 'Receiving objects: 100%% (10/10), done.\r\n' >&2
echo "fatal: unable to access 'https://u:secret@git.example.com/x.git/': boom" >&2
exit 128)");
    std::vector<Progress> reports;
    auto outcome = clone(make("https://u:secret@git.example.com/x.git", launcher), &reports);
    EXPECT_EQ(outcome, Outcome::failed("unable to access 'https://git.example.com/x.git/': boom"));
    EXPECT_EQ(reports, (std::vector<Progress>{{"Starting", std::nullopt},
                                              {"Receiving objects", 10},
                                              {"Receiving objects", 50},
                                              {"Receiving objects", 100}}));
    EXPECT_FALSE(fs::exists(destination));
}

TEST_F(RepoCloneRunning, RealGitOverHttpNeverShowsThePassword) {
    auto outcome = clone(make("http://u:secret@127.0.0.1:9/x.git", {"/usr/bin/git"}));
    EXPECT_EQ(outcome.kind, Outcome::Kind::failed);
    EXPECT_FALSE(outcome.reason.empty());
    EXPECT_EQ(outcome.reason.find("secret"), std::string::npos) << outcome.reason;
}

TEST_F(RepoCloneRunning, ACancelEndsGitAndWhatItStartedAndRemovesTheFolder) {
    auto launcher = fake(R"(sleep 30 &
echo "$$ $!" > "$STATE/pids"
printf 'Receiving objects:  10%% (1/10)\r' >&2
wait)");
    auto run = make("https://git.example.com/team/app.git", launcher);
    std::promise<void> started;
    auto startedFuture = started.get_future();
    std::promise<Outcome> ended;
    auto endedFuture = ended.get_future();
    run->run([&](const Progress&) { started.set_value(); }, [&](const Outcome& outcome) { ended.set_value(outcome); });
    TestSupport::await(startedFuture);

    // While it runs, the destination is taken however it is spelled, and a second run is refused.
    fs::create_symlink(home / "code", home / "via");
    EXPECT_TRUE(CloneRun::isInFlight(home / "via" / "app"));
    EXPECT_EQ(RepoClone::place(home / "code" / "x" / ".." / "app", run->source()), RepoClone::Place::beingCloned());
    EXPECT_EQ(clone(make("https://git.example.com/team/app.git", {"/usr/bin/git"})),
              Outcome::failed("~/code/app is being cloned right now. Choose another folder."));
    EXPECT_TRUE(fs::is_directory(destination));

    run->cancel();
    EXPECT_EQ(TestSupport::await(endedFuture), Outcome::cancelled());
    EXPECT_FALSE(fs::exists(destination));
    EXPECT_FALSE(CloneRun::isInFlight(destination));
    std::istringstream pids(TestSupport::readFile(home / "pids"));
    pid_t shell = 0, sleeper = 0;
    pids >> shell >> sleeper;
    ASSERT_GT(sleeper, 0);
    EXPECT_TRUE(processGone(shell));
    EXPECT_TRUE(processGone(sleeper));
    run->cancel();  // after the end: nothing happens
}

TEST_F(RepoCloneRunning, EndsWithoutGitWhenItCannotOrNeedNotRun) {
    auto cancelledFirst = make("https://git.example.com/team/app.git", {"/usr/bin/git"});
    cancelledFirst->cancel();
    EXPECT_EQ(clone(cancelledFirst), Outcome::cancelled());
    EXPECT_FALSE(fs::exists(destination.parent_path()));

    EXPECT_EQ(clone(make("https://git.example.com/team/app.git", {})).kind, Outcome::Kind::failed);
    EXPECT_FALSE(fs::exists(destination.parent_path()));

    EXPECT_EQ(clone(make("https://git.example.com/team/app.git", {(home / "no-git").string()})),
              Outcome::failed("git couldn't be started."));
    EXPECT_FALSE(fs::exists(destination));

    EXPECT_EQ(clone(make("https://git.example.com/team/app.git", fake("exit 0"))),
              Outcome::failed("git finished, but ~/code/app holds no repository."));
    EXPECT_FALSE(fs::exists(destination));

    TestSupport::writeFile(destination / "kept", "x");
    EXPECT_EQ(clone(make("https://git.example.com/team/app.git", fake("exit 0"))),
              Outcome::failed("~/code/app already exists. Choose another folder, or use it if it's this repository."));
    EXPECT_TRUE(fs::exists(destination / "kept"));
    EXPECT_FALSE(CloneRun::isInFlight(destination));
}

TEST_F(RepoCloneRunning, ClaimingTheDestination) {
    EXPECT_EQ(CloneRun::claim(destination), (Claim{Claim::Kind::made, {}}));
    EXPECT_EQ(CloneRun::claim(destination), (Claim{Claim::Kind::emptyFolder, {}}));
    TestSupport::writeFile(destination / ".hidden", "");
    EXPECT_EQ(CloneRun::claim(destination), (Claim{Claim::Kind::taken, {}}));
    TestSupport::writeFile(home / "file", "");
    EXPECT_EQ(CloneRun::claim(home / "file"), (Claim{Claim::Kind::taken, {}}));
    auto underFile = CloneRun::claim(home / "file" / "inner" / "app");
    EXPECT_EQ(underFile.kind, Claim::Kind::failed);
    EXPECT_TRUE(underFile.sentence.starts_with("~/file/inner couldn't be made: ")) << underFile.sentence;
}

}
