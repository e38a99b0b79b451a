#pragma once
// Agents working alone in a project: the access modes and the consent the person gave, kept in
// the project's record of the workbench document.
#include "PennoakCore/Lenient.h"
#include "Platform/Json.h"

#include <string>
#include <vector>

namespace Unattended {

// The version of the terms a consent must have been given under to still cover.
inline constexpr int termsVersion = 3;

enum class Access { sandboxed, full };

struct Consent {
    int version = 0;            // the terms version agreed to
    bool publishes = false;     // the build may push the branch and open the pull request
    bool localServers = false;  // the build may start and reach servers on this machine
    Access access = Access::sandboxed;
    Date at{};                           // when the person agreed
    std::vector<std::string> widenings;  // the widening sentences shown when the person agreed

    bool operator==(const Consent&) const = default;

    // Key by key: a missing key takes its default; a value of the wrong kind fails the consent,
    // except "access", where anything unfamiliar is sandboxed.
    static Consent fromJson(const Json::Value& value);
    Json::Value toJson() const;  // all six keys
};

}

template <>
struct LenientEnumWords<Unattended::Access> {
    static constexpr std::pair<Unattended::Access, std::string_view> cases[] = {
        {Unattended::Access::sandboxed, "sandboxed"},
        {Unattended::Access::full, "full"},
    };
    static constexpr Unattended::Access unknown = Unattended::Access::sandboxed;
};
