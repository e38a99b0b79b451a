#include "QuillmarshCore/Unattended/RunWatch/RunTranscript.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;
const RunTranscript::Style plain{false};
const RunTranscript::Style colour{true};

TEST(RunTranscriptClean, DropsControlsWidensTabsAndMasksKeys) {
    struct Case {
        std::string text, cleaned;
    };
    const Case cases[] = {
        {"\tgo \x1b[31mred\x1b[0m\r\n", "    go [31mred[0m\n"},
        {"a\x7f\u0085\u009fb\u00a0c", "ab\u00a0c"},  // DEL and C1 go, a no-break space stays
        {std::string("nul\0byte", 8), "nulbyte"},
        {"bad \xff byte", "bad \uFFFD byte"},
        {"key pnok_Ab3-_x9 end", "key pnok_\u2026 end"},
        {"inside xpnok_a1", "inside xpnok_\u2026"},  // the service's keys are masked inside words too
        {"pnok_ alone", "pnok_ alone"},
        {"mcp pnok_abc.SECRETTAIL99 end", "mcp pnok_\u2026 end"},  // every printable character a key may hold
        {"pasted pnok_a+b/c=d~e\\f\"g\tnext", "pasted pnok_\u2026    next"},
        {"ghp_abcdEFGH12 gho_12345678 github_pat_11AAbb_cc99", "ghp_\u2026 gho_\u2026 github_pat_\u2026"},
        {"ghs_short xghp_abcdefgh1", "ghs_short xghp_abcdefgh1"},  // too short; no word boundary
        {"sk-ant-api03-AbCdEf_gh-12 and xsk-ant-12345678", "sk-ant-\u2026 and xsk-ant-\u2026"},
        {"sk-ant-1234567", "sk-ant-1234567"},
    };
    for (const auto& c : cases) EXPECT_EQ(RunTranscript::clean(c.text), c.cleaned) << c.text;
}

TEST(RunTranscriptCut, CountsUserPerceivedCharacters) {
    EXPECT_EQ(RunTranscript::cut("abcdef", 6), "abcdef");
    EXPECT_EQ(RunTranscript::cut("abcdefg", 6), "abcde\u2026");
    EXPECT_EQ(RunTranscript::cut("e\u0301e\u0301e\u0301", 3),
              "e\u0301e\u0301e\u0301");  // three characters, six scalars
    EXPECT_EQ(RunTranscript::cut("\U0001F468\u200D\U0001F469\u200D\U0001F467xyz", 3),
              "\U0001F468\u200D\U0001F469\u200D\U0001F467x\u2026");
}

TEST(RunTranscriptLines, WhatIsNotAnEventShowsNothing) {
    for (std::string line : {"", " {\"type\":\"result\"}", "[1]", "{not json", "{\"subtype\":\"init\"}", "{\"type\":7}",
                             "{\"type\":\"other\"}", "{\"type\":\"system\"}",
                             "{\"type\":\"system\",\"subtype\":\"init\"}", "{\"type\":\"assistant\",\"message\":[]}"})
        EXPECT_EQ(RunTranscript::lines(line, plain), Lines{}) << line;
}

TEST(RunTranscriptLines, AssistantTextAndToolCalls) {
    struct Case {
        std::string line;
        Lines shown;
    };
    auto use = [](std::string name, std::string input) {
        return R"({"type":"assistant","message":{"content":[{"type":"tool_use","name":)" + name + R"(,"input":)" +
               input + "}]}}";
    };
    const std::string wide(200, 'w');
    const Case cases[] = {
        {R"({"type":"assistant","message":{"content":[{"type":"text","text":"\n\nword\n"},)"
         R"({"type":"tool_use","name":"Bash","input":{"command":"make\nmake install"}}]}})",
         {"", "word", "  \u23fa Bash  make"}},
        {R"({"type":"assistant","message":{"content":[{"type":"text","text":" one\n\ntwo\t"},{"type":"image"},"x"]}})",
         {"", "one", "", "two"}},
        {use(R"("Bash")", R"({"description":"Build it","command":"  make -j4  "})"),
         {"  \u23fa Bash  Build it \u00b7 make -j4"}},
        {use(R"("Read")", R"({"limit":5})"), {"  \u23fa Read"}},
        {use(R"("Edit")", R"({"file_path":"","notebook_path":"a.ipynb"})"), {"  \u23fa Edit  a.ipynb"}},
        {use(R"("Grep")", R"({"pattern":"TODO","path":"src"})"), {"  \u23fa Grep  TODO in src"}},
        {use(R"("Glob")", R"({"path":"src"})"), {"  \u23fa Glob  src"}},
        {use(R"("Skill")", R"({"skill":"review"})"), {"  \u23fa Skill  review"}},
        {use(R"("Task")", R"({"prompt":"Look around\nand more"})"), {"  \u23fa Task  Look around"}},
        {use(R"("mcp__srv__do")", R"({"z":true,"b":"two\nlines","a":1.5,"n":null,"list":[1],"obj":{}})"),
         {"  \u23fa srv do  a: 1.5, b: two, n: null, z: true"}},
        {use(R"("Other")", "{}"), {"  \u23fa Other"}},
        {R"({"type":"assistant","message":{"content":[{"type":"tool_use"}]}})", {"  \u23fa tool"}},
        // Name and detail together take 180 characters.
        {use(R"("Bash")", R"({"command":")" + wide + R"("})"), {"  \u23fa Bash  " + std::string(175, 'w') + "\u2026"}},
        {use(R"("Bash")", R"({"command":"echo pnok_secret123"})"), {"  \u23fa Bash  echo pnok_\u2026"}},
    };
    for (const auto& c : cases) EXPECT_EQ(RunTranscript::lines(c.line, plain), c.shown) << c.line;

    EXPECT_EQ(RunTranscript::lines(use(R"("Bash")", R"({"command":"ls"})"), colour),
              Lines{"  \u23fa \x1b[1mBash\x1b[0m  ls"});
}

