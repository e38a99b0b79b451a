#include "QuillmarshCore/Code/CodeTabs.h"

#include "Platform/LenientFields.h"
#include "QuillmarshCore/Workbench/TarnJSON.h"

#include <algorithm>
#include <set>

CodeTabs CodeTabs::make(std::vector<std::string> paths, std::optional<std::string> active) {
    CodeTabs tabs;
    std::set<std::string> seen;
    for (auto& path : paths)
        if (seen.insert(path).second) tabs.paths.push_back(std::move(path));
    if (active && seen.contains(*active))
        tabs.active = std::move(active);
    else if (!tabs.paths.empty())
        tabs.active = tabs.paths.front();
    return tabs;
}

CodeTabs CodeTabs::fromJson(const Json::Value& value) {
    using JsonFields::as;
    JsonFields::requireObject(value, "a tab set");
    return make(JsonFields::lenient(value, "paths", as<std::vector<std::string>>).value_or(std::vector<std::string>{}),
                JsonFields::lenient(value, "active", as<std::string>));
}

Json::Value CodeTabs::toJson() const {
    Json::Value out = Json::Value::object();
    out["paths"] = Json::encode(paths);
    Json::put(out, "active", active);
    return out;
}
