// The records kept inside the workbench document: panes, workspaces and their targets, projects
// with their agent choice, and the records other subsystems keep there.
#include "QuillmarshCore/Workbench/FirstRunProgress.h"
#include "Platform/Json.h"
#include "QuillmarshCore/Boards/LogListing.h"
#include "QuillmarshCore/Projects/TarnProject.h"
#include "QuillmarshCore/Projects/Workspace.h"

#include <gtest/gtest.h>

namespace {

// Three ids in upper-case UUID form, used as pane, workspace and project ids; a lower-case
// spelling of A is read back as A, so comparisons against these constants hold after reading.
const std::string A = "AAAAAAAA-0000-4000-8000-000000000001";
const std::string B = "BBBBBBBB-0000-4000-8000-000000000002";
const std::string C = "CCCCCCCC-0000-4000-8000-000000000003";

Json::Value json(const std::string& text) { return Json::parse(text); }

// The expected value for lenient reads: only id and title are set and every other field keeps its
// default, so an equality check fails if reading filled in anything else.
Pane pane(const std::string& id, const std::string& title = "Shell") {
    Pane p;
    p.id = id;
    p.title = title;
    return p;
}

// Wrongly typed or missing required fields throw Json::DecodeError, while unreadable values in the
// looser fields are dropped and the pane still loads.
TEST(PaneReading, StrictFieldsFailAndBoundRecordsFallBack) {
    // An id alone is enough; the title comes out as the helper's default Shell and createdAt as
    // the default Date.
    auto only = Pane::fromJson(json(R"({"id": ")" + A + R"("})"));
    EXPECT_EQ(only, pane(A));
    EXPECT_EQ(only.createdAt, Date{});

    // Each odd value here is forgiven: a null title or cloudBranch counts as absent, and a
    // sleeping text, an unreadable agentSession, session and cloud record are all dropped, leaving
    // only the id.
    auto lower = Pane::fromJson(json(R"({"id": "aaaaaaaa-0000-4000-8000-000000000001", "kind": "Agent",
        "title": null, "cloudBranch": null, "sleeping": "x", "agentSession": "nope", "session": {"item": 1},
        "cloud": {"url": "https://example.com/code/session_1"}})"));
    EXPECT_EQ(lower, pane(A));  // upper-cased id; unfamiliar kind is shell; the rest absent

    // Unlike the forgiven values above, these throw: a missing, null or non-UUID id, a number
    // where kind or title expects text, a createdAt with fractional seconds, a non-text
    // environment value and a top-level array.
    const char* failing[] = {
        R"({"kind": "shell"})",
        R"({"id": null})",
        R"({"id": "x"})",
        R"({"id": "AAAAAAAA-0000-4000-8000-000000000001", "kind": 1})",
        R"({"id": "AAAAAAAA-0000-4000-8000-000000000001", "title": 5})",
        R"({"id": "AAAAAAAA-0000-4000-8000-000000000001", "createdAt": "2025-03-01T09:30:00.5Z"})",
        R"({"id": "AAAAAAAA-0000-4000-8000-000000000001", "environment": {"A": 1}})",
        R"([])",
    };
    for (const char* text : failing) EXPECT_THROW(Pane::fromJson(json(text)), Json::DecodeError) << text;
}

// Sleep records read leniently too; fresh is kept true only when the record says true, and only
// then is it written.
TEST(PaneSleepRecord, HoldsFreshOnlyWhenTrue) {
    auto read = [](const char* text) { return PaneSleep::fromJson(json(text)); };
    // An empty title reads back as no title, so the record equals one made with std::nullopt.
    EXPECT_EQ(read(R"({"since": "2025-03-01T09:30:00Z", "title": "", "fresh": false})"),
              PaneSleep::make(Date{std::chrono::seconds(1740821400)}, std::nullopt, false));
    // An unreadable since gives the default Date instead of throwing.
    EXPECT_EQ(read(R"({"since": "soon", "fresh": true})"), PaneSleep::make(Date{}, std::nullopt, true));
    EXPECT_FALSE(PaneSleep::make(Date{}, "t", false).toJson().contains("fresh"));
    // A sleep record that is no object leaves the pane awake, not broken.
    auto awake = Pane::fromJson(json(R"({"id": ")" + A + R"(", "sleeping": 3})"));
    EXPECT_FALSE(awake.isAsleep());
    // An empty object still counts as asleep, since none of the sleep record's fields are needed
    // to read it.
    auto asleep = Pane::fromJson(json(R"({"id": ")" + A + R"(", "sleeping": {}})"));
    EXPECT_TRUE(asleep.isAsleep());
}

// The three prefixed variables are stripped at every entry point, both make functions, toJson and
// fromJson, while PATH is kept.
TEST(Secrets, NeverKeptInPaneOrWorkspaceEnvironments) {
    std::map<std::string, std::string> environment{
        {"PATH", "/bin"}, {"PENNOAK_RUN_TOKEN", "t"}, {"PENNOAK_SESSION_TOKEN", "s"}, {"PENNOAK_MCP_KEY", "k"}};
    const std::map<std::string, std::string> kept{{"PATH", "/bin"}};
    EXPECT_EQ(Pane::make(A, Pane::Kind::shell, "Shell", Date{}, environment).environment, kept);
    auto workspace = Workspace::make(A, B, std::nullopt, "w", Url::file("/w"), std::nullopt, std::nullopt,
                                     Workspace::Backend::local, Date{}, {}, std::nullopt, environment, {});
    EXPECT_EQ(workspace.environment, kept);

    // Made by hand, the values would still never reach the file, nor come back from one.
    Pane carried = pane(A);
    carried.environment = environment;
    EXPECT_EQ(carried.toJson()["environment"], Json::encode(kept));
    auto stored = carried.toJson();
    stored["environment"] = Json::encode(environment);
    EXPECT_EQ(Pane::fromJson(stored).environment, kept);
    workspace.environment = environment;
    EXPECT_EQ(workspace.toJson()["environment"], Json::encode(kept));
}

// The smallest workspace record the reader accepts; extra is spliced in before the closing brace,
// so it must begin with a comma.
std::string workspaceJson(const std::string& extra) {
    return R"({"id": ")" + A + R"(", "projectID": ")" + B + R"(", "directory": "file:///w")" + extra + "}";
}

TEST(WorkspaceReading, DefaultsLegacyLayoutAndRepair) {
    auto plain = Workspace::fromJson(json(workspaceJson("")));
    // A missing name defaults to Terminal, and title() follows it.
    EXPECT_EQ(plain.name, "Terminal");
    EXPECT_EQ(plain.title(), "Terminal");
    EXPECT_EQ(plain.directory.filePath(), "/w");
    EXPECT_EQ(plain.toJson()["gates"], Json::Value::array());  // written even when empty

    // Four panes where the fourth repeats A with another title, so each case below also checks
    // that duplicates are dropped.
    auto panes = R"(, "panes": [{"id": ")" + A + R"("}, {"id": ")" + B + R"("}, {"id": ")" + C + R"("}, {"id": ")" + A +
                 R"(", "title": "again"}])";
    struct Case {
        std::string extra;
        std::optional<std::string> selected;
    };
    // With no selectedPane, or a null one, the layout is searched: the first child's pane list
    // gives B; a child's selected C wins over the layout's own B; empty children find nothing, so
    // the first pane A is used and the layout's own C ignored; non-object children are skipped and
    // the layout's own C taken; a non-object layout, or a selectedPane naming no held pane, gives
    // A.
    const Case cases[] = {
        {R"(, "layout": {"children": [{"panes": [")" + B + R"(", ")" + A + R"("]}, {"selected": ")" + C + R"("}]})", B},
        {R"(, "selectedPane": null, "layout": {"children": [{"selected": ")" + C + R"("}], "selected": ")" + B +
             R"("})",
         C},
        {R"(, "layout": {"children": [{}, {}], "selected": ")" + C + R"("})", A},  // none found: the first pane
        {R"(, "layout": {"children": [1], "selected": ")" + C + R"("})", C},       // unreadable children are ignored
        {R"(, "layout": "x")", A},
        {R"(, "selectedPane": "DDDDDDDD-0000-4000-8000-000000000004")", A},
    };
    for (const auto& c : cases) {
        auto workspace = Workspace::fromJson(json(workspaceJson(panes + c.extra)));
        EXPECT_EQ(workspace.selectedPane, c.selected) << c.extra;
        EXPECT_EQ(workspace.panes.size(), 3u);  // the repeated id is dropped
    }
    // With no panes list there is nothing to select, so even a layout naming A yields no
    // selection.
    EXPECT_EQ(Workspace::fromJson(json(workspaceJson(R"(, "layout": {"panes": [")" + A + R"("]})"))).selectedPane,
              std::nullopt);

    // A wrongly typed backend, name or startedAt, an incomplete gate and an incomplete target all
    // throw.
    const char* failing[] = {R"(, "backend": true)", R"(, "name": 1)", R"(, "gates": [{"outcome": "passed"}])",
                             R"(, "target": {"ref": "K-1", "boardSlug": "b"})", R"(, "startedAt": 1)"};
    for (const char* extra : failing)
        EXPECT_THROW(Workspace::fromJson(json(workspaceJson(extra))), Json::DecodeError) << extra;
    // Without a directory the record fails, so directory is required like id and projectID.
    EXPECT_THROW(Workspace::fromJson(json(R"({"id": ")" + A + R"(", "projectID": ")" + B + R"("})")),
                 Json::DecodeError);
    // An unknown backend word falls back to local, while a boolean backend throws.
    EXPECT_EQ(Workspace::fromJson(json(workspaceJson(R"(, "backend": "moon")"))).backend, Workspace::Backend::local);
}

