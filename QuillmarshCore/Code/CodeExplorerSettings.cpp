#include "QuillmarshCore/Code/CodeExplorerSettings.h"

#include "Platform/LenientFields.h"
#include "QuillmarshCore/Workbench/TarnJSON.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

std::set<std::string> stringSet(const Json::Value& object, std::string_view key) {
    auto list = JsonFields::lenient(object, key, JsonFields::as<std::vector<std::string>>);
    return list ? std::set<std::string>(list->begin(), list->end()) : std::set<std::string>{};
}

}

CodeExplorerSettings::Folders CodeExplorerSettings::Folders::fromJson(const Json::Value& value) {
    JsonFields::requireObject(value, "a folders record");
    return {stringSet(value, "shutInChanged"), stringSet(value, "openInAll")};
}

Json::Value CodeExplorerSettings::Folders::toJson() const {
    Json::Value out = Json::Value::object();
    out["shutInChanged"] = Json::encode(std::vector<std::string>(shutInChanged.begin(), shutInChanged.end()));
    out["openInAll"] = Json::encode(std::vector<std::string>(openInAll.begin(), openInAll.end()));
    return out;
}

void CodeExplorerSettings::setExplorerWidth(double width) {
    explorerWidth_ = std::isfinite(width) ? std::clamp(width, minimumWidth, maximumWidth) : defaultWidth;
}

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
    settings.source = lenient(value, "source", as<Source>).value_or(Source::changed);
    settings.changedView = lenient(value, "changedView", as<ChangedView>).value_or(ChangedView::folders);
    settings.editor = lenient(value, "editor", as<CodeExternalEditor>).value_or(CodeExternalEditor::vscode);
    settings.folders =
        lenient(value, "folders", as<std::map<std::string, Folders>>).value_or(std::map<std::string, Folders>{});
    settings.tabs =
        lenient(value, "tabs", as<std::map<std::string, CodeTabs>>).value_or(std::map<std::string, CodeTabs>{});
    settings.setExplorerWidth(lenient(value, "explorerWidth", as<double>).value_or(defaultWidth));
    return settings;
}

Json::Value CodeExplorerSettings::toJson() const {
    Json::Value out = Json::Value::object();
    out["source"] = std::string(rawValue(source));
    out["changedView"] = std::string(rawValue(changedView));
    out["editor"] = std::string(rawValue(editor));
    out["folders"] = Json::encode(folders);
    out["tabs"] = Json::encode(tabs);
    out["explorerWidth"] = explorerWidth_;
    return out;
}
