#pragma once
// Branches that carry several logs at once, such as feat/kep-10-and-kep-12-kep-13.
#include "QuillmarshCore/LogBranch.h"

#include <optional>
#include <string_view>
#include <vector>

namespace BatchBranch {

// The logs a batch branch carries, lead log first, read back from its last "/" piece; nothing when
// the name is not a batch branch. Numbers lose their leading zeros.
std::optional<std::vector<LogBranch::Parts>> logs(std::string_view branch);

}
