#include "QuillmarshCore/Map/MapCheck.h"

#include "QuillmarshCore/Map/MapJSON.h"

#include <string_view>

namespace MapCheck {

namespace {

// A ".json" file directly inside `folder` (which ends in "/").
bool directlyInside(std::string_view path, std::string_view folder) {
    if (!path.starts_with(folder) || !path.ends_with(".json")) return false;
    return path.substr(folder.size()).find('/') == std::string_view::npos;
}

}

Selection selectMapFiles(const std::vector<std::string>& files) {
    Selection selection;
    for (const auto& path : files) {
        if (path == ".pennoak/map/map.json") selection.manifest = path;
        else if (directlyInside(path, ".pennoak/map/nodes/")) selection.nodes.push_back(path);
        else if (directlyInside(path, ".pennoak/map/flows/")) selection.flows.push_back(path);
    }
    jsSort(selection.nodes);
    jsSort(selection.flows);
    return selection;
}

}
