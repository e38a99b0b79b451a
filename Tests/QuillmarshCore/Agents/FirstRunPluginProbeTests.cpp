/*
 * Checks FirstRunProbe, which turns the captured result of listing commands (an exit status and
 * two texts) into Plugin or MCP states. plugin reads a JSON list for entries with id
 * pennoak@pennoak that apply to the given project. codexPlugin reads an installed array. mcp reads
 * status text, codexMCP reads JSON, and both tell an absent server apart from an answer they
 * cannot read.
 */
#include "QuillmarshCore/Agents/FirstRunProbe.h"

#include <gtest/gtest.h>

#include "Support/TestSupport.h"

namespace {

using FirstRun::MCP;
using FirstRun::Plugin;
using FirstRun::Version;
using Output = GitHubCLI::Output;

// A successful result with the given standard output and no error text.
Output ok(std::string out) { return {0, std::move(out), ""}; }

TEST(FirstRunPluginProbe, ClaudeAndCodexPluginLists) {
    TestSupport::TempDir dir;
    auto project = dir / "project";
    std::filesystem::create_directories(project);
    // A link to the project lets the project-scope case check that a path reached through a link
    // still counts as this project.
    std::filesystem::create_symlink(project, dir / "link");
    auto entry = [](std::string rest) { return R"({"id":"pennoak@pennoak",)" + rest + "}"; };
    struct Case {
        std::optional<Output> answer;
        Plugin plugin;
    };
    // No answer, a failing status or a non-list give unknown; an empty list gives absent. Version
    // 0.4.9 is outdated while 0.5.0 is present. An entry without a version is unknown. A disabled
    // user entry counts as disabled and beats a local entry for another project. An entry with no
    // scope gives absent.
    std::vector<Case> cases = {
        {std::nullopt, Plugin::unknown()},
        {Output{1, "[]", ""}, Plugin::unknown()},
        {ok("{}"), Plugin::unknown()},
        {ok("[]"), Plugin::absent()},
        {ok("[" + entry(R"("scope":"user","version":"0.4.9")") + "]"), Plugin::outdated(Version(0, 4, 9))},
        {ok("[" + entry(R"("scope":"user")") + "]"), Plugin::unknown()},
        {ok("[" + entry(R"("scope":"user","version":"0.5.0")") + "]"), Plugin::present(Version(0, 5, 0))},
        {ok("[" + entry(R"("scope":"user","enabled":false,"version":"0.6.0")") + "," +
            entry(R"("scope":"local","projectPath":"/elsewhere","version":"0.9.0")") + "]"),
         Plugin::disabled(Version(0, 6, 0))},
        {ok("[" + entry(R"("scope":"project","projectPath":")" + (dir / "link").string() + R"(","version":"0.7.0")") +
            "]"),
         Plugin::present(Version(0, 7, 0))},
        {ok("[" + entry(R"("version":"0.7.0")") + "]"), Plugin::absent()},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(FirstRunProbe::plugin(cases[i].answer, project), cases[i].plugin) << i;

    // Entries marked installed false are skipped, so the first entry's 0.6.0 is reported.
    EXPECT_EQ(FirstRunProbe::codexPlugin(ok(R"({"installed":[{"pluginId":"pennoak@pennoak","version":"0.6.0"},)"
                                            R"({"pluginId":"pennoak@pennoak","installed":false,"version":"0.9.0"}]})")),
              Plugin::present(Version(0, 6, 0)));
    // An installed value that is not an array gives unknown; an empty array gives absent.
    EXPECT_EQ(FirstRunProbe::codexPlugin(ok(R"({"installed":{}})")), Plugin::unknown());
    EXPECT_EQ(FirstRunProbe::codexPlugin(ok(R"({"installed":[]})")), Plugin::absent());
}

// Even with a failing status, a connector named in the listing gives connector; a listing without
// it, or the "No MCP server found" error, gives absent; other errors give unknown.
TEST(FirstRunPluginProbe, ServerQuestions) {
    EXPECT_EQ(FirstRunProbe::mcp(std::nullopt), MCP::unknown());
    EXPECT_EQ(FirstRunProbe::mcp(Output{1, "Configured servers:\n\n other, claude.ai Pennoak \n", ""}),
              MCP::connector());
    EXPECT_EQ(FirstRunProbe::mcp(Output{1, "Configured servers: other\n", ""}), MCP::absent());
    EXPECT_EQ(FirstRunProbe::mcp(Output{1, "", "No MCP server found"}), MCP::absent());
    EXPECT_EQ(FirstRunProbe::mcp(Output{1, "", "boom"}), MCP::unknown());
    // On success, the scope is the first word of the Scope line in lower case, or user when there
    // is no such line. A check mark gives connected true, a cross false, and any other status
    // nullopt.
    EXPECT_EQ(FirstRunProbe::mcp(ok("  Scope: Local config (private to you in this project)\n  Status: ✘ failed\n")),
              MCP::server("local", false));
    EXPECT_EQ(FirstRunProbe::mcp(ok("Status: ✓ Connected\n")), MCP::server("user", true));
    EXPECT_EQ(FirstRunProbe::mcp(ok("Scope: Odd\nStatus: pending\n")), MCP::server("odd", std::nullopt));

    // An error naming the missing server, or enabled false, gives absent. A matching entry without
    // an enabled field is a user-scope server with unknown connection. Any other name gives
    // unknown.
    EXPECT_EQ(FirstRunProbe::codexMCP(Output{1, "", "No MCP server named 'pennoak'"}), MCP::absent());
    EXPECT_EQ(FirstRunProbe::codexMCP(Output{1, "", "boom"}), MCP::unknown());
    EXPECT_EQ(FirstRunProbe::codexMCP(ok(R"({"name":"pennoak","enabled":false})")), MCP::absent());
    EXPECT_EQ(FirstRunProbe::codexMCP(ok(R"({"name":"pennoak"})")), MCP::server("user", std::nullopt));
    EXPECT_EQ(FirstRunProbe::codexMCP(ok(R"({"name":"other"})")), MCP::unknown());
}

}
