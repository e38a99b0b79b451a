/*
 * Checks the explorer settings model. The tests cover reading it from JSON with a fallback for
 * each key, writing it back, and keeping the explorer width inside its range. They also cover
 * tracking which folders are open in each list, pruning state for closed workspaces, and turning a
 * file path into the target an external editor is opened with. Link escaping is compared with
 * Python's urllib.parse.quote so that paths reach the editor escaped the way web tools escape
 * them.
 */
#include "QuillmarshCore/Code/CodeExplorerSettings.h"

#include "Platform/Json.h"
#include "PythonEach.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using Settings = CodeExplorerSettings;
using Source = Settings::Source;
using Target = CodeExternalEditor::Target;

// Parses the text and decodes settings from it, so each test can state its input as literal JSON.
Settings read(const char* text) { return Settings::fromJson(Json::parse(text)); }

TEST(CodeExplorerSettingsJson, ReadsKeyByKeyWithDefaults) {
    // Widths are clamped into 200..560. A non-number falls back to 300, the same default an empty
    // object produces.
    auto wide = read(R"({"explorerWidth":900})");
    EXPECT_EQ(wide.explorerWidth(), 560);
    Settings expected;
    expected.setExplorerWidth(560);
    EXPECT_EQ(wide, expected);
    EXPECT_EQ(read(R"({"explorerWidth":50})").explorerWidth(), 200);
    EXPECT_EQ(read(R"({"explorerWidth":"wide"})").explorerWidth(), 300);
    EXPECT_EQ(read("{}"), Settings{});

    // source reads as all only for the exact string "all"; any other value, including a
    // differently cased string or a number, reads as changed.
    EXPECT_EQ(read(R"({"source":"all"})").source, Source::all);
    EXPECT_EQ(read(R"({"source":"All"})").source, Source::changed);
    EXPECT_EQ(read(R"({"source":3})").source, Source::changed);
    // changedView and editor work the same way: an unknown value reads as folders or vscode rather
    // than failing.
    EXPECT_EQ(read(R"({"changedView":"reviewOrder"})").changedView, Settings::ChangedView::reviewOrder);
    EXPECT_EQ(read(R"({"changedView":"tree"})").changedView, Settings::ChangedView::folders);
    EXPECT_EQ(read(R"({"editor":"cursor"})").editor, CodeExternalEditor::cursor);
    EXPECT_EQ(read(R"({"editor":"system"})").editor, CodeExternalEditor::system);
    EXPECT_EQ(read(R"({"editor":"zed"})").editor, CodeExternalEditor::vscode);

    // A folders value that is no object costs only the folders.
    auto listed = read(R"({"folders":["src"],"source":"all","editor":"cursor","explorerWidth":250})");
    EXPECT_TRUE(listed.folders.empty());
    EXPECT_EQ(listed.source, Source::all);
    EXPECT_EQ(listed.editor, CodeExternalEditor::cursor);
    EXPECT_EQ(listed.explorerWidth(), 250);
    // One bad entry costs its whole map; inside a folders object a bad set is empty.
    EXPECT_TRUE(read(R"({"folders":{"A":{"openInAll":["x"]},"B":3}})").folders.empty());
    auto partial = read(R"({"folders":{"A":{"openInAll":["x"],"shutInChanged":"y"}}})");
    EXPECT_EQ(partial.folders.at("A").openInAll, std::set<std::string>{"x"});
    EXPECT_TRUE(partial.folders.at("A").shutInChanged.empty());

    // A top level that is not an object throws Json::DecodeError instead of producing defaults.
    for (const char* text : {"[]", "3", "null", R"("settings")"})
        EXPECT_THROW(read(text), Json::DecodeError) << text;
}

