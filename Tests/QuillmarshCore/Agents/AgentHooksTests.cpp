/*
 * Checks the shell hooks that AgentHooks generates for each agent CLI. Each rule's command is run
 * under dash with "{}" on standard input, and the line it appends to the file named by
 * PENNOAK_EVENTS is read back through AgentEvent::parse and compared with the rule field by field.
 * Other tests compile the rules' tool matchers with the platform Regex to show that the PreToolUse
 * and PostToolUse matchers each cover every tried tool exactly once. They also feed the generated
 * settings texts to Python's json and tomllib parsers, and check TOML string quoting and how
 * hookFile picks and records a per-session settings file.
 */
#include "QuillmarshCore/Agents/AgentHooks.h"

#include "Platform/Regex.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <sstream>

#include "Support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using Kind = AgentEvent::Kind;
using Reason = AgentEvent::WaitReason;

// Runs `command` with dash, "{}" on its standard input and PENNOAK_EVENTS as given ("" unsets it).
TestSupport::ShellResult runHook(const std::string& command, const std::string& events) {
    TestSupport::TempDir temp;
    // The command goes through a file and "$(cat ...)" inside double quotes, so its own quotes and
    // dollar signs reach dash as written instead of being parsed again by the outer shell.
    TestSupport::writeFile(temp / "command", command);
    // env -u removes PENNOAK_EVENTS even when the test process has it set, so an empty events
    // argument exercises the hook's unset branch.
    std::string variable = events.empty() ? "env -u PENNOAK_EVENTS" : "env PENNOAK_EVENTS='" + events + "'";
    // 2>&1 folds any error text into the output, and the trailing echo adds the exit status, so a
    // hook that prints nothing and exits 0 yields exactly "status 0\n".
    return TestSupport::shell("printf '{}' | " + variable + " /bin/dash -c \"$(cat '" + (temp / "command").string() +
                              "')\" 2>&1; echo \"status $?\"");
}

// Index 3 of claudeRules is the PreToolUse question rule. The expected text shows the hook shape:
// it does nothing unless PENNOAK_EVENTS is non-empty, drains standard input, appends one JSON line
// stamped with date +%s, sends errors to /dev/null and ends with exit 0.
TEST(AgentHooks, TheCommandOfARule) {
    EXPECT_EQ(
        AgentHooks::command(AgentHooks::claudeRules()[3]),
        "if [ -n \"$PENNOAK_EVENTS\" ]; then { cat >/dev/null; printf "
        "'{\"v\":1,\"event\":\"waiting_on_person\",\"reason\":\"question\",\"hook\":\"PreToolUse\",\"at\":%s}\\n' "
        "\"$(date +%s)\" >>\"$PENNOAK_EVENTS\"; } 2>/dev/null; fi; exit 0");
}

TEST(AgentHooks, EveryCommandAppendsItsLineOrNothingAndExits0) {
    TestSupport::TempDir temp;
    auto events = temp / "events.jsonl";
    // Gathers the rules of every AgentCLI case, so one loop covers every tool's hooks.
    std::vector<AgentHooks::Rule> all;
    for (auto cli : AgentCLI::allCases)
        for (const auto& rule : AgentHooks::rules(cli)) all.push_back(rule);
    for (const auto& rule : all) {
        // The hook appends, so the file is removed first and the read below sees only this rule's
        // line.
        fs::remove(events);
        // The time is taken before the run, so the stamped time can be bounded from both sides.
        auto before = std::time(nullptr);
        EXPECT_EQ(runHook(AgentHooks::command(rule), events.string()).output, "status 0\n") << rule.hook;
        std::string line = TestSupport::readFile(events);
        auto event = AgentEvent::parse(line);
        ASSERT_TRUE(event) << line;
        EXPECT_EQ(line.back(), '\n');
        // The only newline is the final one, so exactly one line was appended.
        EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
        EXPECT_EQ(event->kind, rule.event) << line;
        EXPECT_EQ(event->reason, rule.reason) << line;
        EXPECT_EQ(event->files, rule.files) << line;
        // A false files flag is left out of the line rather than written; parsing the missing
        // field still gives the rule's false.
        EXPECT_EQ(line.find("\"files\":false"), std::string::npos) << line;
        EXPECT_EQ(event->hook, rule.hook) << line;
        ASSERT_TRUE(event->at) << line;
        auto at = std::chrono::duration_cast<std::chrono::seconds>(event->at->time_since_epoch()).count();
        EXPECT_GE(at, before) << line;
        // Not std::time: it may read the kernel's coarse clock, a tick behind the one `date` reads.
        auto after = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch()).count();
        EXPECT_LE(at, after) << line;
    }
    // With PENNOAK_EVENTS unset, the hook still exits 0 and creates no file.
    const auto& rule = AgentHooks::claudeRules()[0];
    fs::remove(events);
    EXPECT_EQ(runHook(AgentHooks::command(rule), "").output, "status 0\n");
    EXPECT_FALSE(fs::exists(events));
    fs::create_directories(temp / "a-folder");  // not writable as a file, even for root
    // A directory, or a path whose parent folder is missing, cannot be appended to; the error is
    // hidden and the status stays 0.
    EXPECT_EQ(runHook(AgentHooks::command(rule), (temp / "a-folder").string()).output, "status 0\n");
    EXPECT_EQ(runHook(AgentHooks::command(rule), (temp / "missing" / "events.jsonl").string()).output, "status 0\n");
}

