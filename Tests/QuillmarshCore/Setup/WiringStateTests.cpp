#include "QuillmarshCore/Setup/Wiring.h"

#include "SetupSamples.h"

#include <gtest/gtest.h>

namespace {

using namespace Wiring;
using Output = GitHubCLI::Output;

using SetupSamples::server;
const SetupSecret keptKey = *SetupSecret::make("pnok_kept42");

Output ok(std::string out) { return {0, std::move(out), ""}; }

TEST(WiringSources, OnlyTheServicesOwnRepositoryIsOurs) {
    for (const char* source :
         {"tessel-co/pennoak-plugin", "Tessel-Co/Pennoak-Plugin", "https://github.com/tessel-co/pennoak-plugin.git",
          "https://github.com/tessel-co/pennoak-plugin/", "git@github.com:tessel-co/pennoak-plugin.git",
          "ssh://git@github.com/tessel-co/pennoak-plugin", "github.com/tessel-co/pennoak-plugin"})
        EXPECT_TRUE(isOurSource(source)) << source;
    for (const char* source :
         {"tessel-co/pennoak-plugin-fork", "https://github.com/tessel-co/pennoak-plugin-fork",
          "https://github.com.evil.example/tessel-co/pennoak-plugin",
          "https://evil.example/github.com/tessel-co/pennoak-plugin", "/tmp/github.com/tessel-co/pennoak-plugin",
          "https://notgithub.com/tessel-co/pennoak-plugin", "git@github.com:tessel-co/pennoak-plugin/../x", "?"})
        EXPECT_FALSE(isOurSource(source)) << source;
}

TEST(WiringState, ReadsMarketplaceLists) {
    struct Case {
        std::optional<Output> answer;
        bool codex;
        Marketplace result;
    };
    using K = Marketplace::Kind;
    std::vector<Case> cases = {
        {std::nullopt, false, {K::unknown}},
        {Output{1, "[]", ""}, false, {K::unknown}},
        {ok("[]"), false, {K::absent}},
        {ok("{}"), false, {K::unknown}},
        {ok(R"([{"name":"other"}])"), false, {K::absent}},
        {ok(R"([{"name":"pennoak"}])"), false, {K::foreign, "?"}},
        {ok(R"([{"name":"pennoak","url":7,"path":"/tmp/x"}])"), false, {K::foreign, "/tmp/x"}},
        {ok(R"([{"name":"pennoak","repo":"tessel-co/pennoak-plugin"}])"), false, {K::ours}},
        {ok(R"({"marketplaces":[]})"), true, {K::absent}},
        {ok(R"([])"), true, {K::unknown}},
        {ok(R"({"marketplaces":[{"name":"pennoak","marketplaceSource":{"source":"git@github.com:tessel-co/pennoak-plugin"}}]})"),
         true,
         {K::ours}},
        {ok(R"({"marketplaces":[{"name":"pennoak","root":"/home/me/mk"}]})"), true, {K::foreign, "/home/me/mk"}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(cases[i].codex ? codexMarketplace(cases[i].answer) : claudeMarketplace(cases[i].answer),
                  cases[i].result)
            << i;
}

TEST(WiringState, ReadsClaudeCodesServerReport) {
    auto report = [](std::string headers, std::string status = "✓ Connected", std::string more = "") {
        return Output{0,
                      "pennoak:\n  Scope: User config (available in all your projects)\n  Status: " + status +
                          "\n  Type: http\n  URL: https://pennoak.app/api/mcp/\n  Headers:\n" + headers + more,
                      ""};
    };
    auto entry = [](Server server) { return server.entry.value_or(Entry{}); };

    auto variable = entry(claudeServer(report("    Authorization: Bearer ${PENNOAK_MCP_KEY}\n    X-Pennoak-Board: "
                                              "${PENNOAK_BOARD:-}\n"),
                                       keptKey));
    EXPECT_EQ(variable, (Entry{"https://pennoak.app/api/mcp", "user", Auth::variable("PENNOAK_MCP_KEY"), true, false,
                               true, true, false, std::nullopt}));

    auto inlineHeader = "    authorization: Bearer pnok_kept42\n";
    EXPECT_EQ(entry(claudeServer(report(inlineHeader), keptKey)).holdsKey, true);
    EXPECT_EQ(entry(claudeServer(report(inlineHeader), SetupSecret::make("pnok_other"))).holdsKey, false);
    EXPECT_EQ(entry(claudeServer(report(inlineHeader), std::nullopt)).holdsKey, std::nullopt);
    EXPECT_EQ(entry(claudeServer(report(inlineHeader), keptKey)).auth.kind, Auth::Kind::inlined);

    // A board header after the blank line that ends the block is not one; an indented header is another.
    auto after = entry(claudeServer(report("    Authorization: Bearer ${K}\n\n    X-Pennoak-Board: x\n"), keptKey));
    EXPECT_FALSE(after.boardHeader);
    EXPECT_TRUE(entry(claudeServer(report("    Authorization: Bearer ${K}\n    X-Other: 1\n"), keptKey)).otherHeaders);

    auto refused = entry(claudeServer(
        report("    Authorization: Bearer ${K}\n", "✘ Failed to connect", "  Issue: HTTP 401 Unauthorized\n"), keptKey));
    EXPECT_EQ(refused.connected, false);
    EXPECT_TRUE(refused.rejected);

    EXPECT_EQ(claudeServer(Output{1, "No MCP server found with name: pennoak", ""}, keptKey).kind, Server::Kind::absent);
    EXPECT_EQ(claudeServer(Output{1, "", "Configured servers: claude.ai Pennoak, other\n"}, keptKey).kind,
              Server::Kind::connector);
    EXPECT_EQ(claudeServer(std::nullopt, keptKey).kind, Server::Kind::unknown);
}

TEST(WiringState, ReadsCodexServerEntries) {
    auto read = [](std::string json, std::int32_t status = 0) {
        return codexServer(Output{status, std::move(json), ""});
    };
    EXPECT_EQ(codexServer(Output{1, "", "No MCP server named 'pennoak' found"}).kind, Server::Kind::absent);
    EXPECT_EQ(read(R"({"name":"other"})").kind, Server::Kind::unknown);
    EXPECT_EQ(read(R"({"name":"pennoak"})").kind, Server::Kind::unknown);  // no transport

    auto off = read(
        R"({"name":"pennoak","enabled":false,"transport":{"url":"https://pennoak.app/api/mcp","bearer_token_env_var":"PENNOAK_MCP_KEY"}})");
    ASSERT_EQ(off.kind, Server::Kind::entry);
    EXPECT_FALSE(off.entry->enabled);
    EXPECT_EQ(off.entry->auth, Auth::variable("PENNOAK_MCP_KEY"));

    struct Case {
        const char* transport;
        Auth auth;
    };
    for (const auto& c : {Case{R"({"bearer_token_env_var":"","env_http_headers":{"X-Pennoak-Board":"PENNOAK_BOARD"}})",
                               Auth::variable("PENNOAK_BOARD")},
                          Case{R"({"env_http_headers":{"AUTHORIZATION":"TOKEN","A":"AAA"}})", Auth::variable("TOKEN")},
                          Case{R"({"env_http_headers":{"x":"ZZ","y":"BB"}})", Auth::variable("BB")},
                          Case{R"({"http_headers":{"Authorization":"Bearer x"}})", {Auth::Kind::inlined}},
                          Case{R"({"http_headers_helper":"/bin/helper"})", {Auth::Kind::helper}},
                          Case{R"({"env_http_headers":"broken"})", {Auth::Kind::none}}})
        EXPECT_EQ(read(std::string(R"({"name":"pennoak","transport":)") + c.transport + "}").entry->auth, c.auth)
            << c.transport;
}

TEST(WiringState, AddressRules) {
    EXPECT_EQ(trimmedURL(" https://pennoak.app:8443/api/mcp/?x=1 "), "https://pennoak.app:8443/api/mcp");
    EXPECT_EQ(trimmedURL("/api/mcp"), std::nullopt);
    EXPECT_EQ(variableName("Bearer ${PENNOAK_MCP_KEY}"), "PENNOAK_MCP_KEY");
    for (const char* text : {"Bearer abc", "Bearer ${}", "Bearer ${1X}", "Bearer ${A-B}"})
        EXPECT_EQ(variableName(text), std::nullopt);

    EXPECT_TRUE(isOurs("https://www.pennoak.app/api/mcp/extra", server));
    EXPECT_FALSE(isOurs("https://pennoak.app/api/mcpx", server));
    EXPECT_FALSE(isOurs("https://evil.example/api/mcp", server));

    Entry own{"https://pennoak.app/api/mcp", "user", Auth::variable("PENNOAK_MCP_KEY")};
    EXPECT_TRUE(lacksBoardHeader(own, AgentCLI::claude, server));
    EXPECT_FALSE(lacksBoardHeader(own, AgentCLI::codex, server));
    auto extra = own;
    extra.url = "https://pennoak.app/api/mcp/extra";
    EXPECT_FALSE(lacksBoardHeader(extra, AgentCLI::claude, server));
    auto other = own;
    other.auth = Auth::variable("MY_KEY");
    EXPECT_FALSE(lacksBoardHeader(other, AgentCLI::claude, server));
}

TEST(WiringState, PadsMissingAnswers) {
    auto state = Wiring::state(AgentCLI::claude, {}, std::nullopt, std::nullopt);
    EXPECT_EQ(state, (State{Marketplace{}, FirstRun::Plugin::unknown(), Server{}}));
    EXPECT_EQ(Wiring::state(AgentCLI::gemini, {ok("[]")}, std::nullopt, std::nullopt), state);
    EXPECT_TRUE(stateQuestions(AgentCLI::gemini).empty());
    EXPECT_EQ(stateQuestions(AgentCLI::codex).back(), (std::vector<std::string>{"mcp", "get", "pennoak", "--json"}));
}

}
