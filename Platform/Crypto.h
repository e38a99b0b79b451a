#pragma once
// The few cryptographic pieces the system needs, from OpenSSL's libcrypto.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace Crypto {

std::array<unsigned char, 32> sha256(std::string_view bytes);

// `count` bytes from the system's secure random generator. Throws std::runtime_error in the
// unlikely case that the generator cannot deliver.
std::string randomBytes(size_t count);

// Base64 with the URL-safe alphabet ("-" and "_" in place of "+" and "/") and no "=" padding.
std::string base64url(std::string_view bytes);

}
