/*
 * Pins the wording that the harness screens show: counts and budgets, relative read times, the
 * first line of an entry's body, spoken stage summaries and the state shown for a personal harness
 * with no board. It also checks that the harness agent's launch plan equals the map agent's plan
 * with only the role variable changed. It checks how the map plan lays out files, environment and
 * the shell command for different tools. Last, it checks the tick-by-tick read decisions of the
 * build watch. Every check compares a whole string or value, so a wording change must be made here
 * as well.
 */
#include "QuillmarshCore/Harness/HarnessText.h"

#include "HarnessSamples.h"
#include "PennoakCore/ModelSamples.h"
#include "QuillmarshCore/Harness/HarnessAgent.h"
#include "QuillmarshCore/Harness/HarnessBuildWatch.h"
#include "QuillmarshCore/Map/MapAgent.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace HarnessSamples;
using namespace std::chrono_literals;

namespace {

using ModelSamples::calendarIn;

}

TEST(HarnessText, CountsAndNumbersAreWordedTheSameInEveryLocale) {
    // A German locale is set for the test's scope, yet thousands must still be grouped with
    // commas, so the wording must not follow the process locale.
    TestSupport::ScopedEnvironment german("LC_ALL", "de_DE.UTF-8");
    EXPECT_EQ(HarnessText::budget(12345, 8000), "12,345/8,000");
    EXPECT_EQ(HarnessText::overBudget(1500), "Core is 1,500 over. Move an entry to a stage.");
    // An empty tally and one holding only blanks both read as nothing yet, so blanks alone never
    // count as content.
    EXPECT_EQ(HarnessText::counts({}), "Nothing yet");
    EXPECT_EQ(HarnessText::counts({.blanks = 3}), "Nothing yet");
    EXPECT_EQ(HarnessText::counts({.rules = 1, .other = 3}), "1 rule · 3 others");
    // The first three positional fields are rules, docs and skills. Zero counts are left out and
    // the rest are joined in that order by a middle dot, with singular or plural chosen per count.
    EXPECT_EQ(HarnessText::counts({2, 1, 1, 0, 0}), "2 rules · 1 doc · 1 skill");
    // Zero takes the plural form; when no plural is given, an s is appended to the singular, which
    // gives 2 entrys.
    EXPECT_EQ(HarnessText::plural(0, "entry", "entries"), "0 entries");
    EXPECT_EQ(HarnessText::plural(2, "entry"), "2 entrys");
    EXPECT_EQ(HarnessText::blanks(1), "1 blank");
    EXPECT_EQ(HarnessText::toFill(3), "3 to fill");
}

TEST(HarnessText, ReadTimesCountUpThenShowTheDateInTheZone) {
    auto london = calendarIn("Europe/London");
    Date read = at("2025-09-04T05:06:07Z");
    struct Case {
        std::chrono::seconds age;
        std::string text;
    };
    // Ages under a minute, even a negative one, read as just now. Minutes are floored, so 119 s
    // gives 1 min. From 3600 s whole hours are floored up to 23 h at 86399 s. A full day switches
    // to the date and time in the calendar's zone, so 05:06 UTC shows as 06:06 in London summer
    // time.
    const Case cases[] =
        {
            {-30s, "Read just now"},        {59s, "Read just now"},  {119s, "Read 1 min ago"},
            {3599s, "Read 59 min ago"},     {3600s, "Read 1 h ago"}, {86399s, "Read 23 h ago"},
            {86400s, "Read 4 Sept, 06:06"},  // what the installed ICU writes for September in en_GB
        };
    for (const auto& c : cases) EXPECT_EQ(HarnessText::readAgo(read, read + c.age, *london), c.text) << c.age.count();
    // Both messages format the instant in the given calendar's zone. 23:30 UTC on 4 March becomes
    // 08:30 on 5 March in Tokyo, nine hours ahead, while the UTC calendar keeps 4 Mar, 23:30.
    EXPECT_EQ(HarnessText::offline(at("2025-03-04T23:30:00Z"), *calendarIn("Asia/Tokyo")),
              "Offline. Showing the harness as of 5 Mar, 08:30.");
    EXPECT_EQ(HarnessText::refused(at("2025-03-04T23:30:00Z"), *calendarIn("UTC")),
              "Pennoak didn't answer. Showing the copy from 4 Mar, 23:30.");
}

