/*
 * Checks how work is handed to agent panes. route picks a pane from a workspace through two
 * callbacks: one says whether a pane is running, the other gives its reported phase. write puts
 * handoff text into a private folder and prunes that folder. isContextName and line decide which
 * handoff files an agent may be told to read. plan prepares the brief, settings and environment
 * for a new agent, and write(plan, folder) lays them down on disk. The write tests each work in a
 * fresh temporary folder and check permission bits directly with stat.
 */
#include "QuillmarshCore/Workbench/AgentHandoff.h"

#include "Platform/Json.h"
#include "QuillmarshCore/Agents/AgentHooks.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <set>

#include "Support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using AgentHandoff::Route;
using AgentHandoff::Wait;
using Phase = AgentState::Phase;
using Reason = AgentEvent::WaitReason;

// File names built from this value carry its first eight hex digits in lower case, as in
// "1700000000000-0f8fad5b.md"; plan lowercases all of it for the agent session.
const std::string uuid = "0F8FAD5B-D9CB-469F-A165-70867728950E";

// Only the id and kind matter to route; the title, date and last argument are fixed filler.
Pane pane(std::string id, Pane::Kind kind) { return Pane::make(std::move(id), kind, "t", Date{}, {}); }

TEST(AgentHandoffRoute, RoutingTable) {
    // One routing scenario: running answers the running callback and phases answers the phase
    // callback. An id missing from phases means the pane runs but has reported nothing.
    struct Case {
        const char* title;
        std::vector<Pane> panes;
        std::optional<std::string> selected;
        std::set<std::string> running;
        std::map<std::string, Phase> phases;
        Route route;
    };
    using K = Pane::Kind;
    // Read together, the cases give route's order. Agent and unattended panes that are running and
    // not ended are candidates; the other kinds used here never are. A pane that can take work
    // (working, idle, round done, error or unspecified wait) gets a hand-off, the selected one
    // ahead of earlier ones. Otherwise the selected waiting pane, or else the first by position,
    // is reported with its wait. An unattended pane always waits, and with no candidate the route
    // is to start a new agent.
    const Case cases[] = {
        {"the selected working agent wins over an earlier idle one",
         {pane("A", K::agent), pane("B", K::agent)},
         "B",
         {"A", "B"},
         {{"A", Phase::waitingOnPerson(Reason::idle)}, {"B", Phase::working()}},
         Route::handOff("B")},
        {"an idle agent elsewhere wins over the selected one's permission wait",
         {pane("A", K::agent), pane("B", K::agent)},
         "A",
         {"A", "B"},
         {{"A", Phase::waitingOnPerson(Reason::permission)}, {"B", Phase::waitingOnPerson(Reason::idle)}},
         Route::handOff("B")},
        {"two waits: the selected one's is reported",
         {pane("A", K::agent), pane("B", K::agent)},
         "B",
         {"A", "B"},
         {{"A", Phase::starting()}, {"B", Phase::waitingOnPerson(Reason::question)}},
         Route::waiting("B", Wait::question)},
        {"two waits, none selected: the first by position",
         {pane("A", K::agent), pane("B", K::agent)},
         std::nullopt,
         {"A", "B"},
         {{"A", Phase::starting()}, {"B", Phase::waitingOnPerson(Reason::question)}},
         Route::waiting("A", Wait::starting)},
        {"a running agent with no state",
         {pane("A", K::agent)},
         std::nullopt,
         {"A"},
         {},
         Route::waiting("A", Wait::unreported)},
        {"ended and stopped agents are passed over",
         {pane("A", K::agent), pane("B", K::agent), pane("S", K::shell)},
         "A",
         {"A", "S"},
         {{"A", Phase::ended()}, {"B", Phase::working()}},
         Route::start()},
        {"an unattended build waits",
         {pane("U", K::unattended)},
         std::nullopt,
         {"U"},
         {{"U", Phase::working()}},
         Route::waiting("U", Wait::unattended)},
        {"an ended unattended build is passed over",
         {pane("U", K::unattended)},
         std::nullopt,
         {"U"},
         {{"U", Phase::ended()}},
         Route::start()},
        {"another agent takes it before an unattended build",
         {pane("U", K::unattended), pane("A", K::agent)},
         "U",
         {"U", "A"},
         {{"A", Phase::roundDone()}},
         Route::handOff("A")},
        {"other kinds are never candidates",
         {pane("S", K::shell), pane("R", K::reviewer), pane("G", K::gate), pane("W", K::runnerWatch),
          pane("C", K::cloud)},
         "R",
         {"S", "R", "G", "W", "C"},
         {{"R", Phase::working()}, {"C", Phase::working()}},
         Route::start()},
        {"error and unspecified waits take the work",
         {pane("A", K::agent), pane("B", K::agent)},
         std::nullopt,
         {"A", "B"},
         {{"A", Phase::waitingOnPerson(Reason::error)}},
         Route::handOff("A")},
        {"unspecified",
         {pane("A", K::agent)},
         std::nullopt,
         {"A"},
         {{"A", Phase::waitingOnPerson(Reason::unspecified)}},
         Route::handOff("A")},
    };
    for (const auto& c : cases) {
        // A fresh workspace per case keeps one case's panes and selection out of the next.
        Workspace workspace;
        workspace.panes = c.panes;
        workspace.selectedPane = c.selected;
        auto route = AgentHandoff::route(
            workspace, [&](const std::string& id) { return c.running.contains(id); },
            [&](const std::string& id) -> std::optional<Phase> {
                auto found = c.phases.find(id);
                // Absent means no reported state, which route turns into Wait::unreported for a
                // running pane.
                return found == c.phases.end() ? std::nullopt : std::optional(found->second);
            });
        EXPECT_EQ(route, c.route) << c.title;
    }
    // Of these waits only unreported allows starting another agent beside the waiting one.
    for (auto wait : {Wait::starting, Wait::permission, Wait::question, Wait::unreported, Wait::unattended})
        EXPECT_EQ(AgentHandoff::canStartAnother(wait), wait == Wait::unreported);
    EXPECT_EQ(AgentHandoff::message(Wait::unattended),
              "An unattended build is running here; Work on this won't type into it.");
}