TEST(CodeExplorerSettingsJson, WritesAllSixKeysAndReadsThemBack) {
    Settings settings;
    settings.source = Source::all;
    settings.changedView = Settings::ChangedView::reviewOrder;
    settings.editor = CodeExternalEditor::system;
    // Shutting src in the changed list records it in workspace A's shutInChanged set.
    settings.folders["A"].set("src", false, Source::changed);
    settings.tabs["A"] = CodeTabs::make({"a.c"}, "a.c");
    settings.setExplorerWidth(333);
    auto json = settings.toJson();
    EXPECT_EQ(json["editor"], "system");
    EXPECT_EQ(json["source"], "all");
    EXPECT_EQ(json["changedView"], "reviewOrder");
    EXPECT_EQ(json["explorerWidth"], 333);
    // Six keys are written: the four checked here plus two more for folders and tabs. Decoding
    // that output gives back an equal value.
    EXPECT_EQ(json.size(), 6u);
    EXPECT_EQ(Settings::fromJson(json), settings);
}

TEST(CodeExplorerSettingsWidth, KeptWithinItsRangeAndTheRoomLeft) {
    Settings settings;
    // Finite widths are clamped into 200..560; infinity and NaN are stored as the default 300.
    for (auto [wanted, stored] : {std::pair{250.0, 250.0}, {1000.0, 560.0}, {10.0, 200.0},
                                  {std::numeric_limits<double>::infinity(), 300.0}, {std::nan(""), 300.0}}) {
        settings.setExplorerWidth(wanted);
        EXPECT_EQ(settings.explorerWidth(), stored) << wanted;
    }
    struct Row {
        double width;
        std::optional<double> available;
        double used;
    };
    // Every row fits one rule. A finite width is capped at 560 and at the available room minus
    // 480, then raised to at least 200; a non-finite width becomes 300. For example, {500, 900}
    // gives min(500, 560, 420) = 420, while {500, 600} gives 120, which is raised to 200.
    const Row rows[] = {
        {700, 1000, 520}, {100, std::nullopt, 200}, {700, std::nullopt, 560}, {300, 900, 300},
        {500, 900, 420},  {500, 600, 200},          {150, 500, 200},         {-std::numeric_limits<double>::infinity(), 900, 300},
        {560, 1040, 560}, {561, 1041, 560},
    };
    for (const auto& row : rows)
        EXPECT_EQ(Settings::clamped(row.width, row.available), row.used)
            << row.width << " in " << row.available.value_or(-1);
}

TEST(CodeExplorerSettingsFolders, OpenAndShutPerList) {
    Settings::Folders folders;
    // With no entries, a folder is open in the changed list and shut in the all list, so each set
    // stores only the exceptions to its own list's default.
    EXPECT_TRUE(folders.isOpen("src", Source::changed));
    EXPECT_FALSE(folders.isOpen("src", Source::all));

    folders.set("src", false, Source::changed);
    folders.set("src", true, Source::all);
    EXPECT_EQ(folders.shutInChanged, std::set<std::string>{"src"});
    EXPECT_EQ(folders.openInAll, std::set<std::string>{"src"});
    EXPECT_FALSE(folders.isOpen("src", Source::changed));
    EXPECT_TRUE(folders.isOpen("src", Source::all));

    // Setting a folder back to its list's default removes it from that set. Once both sets are
    // empty, isEmpty reports true.
    folders.set("src", true, Source::changed);
    EXPECT_TRUE(folders.shutInChanged.empty());
    EXPECT_EQ(folders.openInAll, std::set<std::string>{"src"});
    folders.set("src", false, Source::all);
    EXPECT_TRUE(folders.isEmpty());
}

TEST(CodeExplorerSettingsFolders, KeepingDropsClosedWorkspacesAndEmptyEntries) {
    Settings settings;
    settings.folders["A"].set("src", true, Source::all);
    settings.folders["B"].set("lib", false, Source::changed);
    settings.folders["C"] = {};
    settings.tabs["A"] = CodeTabs::make({"a.c"}, std::nullopt);
    settings.tabs["B"] = CodeTabs::make({"b.c"}, std::nullopt);
    settings.tabs["C"] = CodeTabs::make({}, std::nullopt);

    // keeping drops B as a closed workspace and C because its folder entry is empty. It keeps C's
    // tabs even though they hold no files, and carries the width over unchanged.
    auto kept = settings.keeping({"A", "C"});
    EXPECT_EQ(kept.folders.size(), 1u);
    EXPECT_TRUE(kept.folders.contains("A"));
    EXPECT_EQ(kept.tabs.size(), 2u);
    EXPECT_FALSE(kept.tabs.contains("B"));
    EXPECT_EQ(kept.explorerWidth(), settings.explorerWidth());
}

