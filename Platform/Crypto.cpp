/*
 * Wraps OpenSSL's libcrypto for SHA-256 (whole or incremental), lower-case hex, secure random
 * bytes and Base64 in both directions. Sha256 owns one EVP digest context through Context, which
 * frees it when the hasher is destroyed; a hasher is started by its constructor, fed by update and
 * ended by finish.
 */
#include "Platform/Crypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <stdexcept>

namespace Crypto {

std::array<unsigned char, 32> sha256(std::string_view bytes) {
    std::array<unsigned char, 32> digest{};
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest.data());
    return digest;
}

struct Sha256::Context {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(context); }
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {
    // A null context means allocation failed; either failure throws, so no hasher exists without a
    // started digest.
    if (!context_->context || EVP_DigestInit_ex(context_->context, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 couldn't be started.");
}

Sha256::~Sha256() = default;

void Sha256::update(std::string_view bytes) { EVP_DigestUpdate(context_->context, bytes.data(), bytes.size()); }

std::array<unsigned char, 32> Sha256::finish() {
    std::array<unsigned char, 32> digest{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(context_->context, digest.data(), &length);
    return digest;
}

std::string hex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char byte : bytes) {
        // High nibble first: 0xA5 gives "a5".
        out += digits[byte >> 4];
        out += digits[byte & 0x0f];
    }
    return out;
}

std::string randomBytes(size_t count) {
    std::string out(count, '\0');
    // Zero bytes skips the generator and returns an empty string.
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), int(count)) != 1)
        throw std::runtime_error("The system's random generator couldn't deliver " + std::to_string(count) + " bytes.");
    return out;
}

std::string base64url(std::string_view bytes) {
    // Four characters per started group of three bytes, plus one for the terminating NUL that
    // EVP_EncodeBlock writes: 5 bytes reserve 9 and get 8 back.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
    // Dropping the NUL, then the padding: 5 bytes end in one "=", leaving 7 characters.
    out.resize(size_t(written));
    while (!out.empty() && out.back() == '=') out.pop_back();
    for (char& c : out) {
        if (c == '+')
            c = '-';
        else if (c == '/')
            c = '_';
    }
    return out;
}

std::optional<std::string> base64Decoded(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    // Every group of four characters decodes to three bytes, padding included: "QQ==" gives 3
    // written, less 2 for padding, leaving 1.
    std::string out(text.size() / 4 * 3, '\0');
    int written = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
    if (written < 0) return std::nullopt;
    // The decoder counts padding as zero bytes; each "=" at the end stands for one byte fewer.
    std::size_t padding = 0;
    for (auto it = text.rbegin(); it != text.rend() && *it == '=' && padding < 2; ++it) ++padding;
    out.resize(std::size_t(written) - padding);
    return out;
}

}
