#pragma once
// What the map checks are given: the texts of a repository's map files and the list of every
// repository path a load saw, and the choice of map files among such a list.
#include <optional>
#include <string>
#include <vector>

namespace MapCheck {

struct File {
    std::string name;  // the file name without its folder: "api.json"
    std::string text;  // the whole file
    bool operator==(const File&) const = default;
};

struct Input {
    std::vector<std::string> files;       // every repository path the load saw, in the loader's order
    std::optional<std::string> manifest;  // the text of .pennoak/map/map.json, when there is one
    std::vector<File> nodes;
    std::vector<File> flows;
    bool operator==(const Input&) const = default;
};

// Another repository's map, for the check of uses across repositories.
struct OtherMap {
    std::string label;  // names the map in messages
    std::optional<std::string> manifest;
    std::vector<File> nodes;
    bool operator==(const OtherMap&) const = default;
};

struct Selection {
    std::optional<std::string> manifest;  // a repository path
    std::vector<std::string> nodes;
    std::vector<std::string> flows;
    bool operator==(const Selection&) const = default;
};

// The map files among repository paths: ".pennoak/map/map.json" when listed, and the ".json" files
// directly inside ".pennoak/map/nodes/" and ".pennoak/map/flows/", each list in jsLess order.
Selection selectMapFiles(const std::vector<std::string>& files);

}
