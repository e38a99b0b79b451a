#pragma once
// The session host's frame, in one place: its layout, the big-endian fields, the encoder and the
// incremental decoder. A frame is a 4-byte big-endian total length (of what follows it), a 4-byte
// big-endian header length, a compact JSON header and raw payload bytes; the total length is at
// least 4 and at most HostProtocol::maxFrame.
#include "QuillmarshCore/Host/HostMessage.h"

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// Four bytes at `offset` of `bytes` as one unsigned big-endian integer; the caller checks the size.
std::uint32_t bigEndianUInt32(std::string_view bytes, std::size_t offset);
// Writes `value` as four big-endian bytes at `at`.
void putBigEndianUInt32(char* at, std::uint32_t value);

namespace HostFrame {

// The two length fields before the header.
inline constexpr std::size_t prefixSize = 8;
using Prefix = std::array<char, prefixSize>;

// Whether a frame of a header and a payload of these sizes stays within HostProtocol::maxFrame.
bool fits(std::size_t headerSize, std::size_t payloadSize);
// The length fields of such a frame; the caller has checked that it fits.
Prefix prefix(std::size_t headerSize, std::size_t payloadSize);
// The whole frame in one buffer of its final size; the caller has checked that it fits.
std::string encode(std::string_view header, std::string_view payload);

}

// Turns the bytes read from a connection back into messages, however the reads cut the frames.
// One per reader; not shared between threads.
class HostFrameDecoder {
public:
    // The stream cannot be read on: the reader drops the connection and answers nothing.
    struct Failure : std::runtime_error {
        enum class Case { frameTooLarge, malformed };
        Case kind;
        std::uint64_t length = 0;  // the offending total length, for frameTooLarge

        static Failure frameTooLarge(std::uint64_t length);
        static Failure malformed();
        bool operator==(const Failure& other) const { return kind == other.kind && length == other.length; }

    private:
        Failure(Case kind, std::uint64_t length, const std::string& sentence);
    };

    // Adds received bytes after those not yet consumed.
    void append(std::string_view bytes);

    // The next whole message, or nothing while more bytes are needed. Throws Failure as soon as
    // the length fields show the frame is bad (a total length above HostProtocol::maxFrame fails
    // after its first four bytes); the buffer is then left as it was, so a retry fails alike.
    // Once a frame larger than 1 MiB has been taken, the room it needed is given back.
    std::optional<HostMessage> next();

    // The bytes received and not yet consumed.
    std::string_view buffer() const { return std::string_view(buffer_).substr(consumed_); }
    // The memory the buffer holds, consumed bytes and spare room included.
    std::size_t heldBytes() const { return buffer_.capacity(); }

private:
    std::string buffer_;
    // Consumed bytes stay at the front until the next append, so a read carrying many small
    // frames costs one move of its rest rather than one per frame.
    std::size_t consumed_ = 0;
};
