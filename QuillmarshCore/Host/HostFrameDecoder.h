#pragma once
// Turns the bytes read from a connection back into messages, however the reads cut the frames.
// One per reader; not shared between threads.
#include "QuillmarshCore/Host/HostMessage.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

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
    std::optional<HostMessage> next();

    // The bytes received and not yet consumed.
    std::string_view buffer() const { return std::string_view(buffer_).substr(consumed_); }

private:
    std::string buffer_;
    // Consumed bytes stay at the front until the next append, so a read carrying many small
    // frames costs one move of its rest rather than one per frame.
    std::size_t consumed_ = 0;
};
