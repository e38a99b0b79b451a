#pragma once
// The few cryptographic pieces the system needs, from OpenSSL's libcrypto.
#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Crypto {

std::array<unsigned char, 32> sha256(std::string_view bytes);

// A SHA-256 of bytes that arrive piece by piece, so a large file is hashed without being held.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void update(std::string_view bytes);
    // The digest of everything given so far; the hasher is used up.
    std::array<unsigned char, 32> finish();

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

// Two lower-case hexadecimal digits per byte, in order.
std::string hex(std::string_view bytes);
template <std::size_t N>
std::string hex(const std::array<unsigned char, N>& bytes) {
    return hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), N));
}

// `count` bytes from the system's secure random generator. Throws std::runtime_error in the
// unlikely case that the generator cannot deliver.
std::string randomBytes(size_t count);

// Base64 with the URL-safe alphabet ("-" and "_" in place of "+" and "/") and no "=" padding.
std::string base64url(std::string_view bytes);

// Standard Base64 ("+", "/", "=" padding) decoded; nothing when `text` is not such Base64.
std::optional<std::string> base64Decoded(std::string_view text);

}
