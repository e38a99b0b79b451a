#pragma once
// Quick open: matches a short typed query against a worktree's repository-relative paths and ranks
// the paths that match. Works on UTF-8 bytes with only A-Z folded, so nothing is decoded or
// allocated per compared byte; positions are byte offsets into the path. Pure and thread-safe.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace CodeFuzzy {

// The typed text's bytes without tabs, line feeds, carriage returns and spaces, A-Z lower-cased.
struct Query {
    std::string bytes;
    Query() = default;
    explicit Query(std::string_view text);
    bool isEmpty() const { return bytes.empty(); }
    bool operator==(const Query&) const = default;
};

struct Match {
    std::int64_t score = 0;
    std::vector<std::int64_t> positions;  // one per query byte, strictly increasing
    bool operator==(const Match&) const = default;
};

struct Ranked {
    std::string path;
    Match match;  // its score includes the caller's boost
    bool operator==(const Ranked&) const = default;
};

struct Ranking {
    std::vector<Ranked> results;  // best first, at most `limit`
    std::int64_t total = 0;       // paths that matched
    bool operator==(const Ranking&) const = default;
};

// An empty query matches every path with score 0 and no positions.
std::optional<Match> match(const Query& query, std::string_view in, bool strict);
std::optional<Match> match(std::string_view query, std::string_view in, bool strict);

// The best `limit` matches of `in`, each scored plus `boost(path)`. `isCancelled` is asked before
// the first path and every 1024th after it; a cancelled ranking gives nothing and a total of 0.
Ranking rank(const Query& query, const std::vector<std::string>& in, std::size_t limit, bool strict,
             const std::function<std::int64_t(const std::string&)>& boost,
             const std::function<bool()>& isCancelled);

}
