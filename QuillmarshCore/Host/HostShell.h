#pragma once
// One shell as the "shells" answer lists it. Every key but "id" is optional and left out when absent.
#include "Platform/JsonFwd.h"

#include <cstdint>
#include <optional>
#include <string>

struct HostShell {
    std::string id;
    std::optional<std::int32_t> pid;
    std::optional<bool> alive;
    std::optional<std::int32_t> exitCode;  // once the shell has exited with a status
    std::optional<std::int64_t> cols;
    std::optional<std::int64_t> rows;
    std::optional<std::string> directory;

    bool operator==(const HostShell&) const = default;

    static HostShell fromJson(const Json::Value& value);
    Json::Value toJson() const;
};