TEST(AgentHooks, ToolMatchersAreExactComplements) {
    auto matches = [](const std::string& matcher, const std::string& tool) {
        // Dereferences the compiled pattern, so every matcher in claudeRules must compile.
        return Regex::Pattern::compile(matcher)->findsMatch(tool);
    };
    const auto& rules = AgentHooks::claudeRules();
    // AskUserQuestions and mcp__x are near misses; they must fall to the complementary matcher,
    // which only works if the named matchers are anchored at both ends.
    for (std::string tool : {"AskUserQuestion", "ExitPlanMode", "Edit", "Read", "Bash", "AskUserQuestions", "mcp__x"}) {
        std::vector<std::string> preToolUse, postToolUse;
        for (const auto& rule : rules) {
            if (rule.hook == "PreToolUse" && matches(*rule.matcher, tool)) preToolUse.push_back(rule.hook);
            if (rule.hook == "PostToolUse" && matches(*rule.matcher, tool)) postToolUse.push_back(rule.hook);
        }
        EXPECT_EQ(preToolUse.size(), 1u) << tool;
        EXPECT_EQ(postToolUse.size(), 1u) << tool;
    }
    // Pins the positions in claudeRules that the other tests index: 3 for questions, 2 for Edit, 5
    // for Bash and 6 for Read.
    EXPECT_TRUE(matches(*rules[3].matcher, "AskUserQuestion"));
    EXPECT_TRUE(matches(*rules[2].matcher, "Edit"));
    EXPECT_TRUE(matches(*rules[5].matcher, "Bash"));
    EXPECT_TRUE(matches(*rules[6].matcher, "Read"));
}

// Each fact is printed as one line by Python, so every line below can be compared as text with
// what the parsers actually saw.
TEST(AgentHooks, SettingsFilesReadBackByTheirOwnParsers) {
    TestSupport::TempDir temp;
    TestSupport::writeFile(temp / "claude.json", AgentHooks::settings());
    TestSupport::writeFile(temp / "gemini.json", AgentHooks::geminiSettings());
    TestSupport::writeFile(temp / "codex.toml", AgentHooks::codexOverride());
    TestSupport::writeFile(temp / "check.py", R"PY(
import json, sys, tomllib
claude = json.load(open(sys.argv[1]))["hooks"]
print(" ".join(claude.keys()))
print(len(claude["Notification"]), [g.get("matcher") for g in claude["PreToolUse"]][1], claude["Stop"][0]["hooks"][0]["timeout"])
gemini = json.load(open(sys.argv[2]))["hooks"]
print(len(gemini["SessionEnd"]), sorted(gemini["AfterTool"][0]["hooks"][0].keys()), gemini["AfterTool"][0]["hooks"][0]["timeout"])
codex = tomllib.loads(open(sys.argv[3]).read())["hooks"]
print(" ".join(codex.keys()), [codex[k][0]["hooks"][0]["timeout"] for k in codex])
print(codex["PreToolUse"][0]["hooks"][0]["command"])
)PY");
    auto result =
        TestSupport::shell("python3 '" + (temp / "check.py").string() + "' '" + (temp / "claude.json").string() +
                           "' '" + (temp / "gemini.json").string() + "' '" + (temp / "codex.toml").string() + "'");
    ASSERT_EQ(result.status, 0) << result.output;
    std::istringstream lines(result.output);
    std::string line;
    // json.load keeps file order, so the expected line shows that settings() writes its hook names
    // in this order.
    std::getline(lines, line);
    EXPECT_EQ(line,
              "Notification PermissionRequest PostToolUse PostToolUseFailure PreToolUse SessionEnd SessionStart Stop "
              "StopFailure UserPromptSubmit");
    std::getline(lines, line);
    // Three Notification groups, the second PreToolUse group's matcher, and a Stop timeout of 5.
    EXPECT_EQ(line, "3 ^(AskUserQuestion|ExitPlanMode)$ 5");
    std::getline(lines, line);
    // The gemini hook entries carry command, name, timeout and type, with a timeout of 5000
    // instead of the 5 used elsewhere.
    EXPECT_EQ(line, "4 ['command', 'name', 'timeout', 'type'] 5000");
    std::getline(lines, line);
    // The codex hooks keep their written order, and SessionEnd alone has timeout 3.
    EXPECT_EQ(
        line,
        "SessionStart UserPromptSubmit PreToolUse PermissionRequest PostToolUse Stop SessionEnd [5, 5, 5, 5, 5, 5, 3]");
    std::getline(lines, line);
    // PreToolUse is the third key in the codex order above, which matches index 2 of codexRules.
    auto codexRule = AgentHooks::codexRules()[2];
    // The whole hook is passed as one single-quoted argument to /bin/sh -c.
    EXPECT_TRUE(line.starts_with("/bin/sh -c '")) << line;

    // What Codex runs is that command line itself: it appends the rule's line.
    TestSupport::writeFile(temp / "codex-command", line);
    // Runs the command line exactly as tomllib decoded it, and checks that the line it appends
    // names the rule's hook.
    auto events = temp / "events.jsonl";
    auto run = TestSupport::shell("printf '{}' | PENNOAK_EVENTS='" + events.string() + "' /bin/dash -c \"$(cat '" +
                                  (temp / "codex-command").string() + "')\"; echo \"status $?\"");
    EXPECT_EQ(run.output, "status 0\n");
    auto event = AgentEvent::parse(TestSupport::readFile(events));
    ASSERT_TRUE(event);
    EXPECT_EQ(event->hook, codexRule.hook);
    // codexOverride is one inline TOML table: it starts with the SessionStart entry, keeps the
    // hook's double quotes escaped inside the TOML string, and ends with the timeout-3 SessionEnd
    // entry.
    EXPECT_TRUE(AgentHooks::codexOverride().starts_with(
        "hooks={SessionStart=[{hooks=[{type=\"command\",command=\"/bin/sh -c 'if [ -n \\\"$PENNOAK_EVENTS\\\" ]"));
    EXPECT_TRUE(AgentHooks::codexOverride().ends_with("\",timeout=3}]}]}"));
}

