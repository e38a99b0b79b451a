/*
 * Exercises TarnState's reading, repair, disk split and file handling by assembling JSON text from
 * small string builders and decoding it. The helpers read, projectJson, paneList and workspace
 * join raw-string fragments, and read passes the result through Json::parse and
 * TarnState::fromJson. Reading tests check defaults, which bad keys throw Json::DecodeError and
 * which fall back quietly. Repair tests check references pruned after decoding. File tests go
 * through save and load in a TempDir, covering files set aside under an unreadable-<seconds> name
 * and a child process run through asNobody.
 */
#include "Platform/JSONEncoder.h"
#include "Platform/Json.h"
#include "QuillmarshCore/Workbench/TarnState.h"

#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace {

using TestSupport::readFile;
using TestSupport::TempDir;
using TestSupport::writeFile;

// Fixed ids shared by the tests, each with a distinct first segment so failures are easy to read;
// C and V also serve as workspace ids in some documents.
const std::string A = "AAAAAAAA-0000-4000-8000-000000000001";
const std::string B = "BBBBBBBB-0000-4000-8000-000000000002";
const std::string C = "CCCCCCCC-0000-4000-8000-000000000003";
const std::string W = "EEEEEEEE-0000-4000-8000-000000000005";
const std::string V = "FFFFFFFF-0000-4000-8000-000000000006";

// Parsing and decoding happen in one call, so malformed text and a bad key both surface here as
// exceptions.
TarnState read(const std::string& text) { return TarnState::fromJson(Json::parse(text)); }

std::string projectJson(const std::string& id, const std::string& extra = "") {
    return R"({"id": ")" + id + R"(", "folder": "file:///p/)" + id + R"(")" + extra + "}";
}

std::string paneList(std::initializer_list<std::string> ids) {
    std::string out = "[";
    // The separator is added only once out holds more than "[", so paneList({a, b}) gives [{"id":
    // "a"}, {"id": "b"}] and paneList({}) gives [].
    for (const auto& id : ids) out += std::string(out.size() > 1 ? ", " : "") + R"({"id": ")" + id + R"("})";
    return out + "]";
}

std::string workspace(const std::string& id, const std::string& projectID, const std::string& panes,
                      const std::string& extra = "") {
    return R"({"id": ")" + id + R"(", "projectID": ")" + projectID + R"(", "directory": "file:///w", "panes": )" +
           panes + extra + "}";
}

using TestSupport::asNobody;

