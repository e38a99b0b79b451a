#pragma once
// The choices the code view remembers for the person: which files the list shows, how changed
// files are arranged, which external editor opens a file, the open folders and tabs of each
// workspace (keyed by the workspace id's text) and the file list's width. Kept in the workbench
// document under "codeExplorer" and read leniently key by key.
#include "Platform/EnumWords.h"
#include "Platform/JsonFwd.h"
#include "Platform/Url.h"
#include "QuillmarshCore/Code/CodeTabs.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

// The editors a file can be opened in at a line, outside the workbench. A small class around its
// case, so it switches and compares as the case and still has members; stored as its raw value.
class CodeExternalEditor {
public:
    enum Value { vscode, cursor, system };
    static constexpr std::array<Value, 3> allCases{vscode, cursor, system};

    constexpr CodeExternalEditor(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }

    // "VS Code", "Cursor", "Default app".
    std::string_view title() const;

    // What to open: a link in the editor's own scheme, or the file itself for the system's choice.
    struct Target {
        struct Link {
            Url location;
            bool operator==(const Link&) const = default;
        };
        struct File {
            std::filesystem::path location;
            bool operator==(const File&) const = default;
        };
        std::variant<Link, File> value;
        bool operator==(const Target&) const = default;
    };
    // "<scheme>://file<path>:<line>:1" with the path standardised and escaped, the line 1 unless 2
    // or more; the file itself for `system`, or when no link can be formed (a relative path).
    Target target(const std::filesystem::path& file, std::optional<std::int64_t> line) const;

private:
    Value value_;
};

struct CodeExplorerSettings {
    enum class Source { changed, all };
    enum class ChangedView { folders, reviewOrder };

    // The open and shut folders of one workspace's file tree.
    struct Folders {
        std::set<std::string> shutInChanged;  // shut while the list shows changed files
        std::set<std::string> openInAll;      // opened while the list shows all files
        bool isEmpty() const { return shutInChanged.empty() && openInAll.empty(); }
        // In the changed-files list a folder is open unless shut; in the all-files list shut unless opened.
        bool isOpen(const std::string& path, Source source) const;
        // Records the folder as open or shut for `source`; the other list's set is not touched.
        void set(const std::string& path, bool open, Source source);
        bool operator==(const Folders&) const = default;
        static Folders fromJson(const Json::Value& value);
        Json::Value toJson() const;
    };

    static constexpr double defaultWidth = 300;
    static constexpr double minimumWidth = 200;
    static constexpr double maximumWidth = 560;
    static constexpr double editorMinimum = 480;  // what must stay for the editor beside the list

    Source source = Source::changed;
    ChangedView changedView = ChangedView::folders;
    CodeExternalEditor editor = CodeExternalEditor::vscode;
    std::map<std::string, Folders> folders;
    std::map<std::string, CodeTabs> tabs;

    double explorerWidth() const { return explorerWidth_; }
    // Kept within 200 to 560; a width that is not a finite number stores 300.
    void setExplorerWidth(double width);

    // The width to use for `width` wanted: within 200 to 560, and no wider than leaves the editor
    // its 480 of the `available` width (never below 200); 300 for a width that is not finite.
    static double clamped(double width, std::optional<double> available);

    // Only the folders and tabs of the given workspaces; folders entries with both sets empty go too.
    CodeExplorerSettings keeping(const std::set<std::string>& workspaceIDs) const;

    bool operator==(const CodeExplorerSettings&) const = default;

    static CodeExplorerSettings fromJson(const Json::Value& value);  // fails only on a non-object
    Json::Value toJson() const;

private:
    double explorerWidth_ = defaultWidth;
};

template <>
struct EnumWords<CodeExplorerSettings::Source> {
    static constexpr std::pair<CodeExplorerSettings::Source, std::string_view> cases[] = {
        {CodeExplorerSettings::Source::changed, "changed"},
        {CodeExplorerSettings::Source::all, "all"},
    };
    static constexpr CodeExplorerSettings::Source unknown = CodeExplorerSettings::Source::changed;
};

template <>
struct EnumWords<CodeExplorerSettings::ChangedView> {
    static constexpr std::pair<CodeExplorerSettings::ChangedView, std::string_view> cases[] = {
        {CodeExplorerSettings::ChangedView::folders, "folders"},
        {CodeExplorerSettings::ChangedView::reviewOrder, "reviewOrder"},
    };
    static constexpr CodeExplorerSettings::ChangedView unknown = CodeExplorerSettings::ChangedView::folders;
};

template <>
struct EnumWords<CodeExternalEditor::Value> {
    static constexpr std::pair<CodeExternalEditor::Value, std::string_view> cases[] = {
        {CodeExternalEditor::vscode, "vscode"},
        {CodeExternalEditor::cursor, "cursor"},
        {CodeExternalEditor::system, "system"},
    };
    static constexpr CodeExternalEditor::Value unknown = CodeExternalEditor::vscode;
};
