/*
 * Builds random version-4 UUID text from 16 bytes of OpenSSL randomness, and checks and
 * lower-cases UUID text given from elsewhere; the two functions share no state.
 */
#include "Platform/Uuid.h"

#include <openssl/rand.h>

#include <array>
#include <cctype>
#include <stdexcept>

namespace Uuid {

std::string make() {
    std::array<unsigned char, 16> bytes{};
    // RAND_bytes returns 1 only on success, so any other result throws instead of returning text
    // built from the zero-filled array.
    if (RAND_bytes(bytes.data(), int(bytes.size())) != 1) throw std::runtime_error("The system gave no random bytes.");
    bytes[6] = (bytes[6] & 0x0F) | 0x40;  // version 4
    bytes[8] = (bytes[8] & 0x3F) | 0x80;  // RFC 4122 variant
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Dashes go before bytes 4, 6, 8 and 10, which gives groups of 8, 4, 4, 4 and 12 digits:
        // 32 digits plus 4 dashes make 36 characters.
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

std::optional<std::string> lowercased(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // Positions 8, 13, 18 and 23 are the dashes of that layout; a dash anywhere else, or a
        // missing one, rejects the text.
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash != (c == '-')) return std::nullopt;
        if (!dash && !std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

}
