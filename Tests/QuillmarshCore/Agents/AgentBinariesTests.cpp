/*
 * Checks how agent tool binaries are located. candidates lists absolute folders from the login
 * PATH, then fixed folders under the home, then nvm node versions newest first. find walks those
 * candidates, skipping links into another terminal program's wrapper folder and marking Node
 * scripts that have no node to run them. runPath and version work on a found binary. Tests use
 * Files::live over a TempDir, and one overrides its list function to control folder listing.
 */
#include "QuillmarshCore/Agents/AgentBinaries.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "Support/TestSupport.h"

namespace {

using AgentBinaries::Found;
using TestSupport::TempDir;
namespace fs = std::filesystem;

// Gives owner read, write and execute only, enough for find to treat the file as runnable.
void writeExecutable(const fs::path& path, const std::string& contents) {
    TestSupport::writeFile(path, contents);
    fs::permissions(path, fs::perms::owner_all);
}

TEST(AgentBinariesCandidates, PathThenUsualFoldersThenNvmNewestFirst) {
    TempDir dir;
    auto home = dir.path().string();
    // Besides real versions the nvm folder holds "system" and ".hidden", which the expected lists
    // show are skipped.
    for (auto entry : {"v18.19.0", "v22.1.0", "system", "v20.11.1", ".hidden"})
        fs::create_directories(dir / (".nvm/versions/node/" + std::string(entry)));
    auto files = AgentBinaries::Files::live();
    auto nvm = home + "/.nvm/versions/node/";
    struct Case {
        AgentCLI cli;
        std::string loginPath;
        std::vector<std::string> folders;
    };
    // From the login PATH only absolute entries survive, in order. ".", "relative", the empty
    // entry and the shim folder are dropped. "/usr/local/bin" is not repeated among the usual
    // folders. claude adds .claude/local and codex adds .cargo/bin.
    const Case cases[] = {
        {AgentCLI::claude,
         "/usr/local/bin:.:relative::/x/cmux-cli-shims/bin:/a",
         {"/usr/local/bin", "/a", "/opt/homebrew/bin", home + "/.local/bin", home + "/.npm-global/bin",
          home + "/.bun/bin", home + "/.volta/bin", home + "/Library/pnpm", home + "/bin", home + "/.claude/local",
          nvm + "v22.1.0/bin", nvm + "v20.11.1/bin", nvm + "v18.19.0/bin"}},
        {AgentCLI::codex,
         "",
         {"/opt/homebrew/bin", "/usr/local/bin", home + "/.local/bin", home + "/.npm-global/bin", home + "/.bun/bin",
          home + "/.volta/bin", home + "/Library/pnpm", home + "/bin", home + "/.cargo/bin", nvm + "v22.1.0/bin",
          nvm + "v20.11.1/bin", nvm + "v18.19.0/bin"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> expected;
        // Each candidate is a folder joined with the tool's executable name.
        for (const auto& folder : c.folders) expected.push_back(folder + "/" + std::string(c.cli.executable()));
        EXPECT_EQ(AgentBinaries::candidates(c.cli, c.loginPath, home, files), expected) << c.cli.rawValue();
    }
    // Versions that compare equal keep the order in which the folder listed them.
    AgentBinaries::Files listed = files;
    // v1.10.0 sorts before v1.2, so versions compare by number, not text. "v1.2" and "1.2.0"
    // compare equal and keep their listed order.
    listed.list = [](const std::string&) { return std::vector<std::string>{"v1.2", "1.2.0", "v1.10.0"}; };
    auto gemini = AgentBinaries::candidates(AgentCLI::gemini, "", "/h", listed);
    EXPECT_EQ(
        std::vector<std::string>(gemini.end() - 3, gemini.end()),
        (std::vector<std::string>{"/h/.nvm/versions/node/v1.10.0/bin/gemini", "/h/.nvm/versions/node/v1.2/bin/gemini",
                                  "/h/.nvm/versions/node/1.2.0/bin/gemini"}));
}

// A temp dir with a home path inside it; path joins folders under the dir with ":" to form a login
// PATH.
struct Machine {
    TempDir dir;
    std::string home = (dir / "home").string();
    std::string path(std::initializer_list<std::string> folders) const {
        std::string joined;
        for (const auto& folder : folders) joined += (joined.empty() ? "" : ":") + (dir / folder).string();
        return joined;
    }
};

TEST(AgentBinariesFind, SkipsShimsAndChecksNodeForNodeScripts) {
    Machine machine;
    auto files = AgentBinaries::Files::live();
    // First on PATH: a link into another terminal program's wrapper folder.
    writeExecutable(machine.dir / "other/.cmuxterm/claude", "#!/bin/sh\n");
    fs::create_directories(machine.dir / "first");
    fs::create_symlink(machine.dir / "other/.cmuxterm/claude", machine.dir / "first/claude");
    // Then a link to a Node.js script run through env, with no node anywhere.
    writeExecutable(machine.dir / "lib/cli.js", "\n#!/usr/bin/env -S node --no-warnings\nconsole.log(1)\n");
    fs::create_directories(machine.dir / "second");
    fs::create_symlink(machine.dir / "lib/cli.js", machine.dir / "second/claude");
    auto loginPath = machine.path({"first", "second", "nodeless"});

    // The expected binary keeps the PATH entry as path and the link target as resolved.
    AgentBinary script(AgentCLI::claude, (machine.dir / "second/claude").string(),
                       (machine.dir / "lib/cli.js").string(), true);
    // needsNode: neither the PATH folders, where "nodeless" doesn't exist, nor the tool's folder
    // has a node.
    EXPECT_EQ(AgentBinaries::find(AgentCLI::claude, loginPath, machine.home, files),
              (Found{Found::Kind::needsNode, script}));

    // A node beside the tool is found even though the login PATH has none.
    writeExecutable(machine.dir / "second/node", "#!/bin/sh\n");
    EXPECT_EQ(AgentBinaries::find(AgentCLI::claude, loginPath, machine.home, files),
              (Found{Found::Kind::found, script}));
}

TEST(AgentBinariesFind, TellsNodeScriptsFromOthers) {
    Machine machine;
    auto files = AgentBinaries::Files::live();
    auto tool = machine.dir / "bin/codex";
    struct Case {
        std::string firstLine;
        bool isNodeScript;
    };
    // A shebang naming node directly or through env marks a Node script, even with arguments.
    // nodejs, sh and a non-shebang binary header do not.
    const Case cases[] = {
        {"#!/usr/bin/env node", true},
        {"#!/usr/local/bin/node --max-old-space-size=4096", true},
        {"#!/bin/sh", false},
        {"#!/usr/bin/env nodejs", false},
        {"\x7f"
         "ELF",
         false},
    };
    for (const auto& c : cases) {
        writeExecutable(tool, c.firstLine + "\n");
        auto found = AgentBinaries::find(AgentCLI::codex, machine.path({"bin"}), machine.home, files);
        ASSERT_TRUE(found.binary) << c.firstLine;
        EXPECT_EQ(found.binary->isNodeScript, c.isNodeScript) << c.firstLine;
        EXPECT_EQ(found.kind, c.isNodeScript ? Found::Kind::needsNode : Found::Kind::found) << c.firstLine;
        EXPECT_EQ(found.binary->path, tool.string());
    }
    // Without execute permission the file is no candidate, so find returns an empty Found.
    fs::permissions(tool, fs::perms::owner_read);
    EXPECT_EQ(AgentBinaries::find(AgentCLI::codex, machine.path({"bin"}), machine.home, files), Found{});
}

TEST(AgentBinaries, RunPathPutsTheToolsFolderFirst) {
    // With no resolved path given, resolved equals path.
    AgentBinary binary(AgentCLI::gemini, "/opt/tools/bin/gemini", std::nullopt, true);
    EXPECT_EQ(binary.resolved, binary.path);
    // The tool's folder goes first. Relative, empty and shim entries are dropped, and a folder is
    // kept only once, so the output has one "/usr/bin".
    EXPECT_EQ(AgentBinaries::runPath(binary, "/usr/bin:rel::/x/.cmuxterm:/opt/tools/bin:/usr/bin:/bin"),
              "/opt/tools/bin:/usr/bin:/bin");
}

TEST(AgentBinaries, VersionIsTheFirstDottedWordOfASuccessfulRun) {
    struct Case {
        std::optional<GitHubCLI::Output> output;
        std::optional<std::string> version;
    };
    // The version is the first whitespace-separated word that starts with a digit and has a dot.
    // "2" has no dot and "v3.0.0" starts with v, so the suffixed "2.1.0-beta.1+b7" is chosen. A
    // non-zero exit or no output gives none.
    const Case cases[] = {
        {GitHubCLI::Output{0, "codex-cli 0.46.0\n", ""}, "0.46.0"},
        {GitHubCLI::Output{0, "1.0.98 (Claude Code)\n", ""}, "1.0.98"},
        {GitHubCLI::Output{0, "gemini 2\tv3.0.0 2.1.0-beta.1+b7", ""}, "2.1.0-beta.1+b7"},
        {GitHubCLI::Output{0, "v1.2.3\n", ""}, std::nullopt},
        {GitHubCLI::Output{1, "1.2.3\n", ""}, std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AgentBinaries::version(c.output), c.version) << (c.output ? c.output->stdout : "none");
}

}