TEST(TarnStateReading, KeysWithTheirDefaultsAndFailures) {
    auto empty = read("{}");
    EXPECT_EQ(empty.version, 1);
    EXPECT_TRUE(empty.projects.empty());
    // An empty document reads centre as terminals but lastView as board, so lastView keeps its own
    // default and is not copied from centre.
    EXPECT_EQ(empty.centre(), TarnCentre::terminals);
    EXPECT_EQ(empty.lastView, TarnCentre::board);
    EXPECT_TRUE(empty.showsSidebar);
    EXPECT_TRUE(empty.showsPanel());
    EXPECT_EQ(empty.sidePanels, SidePanels::legacy(true));
    EXPECT_EQ(empty.logFilter, LogListing::Stored{});
    EXPECT_EQ(empty.firstRun, FirstRun::Progress::upgrading());
    EXPECT_EQ(empty.codeExplorer, CodeExplorerSettings{});
    EXPECT_FALSE(empty.machineExpanded);

    struct Case {
        std::string text;
        TarnCentre centre, lastView;
    };
    // Traced rows: the short "pulls" gives pullRequests for both fields, while the full name
    // "pullRequests" falls back to terminals and keeps lastView lab. A non-terminals centre such
    // as map also becomes lastView. lastView "terminals" and a number both read as board.
    const Case views[] = {
        {R"({"centre": "pulls"})", TarnCentre::pullRequests, TarnCentre::pullRequests},
        {R"({"centre": "pullRequests", "lastView": "lab"})", TarnCentre::terminals, TarnCentre::lab},
        {R"({"centre": "map", "lastView": "lab"})", TarnCentre::map, TarnCentre::map},
        {R"({"centre": "terminals", "lastView": "terminals"})", TarnCentre::terminals, TarnCentre::board},
        {R"({"lastView": 4})", TarnCentre::terminals, TarnCentre::board},
    };
    for (const auto& c : views) {
        auto state = read(c.text);
        EXPECT_EQ(state.centre(), c.centre) << c.text;
        EXPECT_EQ(state.lastView, c.lastView) << c.text;
    }

    // These throw: wrong types for centre, showsSidebar and version, a selectedProject that
    // doesn't decode, a project without an id, a workspace with only an id, and a top level that
    // is an array.
    const char* failing[] = {R"({"centre": 3})",
                             R"({"showsSidebar": "x"})",
                             R"({"version": "7"})",
                             R"({"selectedProject": "nope"})",
                             R"({"projects": [{"openedAt": 1}]})",
                             R"({"workspaces": [{"id": "x"}]})",
                             "[]"};
    for (const char* text : failing) EXPECT_THROW(read(text), Json::DecodeError) << text;

    // By contrast, these keys tolerate wrong types and keep their defaults. Inside assigned, user
    // is kept while the log entry lacking fields is dropped.
    auto lenient =
        read(R"({"machineExpanded": "x", "logFilter": 3, "codeLayout": 1, "firstRun": [], "sidebarWidth": "w",
        "closedWatches": [1], "assigned": {"user": "u", "logs": {"a#1": {"by": "x"}}}, "codeExplorer": {"explorerWidth": 900}})");
    EXPECT_FALSE(lenient.machineExpanded);
    EXPECT_EQ(lenient.sidebarWidth, std::nullopt);
    EXPECT_EQ(lenient.firstRun, FirstRun::Progress::upgrading());
    EXPECT_EQ(lenient.assigned.user, "u");
    EXPECT_TRUE(lenient.assigned.logs.empty());
    // An explorerWidth of 900 does not come through as written; the reader returns 560.
    EXPECT_EQ(lenient.codeExplorer.explorerWidth(), 560);

    // The version is written back as read, not reset to 1.
    EXPECT_EQ(read(R"({"version": 7})").toJson()["version"], 7);
}

TEST(TarnStateReading, SidePanelsFromTheLegacyFlagOnlyWhenAbsent) {
    // With sidePanels absent or null, the legacy showsPanel flag seeds the panels.
    EXPECT_EQ(read(R"({"showsPanel": false})").sidePanels, SidePanels::legacy(false));
    EXPECT_EQ(read(R"({"showsPanel": false, "sidePanels": null})").sidePanels, SidePanels::legacy(false));
    // Once sidePanels is an object, showsPanel is ignored: terminals reads open at 360 even though
    // the object only names lab.
    EXPECT_EQ(read(R"({"showsPanel": false, "sidePanels": {"lab": {"open": true}}})").sidePanels[TarnCentre::terminals],
              SidePanel(true, 360));
    // A non-object sidePanels gives an empty byCentre rather than the legacy fallback.
    EXPECT_TRUE(read(R"({"showsPanel": false, "sidePanels": 3})").sidePanels.byCentre.empty());
    // showsPanel is read but never written back.
    EXPECT_FALSE(read(R"({"showsPanel": false})").toJson().contains("showsPanel"));
}

TEST(TarnStateReading, FolderlessProjectsComeBackLastOnce) {
    // projects holds A, and emptyProjects holds B twice, an entry with no id, A again, and C with
    // a folder.
    auto state = read(R"({"projects": [)" + projectJson(A) + R"(], "emptyProjects": [
        {"id": ")" + B +
                      R"(", "name": "first"}, {"openedAt": 5}, {"id": ")" + A + R"("},
        {"id": ")" + B +
                      R"(", "name": "second"}, )" + projectJson(C) + "]}");
    // Only B's first entry joins A: the second B, the id-less entry, the repeated A and C are not
    // added.
    ASSERT_EQ(state.projects.size(), 2u);
    EXPECT_EQ(state.projects[1].name, "first");
    // Reading merges emptyProjects into projects and leaves the field unset.
    EXPECT_EQ(state.emptyProjects, std::nullopt);
    // A non-array emptyProjects is skipped without throwing.
    EXPECT_EQ(read(R"({"emptyProjects": 4})").projects.size(), 0u);
}

