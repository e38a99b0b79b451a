#pragma once
// What the workbench asks of the code editor page.
#include "Platform/EnumWords.h"
#include "Platform/JsonFwd.h"

namespace CodeEditorCommand {

struct Diff {
    // How a diff is laid out; read leniently: any word but "inline" is side by side.
    enum class Layout { sideBySide, inline_ };
};

}

template <>
struct EnumWords<CodeEditorCommand::Diff::Layout> {
    static constexpr std::pair<CodeEditorCommand::Diff::Layout, std::string_view> cases[] = {
        {CodeEditorCommand::Diff::Layout::sideBySide, "sideBySide"},
        {CodeEditorCommand::Diff::Layout::inline_, "inline"},
    };
    static constexpr CodeEditorCommand::Diff::Layout unknown = CodeEditorCommand::Diff::Layout::sideBySide;
};
