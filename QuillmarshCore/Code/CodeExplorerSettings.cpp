/*
 * Reads, writes and adjusts the code view's remembered settings. fromJson reads each key on its
 * own with value_or defaults, so a missing or unreadable key takes its default while the other
 * keys still load. The width always passes through clamped, so explorerWidth_ stays between 200
 * and 560. keeping trims the per-workspace maps to a set of workspace ids. CodeExternalEditor
 * turns an editor choice into a title and into a link or file to open.
 */
#include "QuillmarshCore/Code/CodeExplorerSettings.h"

#include "Platform/LenientFields.h"
#include "Platform/TarnJSON.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// An absent or unreadable list gives an empty set, and repeated strings in the list collapse into
// one entry.
std::set<std::string> stringSet(const Json::Value& object, std::string_view key) {
    auto list = JsonFields::lenient(object, key, JsonFields::as<std::vector<std::string>>);
    return list ? std::set<std::string>(list->begin(), list->end()) : std::set<std::string>{};
}

}

CodeExplorerSettings::Folders CodeExplorerSettings::Folders::fromJson(const Json::Value& value) {
    JsonFields::requireObject(value, "a folders record");
    // The braces fill Folders in field order, so the first set is shutInChanged and the second is
    // openInAll.
    return {stringSet(value, "shutInChanged"), stringSet(value, "openInAll")};
}

Json::Value CodeExplorerSettings::Folders::toJson() const {
    Json::Value out = Json::Value::object();
    // std::set iterates in sorted order, so equal sets always write the same JSON array.
    out["shutInChanged"] = Json::encode(std::vector<std::string>(shutInChanged.begin(), shutInChanged.end()));
    out["openInAll"] = Json::encode(std::vector<std::string>(openInAll.begin(), openInAll.end()));
    return out;
}

bool CodeExplorerSettings::Folders::isOpen(const std::string& path, Source source) const {
    // Example: with shutInChanged {"src"}, isOpen("src", changed) is false and isOpen("lib",
    // changed) is true, while in the all list only paths in openInAll are open.
    return source == Source::changed ? !shutInChanged.contains(path) : openInAll.contains(path);
}

void CodeExplorerSettings::Folders::set(const std::string& path, bool open, Source source) {
    // Example: set("src", false, changed) inserts "src" into shutInChanged, and set("src", false,
    // all) erases it from openInAll.
    auto& listed = source == Source::changed ? shutInChanged : openInAll;
    // Listed means shut in the changed-files list and open in the all-files list.
    if (open == (source == Source::all))
        listed.insert(path);
    else
        listed.erase(path);
}

// Example: width 700 with available 900 gives 900 - 480 = 420 < 560, so upper is 420 and the
// result is 420. With available 600, 120 is raised to 200, so the editor can get less than 480.
// With no available width, upper stays 560.
double CodeExplorerSettings::clamped(double width, std::optional<double> available) {
    // NaN is caught here because std::max and std::min would otherwise pass it through unchanged.
    if (!std::isfinite(width)) return defaultWidth;
    double upper = maximumWidth;
    if (available && *available - editorMinimum < maximumWidth)
        upper = std::max(*available - editorMinimum, minimumWidth);
    // upper is never below minimumWidth, so the result always lies within 200 to upper.
    return std::min(std::max(width, minimumWidth), upper);
}

void CodeExplorerSettings::setExplorerWidth(double width) {
    // No available width is passed, so the editor's 480 is not taken into account here.
    explorerWidth_ = clamped(width, std::nullopt);
}

// Works on a copy, so *this is left unchanged. Tabs entries are removed only by workspace id, even
// when they are empty.
CodeExplorerSettings CodeExplorerSettings::keeping(const std::set<std::string>& workspaceIDs) const {
    CodeExplorerSettings kept = *this;
    std::erase_if(kept.folders,
                  [&](const auto& entry) { return !workspaceIDs.contains(entry.first) || entry.second.isEmpty(); });
    std::erase_if(kept.tabs, [&](const auto& entry) { return !workspaceIDs.contains(entry.first); });
    return kept;
}

CodeExplorerSettings CodeExplorerSettings::fromJson(const Json::Value& value) {
    using JsonFields::as;
    using JsonFields::lenient;
    JsonFields::requireObject(value, "a code view settings");
    CodeExplorerSettings settings;
    // Each key is read separately, so an unreadable "source" gives changed and does not stop the
    // other keys from loading.
    settings.source = lenient(value, "source", as<Source>).value_or(Source::changed);
    settings.changedView = lenient(value, "changedView", as<ChangedView>).value_or(ChangedView::folders);
    settings.editor = lenient(value, "editor", as<CodeExternalEditor::Value>).value_or(CodeExternalEditor::vscode);
    settings.folders =
        lenient(value, "folders", as<std::map<std::string, Folders>>).value_or(std::map<std::string, Folders>{});
    settings.tabs =
        lenient(value, "tabs", as<std::map<std::string, CodeTabs>>).value_or(std::map<std::string, CodeTabs>{});
    // Goes through setExplorerWidth, so a stored 1000 loads as 560, a stored 50 loads as 200, and
    // an absent width loads as 300.
    settings.setExplorerWidth(lenient(value, "explorerWidth", as<double>).value_or(defaultWidth));
    return settings;
}

std::string_view CodeExternalEditor::title() const {
    switch (value_) {
    // The return after the switch is reached only by a value outside the three cases, such as one
    // cast from an integer.
    case vscode: return "VS Code";
    case cursor: return "Cursor";
    case system: return "Default app";
    }
    return "VS Code";
}

CodeExternalEditor::Target CodeExternalEditor::target(const std::filesystem::path& file,
                                                      std::optional<std::int64_t> line) const {
    // When the system editor is chosen, or the path is relative, the file itself is returned
    // without forming a link.
    if (value_ == system || !file.is_absolute()) return {Target::File{file}};
    // Example: an absent line, 0 or -5 all give 1; 2 stays 2.
    auto at = line && *line >= 2 ? *line : 1;
    // Escaped as a URL path is: letters, digits, "-._~" and the separators stay.
    auto path = Percent::encode(file.lexically_normal().string(), "-._~/");
    auto link = Url::parse(std::string(::rawValue(value_)) + "://file" + path + ":" + std::to_string(at) + ":1");
    // A string that Url::parse rejects falls back to the file itself.
    if (!link) return {Target::File{file}};
    return {Target::Link{std::move(*link)}};
}

// Writes the same keys that fromJson reads. The width written is the one already clamped.
Json::Value CodeExplorerSettings::toJson() const {
    Json::Value out = Json::Value::object();
    out["source"] = std::string(rawValue(source));
    out["changedView"] = std::string(rawValue(changedView));
    out["editor"] = std::string(rawValue(CodeExternalEditor::Value(editor)));
    out["folders"] = Json::encode(folders);
    out["tabs"] = Json::encode(tabs);
    out["explorerWidth"] = explorerWidth_;
    return out;
}
