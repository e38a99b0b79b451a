#include "QuillmarshCore/Host/ReplayBuffer.h"

#include <algorithm>
#include <cstring>

ReplayBuffer::ReplayBuffer(std::int64_t capacity)
    : capacity_(static_cast<std::size_t>(std::max<std::int64_t>(capacity, 1))) {}

void ReplayBuffer::append(std::string_view chunk) {
    if (chunk.empty()) return;
    // Untouched pages of a large ring are never made resident, so an idle shell costs what it printed.
    if (!ring_) ring_ = std::make_unique_for_overwrite<char[]>(capacity_);
    total_ += chunk.size();
    if (chunk.size() >= capacity_) {
        std::memcpy(ring_.get(), chunk.data() + chunk.size() - capacity_, capacity_);
        end_ = 0;
        return;
    }
    std::size_t first = std::min(chunk.size(), capacity_ - end_);
    std::memcpy(ring_.get() + end_, chunk.data(), first);
    std::memcpy(ring_.get(), chunk.data() + first, chunk.size() - first);
    end_ = (end_ + chunk.size()) % capacity_;
}

std::string ReplayBuffer::storage() const {
    std::size_t held = count();
    std::string bytes;
    if (held == 0) return bytes;
    bytes.reserve(held);
    std::size_t start = (end_ + capacity_ - held) % capacity_;
    std::size_t first = std::min(held, capacity_ - start);
    bytes.append(ring_.get() + start, first);
    bytes.append(ring_.get(), held - first);
    return bytes;
}

ReplayBuffer::Snapshot ReplayBuffer::snapshot() const {
    std::string kept = storage();
    if (dropped() == 0) return {std::move(kept), false};

    std::string_view tail(kept);
    // Start at a whole line when one begins early enough; otherwise at least at a whole character.
    std::size_t lineFeed = tail.substr(0, 8192).find('\n');
    if (lineFeed != std::string_view::npos) return {kept.substr(lineFeed + 1), true};
    std::size_t start = 0;
    while (start < tail.size() && (static_cast<unsigned char>(tail[start]) & 0xC0) == 0x80) ++start;
    return {kept.substr(start), true};
}
