#pragma once
// The check of maps of several repositories against each other: service nodes stand for other
// repositories, and an edge's "at" names the node of the other map where a call lands. With the
// other checkouts' maps loaded side by side, this reports what keeps them from joining.
//
// Like the rest of the checker it reads raw texts through `MapJSON`, is pure and never fails.
#include "QuillmarshCore/Map/MapCheck.h"

#include <optional>
#include <string>
#include <vector>

namespace MapCheck::Stitch {

// The findings of one map checked against the other loaded maps; `primaryLabel` names the map
// under check in "duplicate-repo" messages.
StitchResult check(const Input& input, const std::vector<OtherMap>& others, const std::string& primaryLabel);

// The "repo" a manifest text names when it is a valid owner/name; nothing for a missing or
// unparsable manifest, one that is no object, or any other "repo".
std::optional<std::string> repoOf(const std::optional<std::string>& manifest);

}
