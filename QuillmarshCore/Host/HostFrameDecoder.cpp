/*
 * Decodes frames from a connection's byte stream. `append` adds bytes behind the unread ones, and
 * `next` takes one whole frame at the offset `consumed_`, throwing `Failure` before that offset
 * moves. Large room is given back only once every buffered byte has been consumed.
 */
#include "QuillmarshCore/Host/HostFrameDecoder.h"

namespace {
constexpr std::size_t retainedCapacity = 1 << 20;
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
    if (consumed_ > 0) {
        buffer_.erase(0, consumed_);
        consumed_ = 0;
    }
    buffer_.append(bytes);
}

std::optional<HostMessage> HostFrameDecoder::next() {
    std::string_view unread = buffer();
    if (unread.size() < 4) return std::nullopt;
    std::uint32_t total = bigEndianUInt32(unread, 0);
    if (total > HostProtocol::maxFrame) throw Failure::frameTooLarge(total);
    if (total < 4) throw Failure::malformed();
    // The total excludes its own 4 bytes, so a frame with a total of 22 needs 26 buffered bytes.
    if (unread.size() < std::size_t(total) + 4) return std::nullopt;
    std::uint32_t headerLength = bigEndianUInt32(unread, 4);
    // `total` - 4 is the room left after the header-length field, and the header must fit in it.
    if (headerLength > total - 4) throw Failure::malformed();

    auto json = Json::tryParse(unread.substr(8, headerLength));
    if (!json || !json->is_object()) throw Failure::malformed();
    HostMessage message;
    try {
        message.header = HostMessage::Header::fromJson(*json);
    } catch (const std::exception&) { throw Failure::malformed(); }
    message.payload = std::string(unread.substr(8 + std::size_t(headerLength), total - 4 - headerLength));

    // This moves only after parsing has succeeded, so a thrown `Failure` leaves the same frame at
    // the front.
    consumed_ += std::size_t(total) + 4;
    if (consumed_ == buffer_.size()) {
        buffer_.clear();
        consumed_ = 0;
        // Shrinking happens only when the buffer is empty, so nothing is copied; while part of a
        // later frame is still buffered, the large room stays until some call to `next` empties
        // it.
        if (buffer_.capacity() > retainedCapacity)
            buffer_.shrink_to_fit();  // a large frame's room is not kept for the connection's life
    }
    return message;
}