TEST(WorkspaceTarget, ReadsKindsAndBatches) {
    // Dereferences the optional target, so each literal must produce one.
    auto read = [](const std::string& target) {
        return *Workspace::fromJson(json(workspaceJson(R"(, "target": )" + target))).target;
    };
    // An epic record reads back equal to the target made from its kind, ref, board and number.
    auto epic = read(R"({"kind": "epic", "ref": "K-1", "boardSlug": "b", "number": 1,
        "logs": [{"ref": "K-2", "number": 2}], "epic": {"ref": "K-1", "number": 1}})");
    EXPECT_EQ(epic, Workspace::Target::make(Workspace::Target::Kind::epic, "K-1", "b", 1, "K-1"));
    auto emptyBatch = read(R"({"kind": "batch", "ref": "K-1", "boardSlug": "b", "number": 1, "logs": []})");
    EXPECT_EQ(emptyBatch.kind, Workspace::Target::Kind::log);
    // One member without a number spoils the batch: it becomes a log target and its epic is
    // dropped too.
    auto brokenMember = read(R"({"kind": "batch", "ref": "K-1", "boardSlug": "b", "number": 1,
        "logs": [{"ref": "K-1", "number": 1}, {"ref": "K-2"}], "epic": {"ref": "E-9", "number": 9}})");
    EXPECT_EQ(brokenMember.kind, Workspace::Target::Kind::log);
    EXPECT_EQ(brokenMember.epic, std::nullopt);

    using Member = Workspace::Target::Member;
    // The factory drops a repeated ref and keeps the first member, so again is lost and the order
    // stays K-3, K-5.
    auto batch =
        Workspace::Target::batch({{"K-3", 3, "three"}, {"K-5", 5, "five"}, {"K-3", 3, "again"}}, std::nullopt, "b");
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->logs, (std::vector<Member>{{"K-3", 3, "three"}, {"K-5", 5, "five"}}));
    // The label is the first ref plus the count of the others; subject counts all members.
    EXPECT_EQ(batch->label(), "K-3 +1");
    EXPECT_EQ(batch->subject(), "2 logs");
    // The tab title pairs the extra count with the first member's title; once an epic is set, its
    // ref and title replace that title.
    EXPECT_EQ(batch->tabTitle(), "+1 more \u00B7 three");
    batch->epic = Member{"E-1", 1, "Big"};
    EXPECT_EQ(batch->tabTitle(), "+1 more \u00B7 E-1 Big");
    // Members in order, then the epic.
    EXPECT_EQ(batch->refs(), (std::vector<std::string>{"K-3", "K-5", "E-1"}));
    EXPECT_EQ(Workspace::Target::fromJson(batch->toJson()), *batch);
    // No members means no batch at all.
    EXPECT_FALSE(Workspace::Target::batch({}, std::nullopt, "b"));
}