TEST(TarnStateRepair, LeavesNoDanglingReference) {
    const std::string a = "0A000000-0000-4000-8000-000000000000", b = "0B000000-0000-4000-8000-000000000000",
                      c = "0C000000-0000-4000-8000-000000000000", x = "0D000000-0000-4000-8000-000000000000";
    // A's paneOrder names c, a, x, a. Pane x sits only in workspace C, whose project id matches no
    // project, and b appears in no order at all.
    auto state =
        read(R"({"projects": [)" +
             projectJson(A, R"(, "paneOrder": [")" + c + R"(", ")" + a + R"(", ")" + x + R"(", ")" + a +
                            R"("], "focusedPane": ")" + x + R"(", "arrangement": "columns", "maximisedPane": ")" + b +
                            R"(", "boardSlug": "alpha", "moreBoards": ["beta", "alpha", "Beta", "beta", "-x", ""])") +
             ", " + projectJson(B, R"(, "maximisedPane": ")" + x + R"(", "focusedPane": ")" + x + R"(")") +
             R"(], "workspaces": [)" + workspace(W, A, paneList({a, b})) + ", " + workspace(V, A, paneList({c})) +
             ", " + workspace(C, "99999999-0000-4000-8000-000000000000", paneList({x})) +
             R"(], "selectedProject": "12345678-0000-4000-8000-000000000000", "selectedWorkspace": ")" + C +
             R"(", "logFilters": {")" + A + R"(": {}, "aaaaaaaa-0000-4000-8000-000000000001": {}},
                          "shownBoards": {")" +
             A + R"(": "beta", ")" + B + R"(": "beta"},
                          "codeExplorer": {"tabs": {")" +
             W + R"(": {"paths": ["f"]}, ")" + C + R"(": {"paths": ["g"]}}}})");
    ASSERT_EQ(state.workspaces.size(), 2u);  // the workspace of no project is gone
    const TarnProject& first = state.projects[0];
    // The repaired order keeps c and a once, drops x with its workspace, then appends b from
    // workspace W.
    EXPECT_EQ(first.paneOrder, (std::vector<std::string>{c, a, b}));
    // The focused pane x is gone, so the focus moves to c.
    EXPECT_EQ(first.focusedPane, c);
    EXPECT_EQ(first.maximisedPane, std::nullopt);  // b was maximised but c has the focus
    // Of beta, alpha, Beta, beta, -x and the empty slug, only one beta remains; alpha, which
    // equals boardSlug, goes with the rest.
    EXPECT_EQ(first.moreBoards, std::vector<std::string>{"beta"});
    // B owns no workspace, so its order empties and its focus on x is cleared.
    EXPECT_TRUE(state.projects[1].paneOrder.empty());
    EXPECT_EQ(state.projects[1].focusedPane, std::nullopt);
    // The selected project id names no project, so selection falls to A.
    EXPECT_EQ(state.selectedProject, A);
    // The selected workspace was dropped: the one holding the selected project's focused pane takes its place.
    EXPECT_EQ(state.selectedWorkspace, V);
    // V's selectedPane becomes c, the project's focused pane.
    EXPECT_EQ(state.workspaces[1].selectedPane, c);
    // Of the two logFilters keys, only A's exact spelling stays; the lowercase one goes.
    EXPECT_EQ(state.logFilters.size(), 1u);
    // A's entry names beta, which A keeps in moreBoards; B's entry is dropped.
    EXPECT_EQ(state.shownBoards, (std::map<std::string, std::string>{{A, "beta"}}));
    // Tabs for workspace C go with that workspace, and W's tabs stay.
    EXPECT_EQ(state.codeExplorer.tabs.size(), 1u);
    // With no projects, nothing is selected.
    EXPECT_EQ(read("{\"projects\": []}").selectedProject, std::nullopt);

    // The focused pane's workspace decides the focus, and a maximised focused pane stays.
    auto kept =
        read(R"({"projects": [)" + projectJson(A, R"(, "arrangement": "grid", "maximisedPane": ")" + b + R"(")") +
             R"(], "workspaces": [)" + workspace(W, A, paneList({a, b}), R"(, "selectedPane": ")" + b + R"(")") +
             R"(], "selectedWorkspace": ")" + W + R"("})");
    // b is selectedPane of the selected workspace W, so it becomes A's focus and stays maximised.
    EXPECT_EQ(kept.projects[0].focusedPane, b);
    EXPECT_EQ(kept.projects[0].maximisedPane, b);
}