// Masks st_mode with 07777 so only permission bits (with setuid, setgid and sticky) are compared.
// A failed stat is recorded by the expectation, and the zeroed struct then gives 0.
mode_t modeOf(const fs::path& path) {
    struct stat facts {};
    EXPECT_EQ(::stat(path.c_str(), &facts), 0) << path;
    return facts.st_mode & 07777;
}

// The millisecond count becomes the leading number of a handoff file name: at(1'700'000'000'000 +
// 5) names "1700000000005-0f8fad5b.md".
Date at(std::int64_t milliseconds) { return Date{std::chrono::milliseconds(milliseconds)}; }

TEST(AgentHandoffWrite, KeepsTheNewest20PrivateFiles) {
    TestSupport::TempDir temp;
    auto folder = AgentHandoff::folder(temp / "deep" / "base");
    fs::create_directories(folder);
    // The folder is opened wide first so that the 0700 check below shows write narrows an existing
    // folder.
    fs::permissions(folder, fs::perms::all);
    TestSupport::writeFile(folder / "notes.txt", "kept");
    // A non-.md file and a hand-named .md file that sorts before every written one. notes.txt
    // survives the pruning; the hand-named file does not.
    TestSupport::writeFile(folder / "0000-by-hand.md", "oldest of all");

    std::vector<fs::path> written;
    // Twenty-five writes stamped 1700000000000 to 1700000000024 ms, so five written files plus the
    // hand-named one fall outside the newest 20.
    for (int i = 0; i < 25; ++i)
        written.push_back(AgentHandoff::write("work " + std::to_string(i), folder, uuid, at(1'700'000'000'000 + i)));
    EXPECT_EQ(written.front().filename(), "1700000000000-0f8fad5b.md");
    EXPECT_EQ(TestSupport::readFile(written.back()), "work 24");
    EXPECT_EQ(modeOf(folder), 0700u);  // an existing folder is narrowed
    auto left = TestSupport::fileNames(folder);
    // 21 is the 20 newest .md files plus notes.txt, which pruning leaves alone.
    ASSERT_EQ(left.size(), 21u);
    EXPECT_EQ(left.front(), "1700000000005-0f8fad5b.md");
    EXPECT_EQ(left.back(), "notes.txt");
    for (const auto& name : left) {
        // Each kept handoff file is readable and writable by its owner alone.
        if (name.ends_with(".md")) { EXPECT_EQ(modeOf(folder / name), 0600u) << name; }
    }

    // A clock that went back: the new file sorts first and stays beside the newest 20.
    AgentHandoff::write("late", folder, uuid, at(1'600'000'000'000));
    // 22 is the late file plus the 20 newest and notes.txt. The late file is kept although its
    // name sorts first, because the file just written is not pruned.
    EXPECT_EQ(TestSupport::fileNames(folder).size(), 22u);

    // A fresh folder, and the folders above it, are made private.
    auto fresh = AgentHandoff::folder(temp / "new" / "base");
    AgentHandoff::write("x", fresh, uuid, at(1));
    EXPECT_EQ(modeOf(fresh), 0700u);
    // The base above the handoff folder is created with 0700 as well.
    EXPECT_EQ(modeOf(temp / "new" / "base"), 0700u);
}