TEST(WorkspacePanes, AddRemoveAndTitles) {
    auto workspace = [](std::optional<std::string> selected) {
        return Workspace::make(A, B, std::nullopt, "w", Url::file("/w"), std::nullopt, std::nullopt,
                               Workspace::Backend::local, Date{}, {pane("a"), pane("b"), pane("c")}, selected, {}, {});
    };
    struct Case {
        std::string selected, removed;
        std::optional<std::string> after;
    };
    // Removing the selected pane selects the next one, or the previous one when it was last, so c
    // gives b; removing another pane, or an unknown id, keeps the selection.
    const Case cases[] = {{"c", "c", "b"}, {"b", "b", "c"}, {"a", "c", "a"}, {"a", "x", "a"}};
    for (const auto& c : cases) {
        auto w = workspace(c.selected);
        w.remove(c.removed);
        EXPECT_EQ(w.selectedPane, c.after) << c.selected << " " << c.removed;
    }
    auto w = workspace("a");
    // The pane goes right after b, at index 2, and the selection stays because select is false.
    w.add(pane("n"), "b", false);
    EXPECT_EQ(w.panes[2].id, "n");
    EXPECT_EQ(w.selectedPane, "a");
    // An unknown anchor appends the pane; select true moves the selection to it.
    w.add(pane("m"), "zz", true);
    EXPECT_EQ(w.panes.back().id, "m");
    EXPECT_EQ(w.selectedPane, "m");

    auto single =
        Workspace::make(A, B, std::nullopt, "w", Url::file("/w"), std::nullopt, std::nullopt, Workspace::Backend::local,
                        Date{}, {pane("a", "Shell"), pane("b", "Shell 2")}, "x", {}, {});
    // A selected id naming no pane is replaced by the first pane.
    EXPECT_EQ(single.selectedPane, "a");
    // Shell and Shell 2 are taken, so Shell 3 is next; once Shell is removed the lowest free
    // title, Shell, comes back.
    EXPECT_EQ(single.nextShellTitle(), "Shell 3");
    single.remove("a");
    EXPECT_EQ(single.nextShellTitle(), "Shell");
    single.remove("b");
    EXPECT_EQ(single.selectedPane, std::nullopt);
}

