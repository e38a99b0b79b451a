#pragma once
// One agent's (or a person's interactive) work session on a log, as the service records it. Only
// the value is here; the run view carries it unchanged inside an item run.
#include "Platform/Worded.h"
#include "Platform/Iso8601.h"
#include "Platform/Url.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Pennoak {

enum class SessionRoleCase { builder, reviewer, interactive, unknown };

}

template <>
struct EnumWords<Pennoak::SessionRoleCase> {
    using R = Pennoak::SessionRoleCase;
    static constexpr std::pair<R, std::string_view> cases[] = {
        {R::builder, "builder"}, {R::reviewer, "reviewer"}, {R::interactive, "interactive"}, {R::unknown, "unknown"}};
    static constexpr R unknown = R::unknown;
};

namespace Pennoak {

// A role the system knows, or the service's word for another.
using SessionRole = Worded<SessionRoleCase>;

struct WorkSession {
    std::string id{};
    std::optional<SessionRole> role = std::nullopt;
    std::optional<std::string> client = std::nullopt;
    std::optional<std::int64_t> round = std::nullopt;
    std::optional<std::string> startedBy = std::nullopt;
    std::optional<std::string> userId = std::nullopt;
    std::optional<std::string> cloudSessionId = std::nullopt;
    std::optional<Url> url = std::nullopt;
    std::optional<std::string> headSha = std::nullopt;
    std::optional<Date> startedAt = std::nullopt;
    std::optional<Date> lastSeenAt = std::nullopt;
    std::optional<Date> expiresAt = std::nullopt;
    std::optional<Date> endedAt = std::nullopt;
    std::optional<std::string> endReason = std::nullopt;
    std::optional<std::string> runId = std::nullopt;
    std::optional<std::string> ownerName = std::nullopt;
    std::optional<bool> live = std::nullopt;
    std::optional<bool> mine = std::nullopt;

    bool isEnded() const { return endedAt.has_value(); }
    bool operator==(const WorkSession&) const = default;
};

}