TEST(TarnStateForDisk, FolderlessProjectsTravelApartAndReturnLast) {
    TarnProject a, b, c;
    a.id = A, a.folder = Url::file("/a"), b.id = B, c.id = C, c.folder = Url::file("/c");
    // forDisk moves b, the only project without a folder, into emptyProjects.
    auto disk = TarnState::make({a, b, c}).forDisk();
    EXPECT_EQ(disk.projects, (std::vector<TarnProject>{a, c}));
    EXPECT_EQ(disk.emptyProjects, std::vector<TarnProject>{b});
    // The text round trip uses JSONEncoder::tarn. The reader appends b after the folder projects,
    // so the order becomes a, c, b rather than the a, b, c given to make.
    auto back = TarnState::fromJson(Json::parse(JSONEncoder::tarn(disk.toJson())));
    EXPECT_EQ(back.projects, (std::vector<TarnProject>{a, c, b}));
    // When every project has a folder, the emptyProjects key is left out.
    EXPECT_FALSE(TarnState::make({a}).forDisk().toJson().contains("emptyProjects"));
}

TEST(TarnStateLookups, ProjectAtAFolderThroughLinksAndDots) {
    TempDir temp;
    std::filesystem::create_directories(temp / "real/repo");
    std::filesystem::create_directory_symlink(temp / "real", temp / "link");
    TarnProject personal, repo;
    personal.id = A;
    repo.id = B;
    repo.folder = Url::file((temp / "real/repo").string());
    auto state = TarnState::make({personal, repo});
    // Three spellings reach the repo folder: through the symlink, with a trailing "." and via ".."
    // past a folder x that doesn't exist. The match is a pointer into state.projects.
    for (const auto& path : {temp / "link/repo", temp / "real/repo/.", temp / "real/x/../repo"})
        EXPECT_EQ(state.project(Url::file(path.string())), &state.projects[1]) << path;
    // A parent of the project folder does not match, and the folderless personal project matches
    // nothing.
    EXPECT_EQ(state.project(Url::file((temp / "real").string())), nullptr);
}

TEST(TarnStateCentre, KeepsTheLastViewAndThePanels) {
    auto state = TarnState::make();
    state.setCentre(TarnCentre::code);
    state.setCentre(TarnCentre::terminals);
    // Leaving code for terminals records code as the last view.
    EXPECT_EQ(state.lastView, TarnCentre::code);
    state.setPanelWidth(1000);
    state.setShowsPanel(false);
    // Width and open state apply only to the current centre, terminals, whose width comes back as
    // 640 after 1000 was asked.
    EXPECT_EQ(state.sidePanels[TarnCentre::terminals], SidePanel(false, 640));
    // Code keeps its own panel, open at 320.
    EXPECT_EQ(state.sidePanels[TarnCentre::code], SidePanel(true, 320));
    // The fifth argument of make sets lastView directly.
    EXPECT_EQ(TarnState::make({}, {}, std::nullopt, std::nullopt, TarnCentre::map).lastView, TarnCentre::map);
}

