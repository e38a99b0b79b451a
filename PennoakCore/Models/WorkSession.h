#pragma once
// One agent's (or a person's interactive) work session on a log, as the service records it, read
// leniently from the service's loose answers: a session without an id is dropped (and counted in a
// list), any other field that does not read is absent. Also the two small helpers the session
// records use: readable labels from wire words, and web links that are safe to open.
#include "Platform/Worded.h"
#include "Platform/Iso8601.h"
#include "Platform/Url.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class LooseJSON;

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

// A role the system knows, or the service's word for another (compared exactly, case included).
using SessionRole = Worded<SessionRoleCase>;

// "Builder", "Reviewer", "Interactive", or the unfamiliar word made readable.
std::string label(const SessionRole& role);

// A wire word as the person reads it: every "_" a space, blanks and tabs trimmed from both ends,
// the first character upper-cased ("waiting_on_person" gives "Waiting on person").
std::string plainWords(std::string_view word);

// `text` as a link to open in a browser: an http or https address with a host, else nothing.
std::optional<Url> webLink(std::string_view text);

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

    // Nothing unless `value` is an object with a non-empty `id` (a number gives its decimal text).
    static std::optional<WorkSession> read(const LooseJSON& value);
};

struct WorkSessionList {
    std::vector<WorkSession> sessions{};
    std::int64_t skipped = 0;  // entries of `sessions` that did not read as a session

    // Never fails: an answer without a `sessions` array is an empty list.
    static WorkSessionList read(const LooseJSON& value);
    bool operator==(const WorkSessionList&) const = default;
};

}