TEST(HarnessText, FirstLineSkipsHeadingsAndMarksAndCutsLongLines) {
    std::string longLine(200, 'x');
    struct Case {
        std::optional<std::string> body;
        std::string line;
    };
    // A missing body gives an empty line. Headings are skipped entirely, and quote, list, emphasis
    // and code marks are dropped. A trailing lowercase blank: comment is removed, while an
    // uppercase BLANK comment stays as text. Rules, fences, a lone comment, white space and
    // control characters are skipped, and U+2028 and U+0085 act as line breaks.
    const Case cases[] = {
        {std::nullopt, ""},
        {"# Title\n\n> - **Use** `pnpm`\nmore", "Use pnpm"},
        {"Keep it short <!-- blank: why? -->", "Keep it short"},
        {"<!-- blank: who? -->\u2028second", "second"},
        {"Says <!-- BLANK -->", "Says <!-- BLANK -->"},
        {"---\n```\n<!-- note -->\r\n\t - \x0b"
         "after breaks",
         "after breaks"},
        {"\u0085 line one\r\nline two", "line one"},
        {"## only a heading", ""},
        {longLine, std::string(139, 'x') + "…"},
        {std::string(140, 'y'), std::string(140, 'y')},
        {std::string(139, 'e') + "e\u0301\u0301", std::string(139, 'e') + "e\u0301\u0301"},
        {std::string(140, 'e') + "e\u0301", std::string(139, 'e') + "…"},
    };
    // Length counts user-perceived characters, with at most 140 kept. 140 stay whole; 141 keep 139
    // plus an ellipsis. A letter with combining marks counts once, so 139 e's plus an e with two
    // accents is 140 and is kept, while 140 e's plus an accented e is 141 and is cut.
    for (const auto& c : cases) EXPECT_EQ(HarnessText::firstLine(c.body), c.line) << c.body.value_or("none");
}

