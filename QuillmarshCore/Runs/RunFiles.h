#pragma once
// The bytes of run files (screenshots, videos) the run store has fetched, held in memory up to a
// limit. Entries are keyed by run and file id together, since a file id names a file only within
// its run. Eviction is first in, first out by when an entry was put in (reading does not make it
// newer); the newest entry always stays, even alone above the limit.
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>

struct RunFiles {
    using Key = std::pair<std::string, std::string>;  // run id, artifact id

    static constexpr std::int64_t limit = 96LL * 1024 * 1024;

    std::map<Key, std::string> bytes;
    std::deque<Key> order;  // oldest first; each key once
    std::int64_t size = 0;  // the lengths of the bytes held, not the sizes the service announced

    // Puts `data` under the run's file as the newest entry, then evicts the oldest while above the limit.
    void hold(const std::string& run, const std::string& artifact, std::string data);
    const std::string* find(const std::string& run, const std::string& artifact) const;

    bool operator==(const RunFiles&) const = default;
};
