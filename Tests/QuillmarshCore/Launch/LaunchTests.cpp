/*
 * Tests how Launch turns a request for a log item into a plan for a terminal: the environment
 * exported to the agent, the line typed into the shell, the brief and the files in the session
 * folder. Fixture fixes the clock, the Berlin calendar and the folders, so the brief and paths are
 * the same on every run. One test runs the typed line in bash and zsh against a fake agent script
 * that records its arguments and environment. The write tests check what Launch::write puts on
 * disk, and that it refuses, before writing anything, a brief too long for one argument or a file
 * containing the run token.
 */
#include "QuillmarshCore/Launch/Launch.h"

#include "PennoakCore/Models/LogPrompt.h"
#include "QuillmarshCore/Agents/AgentHooks.h"
#include "QuillmarshCore/Launch/CloudAsk.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <set>

#include "PennoakCore/ModelSamples.h"
#include "Support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using Environment = std::map<std::string, std::string>;

// The agent session id as a request gives it; the command lines are expected to carry the
// lower-case spelling below.
const std::string uuid = "0F8FAD5B-D9CB-469F-A165-70867728950E";
const std::string lowerUuid = "0f8fad5b-d9cb-469f-a165-70867728950e";

struct Fixture {
    TestSupport::TempDir temp;
    std::unique_ptr<icu::Calendar> calendar = ModelSamples::calendarIn("Europe/Berlin");
    Date now = *Iso8601::parse("2026-03-06T10:00:00Z");

    Launch::Request request(std::string agent = "claude") const {
        Launch::Request r;
        // The sample item gets a fixed reference and board, so the environment has known values.
        r.detail = Json::decode<Pennoak::ItemDetail>(ModelSamples::item());
        r.detail.item.ref = "KEP-7";
        r.detail.item.project.slug = "kepler";
        r.server = "https://pennoak.example/";
        r.directory = temp / "worktree";
        r.sessionDirectory = temp / "session";
        r.agent = std::move(agent);
        return r;
    }
    LaunchPlan plan(const Launch::Request& r) const { return Launch::plan(r, now, *calendar); }
};

TEST(LaunchPlan, EnvironmentFromLogRunAndSetup) {
    Fixture f;
    auto r = f.request();
    r.run = Launch::RunGrant{"run-1", "secret-token-1"};
    // The setup's own variables can't override what Launch sets: the item stays KEP-7, the run id
    // stays run-1, and the events and settings paths point into the session folder.
    // QUILLMARSH_TO_CLOUD and QUILLMARSH_SETUP are dropped because this plan has neither, while
    // JOB_PORT passes through.
    r.setup = Launch::Setup{{{"PENNOAK_ITEM", "X"},
                             {"PENNOAK_RUN_ID", "other"},
                             {"PENNOAK_EVENTS", "/e"},
                             {"PENNOAK_AGENT_SETTINGS", "/a"},
                             {"QUILLMARSH_TO_CLOUD", "/c"},
                             {"QUILLMARSH_SETUP", "/s"},
                             {"JOB_PORT", "4100"}},
                            std::nullopt};
    auto plan = f.plan(r);
    auto session = f.temp / "session";
    EXPECT_EQ(plan.environment, (Environment{{"PENNOAK_SERVER", "https://pennoak.example/"},
                                             {"PENNOAK_BOARD", "kepler"},
                                             {"PENNOAK_ITEM", "KEP-7"},
                                             {"PENNOAK_BRIEF", (session / "brief.md").string()},
                                             {"PENNOAK_RUN_ID", "run-1"},
                                             {"PENNOAK_RUN_TOKEN", "secret-token-1"},
                                             {"PENNOAK_EVENTS", (session / "events.jsonl").string()},
                                             {"PENNOAK_AGENT_SETTINGS", (session / "agent-settings.json").string()},
                                             {"JOB_PORT", "4100"}}));
    EXPECT_EQ(plan.directory, f.temp / "worktree");
    EXPECT_EQ(plan.setupFile, std::nullopt);  // a setup without a script
    // With no setup script and no agent session, the line is the agent with its settings file and
    // the brief, read from disk when the line runs.
    EXPECT_EQ(plan.command, "claude --settings \"$PENNOAK_AGENT_SETTINGS\" \"$(cat \"$PENNOAK_BRIEF\")\"");
    EXPECT_EQ(plan.brief, LogPrompt::make(r.detail, f.now, *f.calendar));
    // Only the run token is withheld; every other variable stays.
    EXPECT_EQ(Launch::withoutSecrets(plan.environment).contains("PENNOAK_RUN_TOKEN"), false);
    EXPECT_EQ(Launch::withoutSecrets(plan.environment).size(), plan.environment.size() - 1);
}