TEST(ProjectReading, DefaultsBoardsAndSignIns) {
    // The name is the folder's last path component with percent-escapes decoded, so my%20app
    // becomes my app.
    auto folderOnly = TarnProject::fromJson(json(R"({"folder": "file:///src/my%20app/"})"));
    EXPECT_EQ(folderOnly.name, "my app");
    EXPECT_EQ(folderOnly.openedAt, Date{});
    EXPECT_EQ(folderOnly.arrangement, PaneArrangement::single);
    // Two records without ids read as projects with different ids.
    EXPECT_NE(folderOnly.id, TarnProject::fromJson(json(R"({"folder": "file:///src/app"})")).id);
    EXPECT_EQ(TarnProject::fromJson(json("{}")).name, "New project");

    auto boards = TarnProject::fromJson(json(R"({"boardSlug": "alpha",
        "moreBoards": ["beta", "alpha", "Beta", "beta", "-x", "", "a b", "9x"],
        "localAccounts": {"claude": "/c", "codex": "rel", "other": "/o"}, "cloudAccount": "~/x",
        "maximisedPane": "x", "sizes": 3, "lastWhere": "moon", "unattended": {"version": "x"}})"));
    // The main board comes first, then the further boards with the main, repeats, Beta and slugs
    // that start with a hyphen, are empty or hold a space dropped; 9x shows a leading digit is
    // allowed.
    EXPECT_EQ(boards.boards(), (std::vector<std::string>{"alpha", "beta", "9x"}));
    // Only the entry with a known agent key and an absolute path survives: a relative path and an
    // unknown key are each dropped.
    EXPECT_EQ(boards.localAccounts, (std::map<std::string, std::string>{{"claude", "/c"}}));
    // Unreadable optional values read as absent: the tilde path, the non-UUID pane, the unknown
    // lastWhere word and the unattended record; the numeric sizes is ignored without throwing.
    EXPECT_EQ(boards.cloudAccount, std::nullopt);
    EXPECT_EQ(boards.maximisedPane, std::nullopt);
    EXPECT_EQ(boards.lastWhere, std::nullopt);
    EXPECT_EQ(boards.unattended, std::nullopt);
    // Further boards without a main board give no boards at all, and a personal project keeps
    // none.
    EXPECT_TRUE(TarnProject::fromJson(json(R"({"moreBoards": ["beta"]})")).boards().empty());
    EXPECT_TRUE(
        TarnProject::fromJson(json(R"({"boardSlug": "a", "moreBoards": ["b"], "personal": true})")).moreBoards.empty());

    // An unreadable date, a folder that is not a text file URL, a numeric arrangement or id, a
    // non-UUID strip entry and a non-boolean flag all throw.
    const char* failing[] = {R"({"openedAt": "yesterday"})",
                             R"({"folder": "a b"})",
                             R"({"folder": 1})",
                             R"({"arrangement": 2})",
                             R"({"paneOrder": ["x"]})",
                             R"({"usesDefaultWorktreeRoot": "no"})",
                             R"({"id": 7})"};
    for (const char* text : failing) EXPECT_THROW(TarnProject::fromJson(json(text)), Json::DecodeError) << text;
    // An unknown arrangement word falls back to single instead of throwing.
    EXPECT_EQ(TarnProject::fromJson(json(R"({"arrangement": "stack"})")).arrangement, PaneArrangement::single);

    // Without folder or name the project is New project; a given name wins over the folder's.
    EXPECT_EQ(TarnProject::make(A, std::nullopt, std::nullopt, std::nullopt, Date{}, std::nullopt, false,
                                PaneArrangement::single)
                  .name,
              "New project");
    EXPECT_EQ(TarnProject::make(A, Url::file("/src/app"), "Mine", std::nullopt, Date{}, std::nullopt, false,
                                PaneArrangement::single)
                  .name,
              "Mine");
}

TEST(ProjectAgentChoice, ReadsTheTwoTexts) {
    struct Case {
        std::optional<std::string> agent, command;
        std::optional<std::string> own;
        ProjectAgent chosen;
    };
    // The command word uses the trimmed text only when it is one line; an inner newline or a
    // Unicode line separator leaves no own command and the default CLI is chosen. A CLI word picks
    // that CLI and ignores the stored text.
    const Case cases[] = {
        {"command", "  npm run agent\n", "npm run agent", ProjectAgent::command("npm run agent")},
        {"command", "one\ntwo", std::nullopt, ProjectAgent::cli(AgentCLI::claude)},
        {"command", "a\u2028b", std::nullopt, ProjectAgent::cli(AgentCLI::claude)},
        {"codex", "kept", std::nullopt, ProjectAgent::cli(AgentCLI::codex)},
        {"Claude", std::nullopt, std::nullopt, ProjectAgent::cli(AgentCLI::claude)},
        {std::nullopt, std::nullopt, std::nullopt, ProjectAgent::cli(AgentCLI::claude)},
    };
    for (const auto& c : cases) {
        TarnProject project;
        project.agent = c.agent;
        project.agentCommand = c.command;
        EXPECT_EQ(project.ownCommand(), c.own) << c.agent.value_or("-");
        EXPECT_EQ(project.projectAgent(), c.chosen) << c.agent.value_or("-");
    }
    TarnProject project;
    project.agent = "gemini";
    project.agentCommand = "old";
    // A blank command is refused and changes nothing, not even the agent word.
    EXPECT_FALSE(project.chooseOwnCommand("   "));
    EXPECT_EQ(project.agent, "gemini");
    // A non-blank command is trimmed before it is stored.
    EXPECT_TRUE(project.chooseOwnCommand(" run it "));
    EXPECT_EQ(project.agentCommand, "run it");
    // Choosing a CLI writes its word but keeps the stored command text; choosing none clears the
    // word.
    project.setAgentCLI(AgentCLI::codex);
    EXPECT_EQ(project.agent, "codex");
    EXPECT_EQ(project.agentCommand, "run it");
    project.setAgentCLI(std::nullopt);
    EXPECT_EQ(project.agent, std::nullopt);
}

// Bad values in these kept records drop to defaults instead of throwing, and what is written reads
// back equal.
TEST(KeptRecords, ReadLenientlyAndRoundTrip) {
    auto filter = LogListing::Stored::fromJson(json(
        R"({"who": "member:p1", "epic": "x", "sort": "newest", "labels": ["a", 1], "priority": "huge", "age": "olderThanMonth"})"));
    // The member word splits at the colon into the kind and its id.
    EXPECT_EQ(filter.who, (LogListing::Who{LogListing::Who::Kind::member, "p1"}));
    EXPECT_EQ(filter.epic, std::nullopt);
    EXPECT_EQ(filter.sort, LogListing::Sort::newest);
    // One non-text label empties the whole list rather than dropping only that entry.
    EXPECT_TRUE(filter.labels.empty());
    EXPECT_EQ(filter.priority, std::nullopt);
    EXPECT_EQ(filter.age, LogListing::Age::olderThanMonth);
    EXPECT_EQ(LogListing::Stored::fromJson(filter.toJson()), filter);
    // A member word with nothing after the colon reads as anyone.
    EXPECT_EQ(LogListing::Who::fromWord("member:").kind, LogListing::Who::Kind::anyone);

    auto progress = FirstRun::Progress::fromJson(json(
        R"({"openedAutomatically": "yes", "cloud": "sometime", "skipped": ["lab", "moon", "repo"], "pathSteps": ["moon"],
            "filed": {"web": {"welcomeRef": "W-1"}}, "signUp": false})"));
    // A non-boolean openedAutomatically reads as false, and an unreadable cloud as none.
    EXPECT_FALSE(progress.openedAutomatically);
    EXPECT_EQ(progress.cloud, std::nullopt);
    // Unknown steps are dropped one by one, unlike labels above, where one bad entry clears the
    // list.
    EXPECT_EQ(progress.skipped, (std::set<FirstRun::Step>{FirstRun::Step::lab, FirstRun::Step::repo}));
    EXPECT_EQ(progress.pathSteps, std::vector<FirstRun::Step>{});
    // A filed entry with only welcomeRef gets false for its second field.
    EXPECT_EQ(progress.filed.at("web"), (FirstRun::Progress::Filed{"W-1", false}));
    EXPECT_EQ(FirstRun::Progress::fromJson(progress.toJson()), progress);
    // A filed entry that is not an object is dropped.
    EXPECT_TRUE(FirstRun::Progress::fromJson(json(R"({"filed": {"web": 3}})")).filed.empty());
    // An empty pathSteps is left out of the written object.
    EXPECT_FALSE(FirstRun::Progress{}.toJson().contains("pathSteps"));
}

}
