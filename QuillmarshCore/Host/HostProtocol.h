#pragma once
// The session host's wire protocol: its versions, how two ends agree on one, and the frame limit.
// A frame is a 4-byte big-endian total length (what follows it), a 4-byte header length, a JSON
// header and raw payload bytes; HostMessage encodes one and HostFrameDecoder reads them back.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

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

}

// Four bytes at `offset` of `bytes` as one unsigned big-endian integer; the caller checks the size.
std::uint32_t bigEndianUInt32(std::string_view bytes, std::size_t offset);