TEST(LaunchPlan, CommandLinesPerTool) {
    struct Case {
        std::string agent;
        bool toCloud;
        std::string command;
        std::optional<std::string> settings;
        bool cloud;
        std::optional<std::string> session;
    };
    // The brief is read by the shell when the line runs, not pasted into the line.
    const std::string brief = " \"$(cat \"$PENNOAK_BRIEF\")\"";
    const std::string setup = "sh \"$QUILLMARSH_SETUP\" && PATH=\"$QUILLMARSH_PATH_PREPEND:$PATH\" ";
    // Extra flags after a known tool name are kept, but the same name behind npx isn't recognised.
    // Each tool takes its settings in its own form, a JSON file or a TOML override passed with -c.
    // Only the first case gets a session id and the cloud ask, though every case asks for the
    // cloud.
    const Case cases[] = {
        {"claude", true, setup + "claude --settings \"$PENNOAK_AGENT_SETTINGS\" --session-id " + lowerUuid + brief,
         "agent-settings.json", true, lowerUuid},
        {"codex --full-auto", true, setup + "codex --full-auto -c \"$(cat \"$PENNOAK_AGENT_SETTINGS\")\"" + brief,
         "agent-hooks.toml", false, std::nullopt},
        {"gemini", true, setup + "gemini -i" + brief, std::nullopt, false, std::nullopt},
        {"npx claude", true, setup + "npx claude" + brief, std::nullopt, false, std::nullopt},
    };
    Fixture f;
    for (const auto& c : cases) {
        auto r = f.request(c.agent);
        r.setup = Launch::Setup{{{"QUILLMARSH_PATH_PREPEND", "/opt/tools"}}, "echo ready\n"};
        r.toCloud = c.toCloud;
        r.agentSession = uuid;
        auto plan = f.plan(r);
        EXPECT_EQ(plan.command, c.command) << c.agent;
        EXPECT_EQ(plan.agentSession, c.session) << c.agent;
        EXPECT_EQ(plan.settingsFile.has_value(), c.settings.has_value()) << c.agent;
        if (c.settings) { EXPECT_EQ(plan.settingsFile, f.temp / "session" / *c.settings) << c.agent; }
        EXPECT_EQ(plan.environment.contains("PENNOAK_AGENT_SETTINGS"), c.settings.has_value()) << c.agent;
        EXPECT_EQ(plan.cloudAskFile.has_value(), c.cloud) << c.agent;
        EXPECT_EQ(plan.environment.contains("QUILLMARSH_TO_CLOUD"), c.cloud) << c.agent;
        EXPECT_EQ(plan.brief.ends_with(CloudAsk::briefSection), c.cloud) << c.agent;
        // The setup file and its variable are set whatever the tool.
        EXPECT_EQ(plan.setupFile, f.temp / "session" / "setup.sh");
        EXPECT_EQ(plan.environment["QUILLMARSH_SETUP"], (f.temp / "session" / "setup.sh").string());
        EXPECT_EQ(plan.setupScript, "echo ready\n");
    }
    auto bare = f.request("claude");
    // Without QUILLMARSH_PATH_PREPEND the line still runs the setup but leaves PATH alone.
    bare.setup = Launch::Setup{{{"JOB_PORT", "1"}}, "true"};
    EXPECT_EQ(f.plan(bare).command,
              "sh \"$QUILLMARSH_SETUP\" && claude --settings \"$PENNOAK_AGENT_SETTINGS\"" + brief);

    // Lines built by command carry no brief.
    EXPECT_EQ(Launch::command("gemini", false, false, uuid), "gemini");
    EXPECT_EQ(Launch::command("claude", true, false, uuid),
              "PATH=\"$QUILLMARSH_PATH_PREPEND:$PATH\" claude --settings \"$PENNOAK_AGENT_SETTINGS\" --session-id " +
                  lowerUuid);
    // Resuming uses the tool's own form, a flag for one and a subcommand for the other; tools
    // without a form give nothing.
    EXPECT_EQ(Launch::resumeCommand("claude", uuid, false),
              "claude --settings \"$PENNOAK_AGENT_SETTINGS\" --resume " + lowerUuid);
    EXPECT_EQ(Launch::resumeCommand("codex", uuid, true),
              "PATH=\"$QUILLMARSH_PATH_PREPEND:$PATH\" codex -c \"$(cat \"$PENNOAK_AGENT_SETTINGS\")\" resume " +
                  lowerUuid);
    EXPECT_EQ(Launch::resumeCommand("gemini", uuid, false), std::nullopt);
    EXPECT_EQ(Launch::resumeCommand("aider", uuid, false), std::nullopt);
    EXPECT_EQ(Launch::taken(std::nullopt, "claude"), std::nullopt);
}

