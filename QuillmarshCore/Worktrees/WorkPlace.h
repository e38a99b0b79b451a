#pragma once
// Where work on a log starts: here, in a worktree and a terminal on this machine, or in the cloud.
#include "Platform/Json.h"

#include <optional>
#include <string_view>

enum class WorkPlace { here, cloud };

std::string_view rawValue(WorkPlace place);                // "here", "cloud"
std::string_view title(WorkPlace place);                   // "Here, in a terminal", "In the cloud"
std::optional<WorkPlace> workPlace(std::string_view raw);  // exactly one of the raw values

namespace Json {
template <>
struct Codec<WorkPlace> {
    static WorkPlace decode(const Value& v);  // any other word fails
    static Value encode(WorkPlace v) { return std::string(rawValue(v)); }
};
}
