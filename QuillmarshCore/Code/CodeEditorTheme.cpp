/*
 * Builds the editor's colour overrides from the application palette. A table pairs each editor
 * colour key with a palette field through a pointer to member, plus an optional two-digit opacity.
 * `colour` resolves one table row, and `make` keeps only results that `isHex` accepts. A fixed
 * shadow and one muted colour for every symbol kind are added after the table rows.
 */
#include "QuillmarshCore/Code/CodeEditorTheme.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace {

using Palette = CodeEditorTheme::Palette;

// One key of the theme: its palette colour as it is, or with an opacity suffix when translucent.
struct Entry {
    std::string_view key;
    // A pointer to a `Palette` member, so one table row serves any palette.
    std::string Palette::*source;
    std::string_view opacity;  // empty: plain
};

// Each kind becomes a key "symbolIcon.<kind>Foreground", and all of these take `inkMuted`.
constexpr std::string_view symbolKinds[] = {
    "array",    "boolean",   "class",    "constant", "constructor", "enumerator",    "enumeratorMember",
    "event",    "field",     "file",     "function", "interface",   "key",           "keyword",
    "method",   "module",    "namespace", "null",    "number",      "object",        "operator",
    "package",  "property",  "string",   "struct",   "typeParameter", "variable",
};

// The table is built on the first call and shared by every later one.
const std::vector<Entry>& entries() {
    static const std::vector<Entry> all = {
        {"editor.background", &Palette::surface, ""},
        {"editorGutter.background", &Palette::surface, ""},
        {"editor.lineHighlightBackground", &Palette::chrome, ""},
        {"editor.lineHighlightBorder", &Palette::chrome, ""},
        {"diffEditor.unchangedRegionBackground", &Palette::chrome, ""},
        {"quickInputTitle.background", &Palette::chrome, ""},
        {"input.background", &Palette::chrome, ""},
        {"list.inactiveSelectionBackground", &Palette::chrome, ""},
        {"list.hoverBackground", &Palette::chrome, ""},
        {"keybindingLabel.background", &Palette::chrome, ""},
        {"editorWidget.background", &Palette::card, ""},
        {"editorHoverWidget.background", &Palette::card, ""},
        {"quickInput.background", &Palette::card, ""},
        {"editor.foreground", &Palette::ink, ""},
        {"editorCursor.foreground", &Palette::ink, ""},
        {"quickInput.foreground", &Palette::ink, ""},
        {"input.foreground", &Palette::ink, ""},
        {"quickInputList.focusForeground", &Palette::ink, ""},
        {"quickInputList.focusIconForeground", &Palette::ink, ""},
        {"list.activeSelectionForeground", &Palette::ink, ""},
        {"editorLineNumber.activeForeground", &Palette::inkSecondary, ""},
        {"keybindingLabel.foreground", &Palette::inkSecondary, ""},
        {"diffEditor.unchangedRegionForeground", &Palette::inkMuted, ""},
        {"pickerGroup.foreground", &Palette::inkMuted, ""},
        {"descriptionForeground", &Palette::inkMuted, ""},
        {"editorLineNumber.foreground", &Palette::inkDim, ""},
        {"input.placeholderForeground", &Palette::inkDim, ""},
        {"scrollbarSlider.background", &Palette::inkDim, "33"},
        {"scrollbarSlider.hoverBackground", &Palette::inkDim, "55"},
        {"scrollbarSlider.activeBackground", &Palette::inkDim, "77"},
        {"editorWhitespace.foreground", &Palette::line, ""},
        {"editorIndentGuide.activeBackground1", &Palette::line, ""},
        {"editorWidget.border", &Palette::line, ""},
        {"editorHoverWidget.border", &Palette::line, ""},
        {"diffEditor.border", &Palette::line, ""},
        {"widget.border", &Palette::line, ""},
        {"input.border", &Palette::line, ""},
        {"inputOption.activeBorder", &Palette::line, ""},
        {"pickerGroup.border", &Palette::line, ""},
        {"keybindingLabel.border", &Palette::line, ""},
        {"keybindingLabel.bottomBorder", &Palette::line, ""},
        {"editorIndentGuide.background1", &Palette::lineGrid, ""},
        {"diffEditor.diagonalFill", &Palette::lineGrid, ""},
        {"list.highlightForeground", &Palette::accent, ""},
        {"list.focusHighlightForeground", &Palette::accent, ""},
        {"editor.selectionBackground", &Palette::accent, "40"},
        {"editor.inactiveSelectionBackground", &Palette::accent, "26"},
        {"focusBorder", &Palette::accent, "00"},  // the focus ring fully transparent
        {"editor.findMatchBackground", &Palette::accent, "4d"},
        {"editor.findMatchHighlightBackground", &Palette::accent, "2e"},
        {"editor.rangeHighlightBackground", &Palette::accent, "14"},
        {"quickInputList.focusBackground", &Palette::accent, "1f"},
        {"list.activeSelectionBackground", &Palette::accent, "1f"},
        {"diffEditor.insertedTextBackground", &Palette::inserted, "33"},
        {"diffEditor.insertedLineBackground", &Palette::inserted, "1a"},
        {"diffEditorGutter.insertedLineBackground", &Palette::inserted, "26"},
        {"diffEditor.removedTextBackground", &Palette::removed, "33"},
        {"diffEditor.removedLineBackground", &Palette::removed, "1a"},
        {"diffEditorGutter.removedLineBackground", &Palette::removed, "26"},
    };
    return all;
}

// A plain row returns its colour unchecked and leaves filtering to `make`. A translucent row needs
// exactly "#rrggbb": "#3b82f6" with "40" gives "#3b82f640", while a nine-character colour yields
// nothing.
std::optional<std::string> colour(const Entry& entry, const Palette& palette) {
    const auto& source = palette.*(entry.source);
    if (entry.opacity.empty()) return source;
    if (source.size() != 7 || !CodeEditorTheme::isHex(source)) return std::nullopt;
    return source + std::string(entry.opacity);
}

}

// The values follow the `Palette` fields in declaration order, from `surface` to `removed`.
CodeEditorTheme::Palette CodeEditorTheme::Palette::sample() {
    return {"#ffffff", "#fafafa", "#ffffff", "#1a1a1a", "#4a4a4a", "#6b6b6b",
            "#9a9a9a", "#e0e0e0", "#ebebeb", "#3b82f6", "#22c55e", "#ef4444"};
}

CodeEditorTheme CodeEditorTheme::make(bool dark, const Palette& palette) {
    CodeEditorTheme theme{dark ? "vs-dark" : "vs", {}};
    // `emplace` leaves an existing key unchanged, so a later row with the same key would not
    // replace an earlier one.
    auto keep = [&theme](std::string key, std::optional<std::string> value) {
        if (value && isHex(*value)) theme.colors.emplace(std::move(key), std::move(*value));
    };
    for (const auto& entry : entries()) keep(std::string(entry.key), colour(entry, palette));
    // A fixed translucent black that does not depend on the palette or on the appearance.
    keep("widget.shadow", "#0000002e");
    for (auto kind : symbolKinds) keep("symbolIcon." + std::string(kind) + "Foreground", palette.inkMuted);
    return theme;
}

// The size test runs first, so an empty text never reaches `front()`.
bool CodeEditorTheme::isHex(std::string_view text) {
    if ((text.size() != 7 && text.size() != 9) || text.front() != '#') return false;
    return std::all_of(text.begin() + 1, text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}