TEST(LaunchPlan, HarnessSection) {
    // Every field is set here, and each adds its line between the fixed rules and the closing
    // line. The reviewer's port is the builder's plus one, 4101.
    Launch::HarnessBrief harness{"kep-7-fix", "origin/main", "main", 4100, true, true, "/opt/node"};
    const std::string rules =
        "\n## This repository's rules\nThis repository has an agent harness in `.pennoak/harness/`. Before you change "
        "anything, read CLAUDE.md (or AGENTS.md), then every file in `.pennoak/harness/`, starting with README.md. "
        "Those are your rules.\n\n";
    const std::string last =
        "- The harness was written for unattended runs, and this is not one: a person is at this terminal. When a "
        "decision is theirs (a product question, a brief too thin to build, anything the harness says to record for a "
        "person or hand off), ask them here instead of recording it for later.\n";
    EXPECT_EQ(harness.section(),
              rules +
                  "- The branch `kep-7-fix` is already checked out in this worktree, and its work is compared against "
                  "`origin/main`. Work on it; don't create another. The pull request goes to `main`.\n"
                  "- That branch was here already, and its name doesn't match the harness's `branch_pattern`. Tell the "
                  "person before you push: the repository may refuse it until it is renamed.\n"
                  "- `JOB_PORT` is exported (4100): use it wherever the harness says the builder's port. 4101 is kept "
                  "for a reviewer.\n"
                  "- The harness's setup commands ran in this terminal before you started.\n"
                  "- The harness's `toolchain.path_prepend` (`/opt/node`) isn't a folder on this machine, so `PATH` is "
                  "the person's own. Check the toolchain versions the harness asks for before relying on them.\n" +
                  last);
    Launch::HarnessBrief bare;
    bare.branchBreaksPattern = true;  // without a branch there is nothing to say about it
    // Only the fixed rules and the closing line remain.
    EXPECT_EQ(bare.section(), rules + last);
}

// A stand-in agent that prints its arguments and environment, one per line, NUL-separated.
void writeFakeAgent(const fs::path& path) {
    // Each argument is written NUL-terminated, so arguments holding spaces or line feeds stay
    // apart.
    TestSupport::writeFile(path, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$OUT.args\"\n"
                                 "env -0 > \"$OUT.env\"\n");
    ::chmod(path.c_str(), 0755);
}