TEST(AgentHandoffWrite, NeverOverwritesAndFailsWithThePath) {
    TestSupport::TempDir temp;
    auto folder = AgentHandoff::folder(temp.path());
    // Both writes share the time 42 and the first eight hex digits of their ids, so they map to
    // the same file name.
    auto first = AgentHandoff::write("first", folder, uuid, at(42));
    try {
        AgentHandoff::write("second", folder, "0f8fad5b-0000-4000-8000-000000000000", at(42));
        ADD_FAILURE() << "the same name was written twice";
    } catch (const fs::filesystem_error& error) { EXPECT_EQ(error.path1(), first); }
    EXPECT_EQ(TestSupport::readFile(first), "first");

    TestSupport::writeFile(temp / "plain", "");
    // A regular file where the base folder should be makes write fail with a filesystem error.
    EXPECT_THROW(AgentHandoff::write("x", AgentHandoff::folder(temp / "plain"), uuid, at(1)), fs::filesystem_error);
    // An id holding path separators is refused with invalid_argument.
    EXPECT_THROW(AgentHandoff::write("x", folder, "../../escape", at(1)), std::invalid_argument);
}

TEST(AgentHandoffLine, NamesOnlySafeFilesInTheHandoffFolder) {
    // A name is a millisecond number, a dash, eight lower-case hex digits and ".md"; a one-digit
    // number and all-zero hex pass.
    EXPECT_TRUE(AgentHandoff::isContextName("1700000000000-0f8fad5b.md"));
    EXPECT_TRUE(AgentHandoff::isContextName("1-00000000.md"));
    // Rejected in turn: upper-case hex, a seventeen-digit number, a split hex part, no number,
    // seven hex digits, the wrong extension, and no number-and-hex part at all.
    for (const char* name : {"1700000000000-0F8FAD5B.md", "17000000000000000-0f8fad5b.md", "17-0f8f-ad5b.md",
                             "-0f8fad5b.md", "1700000000000-0f8fad5.md", "1700000000000-0f8fad5b.txt", "notes.md"})
        EXPECT_FALSE(AgentHandoff::isContextName(name)) << name;

    const std::string name = "1700000000000-0f8fad5b.md";
    struct Case {
        std::string in;
        std::string file;
        bool line;
    };
    // line accepts a file only directly inside the tree's handoff folder and under a context name.
    // A tree given with a trailing slash still matches "tree/./handoff". Non-ASCII letters and
    // spaces pass, but a double quote, a dollar sign or a newline in the path yields no line.
    const Case cases[] = {
        {"/work/tree", "/work/tree/handoff/" + name, true},
        {"/work/tree/", "/work/tree/./handoff/" + name, true},
        {"/work/Ångström café", "/work/Ångström café/handoff/" + name, true},
        {"/work/a\"b", "/work/a\"b/handoff/" + name, false},
        {"/work/$HOME", "/work/$HOME/handoff/" + name, false},
        {"/work/a\nb", "/work/a\nb/handoff/" + name, false},
        {"/work/tree", "/work/other/handoff/" + name, false},
        {"/work/tree", "/work/tree/handoff/sub/" + name, false},
        {"/work/tree", "/work/tree/handoff/notes.md", false},
    };
    for (const auto& c : cases) EXPECT_EQ(AgentHandoff::line(c.file, c.in).has_value(), c.line) << c.file;
    // The exact instruction text, with the full path inside double quotes.
    EXPECT_EQ(AgentHandoff::line("/work/tree/handoff/" + name, "/work/tree"),
              "Read \"/work/tree/handoff/" + name +
                  "\" and do what it asks: the person handed you something to work on from Quillmarsh.");
}

