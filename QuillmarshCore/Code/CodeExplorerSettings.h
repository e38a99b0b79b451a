#pragma once
// The choices the code view remembers for the person: which files the list shows, how changed
// files are arranged, which external editor opens a file, the open folders and tabs of each
// workspace (keyed by the workspace id's text) and the file list's width. Kept in the workbench
// document under "codeExplorer" and read leniently key by key.
#include "Platform/EnumWords.h"
#include "Platform/JsonFwd.h"
#include "QuillmarshCore/Code/CodeTabs.h"

#include <map>
#include <set>
#include <string>

enum class CodeExternalEditor { vscode, cursor, system };

struct CodeExplorerSettings {
    enum class Source { changed, all };
    enum class ChangedView { folders, reviewOrder };

    // The open and shut folders of one workspace's file tree.
    struct Folders {
        std::set<std::string> shutInChanged;  // shut while the list shows changed files
        std::set<std::string> openInAll;      // opened while the list shows all files
        bool isEmpty() const { return shutInChanged.empty() && openInAll.empty(); }
        bool operator==(const Folders&) const = default;
        static Folders fromJson(const Json::Value& value);
        Json::Value toJson() const;
    };

    static constexpr double defaultWidth = 300;
    static constexpr double minimumWidth = 200;
    static constexpr double maximumWidth = 560;

    Source source = Source::changed;
    ChangedView changedView = ChangedView::folders;
    CodeExternalEditor editor = CodeExternalEditor::vscode;
    std::map<std::string, Folders> folders;
    std::map<std::string, CodeTabs> tabs;

    double explorerWidth() const { return explorerWidth_; }
    // Kept within 200 to 560; a width that is not a finite number stores 300.
    void setExplorerWidth(double width);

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
struct EnumWords<CodeExternalEditor> {
    static constexpr std::pair<CodeExternalEditor, std::string_view> cases[] = {
        {CodeExternalEditor::vscode, "vscode"},
        {CodeExternalEditor::cursor, "cursor"},
        {CodeExternalEditor::system, "system"},
    };
    static constexpr CodeExternalEditor unknown = CodeExternalEditor::vscode;
};