// Splits at NUL bytes. Each piece must end in one, as the fake agent writes them, so no empty
// piece follows the last.
std::vector<std::string> pieces(const std::string& text) {
    std::vector<std::string> out;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\0', start);
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

TEST(LaunchPlan, TheTypedLineRunsInRealShells) {
    for (std::string shell : {"/bin/bash", "/usr/bin/zsh"}) {
        Fixture f;
        fs::create_directories(f.temp / "tools");
        fs::create_directories(f.temp / "worktree");
        writeFakeAgent(f.temp / "tools" / "claude");
        auto r = f.request("claude");
        r.setup = Launch::Setup{{{"QUILLMARSH_PATH_PREPEND", (f.temp / "tools").string()}, {"JOB_PORT", "4100"}},
                                "echo set up > \"$PWD/setup-ran\"\n"};
        // Quotes, a dollar sign and backticks in the title go into the brief, which must reach the
        // agent untouched.
        r.detail.item.title = "It's a \"quoted\" $HOME `title` with 'quotes'";
        r.agentSession = uuid;
        auto plan = f.plan(r);
        Launch::write(plan);

        std::string assignments;
        // Values are single-quoted without escaping, which works because none holds a single
        // quote; the quoted title goes only into the brief file.
        for (const auto& [name, value] : plan.environment) assignments += " " + name + "='" + value + "'";
        auto out = (f.temp / "out").string();
        TestSupport::writeFile(f.temp / "line", plan.command);
        // env -i starts from an empty environment, so the shell gets only the plan's variables,
        // PATH and OUT.
        auto result = TestSupport::shell("cd '" + plan.directory.string() + "' && env -i PATH=/usr/bin:/bin OUT='" +
                                         out + "'" + assignments + " " + shell + " -c \"$(cat '" +
                                         (f.temp / "line").string() + "')\"; echo \"status $?\"");
        // The fake agent prints nothing, so the status line is the whole output.
        ASSERT_EQ(result.output, "status 0\n") << shell;
        EXPECT_EQ(TestSupport::readFile(plan.directory / "setup-ran"), "set up\n") << shell;

        std::string brief = plan.brief;
        while (brief.ends_with("\n")) brief.pop_back();
        EXPECT_EQ(
            pieces(TestSupport::readFile(out + ".args")),
            (std::vector<std::string>{"--settings", plan.settingsFile->string(), "--session-id", lowerUuid, brief}))
            << shell;

        Environment received;
        for (const auto& entry : pieces(TestSupport::readFile(out + ".env"))) {
            auto name = entry.substr(0, entry.find('='));
            // What the shells add of their own (zsh also exports HOME and LOGNAME), and the test's OUT.
            static const std::set<std::string> added{"PWD", "OLDPWD", "SHLVL", "_", "HOME", "LOGNAME", "OUT"};
            if (added.contains(name)) continue;
            // Everything after the first '=' is kept, so values holding '=' survive.
            received[name] = entry.substr(entry.find('=') + 1);
        }
        auto expected = plan.environment;
        // The setup's tools folder is put in front of the PATH given to env.
        expected["PATH"] = (f.temp / "tools").string() + ":/usr/bin:/bin";
        EXPECT_EQ(received, expected) << shell;
    }
}

TEST(LaunchWrite, WritesTheSessionFolderAndKeepsEvents) {
    Fixture f;
    auto r = f.request("claude");
    r.setup = Launch::Setup{{}, "echo hi\n"};
    r.toCloud = true;
    auto plan = f.plan(r);
    auto session = f.temp / "session";
    fs::create_directories(session);
    TestSupport::writeFile(session / "events.jsonl", "{\"event\":\"started\"}\n");
    Launch::write(plan);
    Launch::write(plan);
    // Writing twice leaves existing events untouched rather than truncating them.
    EXPECT_EQ(TestSupport::readFile(session / "events.jsonl"), "{\"event\":\"started\"}\n");
    EXPECT_EQ(TestSupport::readFile(session / "brief.md"), plan.brief);
    EXPECT_EQ(TestSupport::readFile(session / "setup.sh"), "echo hi\n");
    EXPECT_EQ(TestSupport::readFile(session / "to-cloud.sh"), std::string(CloudAsk::script));
    EXPECT_EQ(TestSupport::readFile(session / "agent-settings.json"), AgentHooks::settings());

    auto codex = f.request("codex");
    codex.sessionDirectory = f.temp / "codex-session";
    auto codexPlan = f.plan(codex);
    Launch::write(codexPlan);
    // Without an events log, write creates an empty one.
    EXPECT_EQ(TestSupport::readFile(f.temp / "codex-session" / "events.jsonl"), "");
    // This tool's settings go into a TOML override instead of agent-settings.json.
    EXPECT_EQ(TestSupport::readFile(f.temp / "codex-session" / "agent-hooks.toml"), AgentHooks::codexOverride());
}

TEST(LaunchWrite, RefusesWhatCannotBeWrittenSafely) {
    Fixture f;
    auto r = f.request("claude");
    r.run = Launch::RunGrant{"run-1", "tok_0123456789abcdef"};
    auto plan = f.plan(r);
    auto session = f.temp / "session";

    auto sized = [&](size_t bytes) {
        auto copy = plan;
        copy.brief = std::string(bytes, 'b') + "\n\n";  // the shell drops the line feeds at the end
        return copy;
    };
    EXPECT_THROW(
        {
            try {
                // 131,072 bytes, not counting the line feeds the shell drops, is one more than
                // fits.
                Launch::write(sized(131'072));
            } catch (const Launch::Unwritable& refusal) {
                EXPECT_STREQ(refusal.what(), "The brief is 131072 bytes, more than the 131,071 bytes one argument to "
                                             "the agent can hold. Shorten the log's text. Nothing was written.");
                // Rethrown so EXPECT_THROW still sees the exception's type after the message is
                // checked.
                throw;
            }
        },
        Launch::Unwritable);
    // The refusal comes before the session folder is created.
    EXPECT_FALSE(fs::exists(session));

    auto leaking = plan;
    // A brief containing the run token is refused, wherever in the text it appears.
    leaking.brief += "token: tok_0123456789abcdef\n";
    EXPECT_THROW(Launch::write(leaking), Launch::Unwritable);
    auto script = plan;
    script.setupFile = session / "setup.sh";
    script.setupScript = "export T=tok_0123456789abcdef\n";
    // So is a setup script containing it.
    EXPECT_THROW(Launch::write(script), Launch::Unwritable);
    EXPECT_FALSE(fs::exists(session));

    // The largest brief that fits still reaches a real program as one argument.
    auto largest = sized(131'071);
    Launch::write(largest);
    auto result = TestSupport::shell("PENNOAK_BRIEF='" + largest.briefFile.string() +
                                     "' bash -c '/usr/bin/printf %s \"$(cat \"$PENNOAK_BRIEF\")\" | wc -c'");
    // printf receives the brief as one argument, and wc counts its 131,071 bytes once the trailing
    // line feeds are dropped.
    EXPECT_EQ(result.output, "131071\n");
    auto tooLarge =
        TestSupport::shell("PENNOAK_BRIEF='" + largest.briefFile.string() +
                           "' bash -c '/usr/bin/printf %s \"$(cat \"$PENNOAK_BRIEF\")x\" >/dev/null 2>&1; echo $?'");
    // Linux caps one argument at 131,072 bytes including its terminating NUL, which leaves 131,071
    // bytes of text.
    EXPECT_NE(tooLarge.output, "0\n");  // one byte more and the system refuses to start the program
}

}