TEST(AgentHooks, TomlStrings) {
    struct Case {
        std::string text, toml;
    };
    const Case cases[] = {
        {"", "\"\""},
        {"a\"b", "\"a\\\"b\""},
        {"back\\slash", "\"back\\\\slash\""},
        {"tab\tline\nend", "\"tab\\tline\\nend\""},
        {"cr\rff\f\x01\x7f", "\"cr\\u000Dff\\u000C\\u0001\\u007F\""},
        {"grüße '€'", "\"grüße '€'\""},
    };
    for (const auto& c : cases) EXPECT_EQ(AgentHooks::tomlString(c.text), c.toml) << c.text;
}

// hookFile accepts "claude --model opus" and "/opt/bin/codex" but rejects "npx claude" and gemini.
// When it accepts, it returns a file in the session folder and points PENNOAK_AGENT_SETTINGS at
// it. When it rejects, it removes the stale "/old" value rather than leaving it. Unrelated
// variables such as KEEP stay untouched.
TEST(AgentHooks, HookFilesPerTool) {
    struct Case {
        std::string agent;
        std::optional<std::string> file;
        bool supported;
    };
    const Case cases[] = {
        {"claude --model opus", "agent-settings.json", true},
        {"/opt/bin/codex", "agent-hooks.toml", true},
        {"gemini", std::nullopt, false},
        {"npx claude", std::nullopt, false},
        {"", std::nullopt, false},
    };
    const fs::path session = "/s/session";
    for (const auto& c : cases) {
        std::map<std::string, std::string> environment{{"PENNOAK_AGENT_SETTINGS", "/old"}, {"KEEP", "1"}};
        auto file = AgentHooks::hookFile(c.agent, session, environment);
        EXPECT_EQ(AgentHooks::supports(c.agent), c.supported) << c.agent;
        if (c.file) {
            EXPECT_EQ(file, session / *c.file) << c.agent;
            EXPECT_EQ(environment["PENNOAK_AGENT_SETTINGS"], (session / *c.file).string()) << c.agent;
        } else {
            EXPECT_EQ(file, std::nullopt) << c.agent;
            EXPECT_FALSE(environment.contains("PENNOAK_AGENT_SETTINGS")) << c.agent;
        }
        EXPECT_EQ(environment["KEEP"], "1");
    }
    // settingsForFile chooses the text by file name: a .toml file gets codexOverride,
    // gemini-hooks.json gets geminiSettings, and any other name gets settings.
    EXPECT_EQ(AgentHooks::settingsForFile("/x/agent-hooks.toml"), AgentHooks::codexOverride());
    EXPECT_EQ(AgentHooks::settingsForFile("/x/gemini-hooks.json"), AgentHooks::geminiSettings());
    EXPECT_EQ(AgentHooks::settingsForFile("/x/hooks.json"), AgentHooks::settings());
    EXPECT_EQ(AgentHooks::settings(AgentCLI::codex), AgentHooks::codexOverride());
}

}