TEST(RunTranscriptLines, ToolResults) {
    auto result = [](std::string content, bool error = false) {
        return R"({"type":"user","message":{"content":[{"type":"tool_result","content":)" + content +
               (error ? R"(,"is_error":true)" : "") + "}]}}";
    };
    struct Case {
        std::string line;
        Lines shown;
    };
    const Case cases[] = {
        {result(R"("a\n\n  b  \nc\nd\ne")"), {"    \u23bf a", "      b", "      c", "      \u2026 2 more lines"}},
        {result(R"("a\nb\nc\nd")"), {"    \u23bf a", "      b", "      c", "      \u2026 1 more line"}},
        {result(R"([{"text":"one"},{"type":"image"},{"text":"two"}])"), {"    \u23bf one", "      two"}},
        {result("[]", true), {"    \u23bf failed, with no output"}},
        {result(R"("  \n ")"), {"    \u23bf (no output)"}},
        {result("42"), {"    \u23bf (no output)"}},
        {result(R"(")" + std::string(180, 'r') + R"(")"), {"    \u23bf " + std::string(173, 'r') + "\u2026"}},
    };
    for (const auto& c : cases) EXPECT_EQ(RunTranscript::lines(c.line, plain), c.shown) << c.line;

    EXPECT_EQ(RunTranscript::lines(result("[]", true), colour),
              Lines{"\x1b[2m    \u23bf \x1b[0m\x1b[31mfailed, with no output\x1b[0m"});
    EXPECT_EQ(RunTranscript::lines(result("[]"), colour), Lines{"\x1b[2m    \u23bf \x1b[0m\x1b[2m(no output)\x1b[0m"});
    EXPECT_EQ(RunTranscript::lines(result(R"("oops")", true), colour),
              Lines{"\x1b[2m    \u23bf \x1b[0m\x1b[31moops\x1b[0m"});
}

TEST(RunTranscriptLines, SystemEventsEndingsAndSubAgents) {
    struct Case {
        std::string line;
        Lines shown;
    };
    const Case cases[] = {
        {R"({"type":"system","subtype":"init","session_id":"0123456789ab","model":"opus"})",
         {"  session 01234567 \u00b7 opus"}},
        {R"({"type":"system","subtype":"init","model":"opus"})", {"  opus"}},
        {R"({"type":"system","subtype":"task_started","description":"watch tests\nmore"})",
         {"  \u25e6 in the background: watch tests"}},
        {R"({"type":"system","subtype":"task_started"})", {}},
        {R"({"type":"system","subtype":"task_notification","status":"completed","summary":"all green"})",
         {"  \u25e6 background task completed: all green"}},
        {R"({"type":"system","subtype":"task_notification"})", {"  \u25e6 background task ended"}},
        {R"({"type":"result","subtype":"error_max_turns","num_turns":1,"duration_ms":61000,"total_cost_usd":0.5})",
         {"  \u25a0 session ended: error max turns \u00b7 1 turn \u00b7 1.0 min \u00b7 $0.50"}},
        {R"({"type":"result","subtype":"success","num_turns":2,"duration_ms":5400})",
         {"  \u25a0 session ended: success \u00b7 2 turns \u00b7 5 s"}},
        {R"({"type":"result","num_turns":2.5,"duration_ms":0,"total_cost_usd":-1})", {"  \u25a0 session ended: ended"}},
        {R"({"type":"assistant","parent_tool_use_id":"t1","message":{"content":[{"type":"text","text":"hi"}]}})",
         {"", "\u2502 hi"}},
    };
    for (const auto& c : cases) EXPECT_EQ(RunTranscript::lines(c.line, plain), c.shown) << c.line;

    EXPECT_EQ(RunTranscript::lines(R"({"type":"result","subtype":"success"})", colour),
              Lines{"\x1b[1m  \u25a0 session ended: success\x1b[0m"});
    EXPECT_EQ(
        RunTranscript::lines(R"({"type":"system","subtype":"init","model":"m","parent_tool_use_id":"t"})", colour),
        Lines{"\x1b[2m\u2502 \x1b[0m\x1b[2m  m\x1b[0m"});
}

}
