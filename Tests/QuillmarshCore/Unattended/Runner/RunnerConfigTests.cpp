#include "QuillmarshCore/Unattended/Runner/RunnerConfig.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include "Platform/Json.h"
#include "Support/TestSupport.h"

namespace {

using TestSupport::readFile;
using TestSupport::TempDir;
using TestSupport::writeFile;

RunnerConfig config(std::string server, std::vector<std::string> repos) {
    return RunnerConfig(*Url::parse(server), "Ada's Mac", std::move(repos), "/s/runner/runner.key", 40);
}

TEST(RunnerConfig, RunnerNameFromPersonThenDevice) {
    EXPECT_EQ(RunnerConfig::runnerNameFor("  A   B  ", "Studio"), "A B's Mac");
    EXPECT_EQ(RunnerConfig::runnerNameFor(std::nullopt, "   "), "A Mac");
    EXPECT_EQ(RunnerConfig::runnerNameFor("", "Studio\n"), "Studio");
}

TEST(RunnerConfig, WritesExactlyTheTenSortedKeys) {
    TempDir dir;
    auto file = dir / "runner" / "tollgrave.config.json";
    config("https://pennoak.example/base//", {"a/b", "c/d", "e/f"}).write(file);
    auto object = Json::parse(readFile(file));
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) {
        keys.push_back(key);
        EXPECT_TRUE(RunnerConfig::acceptedKeys().contains(key)) << key;
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"backend", "claimScope", "cloudAccount", "cloudRepos", "maxJobs",
                                              "merges", "pollSeconds", "runnerName", "server", "tokenFile"}));
    EXPECT_EQ(object["server"], "https://pennoak.example/base");
    EXPECT_EQ(object["cloudRepos"], "a/b,c/d,e/f");
    EXPECT_EQ(object["maxJobs"], 16);
    EXPECT_EQ(object["merges"], false);
    EXPECT_EQ(object["tokenFile"], "/s/runner/runner.key");
    EXPECT_NE(readFile(file).find("\"/s/runner/runner.key\""), std::string::npos);  // slashes unescaped
    EXPECT_EQ(RunnerConfig::acceptedKeys().size(), 47u);

    EXPECT_EQ(Json::parse(config("https://p.example", {}).json())["cloudRepos"], "");
}

TEST(RunnerKey, CleansOnlyWellFormedKeys) {
    struct Case {
        std::string pasted;
        std::optional<std::string> key;
    };
    const Case cases[] = {
        {"pnok_abcdefgh\n", "pnok_abcdefgh"},
        {"pnok_abc defgh", std::nullopt},
        {"pnok_abc\tdefgh", std::nullopt},
        {"pnok_abcdef", std::nullopt},  // 11 characters
        {"pnok_" + std::string(507, 'x'), "pnok_" + std::string(507, 'x')},
        {"pnok_" + std::string(508, 'x'), std::nullopt},
        {"pnok_abcdéfgh", std::nullopt},
        {"ghp_abcdefghij", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(RunnerKey::cleaned(c.pasted), c.key) << c.pasted;
}

mode_t modeOf(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0);
    return info.st_mode;
}

TEST(RunnerKey, WritesAnOwnerOnlyRegularFileOverALink) {
    TempDir dir;
    auto folder = dir / "made" / "runner";
    auto file = folder / "runner.key";
    auto target = dir / "elsewhere";
    writeFile(target, "keep me");
    std::filesystem::create_directories(folder);
    std::filesystem::create_symlink(target, file);

    RunnerKey::write("pnok_first1234", file);
    EXPECT_TRUE(S_ISREG(modeOf(file)));
    EXPECT_EQ(modeOf(file) & 0777, 0600u);
    EXPECT_EQ(readFile(file), "pnok_first1234\n");
    EXPECT_EQ(readFile(target), "keep me");

    RunnerKey::write("pnok_second123", file);
    EXPECT_EQ(readFile(file), "pnok_second123\n");

    auto fresh = dir / "new" / "runner" / "runner.key";
    RunnerKey::write("pnok_third1234", fresh);
    EXPECT_EQ(modeOf(fresh.parent_path()) & 0777, 0700u);
    EXPECT_EQ(modeOf(fresh.parent_path().parent_path()) & 0777, 0700u);

    RunnerKey::remove(fresh);
    RunnerKey::remove(fresh);
    EXPECT_FALSE(std::filesystem::exists(fresh));
}

TEST(RunnerKey, AWriteThatFailsPartWayKeepsTheOldKey) {
    TempDir dir;
    auto file = dir / "runner" / "runner.key";
    RunnerKey::write("pnok_old123456", file);
    // Files may grow to 8 bytes only: the new key's write fails in the middle.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 8;
    setrlimit(RLIMIT_FSIZE, &small);
    EXPECT_THROW(RunnerKey::write("pnok_new123456", file), std::system_error);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(readFile(file), "pnok_old123456\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1);
}

TEST(MemoryRunnerKeyVault, KeepsKeysPerAccount) {
    MemoryRunnerKeyVault vault(std::map<std::string, std::string>{{"me", "pnok_k1234567"}});
    EXPECT_EQ(vault.runnerKey("me"), "pnok_k1234567");
    EXPECT_EQ(vault.runnerKey("other"), std::nullopt);
    EXPECT_TRUE(vault.saveRunnerKey("pnok_k2345678", "other"));
    vault.deleteRunnerKey("me");
    EXPECT_EQ(vault.runnerKey("me"), std::nullopt);
    EXPECT_EQ(vault.runnerKey("other"), "pnok_k2345678");
}

}