// A document with something in every kind of record, the way the files hold them.
TarnState richDocument() {
    auto state =
        read(R"({
      "version": 3,
      "projects": [{"id": ")" +
             A + R"(", "folder": "file:///Users/t%C3%A9/a%20b/", "name": "Caf\u00e9 / \"quoted\"",
        "boardSlug": "web", "moreBoards": ["api"], "openedAt": "2025-03-01T09:30:00Z", "arrangement": "columns",
        "sizes": {"columns": [0.25, 0.75], "columnPanes": [")" +
             B + R"(", ")" + C + R"("]},
        "unattended": {"version": 3, "publishes": true, "access": "full", "at": "2025-03-02T00:00:00Z", "widenings": ["w"]},
        "lastWhere": "cloud", "labFilter": {"kind": "ui", "standing": "filed"}, "localAccounts": {"claude": "/c"},
        "agent": "command", "agentCommand": "run\ttab"},
        {"id": ")" +
             V + R"(", "name": "Personal", "personal": true, "boardSlug": "me"}],
      "workspaces": [{"id": ")" +
             W + R"(", "projectID": ")" + A + R"(", "directory": "file:///Users/t%C3%A9/a%20b/",
        "target": {"kind": "batch", "ref": "K-1", "boardSlug": "web", "number": 1, "title": "One",
                   "logs": [{"ref": "K-1", "number": 1, "title": "One"}, {"ref": "K-2", "number": 2}]},
        "branch": "k-1", "environment": {"PATH": "/bin", "PENNOAK_RUN_TOKEN": "secret"},
        "gates": [{"name": "test", "outcome": "failed", "exitCode": 2, "startedAt": "2025-03-01T10:00:00Z"}],
        "panes": [{"id": ")" +
             B + R"(", "kind": "agent", "title": "Claude \u2014 1", "createdAt": "2025-03-01T09:31:00Z",
                   "environment": {"PENNOAK_RUN_TOKEN": "secret", "X": "\u0001"},
                   "session": {"item": "K-1", "id": "s1", "expiresAt": "2025-03-03T00:00:00Z"},
                   "sleeping": {"since": "2025-03-01T11:00:00Z", "title": "t", "fresh": true}},
                  {"id": ")" +
             C + R"(", "cloud": {"id": "x", "url": "https://claude.ai/code/session_abc"}, "cloudBranch": "b"}]}],
      "selectedProject": ")" +
             A + R"(",
      "centre": "code", "sidePanels": {"code": {"open": false, "width": 420.5}},
      "logFilters": {")" +
             A + R"(": {"who": "mine", "labels": ["bug"], "priority": "high"}},
      "shownBoards": {")" +
             A + R"(": "api"}, "closedWatches": ["w1"], "codeLayout": "inline",
      "codeExplorer": {"source": "all", "folders": {")" +
             W + R"(": {"shutInChanged": ["src"]}}},
      "firstRun": {"openedAutomatically": true, "filed": {"web": {"realLog": true}}, "pathSteps": ["repo", "lab"]},
      "machineExpanded": true, "sidebarWidth": 333.25,
      "assigned": {"user": "u", "cursor": "c", "logs": {"web#1": {"by": "ann", "at": 1740821400123, "seen": 1740821400999}}}
    })");
    return state;
}

std::string pythonDump(const std::filesystem::path& file) {
    // Python re-serialises the saved file with sorted keys, a two-space indent, " : " between key
    // and value, non-ASCII kept raw and every "/" escaped as "\/". Equality with the saved bytes
    // shows the writer uses exactly that layout.
    auto result = TestSupport::shell(
        "python3 -c 'import json,sys; d=json.load(open(sys.argv[1], encoding=\"utf-8\")); "
        "sys.stdout.write(json.dumps(d, indent=2, sort_keys=True, separators=(\",\", \" : \"), ensure_ascii=False)"
        ".replace(\"/\", \"\\\\/\"))' " +
        file.string());
    EXPECT_EQ(result.status, 0);
    return result.output;
}

