/*
 * Writes and reads the session host's length-prefixed frames. The big-endian helpers read and
 * write the two 4-byte length fields, `fits` guards the sizes, and `prefix` and `encode` lay out a
 * frame. The decoder keeps received bytes in `buffer_`; `next` only moves the `consumed_` offset
 * past each whole frame, and `append` drops that consumed front before it adds more. Every failure
 * is thrown before `consumed_` moves, so a bad frame stays at the front of the buffer.
 */
#include "QuillmarshCore/Host/HostFrame.h"

#include "Platform/Json.h"

#include <algorithm>

namespace {
// A connection keeps at most this much room between frames; a larger frame's room goes back.
constexpr std::size_t retainedCapacity = 1 << 20;
}

std::uint32_t bigEndianUInt32(std::string_view bytes, std::size_t offset) {
    auto byte = [&](std::size_t index) {
        // Each byte goes through unsigned char first, so a byte of 0x80 or more does not
        // sign-extend into the high bits; the bytes 00 00 01 02 give 258.
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[offset + index]));
    };
    return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

void putBigEndianUInt32(char* at, std::uint32_t value) {
    // Shifts of 24, 16, 8 and 0 put the most significant byte first; 258 is written as 00 00 01
    // 02.
    for (int index = 0; index < 4; ++index) at[index] = static_cast<char>((value >> (24 - 8 * index)) & 0xff);
}

namespace HostFrame {

bool fits(std::size_t headerSize, std::size_t payloadSize) {
    // Each alone first, so that the sum cannot wrap.
    return headerSize <= HostProtocol::maxFrame && payloadSize <= HostProtocol::maxFrame &&
           4 + headerSize + payloadSize <= HostProtocol::maxFrame;
}

Prefix prefix(std::size_t headerSize, std::size_t payloadSize) {
    Prefix bytes;
    // The total counts the header-length field, the header and the payload but not itself: a
    // 15-byte header with a 3-byte payload gives 22, in a frame of 26 bytes.
    putBigEndianUInt32(bytes.data(), static_cast<std::uint32_t>(4 + headerSize + payloadSize));
    putBigEndianUInt32(bytes.data() + 4, static_cast<std::uint32_t>(headerSize));
    return bytes;
}

std::string encode(std::string_view header, std::string_view payload) {
    // One allocation of the final size; the zero fill is then overwritten part by part.
    std::string bytes(prefixSize + header.size() + payload.size(), '\0');
    auto lengths = prefix(header.size(), payload.size());
    std::copy(lengths.begin(), lengths.end(), bytes.begin());
    std::copy(header.begin(), header.end(), bytes.begin() + prefixSize);
    std::copy(payload.begin(), payload.end(), bytes.begin() + static_cast<std::ptrdiff_t>(prefixSize + header.size()));
    return bytes;
}

}

HostFrameDecoder::Failure::Failure(Case kind, std::uint64_t length, const std::string& sentence)
    : std::runtime_error(sentence), kind(kind), length(length) {}

HostFrameDecoder::Failure HostFrameDecoder::Failure::frameTooLarge(std::uint64_t length) {
    return Failure(Case::frameTooLarge, length,
                   "A frame of " + std::to_string(length) + " bytes is larger than the limit of " +
                       std::to_string(HostProtocol::maxFrame) + " bytes.");
}

HostFrameDecoder::Failure HostFrameDecoder::Failure::malformed() {
    return Failure(Case::malformed, 0, "A frame is malformed.");
}

void HostFrameDecoder::append(std::string_view bytes) {
    // The consumed bytes are erased here rather than in `next`, so many frames taken from one read
    // cost a single move.
    if (consumed_ > 0) {
        buffer_.erase(0, consumed_);
        consumed_ = 0;
    }
    buffer_.append(bytes);
}

std::optional<HostMessage> HostFrameDecoder::next() {
    std::string_view unread = buffer();
    // Without 4 bytes the total length cannot even be read.
    if (unread.size() < 4) return std::nullopt;
    std::uint32_t total = bigEndianUInt32(unread, 0);
    // Checked before waiting for the rest, so an oversized frame fails on its first four bytes
    // instead of being buffered.
    if (total > HostProtocol::maxFrame) throw Failure::frameTooLarge(total);
    // A total under 4 cannot hold the header-length field.
    if (total < 4) throw Failure::malformed();
    // The total leaves out its own four bytes, so the whole frame needs `total` + 4 bytes.
    if (unread.size() < std::size_t(total) + 4) return std::nullopt;
    std::uint32_t headerLength = bigEndianUInt32(unread, 4);
    // The header must fit in what follows that field: with a total of 22, the header may be at
    // most 18 bytes.
    if (headerLength > total - 4) throw Failure::malformed();

    auto json = Json::tryParse(unread.substr(8, headerLength));
    if (!json || !json->is_object()) throw Failure::malformed();
    HostMessage message;
    try {
        // A missing "type" or a key of the wrong type becomes `malformed`, so callers only see
        // `Failure`.
        message.header = HostMessage::Header::fromJson(*json);
    } catch (const std::exception&) { throw Failure::malformed(); }
    // The payload is the rest of the frame: 22 - 4 - 15 leaves 3 bytes.
    message.payload = std::string(unread.substr(8 + std::size_t(headerLength), total - 4 - headerLength));

    // Advanced only after every check has passed, which is what leaves the buffer unchanged after
    // a throw.
    consumed_ += std::size_t(total) + 4;
    // After a 3 MiB frame followed by 100 unread bytes, a 100-byte copy replaces the 3 MiB buffer.
    // When everything has been consumed and the room is small, clearing keeps that room for the
    // next read.
    if (buffer_.capacity() > retainedCapacity && buffer_.size() - consumed_ <= retainedCapacity) {
        // A fresh copy of the rest, swapped in: assigning a short string would keep the old room.
        std::string rest(buffer());
        buffer_.swap(rest);
        consumed_ = 0;
    } else if (consumed_ == buffer_.size()) {
        buffer_.clear();
        consumed_ = 0;
    }
    return message;
}