TEST(HarnessText, StopsAreSummarisedAndSpoken) {
    auto h = board();
    // With no selection only the loop and its stage count are spoken. A selected stage adds its
    // title and its lowercase counts, or nothing yet when empty.
    EXPECT_EQ(HarnessText::accessibility(h, std::nullopt), "Harness loop, 5 stages");
    EXPECT_EQ(HarnessText::accessibility(h, "build"), "Harness loop, 5 stages, Build selected, 2 rules, 1 doc");
    EXPECT_EQ(HarnessText::accessibility(h, "design"), "Harness loop, 5 stages, Design selected, nothing yet");
    EXPECT_EQ(HarnessText::accessibility(BoardHarness{}, std::nullopt), "Harness loop, 0 stages");

    BoardHarness stages({stage("plan", "Plan"),
                         stage("build", "Build"),
                         custom("qa", {"build", "plan"}),
                         custom("loose", {}),
                         {.key = "review", .skills = {"lint", "test"}}},
                        {});
    struct Case {
        std::string stop, line;
    };
    // @core and @retired have fixed lines. A stage with skills lists them in order, and a custom
    // stage names the titles of the stages it is attached to, in the given order. A stage with no
    // skill says so, a custom one with no attachments is just a custom stage, and an unknown key
    // gives an empty line.
    const Case cases[] = {
        {"@core", "every session"},
        {"@retired", "out of every session; restore one to bring it back"},
        {"plan", "loaded by no skill yet"},
        {"review", "runs with lint, test"},
        {"qa", "attached to Build, Plan"},
        {"loose", "custom stage"},
        {"gone", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(HarnessText::runsWith(c.stop, stages), c.line) << c.stop;

    using P = HarnessText::PersonalWithoutBoard;
    // A false first flag gives the signed-out state here. With it true, true then true gives the
    // no-board failure, false then true the unreachable failure, and false then false loading.
    EXPECT_EQ(HarnessText::personalWithoutBoard(false, true, true), P{P::SignedOut{}});
    EXPECT_EQ(HarnessText::personalWithoutBoard(true, true, true),
              P{P::Failed{std::string(HarnessText::noPersonalBoard)}});
    EXPECT_EQ(HarnessText::personalWithoutBoard(true, false, true),
              P{P::Failed{std::string(HarnessText::personalUnreachable)}});
    EXPECT_EQ(HarnessText::personalWithoutBoard(true, false, false), P{P::Loading{}});
}

TEST(HarnessAgent, IsTheMapAgentsPlanWithItsOwnRole) {
    TestSupport::TempDir session;
    // For each tool, given as a path, a name or an unknown name, the harness plan must equal the
    // map plan for the init brief once the role is switched from map to harness. isBuild
    // recognises it by that role alone. The session folder must stay empty because planning only
    // computes paths.
    for (std::string agent : {"/opt/tools/claude", "codex", "gemini", "unknown-tool"}) {
        SCOPED_TRACE(agent);
        auto map = MapAgent::plan("/pennoak:harness init", "/src/kep", session.path(), {}, agent);
        auto harness = HarnessAgent::plan("/src/kep", session.path(), agent);
        EXPECT_EQ(map.environment.at("QUILLMARSH_ROLE"), "map");
        map.environment["QUILLMARSH_ROLE"] = "harness";
        EXPECT_EQ(harness, map);
        EXPECT_TRUE(HarnessAgent::isBuild(harness.environment));
        EXPECT_TRUE(std::filesystem::is_empty(session.path())) << "a plan writes nothing";
    }
    EXPECT_FALSE(HarnessAgent::isBuild({{"QUILLMARSH_ROLE", "map"}}));
    EXPECT_FALSE(HarnessAgent::isBuild({}));
    EXPECT_EQ(HarnessAgent::pluginMinimum, (PennoakPlugin::Version{0, 8, 0}));
}

TEST(MapAgentPlan, SetsTheBriefEventsRoleAndTheToolsHooks) {
    auto claude =
        MapAgent::plan("Brief", "/src/kep", "/tmp/s",
                       {{"QUILLMARSH_ROLE", "harness"}, {"QUILLMARSH_PATH_PREPEND", "/opt/bin"}}, "/opt/tools/claude");
    EXPECT_EQ(claude.directory, "/src/kep");
    EXPECT_EQ(claude.brief, "Brief");
    EXPECT_EQ(claude.briefFile, "/tmp/s/brief.md");
    EXPECT_EQ(claude.eventsFile, "/tmp/s/events.jsonl");
    EXPECT_EQ(claude.settingsFile, std::filesystem::path("/tmp/s/agent-settings.json"));
    // Caller entries are kept, but the role is forced to map and the brief, events and settings
    // variables point into the session folder.
    EXPECT_EQ(claude.environment, (std::map<std::string, std::string>{
                                      {"PENNOAK_AGENT_SETTINGS", "/tmp/s/agent-settings.json"},
                                      {"PENNOAK_BRIEF", "/tmp/s/brief.md"},
                                      {"PENNOAK_EVENTS", "/tmp/s/events.jsonl"},
                                      {"QUILLMARSH_PATH_PREPEND", "/opt/bin"},
                                      {"QUILLMARSH_ROLE", "map"},
                                  }));
    // The command prepends the extra PATH, passes the settings file and reads the brief through
    // cat when the shell runs it, not when the plan is made.
    EXPECT_EQ(claude.command, "PATH=\"$QUILLMARSH_PATH_PREPEND:$PATH\" /opt/tools/claude --settings "
                              "\"$PENNOAK_AGENT_SETTINGS\" \"$(cat \"$PENNOAK_BRIEF\")\"");
    EXPECT_FALSE(claude.setupFile || claude.setupScript || claude.cloudAskFile || claude.agentSession);

    // A tool with no settings file drops an inherited settings variable and launches interactively
    // with the brief alone.
    auto gemini = MapAgent::plan("Brief", "/src/kep", "/tmp/s", {{"PENNOAK_AGENT_SETTINGS", "/old"}}, "gemini");
    EXPECT_FALSE(gemini.environment.contains("PENNOAK_AGENT_SETTINGS"));
    EXPECT_EQ(gemini.settingsFile, std::nullopt);
    EXPECT_EQ(gemini.command, "gemini -i \"$(cat \"$PENNOAK_BRIEF\")\"");
}

TEST(HarnessBuildWatch, ReadsWhileShownOncePerIdleSpellAndOnceAfterTheEnd) {
    HarnessBuildWatch watch("P1");
    struct Tick {
        bool ended, idle, shown, reads;
    };
    // Traced in order: a hidden watch does not read, and a shown busy one reads every tick. The
    // first shown idle tick reads, but later ticks of that idle spell do not. A busy tick ends the
    // spell, so the next shown idle tick reads again. The end reads once even while hidden, and
    // afterwards a shown tick does not read.
    const Tick ticks[] = {
        {false, false, false, false}, {false, false, true, true}, {false, false, true, true},
        {false, true, true, true},    {false, true, true, false}, {false, true, false, false},
        {false, false, false, false}, {false, true, true, true},  {true, false, false, true},
        {false, false, true, false},
    };
    int i = 0;
    for (const auto& t : ticks) EXPECT_EQ(watch.tick(t.ended, t.idle, t.shown), t.reads) << "tick " << i++;
    EXPECT_EQ(watch.phase(), HarnessBuildWatch::Phase::finalRead);
    // The final read finishes the watch whatever it returned, and a finished watch ignores further
    // ticks.
    EXPECT_FALSE(watch.read(false));
    EXPECT_TRUE(watch.isDone()) << "done after the final read, even an empty one";
    EXPECT_FALSE(watch.tick(true, true, true));

    HarnessBuildWatch landing("P2");
    // read returns true only the first time its flag is true, and landing alone leaves the watch
    // running.
    EXPECT_FALSE(landing.read(false));
    EXPECT_FALSE(landing.landed());
    EXPECT_TRUE(landing.read(true));
    EXPECT_FALSE(landing.read(true));
    EXPECT_EQ(landing.phase(), HarnessBuildWatch::Phase::running);
}
