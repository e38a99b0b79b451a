/*
 * Checks the setup wiring for the service key. It covers how a setup secret is validated and kept
 * out of printed text, and how store accounts and MCP addresses come from a server URL. It covers
 * which addresses may carry the key, how labels and board names are cleaned, and how prepare picks
 * or creates a board and then reuses, probes or mints a key. The prepare tests use a recording
 * SetupAPI, an in-memory key store and a probe with a fixed answer, so each test can read back
 * which service calls were made and what the store holds afterwards.
 */
#include "QuillmarshCore/Setup/PennoakWiring.h"

#include "PennoakCore/Client/PennoakClient.h"
#include "QuillmarshCore/Setup/ShellProfile.h"

#include <gtest/gtest.h>

#include <sstream>

#include "Support/TestSupport.h"

namespace {

using namespace PennoakWiring;

// Dereferences the parse result without checking it, so every text handed to this helper is
// expected to parse, including the odd shapes in the address table below.
Url url(const std::string& text) { return *Url::parse(text); }

// A key made of the prefix, letters, digits and the characters -._ that the secret accepts; it is
// reused below to check redaction.
const std::string keyText = "pnok_abcDEF123-._xyz";

TEST(SetupSecret, AcceptsOnlyKeyCharactersAndNeverShowsItself) {
    // The accepted length tops out at 512 characters: 512 passes and 513 fails.
    std::string longest(512, 'a');
    EXPECT_TRUE(SetupSecret::make(longest));
    EXPECT_EQ(SetupSecret::make(longest)->value(), longest);
    // Empty text, overlong text, inner or leading blanks, slash, plus and a non-ASCII letter are
    // all refused.
    for (std::string bad : {std::string(), std::string(513, 'a'), std::string("pnok_a b"), std::string("pnok/a"),
                            std::string("pnok+a"), std::string("pnok_ä"), std::string(" pnok_a")})
        EXPECT_FALSE(SetupSecret::make(bad)) << bad;

    // Streaming and description both show only a fixed marker, never the key.
    auto key = *SetupSecret::make(keyText);
    std::ostringstream stream;
    stream << key;
    EXPECT_EQ(stream.str(), "SetupSecret(…)");
    EXPECT_EQ(key.description(), "SetupSecret(…)");
    // redact replaces each occurrence of the key's text with the prefix and an ellipsis, and
    // leaves text without the key untouched.
    EXPECT_EQ(key.redact("a " + keyText + " b " + keyText), "a pnok_… b pnok_…");
    EXPECT_EQ(key.redact("nothing here"), "nothing here");
}

TEST(PennoakWiringAddresses, AccountsAddressesAndWhereAKeyMayGo) {
    // The store account is built from host and org only, so two paths on one host give the same
    // account and different hosts give different ones.
    EXPECT_EQ(storeAccount(url("https://pennoak.app/b/one"), "org1"), "mcp:pennoak.app#org1");
    EXPECT_EQ(storeAccount(url("https://pennoak.app/b/two"), "org1"), storeAccount(url("https://pennoak.app"), "org1"));
    EXPECT_NE(storeAccount(url("https://a.example"), "org1"), storeAccount(url("https://b.example"), "org1"));

    // mcpURL resolves api/mcp relative to the server URL: with a trailing slash the base path is
    // kept, and without one its last segment is replaced, so /base yields /api/mcp at the root.
    EXPECT_EQ(mcpURL(url("https://pennoak.app")).text, "https://pennoak.app/api/mcp");
    EXPECT_EQ(mcpURL(url("https://pennoak.app/base/")).text, "https://pennoak.app/base/api/mcp");
    EXPECT_EQ(mcpURL(url("https://pennoak.app/base")).text, "https://pennoak.app/api/mcp");

    struct Case {
        const char* address;
        bool carries;
    };
    for (auto [address, carries] :
         {Case{"HTTPS://pennoak.app/api/mcp", true}, Case{"https:///api/mcp", false},
          Case{"http://localhost:8080/api/mcp", true}, Case{"http://127.0.0.1/x", true}, Case{"http://[::1]:9/x", true},
          Case{"http://pennoak.app/api/mcp", false}, Case{"ftp://pennoak.app/api/mcp", false}})
        EXPECT_EQ(mayCarryKey(url(address)), carries) << address;

    auto server = url("https://pennoak.app");
    auto fallback = mcpURL(server).text;
    // usableURL falls back to mcpURL(server) when the offered address is absent, unparseable,
    // plain http or on another host.
    for (std::optional<std::string> offered : {std::optional<std::string>(), std::optional<std::string>("not a url"),
                                               std::optional<std::string>("http://pennoak.app/api/mcp"),
                                               std::optional<std::string>("https://evil.example/api/mcp")})
        EXPECT_EQ(usableURL(offered, server).text, fallback);
    // An https address on the server's host, differing only in letter case, is taken exactly as
    // offered.
    EXPECT_EQ(usableURL("https://WWW.Pennoak.app/v2/mcp", server).text, "https://WWW.Pennoak.app/v2/mcp");
    // When the server is a file URL, the offered https address is still refused and the fallback
    // is mcpURL of that file URL.
    EXPECT_EQ(usableURL("https://pennoak.app/x", url("file:///tmp")).text, mcpURL(url("file:///tmp")).text);
}

TEST(PennoakWiringTexts, LabelsBoardNamesAndChoices) {
    // keyLabel drops control and zero-width characters, collapses whitespace runs, trims the ends,
    // and returns nothing when nothing is left. It cuts at 60 characters.
    EXPECT_EQ(keyLabel(std::nullopt), std::nullopt);
    EXPECT_EQ(keyLabel(" \t\x01\u200B "), std::nullopt);
    EXPECT_EQ(keyLabel("\t Anna's \u200B Mac\x07  mini "), "Anna's Mac mini");
    EXPECT_EQ(keyLabel(std::string(70, 'x')), std::string(60, 'x'));
    EXPECT_EQ(keyLabel(std::string(59, 'x') + " yy"), std::string(59, 'x'));  // no blank left at the cut

    // suggestedBoardName uses the first word of the trimmed user name with a possessive, and gives
    // a generic name when there is no user or the name is blank.
    EXPECT_EQ(suggestedBoardName(std::nullopt), "My board");
    EXPECT_EQ(suggestedBoardName(Pennoak::Me::User{"u", "   "}), "My board");
    EXPECT_EQ(suggestedBoardName(Pennoak::Me::User{"u", " Ada  Lovelace"}), "Ada's board");

    Pennoak::ProjectRef team{"p1", "team", "Team", "o1", "Org", false};
    Pennoak::ProjectRef mine{"p2", "mine", "Mine", "o2", "Me", true};
    Pennoak::Me me;
    me.projects = {team, mine};
    using Plan = FirstRun::BoardPlan;
    // automaticChoice returns an existing board only when the plan settles on one. That means a
    // linked slug found in the user's projects, an adopted board or a given personal board. A
    // missing slug, no user info, an empty personal plan, a choice between boards or a board to
    // create all give no choice.
    EXPECT_EQ(automaticChoice({Plan::Linked{"mine"}}, me), BoardChoice{BoardChoice::Existing{mine}});
    EXPECT_EQ(automaticChoice({Plan::Linked{"gone"}}, me), std::nullopt);
    EXPECT_EQ(automaticChoice({Plan::Linked{"mine"}}, std::nullopt), std::nullopt);
    EXPECT_EQ(automaticChoice({Plan::Adopt{team}}, me), BoardChoice{BoardChoice::Existing{team}});
    EXPECT_EQ(automaticChoice({Plan::PersonalOnly{mine}}, me), BoardChoice{BoardChoice::Existing{mine}});
    EXPECT_EQ(automaticChoice({Plan::PersonalOnly{}}, me), std::nullopt);
    EXPECT_EQ(automaticChoice({Plan::Choose{{team, team}}}, me), std::nullopt);
    EXPECT_EQ(automaticChoice({Plan::Create{"o1", "Org"}}, me), std::nullopt);
}

// A service that records its calls and answers as the test says.
struct FakeSetupAPI : SetupAPI {
    // Mutable so the const overrides can record each call as one comparable string.
    mutable std::vector<std::string> calls;
    // The default answer mints a key with an https MCP address on the test server; tests replace
    // it to throw or to return a malformed key.
    std::function<Pennoak::MintedKey()> mint = [] {
        Pennoak::MintedKey key;
        key.key = "pnok_minted";
        key.mcpUrl = "https://pennoak.app/api/mcp";
        return key;
    };
    // The default board creation returns a new board with id p9 in org o1.
    std::function<Pennoak::CreatedBoard()> create = [] {
        return Pennoak::CreatedBoard{{"p9", "new", "New", "o1", "Org"}, "", {}};
    };

