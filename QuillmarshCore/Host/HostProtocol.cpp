#include "QuillmarshCore/Host/HostProtocol.h"

#include <algorithm>

namespace HostProtocol {

std::optional<std::int64_t> agree(VersionRange client, VersionRange host) {
    std::int64_t agreed = std::min(client.upper, host.upper);
    if (agreed < std::max(client.lower, host.lower)) return std::nullopt;
    return agreed;
}

}

std::uint32_t bigEndianUInt32(std::string_view bytes, std::size_t offset) {
    auto byte = [&](std::size_t index) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[offset + index]));
    };
    return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}