TEST(CodeExternalEditor, TitlesAndTargets) {
    EXPECT_EQ(CodeExternalEditor(CodeExternalEditor::vscode).title(), "VS Code");
    EXPECT_EQ(CodeExternalEditor(CodeExternalEditor::cursor).title(), "Cursor");
    EXPECT_EQ(CodeExternalEditor(CodeExternalEditor::system).title(), "Default app");

    const std::filesystem::path spaced = "/Users/a/my src/main.c";
    CodeExternalEditor cursor = CodeExternalEditor::cursor;
    CodeExternalEditor vscode = CodeExternalEditor::vscode;
    CodeExternalEditor system = CodeExternalEditor::system;
    // Wraps a parsed URL in a Link target so expectations can be written as URL text.
    auto link = [](std::string_view text) { return Target{Target::Link{*Url::parse(text)}}; };
    EXPECT_EQ(cursor.target(spaced, std::nullopt), link("cursor://file/Users/a/my%20src/main.c:1:1"));
    EXPECT_EQ(vscode.target("/Users/a/src/main.c", 42), link("vscode://file/Users/a/src/main.c:42:1"));
    EXPECT_EQ(vscode.target("/Users/a/src/main.c", 0), link("vscode://file/Users/a/src/main.c:1:1"));
    EXPECT_EQ(vscode.target("/Users/a/src/main.c", -3), link("vscode://file/Users/a/src/main.c:1:1"));
    EXPECT_EQ(vscode.target("/Users/a/src/main.c", 1), link("vscode://file/Users/a/src/main.c:1:1"));
    EXPECT_EQ(vscode.target("/Users/a/src/main.c", 12), link("vscode://file/Users/a/src/main.c:12:1"));
    EXPECT_EQ(vscode.target("/Users/a/./x/../src/main.c", 2), link("vscode://file/Users/a/src/main.c:2:1"));
    // The system editor gets a File target with the path unchanged. A relative path gets a File
    // target too, even for VS Code, since no link is formed for it.
    EXPECT_EQ(system.target(spaced, 12), Target{Target::File{spaced}});
    EXPECT_EQ(vscode.target("relative/main.c", 3), Target{Target::File{"relative/main.c"}});
}

TEST(CodeExternalEditor, LinkPathsAreEscapedAsTheWebEscapesThem) {
    const std::string paths[] = {
        "/Users/a/my src/main.c", "/tmp/100%/a#b?c.c", "/tmp/caf\xC3\xA9/\xF0\x9F\x98\x80.md",
        "/tmp/a:b@c;d=e&f+g,h!i$j'k(l)m*n~o_p-q.r", "/tmp/\"quoted\" <tag> `tick` [x]{y}|z\\w^.c",
    };
    // quote with safe="/" escapes every byte except letters, digits, "_.-~" and "/". These paths
    // therefore exercise spaces, percent signs, URL delimiters, multi-byte UTF-8 and punctuation.
    auto quoted = TestSupport::pythonEach(R"(urllib.parse.quote(t, safe="/"))", {std::begin(paths), std::end(paths)});
    CodeExternalEditor cursor = CodeExternalEditor::cursor;
    for (std::size_t i = 0; i < std::size(paths); ++i) {
        const auto& path = paths[i];
        auto target = cursor.target(path, 7);
        const auto* link = std::get_if<Target::Link>(&target.value);
        ASSERT_NE(link, nullptr) << path;
        // The Cursor link must be exactly the scheme prefix, the Python-escaped path and the line
        // suffix.
        EXPECT_EQ(link->location.text, "cursor://file" + quoted[i] + ":7:1") << path;
    }
}

}