    Pennoak::MintedKey createKey(std::string_view org, const Pennoak::KeyUse& use,
                                 const std::optional<std::string>& label) const override {
        // Records the org, whether the use is the expected key use, and the label or a dash when
        // none was given.
        calls.push_back("key " + std::string(org) + " " + (use == Pennoak::KeyUse::claudeCode() ? "claude" : "?") +
                        " " + label.value_or("-"));
        return mint();
    }
    Pennoak::CreatedBoard createBoard(std::string_view org, std::string_view name,
                                      const std::optional<std::vector<std::string>>& labels) const override {
        // Records the org and the name, plus a marker only when labels were passed.
        calls.push_back("board " + std::string(org) + " " + std::string(name) + (labels ? " labels" : ""));
        return create();
    }
};

struct FakeProbe : MCPProbe {
    MCPProbeResult answer;
    mutable int checks = 0;
    explicit FakeProbe(MCPProbeResult answer) : answer(std::move(answer)) {}
    // Ignores the key and the address and returns the fixed answer every time.
    MCPProbeResult check(const SetupSecret&, const Url&) const override {
        ++checks;
        return answer;
    }
};

// Each test gets a fresh recording API and in-memory store, a board in org o1, and the store
// account that prepare uses for this server and org.
struct PrepareFixture : ::testing::Test {
    FakeSetupAPI api;
    MemorySetupKeyStore store;
    Pennoak::ProjectRef board{"p1", "team", "Team", "o1", "Org", false};
    Url server = url("https://pennoak.app");
    std::string account = storeAccount(server, "o1");
    // Options with API, store and label but no probe, so a kept key is reused without being
    // checked.
    Preparation with() {
        Preparation p{server};
        p.api = &api;
        p.store = &store;
        p.label = "Mac";
        return p;
    }
    BoardChoice existing() { return {BoardChoice::Existing{board}}; }
};

TEST_F(PrepareFixture, ReusesAKeptKeyUnlessTheProbeRefusesIt) {
    // The kept key has no address, so the reused result carries mcpURL(server), is not marked
    // minted, and makes no service call.
    store.put(account, {"pnok_kept", std::nullopt});
    auto reused = prepare(existing(), with());
    EXPECT_EQ(reused, (Prepared{board, *SetupSecret::make("pnok_kept"), mcpURL(server), false}));
    EXPECT_TRUE(api.calls.empty());

    // An unreachable probe does not count against the kept key, so it is still reused. Only a
    // refusal leads to minting, after which the new key and the address the service returned are
    // stored.
    FakeProbe unreachable(MCPProbeResult::unreachable("offline"));
    auto options = with();
    options.probe = &unreachable;
    EXPECT_FALSE(prepare(existing(), options).minted);

    FakeProbe refused(MCPProbeResult::refused());
    options.probe = &refused;
    auto fresh = prepare(existing(), options);
    EXPECT_TRUE(fresh.minted);
    EXPECT_EQ(fresh.key.value(), "pnok_minted");
    EXPECT_EQ(api.calls, std::vector<std::string>{"key o1 claude Mac"});
    EXPECT_EQ(store.kept(account), (KeptMCPKey{"pnok_minted", "https://pennoak.app/api/mcp"}));

    // A kept text that is no valid key counts as none; `newKey` never reads the store.
    store.put(account, {"not a key", "https://pennoak.app/api/mcp"});
    EXPECT_TRUE(prepare(existing(), with()).minted);
    // The count of store reads is taken so the newKey run below can be shown not to change it.
    auto reads = store.reads();
    options = with();
    options.newKey = true;
    EXPECT_TRUE(prepare(existing(), options).minted);
    EXPECT_EQ(store.reads(), reads);
}

TEST_F(PrepareFixture, CreatesBoardsAndAdoptsAnExistingOne) {
    // Creating calls createBoard with org and name and no labels, and the created board becomes
    // the result.
    auto created = prepare({BoardChoice::Create{"o1", "New"}}, with());
    EXPECT_EQ(created.board.id, "p9");
    EXPECT_EQ(api.calls.front(), "board o1 New");

    // A 409 board_exists conflict that carries the existing board is adopted as the result.
    api.create = [this]() -> Pennoak::CreatedBoard { throw Pennoak::SetupError(409, "board_exists", "exists", board); };
    EXPECT_EQ(prepare({BoardChoice::Create{"o1", "Team"}}, with()).board, board);
    // The same conflict without a board turns into a refused Failure holding the service's own
    // message.
    api.create = []() -> Pennoak::CreatedBoard { throw Pennoak::SetupError(409, "board_exists", "It's there."); };
    try {
        prepare({BoardChoice::Create{"o1", "Team"}}, with());
        FAIL();
    } catch (const PennoakWiring::Failure& failure) { EXPECT_EQ(failure, PennoakWiring::Failure::refused("It's there.")); }
}

TEST_F(PrepareFixture, FailuresCarryTheirSentencesAndKeepNothing) {
    struct Case {
        std::function<Pennoak::MintedKey()> mint;
        std::string sentence;
    };
    // Each mint failure maps to its own sentence. Rate limiting names its retry seconds when
    // given, or says shortly. A network error quotes its cause, and an unauthorized answer asks to
    // sign in. Any other setup error passes its message through, and a minted key that fails
    // SetupSecret validation is reported as unusable.
    std::vector<Case> cases = {
        {[]() -> Pennoak::MintedKey { throw Pennoak::SetupError(429, "rate_limited", "slow", std::nullopt, 30); },
         "Pennoak has made too many keys for you in the last hour. Try again in 30 seconds."},
        {[]() -> Pennoak::MintedKey { throw Pennoak::SetupError(429, "rate_limited", "slow"); },
         "Pennoak has made too many keys for you in the last hour. Try again shortly."},
        {[]() -> Pennoak::MintedKey { throw APIError::network("no route"); },
         "Pennoak didn't answer (no route). Check your connection and retry."},
        {[]() -> Pennoak::MintedKey { throw APIError::unauthorized(); },
         "Quillmarsh isn't signed in to Pennoak any more. Sign in again, then retry."},
        {[]() -> Pennoak::MintedKey { throw Pennoak::SetupError(403, "forbidden", "Not your org."); }, "Not your org."},
        {[] {
             Pennoak::MintedKey key;
             key.key = "pnok_bad key";
             return key;
         },
         "Pennoak sent a key Quillmarsh can't use safely. Make one in Settings › API keys and tell us."},
    };
    for (const auto& c : cases) {
        api.mint = c.mint;
        try {
            prepare(existing(), with());
            ADD_FAILURE() << c.sentence;
        } catch (const PennoakWiring::Failure& failure) { EXPECT_EQ(std::string(failure.what()), c.sentence); }
        // After every failure nothing is stored for the account.
        EXPECT_EQ(store.kept(account), std::nullopt);
    }

    // Restores the default mint and makes the store refuse writes, so this failure comes from
    // keeping the key rather than from minting it.
    api.mint = FakeSetupAPI().mint;
    store.setRefusesToKeep(true);
    try {
        prepare(existing(), with());
        FAIL();
    } catch (const PennoakWiring::Failure& failure) {
        EXPECT_EQ(std::string(failure.what()),
                  "Quillmarsh couldn't keep the new key in your Keychain. Retry, and allow access if macOS asks.");
    }
}

TEST_F(PrepareFixture, AMintedKeyRewritesOnlyThisOrgsKeyFile) {
    TestSupport::TempDir dir;
    auto ours = dir / "ours.env";
    auto theirs = dir / "theirs.env";
    // Two key files hold an old key, one written for o1 and one for o2; a third path does not
    // exist.
    ShellProfile::writeKeyFile(*SetupSecret::make("pnok_old"), "o1", ours);
    ShellProfile::writeKeyFile(*SetupSecret::make("pnok_old"), "o2", theirs);
    auto before = TestSupport::readFile(theirs);
    // Each run mints a new key and names one file as the profile key file. Only the file written
    // for the fixture's org o1 is rewritten, the o2 file stays byte for byte the same, and the
    // missing file is not created.
    for (const auto& file : {ours, theirs, dir / "missing.env"}) {
        auto options = with();
        options.newKey = true;
        options.profileKeyFile = file;
        prepare(existing(), options);
    }
    EXPECT_NE(TestSupport::readFile(ours).find("'pnok_minted'"), std::string::npos);
    EXPECT_EQ(TestSupport::readFile(theirs), before);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.env"));
}

TEST(PennoakWiringTerminal, GivesTheKeptKeyOnly) {
    MemorySetupKeyStore store;
    auto server = url("https://pennoak.app");
    // terminalEnvironment gives the key variable only when there is a store, an org and a kept key
    // that passes validation. An empty store, a null store, no org or invalid kept text all give
    // an empty map.
    EXPECT_TRUE(terminalEnvironment(&store, server, "o1").empty());
    store.put(storeAccount(server, "o1"), {"pnok_kept", std::nullopt});
    EXPECT_EQ(terminalEnvironment(&store, server, "o1"),
              (std::map<std::string, std::string>{{"PENNOAK_MCP_KEY", "pnok_kept"}}));
    EXPECT_TRUE(terminalEnvironment(nullptr, server, "o1").empty());
    EXPECT_TRUE(terminalEnvironment(&store, server, std::nullopt).empty());
    store.put(storeAccount(server, "o1"), {"pnok kept", std::nullopt});
    EXPECT_TRUE(terminalEnvironment(&store, server, "o1").empty());
}

}
