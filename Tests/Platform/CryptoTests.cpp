/*
 * Tests Crypto's streamed and one-shot SHA-256, its lowercase hex output and its strict decoding
 * of standard, padded base64.
 */
#include "Platform/Crypto.h"

#include <gtest/gtest.h>

TEST(Crypto, HashesPieceByPieceLikeAWhole) {
    std::string bytes(100'000, 'q');
    Crypto::Sha256 hasher;
    // The split at 12,345 bytes falls inside a 64-byte block, so the hasher must carry a partial
    // block from one update to the next.
    hasher.update(std::string_view(bytes).substr(0, 12'345));
    hasher.update(std::string_view(bytes).substr(12'345));
    EXPECT_EQ(hasher.finish(), Crypto::sha256(bytes));
    EXPECT_EQ(Crypto::hex(Crypto::sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Crypto::hex(std::string_view("\x00\xff\x0a", 3)), "00ff0a");
}

TEST(Crypto, DecodesStandardBase64WithItsPadding) {
    const std::pair<const char*, std::string> cases[] = {
        {"", ""}, {"YQ==", "a"}, {"YWI=", "ab"}, {"YWJj", "abc"}, {"AP8=", std::string("\0\xff", 2)}, {"Lz8+", "/?>"},
    };
    for (const auto& [text, bytes] : cases) EXPECT_EQ(Crypto::base64Decoded(text), bytes) << text;
    // Wrong padding, a character outside the alphabet, missing padding and the URL-safe alphabet
    // all give nullopt.
    for (const char* bad : {"YQ=", "Y!==", "YQ", "-_=="}) EXPECT_EQ(Crypto::base64Decoded(bad), std::nullopt) << bad;
}
