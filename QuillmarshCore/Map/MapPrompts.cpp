#include "QuillmarshCore/Map/MapPrompts.h"

std::string MapPrompts::createMap(std::string_view repo) {
    return "Make the first architecture map of " + std::string(repo) +
           " with the pennoak:map skill: run `/pennoak:map init`.\n\n"
           "Follow the skill: read the repository, write `.pennoak/map/` (map.json, a node per module, table, "
           "route, screen, library and outside service that matters, and the 3 to 8 flows a newcomer most needs), "
           "run the check until it is clean or every remaining finding is explained, and commit the map on a "
           "branch of its own.\n";
}
