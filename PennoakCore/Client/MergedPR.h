#pragma once
// A pull request the service reports as already merged (inside a refusal and elsewhere). Its
// address and merge time are held as the service wrote them: neither is read as an address or a time.
#include "Platform/JsonFwd.h"

#include <optional>
#include <string>

namespace Pennoak {

struct MergedPR {
    std::string url;
    std::string repo;
    int number = 0;
    std::optional<std::string> mergedAt = std::nullopt;

    const std::string& id() const { return url; }

    static MergedPR fromJson(const Json::Value& v);
    Json::Value toJson() const;
    bool operator==(const MergedPR&) const = default;
};

}
