#pragma once
// The map checker: what it is given (the texts of a repository's map files and the list of every
// repository path a load saw), the choice of map files among such a list, the check itself and the
// one report order of findings.
//
// The checker reads raw texts through `MapJSON`, never the decoded map model, so a half-broken map
// is still judged key by key. Everything is a pure function of its arguments; checks may run on any
// thread at once.
#include "QuillmarshCore/Map/MapFinding.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct MapJSON;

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

// The limits and vocabularies of the map language.
inline constexpr std::string_view root = ".pennoak/map";
inline constexpr int bandMin = 3;
inline constexpr int bandMax = 7;
inline constexpr int topLevelPerBandMax = 12;
inline constexpr int topLevelMax = 60;
inline constexpr int topLevelLibraryServiceMax = 20;
inline constexpr int childrenMax = 12;
inline constexpr int summaryMax = 80;
inline constexpr double highRiskShareMax = 0.25;
inline constexpr int highRiskMinCount = 12;
inline constexpr std::array<std::string_view, 9> kinds = {"surface", "route", "module", "job",    "table",
                                                          "store",   "data",  "library", "service"};
inline constexpr std::array<std::string_view, 7> hows = {"calls",   "reads", "writes", "reads-writes",
                                                         "renders", "emits", "imports"};
inline constexpr std::array<std::string_view, 3> levels = {"info", "watch", "high"};
inline constexpr std::array<std::string_view, 2> libraryServiceKinds = {"library", "service"};

// The whole check of one repository's map. Never fails: a broken text becomes a finding.
Result run(const Input& input);

// The check of this map against the other loaded maps of other repositories (MapCheckStitch.h).
StitchResult stitch(const Input& input, const std::vector<OtherMap>& others, const std::string& primaryLabel);

// The findings in report order: by file (none first), path, code, key, pattern, step (as six
// digits) and message, each compared with jsLess; equal findings keep their order.
std::vector<MapFinding> sortFindings(std::vector<MapFinding> findings);

// A check result with the findings of the check across repositories added to its lists.
Result merge(const Result& result, const StitchResult& stitch);

// Lowercase kebab-case: runs of a-z and 0-9 joined by single hyphens.
bool isIDString(std::string_view text);
// "owner/name": two non-empty parts, neither "." nor "..", of ASCII letters, digits, "-", "." and "_".
bool isRepoString(std::string_view text);
bool isRepo(const MapJSON* value);

// A value as plain text, the way a script engine joins it into a message: strings without quotes,
// arrays joined by "," (a null element empty), an object as "[object Object]".
std::string jsText(const MapJSON& value);

}
