#pragma once
// The session host's wire protocol: its versions, how two ends agree on one, and the frame limit.
// The frame itself (layout, encoder, decoder) is in HostFrame.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace HostProtocol {

// A closed range of protocol versions.
struct VersionRange {
    std::int64_t lower = 1;
    std::int64_t upper = 1;
    bool operator==(const VersionRange&) const = default;
};

inline constexpr std::int64_t version = 1;     // the highest version this build speaks
inline constexpr std::int64_t minVersion = 1;  // the lowest
inline constexpr VersionRange supported{minVersion, version};
inline constexpr std::uint32_t maxFrame = 33'554'432;  // the largest total length accepted (32 MiB)

// The smaller upper bound, provided it reaches the larger lower bound; nothing otherwise.
std::optional<std::int64_t> agree(VersionRange client, VersionRange host);

// The range a "hello" header offers, read the host's way: a missing "version" counts as 1, the
// lower bound is "minVersion" or else that version, the upper the larger of the two.
template <class Header>
VersionRange helloRange(const Header& hello) {
    std::int64_t version = hello.version.value_or(1);
    return VersionRange{hello.minVersion.value_or(version), std::max(version, hello.minVersion.value_or(1))};
}

// The version a "welcome" header settles on, read the client's way, or nothing when the connection
// is incompatible ("compatible" false, or the version outside `own`).
template <class Header>
std::optional<std::int64_t> welcomeVersion(const Header& welcome, VersionRange own) {
    std::int64_t version = welcome.version.value_or(1);
    if (welcome.compatible == false || version < own.lower || version > own.upper) return std::nullopt;
    return version;
}

}
