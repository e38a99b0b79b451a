/*
 * Chooses a repository's map files from a path list and tests IDs and repository names against the
 * map language's character rules.
 */
#include "QuillmarshCore/Map/MapCheck.h"

#include "QuillmarshCore/Map/MapJSON.h"

#include <string_view>

namespace MapCheck {

namespace {

// A ".json" file directly inside `folder` (which ends in "/").
bool directlyInside(std::string_view path, std::string_view folder) {
    // ".pennoak/map/nodes/api.json" passes; ".pennoak/map/nodes/sub/api.json" fails because a
    // slash follows the folder.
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
    // Sorting with jsSort makes the result independent of the loader's path order.
    jsSort(selection.nodes);
    jsSort(selection.flows);
    return selection;
}

bool isIDString(std::string_view text) {
    // "auth-api" and "v2" pass; "-auth", "auth-", "auth--api" and "Auth" fail.
    if (text.empty() || text.front() == '-' || text.back() == '-') return false;
    char previous = 0;
    for (char c : text) {
        bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        if (!allowed || (c == '-' && previous == '-')) return false;
        previous = c;
    }
    return true;
}

bool isRepoString(std::string_view text) {
    // The split is at the first slash, so "team/web/app" leaves "web/app" as the name and fails.
    auto slash = text.find('/');
    if (slash == std::string_view::npos) return false;
    auto owner = text.substr(0, slash);
    auto name = text.substr(slash + 1);
    auto part = [](std::string_view piece) {
        if (piece.empty() || piece == "." || piece == "..") return false;
        for (char c : piece) {
            bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_';
            if (!allowed) return false;
        }
        return true;
    };
    return part(owner) && part(name);  // a second "/" is no allowed character of the name
}

bool isRepo(const MapJSON* value) {
    // A null or non-string value is not a repo.
    auto text = value ? value->stringValue() : std::nullopt;
    return text && isRepoString(*text);
}

}
