#pragma once
// Where work on a log starts: here, in a worktree and a terminal on this machine, or in the cloud.
#include "Platform/EnumWords.h"
#include "Platform/JsonFwd.h"

#include <optional>
#include <string_view>

enum class WorkPlace { here, cloud };

template <>
struct EnumWords<WorkPlace> {
    static constexpr std::pair<WorkPlace, std::string_view> cases[] = {{WorkPlace::here, "here"},
                                                                       {WorkPlace::cloud, "cloud"}};
};

std::string_view title(WorkPlace place);  // "Here, in a terminal", "In the cloud"

namespace Json {
template <>
struct Codec<WorkPlace> {
    static WorkPlace decode(const Value& v);  // any other word fails
    static Value encode(WorkPlace v);
};
}
