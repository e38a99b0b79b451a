/*
 * Keeps fetched file bytes in a map beside a queue in insertion order, with a running size that
 * hold keeps in step with both.
 */
#include "QuillmarshCore/Runs/RunFiles.h"

#include <algorithm>

void RunFiles::hold(const std::string& run, const std::string& artifact, std::string data) {
    Key key{run, artifact};
    // Replacing an entry first takes its old length off the size and its key out of the order, so
    // the key appears once, as the newest.
    if (auto held = bytes.find(key); held != bytes.end()) {
        size -= static_cast<std::int64_t>(held->second.size());
        order.erase(std::find(order.begin(), order.end(), key));
    }
    size += static_cast<std::int64_t>(data.size());
    bytes.insert_or_assign(key, std::move(data));
    order.push_back(key);
    // Holding 60 MiB and then 50 MiB makes 110 MiB, above the 96 MiB limit, so the first entry is
    // evicted. The loop never removes the last one.
    while (size > limit && order.size() > 1) {
        auto oldest = bytes.find(order.front());
        size -= static_cast<std::int64_t>(oldest->second.size());
        bytes.erase(oldest);
        order.pop_front();
    }
}

const std::string* RunFiles::find(const std::string& run, const std::string& artifact) const {
    auto held = bytes.find(Key{run, artifact});
    return held == bytes.end() ? nullptr : &held->second;
}
