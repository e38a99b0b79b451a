#pragma once
// What the code editor page reports to the workbench.
#include "Platform/EnumWords.h"

struct CodeEditorEvent {
    // The two sides of a diff, or the single text of a plain file view.
    enum class Side { original, modified, file };

    // A selection as the page reports it; lines and columns count from 1.
    struct Selection {
        Side side = Side::file;
        int startLine = 1;
        int startColumn = 1;
        int endLine = 1;
        int endColumn = 1;
        bool isEmpty() const { return startLine == endLine && startColumn == endColumn; }
        bool operator==(const Selection&) const = default;
    };
};

template <>
struct EnumWords<CodeEditorEvent::Side> {
    static constexpr std::pair<CodeEditorEvent::Side, std::string_view> cases[] = {
        {CodeEditorEvent::Side::original, "original"},
        {CodeEditorEvent::Side::modified, "modified"},
        {CodeEditorEvent::Side::file, "file"},
    };
};