TEST(AgentHandoffPlan, NewAgentForAHandoff) {
    TestSupport::TempDir temp;
    auto session = temp / "session";
    // Setup, run id and run token variables go in, but only the path prefix and item pass through.
    // The plan's environment also gains the brief, events and agent-settings paths inside the
    // session folder, plus the role "file".
    std::map<std::string, std::string> environment{{"QUILLMARSH_SETUP", "/s"},
                                                   {"PENNOAK_RUN_ID", "r"},
                                                   {"PENNOAK_RUN_TOKEN", "secret-token"},
                                                   {"QUILLMARSH_PATH_PREPEND", "/opt/bin"},
                                                   {"PENNOAK_ITEM", "KEP-3"}};
    auto plan = AgentHandoff::plan("Read it", temp / "tree", session, environment, "claude", uuid);
    EXPECT_EQ(plan.environment, (std::map<std::string, std::string>{
                                    {"QUILLMARSH_PATH_PREPEND", "/opt/bin"},
                                    {"PENNOAK_ITEM", "KEP-3"},
                                    {"PENNOAK_BRIEF", (session / "brief.md").string()},
                                    {"PENNOAK_EVENTS", (session / "events.jsonl").string()},
                                    {"QUILLMARSH_ROLE", "file"},
                                    {"PENNOAK_AGENT_SETTINGS", (session / "agent-settings.json").string()}}));
    // The brief is the given text with a newline appended.
    EXPECT_EQ(plan.brief, "Read it\n");
    // The session id is the given id in lower case, and the command is built with both flags on
    // and that session.
    EXPECT_EQ(plan.agentSession, "0f8fad5b-d9cb-469f-a165-70867728950e");
    EXPECT_EQ(plan.command, Launch::command("claude", true, true, plan.agentSession));
    // No setup or cloud-ask file is planned for this handoff.
    EXPECT_FALSE(plan.setupFile);
    EXPECT_FALSE(plan.cloudAskFile);

    // With no text and the second agent command, the brief is empty, there is no session and both
    // command flags are off. Its settings file is a TOML hooks file in the session folder.
    auto bare = AgentHandoff::plan(std::nullopt, temp / "tree", session, {}, "codex", uuid);
    EXPECT_EQ(bare.brief, "");
    EXPECT_EQ(bare.agentSession, std::nullopt);
    EXPECT_EQ(bare.command, Launch::command("codex", false, false, std::nullopt));
    EXPECT_EQ(bare.settingsFile, session / "agent-hooks.toml");

    // For the third agent command no settings file is planned, and an inherited agent-settings
    // variable is dropped rather than passed on.
    auto gemini = AgentHandoff::plan("x", temp / "tree", session, {{"PENNOAK_AGENT_SETTINGS", "/old"}}, "gemini", uuid);
    EXPECT_FALSE(gemini.settingsFile);
    EXPECT_FALSE(gemini.environment.contains("PENNOAK_AGENT_SETTINGS"));
}

TEST(AgentHandoffPlan, WriteLetsClaudeCodeReadOneFolder) {
    TestSupport::TempDir temp;
    auto readable = temp / "shared context";
    // plan only decides paths and contents; write(plan, readable) is what puts the settings and
    // brief on disk.
    auto plan = AgentHandoff::plan("Read it", temp / "tree", temp / "claude", {}, "claude", std::nullopt);
    AgentHandoff::write(plan, readable);
    auto settings = Json::parse(TestSupport::readFile(*plan.settingsFile));
    // For the first agent command the settings hold exactly two keys: permissions granting the
    // readable folder as an additional directory, and the shared hooks.
    EXPECT_EQ(settings, Json::parse(AgentHandoff::settings(readable)));
    EXPECT_EQ(settings["permissions"],
              (Json::Value{{"additionalDirectories", Json::Value::array({readable.string()})}}));
    EXPECT_EQ(settings["hooks"], AgentHooks::hooks());
    EXPECT_EQ(settings.size(), 2u);
    EXPECT_EQ(TestSupport::readFile(plan.briefFile), "Read it\n");

    auto codex = AgentHandoff::plan("Read it", temp / "tree", temp / "codex", {}, "codex", std::nullopt);
    AgentHandoff::write(codex, readable);
    // For the second agent command the file instead holds the hook settings derived from its own
    // path.
    EXPECT_EQ(TestSupport::readFile(*codex.settingsFile), AgentHooks::settingsForFile(*codex.settingsFile));
}

}