TEST(TarnStateFile, SavesByteStableInTheSharedLayout) {
    TempDir temp;
    auto file = temp / "deep/er/state.json";
    auto state = richDocument();
    ASSERT_EQ(state.projects.size(), 2u);
    ASSERT_EQ(state.workspaces[0].panes.size(), 2u);
    ASSERT_TRUE(state.workspaces[0].panes[1].cloud);
    // save creates the missing deep/er folders itself.
    state.save(file);
    std::string first = readFile(file);
    auto loaded = TarnState::load(file);
    EXPECT_EQ(loaded, state);
    loaded.save(file);
    // load followed by save reproduces the bytes exactly.
    EXPECT_EQ(readFile(file), first);
    EXPECT_EQ(pythonDump(file), first);

    // The run-token key is stripped from both the workspace and the pane environment.
    EXPECT_EQ(first.find("PENNOAK_RUN_TOKEN"), std::string::npos);
    // The name keeps é raw while the slash and the quotes are escaped.
    EXPECT_NE(first.find("\"Caf\u00e9 \\/ \\\"quoted\\\"\""), std::string::npos);
    EXPECT_NE(first.find("\"X\" : \"\\u0001\""), std::string::npos);
    EXPECT_NE(first.find("\"version\" : 3"), std::string::npos);
    for (const char* absent : {"\"showsPanel\"", "\"layout\""})
        EXPECT_EQ(first.find(absent), std::string::npos) << absent;
    // The personal project has no folder, so emptyProjects is written.
    EXPECT_NE(first.find("\"emptyProjects\""), std::string::npos);  // the personal project has no folder

    auto bare = TarnState::make();
    bare.save(file);
    // Optional keys that are unset are left out of the file entirely.
    for (const char* absent : {"\"selectedProject\"", "\"selectedWorkspace\"", "\"sidebarWidth\"", "\"emptyProjects\""})
        EXPECT_EQ(readFile(file).find(absent), std::string::npos) << absent;
}

TEST(TarnStateFile, MissingFileGivesTheFreshDocumentSilently) {
    TempDir temp;
    auto loaded = TarnState::load(temp / "state.json");
    // A missing file gives make(), whose firstRun is the default Progress, unlike the upgrading
    // progress a set-aside file yields.
    EXPECT_EQ(loaded, TarnState::make());
    EXPECT_EQ(loaded.firstRun, FirstRun::Progress{});
    // Loading a missing file creates nothing.
    EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
    // A missing parent folder behaves the same.
    EXPECT_EQ(TarnState::load(temp / "no/such/state.json"), TarnState::make());
}

TEST(TarnStateFile, UndecodableFilesAreSetAsideNeverOverwritten) {
    TempDir temp;
    // The clock reads 1700000000700 ms, and aside names use whole seconds, so 1700000000 with the
    // 700 ms dropped.
    const Date now{std::chrono::milliseconds(1700000000700)};
    struct Case {
        std::string name, contents, aside;
    };
    // A name without an extension still gets .json after the suffix. An empty file and a number
    // out of double range, 1e400, count as undecodable like the bad key and plain text.
    const Case cases[] = {
        {"state.json", R"({"centre": 3})", "state.unreadable-1700000000.json"},
        {"state", "not json", "state.unreadable-1700000000.json"},
        {"other.json", "", "other.unreadable-1700000000.json"},
        {"huge.json", R"({"version": 1e400})", "huge.unreadable-1700000000.json"},
    };
    for (const auto& c : cases) {
        writeFile(temp / c.name, c.contents);
        auto loaded = TarnState::load(temp / c.name, now);
        // Each case yields the upgrading progress, moves the file off its name and keeps its bytes
        // unchanged in the aside file.
        EXPECT_EQ(loaded.firstRun, FirstRun::Progress::upgrading()) << c.name;
        EXPECT_FALSE(std::filesystem::exists(temp / c.name)) << c.name;
        EXPECT_EQ(readFile(temp / c.aside), c.contents) << c.name;
        std::filesystem::remove(temp / c.aside);
    }

    // A save finds a bad file in its place: it goes aside first, beside an earlier copy of the same second.
    writeFile(temp / "state.unreadable-1700000000.json", "earlier");
    writeFile(temp / "state.json", "{broken");
    TarnState::make().save(temp / "state.json", now);
    EXPECT_EQ(readFile(temp / "state.unreadable-1700000000.json"), "earlier");
    // The aside name already holds "earlier", so the bad file takes the -2 name and the earlier
    // copy is untouched.
    EXPECT_EQ(readFile(temp / "state.unreadable-1700000000-2.json"), "{broken");
    EXPECT_EQ(TarnState::load(temp / "state.json"), TarnState::make());
}

