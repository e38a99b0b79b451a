/*
 * Picks the shared protocol version: client 1...3 and host 2...5 agree on 3.
 */
#include "QuillmarshCore/Host/HostProtocol.h"

#include <algorithm>

namespace HostProtocol {

std::optional<std::int64_t> agree(VersionRange client, VersionRange host) {
    std::int64_t agreed = std::min(client.upper, host.upper);
    if (agreed < std::max(client.lower, host.lower)) return std::nullopt;
    return agreed;
}

}