TEST(TarnStateFile, WhatIsNoRegularFileIsSetAsideAtOnce) {
    TempDir temp;
    const Date now{std::chrono::seconds(1700000000)};
    // Each stranger from TestSupport is placed at the state path; load and save move it aside
    // whole, and isStranger checks that it keeps its kind.
    for (auto stranger : TestSupport::strangers) {
        SCOPED_TRACE(TestSupport::describe(stranger));
        TestSupport::place(stranger, temp / "state.json");
        EXPECT_EQ(TarnState::load(temp / "state.json", now).firstRun, FirstRun::Progress::upgrading());
        EXPECT_TRUE(TestSupport::isStranger(stranger, temp / "state.unreadable-1700000000.json"));
        // remove_all is used because a stranger may be a directory.
        std::filesystem::remove_all(temp / "state.unreadable-1700000000.json");

        // A save that finds one in its place sets it aside the same way.
        TestSupport::place(stranger, temp / "state.json");
        TarnState::make().save(temp / "state.json", now);
        EXPECT_TRUE(TestSupport::isStranger(stranger, temp / "state.unreadable-1700000000.json"));
        EXPECT_EQ(TarnState::load(temp / "state.json", now), TarnState::make());
        std::filesystem::remove_all(temp / "state.unreadable-1700000000.json");
    }
}

TEST(TarnStateFile, AFileTheUserCannotReadIsKept) {
    TempDir temp;
    // The temp folder is opened to 0755 so the other user can reach the folder inside it.
    ASSERT_EQ(::chmod(temp.path().c_str(), 0755), 0);
    auto folder = temp / "state";
    std::filesystem::create_directory(folder);
    auto file = folder / "state.json";
    auto saved = richDocument();
    saved.save(file);
    std::string original = readFile(file);
    // The file, owned by the test's user, becomes 0600.
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);

    // The folder is the user's own, the file is not readable by them: it is moved aside, not replaced.
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    const Date now{std::chrono::seconds(1700000000)};
    // The child returns 0 only if load gave an empty document with upgrading progress and the save
    // that follows did not throw.
    EXPECT_EQ(asNobody([&] {
                  auto loaded = TarnState::load(file, now);
                  if (!loaded.projects.empty() || loaded.firstRun != FirstRun::Progress::upgrading()) return 1;
                  TarnState::make().save(file, now);
                  return 0;
              }),
              0);
    EXPECT_EQ(readFile(folder / "state.unreadable-1700000000.json"), original);

    // Where it cannot even be moved aside, the save refuses.
    ASSERT_EQ(::chown(folder.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    ASSERT_EQ(::chmod((folder / "state.json").c_str(), 0644), 0);
    writeFile(folder / "other.json", "{}");
    // other.json is also made 0600, so the child cannot read it.
    ASSERT_EQ(::chmod((folder / "other.json").c_str(), 0600), 0);
    EXPECT_EQ(asNobody([&] {
                  try {
                      TarnState::make().save(folder / "other.json", now);
                      return 1;
                  } catch (const TarnState::SaveFailure&) { return 0; }
              }),
              0);
    // The refused save leaves the file's bytes as they were.
    EXPECT_EQ(readFile(folder / "other.json"), "{}");
}

}
