/*
 * Scores how well a typed query matches a file path and ranks many paths. `Query` drops whitespace
 * and folds ASCII capitals. `match` rejects a path that lacks the query's bytes in order, then
 * builds up to four candidate position lists (a contiguous substring and a tightest spread window,
 * each searched from the file name and from the path's start), scores each and keeps the best.
 * `rank` runs `match` over a list, adds the caller's boost, and keeps the best `limit` by sorting
 * and trimming now and then.
 */
#include "QuillmarshCore/Code/CodeFuzzy.h"

#include <algorithm>
#include <limits>

namespace CodeFuzzy {
namespace {

using Positions = std::vector<std::int64_t>;

// ASCII only. Query bytes are already folded, so `matches` folds only the path's byte.
unsigned char folded(unsigned char byte) { return byte >= 'A' && byte <= 'Z' ? byte + 32 : byte; }

bool isSeparator(unsigned char byte) {
    return byte == ' ' || byte == '-' || byte == '.' || byte == '/' || byte == '_';
}

// A word starts at the path's start, after a separator, or at a lower-to-upper case change, as at
// 'F' in "myFile".
bool isWordStart(std::string_view path, std::size_t at) {
    if (at == 0) return true;
    auto before = static_cast<unsigned char>(path[at - 1]), here = static_cast<unsigned char>(path[at]);
    return isSeparator(before) || (before >= 'a' && before <= 'z' && here >= 'A' && here <= 'Z');
}

bool matches(std::string_view path, std::size_t at, unsigned char query) {
    return folded(static_cast<unsigned char>(path[at])) == query;
}

// The query's bytes side by side, preferring an occurrence at the path's start or after a
// separator, else the first one from `from`.
std::optional<Positions> substring(const std::string& query, std::string_view path, std::size_t from) {
    auto length = query.size();
    // Checking `from` first keeps the subtraction from wrapping around.
    if (from > path.size() || path.size() - from < length) return std::nullopt;
    std::optional<std::size_t> first;
    for (std::size_t s = from; s + length <= path.size(); ++s) {
        std::size_t k = 0;
        while (k < length && matches(path, s + k, static_cast<unsigned char>(query[k]))) ++k;
        if (k < length) continue;
        // Example: query "app" in "happy/app" first fits at 1 and is remembered, but the fit at 6,
        // after '/', is chosen.
        if (s == 0 || isSeparator(static_cast<unsigned char>(path[s - 1]))) {
            first = s;
            break;
        }
        if (!first) first = s;
    }
    if (!first) return std::nullopt;
    Positions positions(length);
    for (std::size_t k = 0; k < length; ++k) positions[k] = static_cast<std::int64_t>(*first + k);
    return positions;
}

// The query spread from `from`: the first end, then the tightest start before it, then the
// positions forward from that start.
std::optional<Positions> window(const std::string& query, std::string_view path, std::size_t from) {
    if (from >= path.size()) return std::nullopt;
    std::size_t k = 0, end = from;
    // The forward greedy scan ends where the query's last byte is matched.
    for (; end < path.size(); ++end)
        if (matches(path, end, static_cast<unsigned char>(query[k])) && ++k == query.size()) break;
    if (k < query.size()) return std::nullopt;
    std::size_t start = end;
    // Matching the query backwards from `end` finds the latest start, giving the tightest window
    // that ends there. Query "ab" in "aab" gives start 1 and positions {1, 2}.
    for (std::size_t left = query.size();; --start) {
        if (matches(path, start, static_cast<unsigned char>(query[left - 1])) && --left == 0) break;
        if (start == from) return std::nullopt;  // cannot happen: the forward scan found them all
    }
    Positions positions;
    positions.reserve(query.size());
    for (std::size_t at = start, q = 0; at <= end && q < query.size(); ++at)
        if (matches(path, at, static_cast<unsigned char>(query[q]))) {
            positions.push_back(static_cast<std::int64_t>(at));
            ++q;
        }
    return positions;
}

// Strict mode keeps candidates whose lone matched bytes each start a word.
bool isTidy(const Positions& positions, std::string_view path) {
    for (std::size_t at = 0; at < positions.size();) {
        std::size_t next = at + 1;
        while (next < positions.size() && positions[next] == positions[next - 1] + 1) ++next;
        if (next - at == 1 && !isWordStart(path, static_cast<std::size_t>(positions[at]))) return false;
        at = next;
    }
    return true;
}

// Each byte earns 16, plus 24 if it follows the previous one, 20 at the path's start or after a
// separator (else 14 at a word start), 12 inside the name and 24 at the name's start. All bytes in
// the name add 40, and gaps cost up to 40. Query "ab" in "ab" scores 72 + 52 + 40 = 164.
std::int64_t score(const Positions& positions, std::string_view path, std::int64_t nameStart) {
    if (positions.empty()) return 0;
    std::int64_t total = 0;
    for (std::size_t k = 0; k < positions.size(); ++k) {
        auto p = positions[k];
        total += 16;
        if (k > 0 && p == positions[k - 1] + 1) total += 24;
        auto at = static_cast<std::size_t>(p);
        // `p == 0` is tested first, so the byte before position 0 is never read.
        if (p == 0 || isSeparator(static_cast<unsigned char>(path[at - 1])))
            total += 20;
        else if (isWordStart(path, at))
            total += 14;
        if (p >= nameStart) total += 12;
        if (p == nameStart) total += 24;
    }
    if (positions.front() >= nameStart) total += 40;
    auto gaps = positions.back() - positions.front() + 1 - static_cast<std::int64_t>(positions.size());
    return total - std::min<std::int64_t>(40, gaps);
}

// Higher scores first, then fewer bytes, then code-point order (bytewise for UTF-8).
bool better(const Ranked& a, const Ranked& b) {
    if (a.match.score != b.match.score) return a.match.score > b.match.score;
    if (a.path.size() != b.path.size()) return a.path.size() < b.path.size();
    return a.path < b.path;
}

}

Query::Query(std::string_view text) {
    bytes.reserve(text.size());
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        // Tab, line feed, carriage return and space are dropped, so "a b" searches as "ab".
        if (byte == 9 || byte == 10 || byte == 13 || byte == 32) continue;
        bytes.push_back(static_cast<char>(folded(byte)));
    }
}

std::optional<Match> match(std::string_view query, std::string_view in, bool strict) {
    return match(Query(query), in, strict);
}

std::optional<Match> match(const Query& query, std::string_view in, bool strict) {
    const auto& bytes = query.bytes;
    // An empty query matches anything with a default `Match`.
    if (bytes.empty()) return Match{};
    if (bytes.size() > in.size()) return std::nullopt;
    // One scan tells whether the path can match at all before any candidate is built.
    std::size_t k = 0;
    for (std::size_t at = 0; at < in.size() && k < bytes.size(); ++at)
        if (matches(in, at, static_cast<unsigned char>(bytes[k]))) ++k;
    if (k < bytes.size()) return std::nullopt;

    auto slash = in.rfind('/');
    std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    std::optional<Match> best;
    auto consider = [&](std::optional<Positions> candidate) {
        if (!candidate || (strict && !isTidy(*candidate, in))) return;
        auto points = score(*candidate, in, static_cast<std::int64_t>(nameStart));
        if (!best || points > best->score) best = Match{points, std::move(*candidate)};
    };
    // `consider` keeps only strictly higher scores, so on a tie the name-first candidates win.
    consider(substring(bytes, in, nameStart));
    consider(window(bytes, in, nameStart));
    consider(substring(bytes, in, 0));
    consider(window(bytes, in, 0));
    return best;
}

Ranking rank(const Query& query, const std::vector<std::string>& in, std::size_t limit, bool strict,
             const std::function<std::int64_t(const std::string&)>& boost,
             const std::function<bool()>& isCancelled) {
    // An empty query gives an empty ranking with a total of 0.
    if (query.isEmpty()) return {};
    Ranking ranking;
    auto& kept = ranking.results;
    // The reserve is capped at 4,096 however large `limit` is.
    kept.reserve(std::min<std::size_t>(2 * limit, 4096));
    auto threshold = std::numeric_limits<std::int64_t>::min();
    for (std::size_t i = 0; i < in.size(); ++i) {
        // Cancellation is polled every 1,024 paths and discards everything found.
        if (i % 1024 == 0 && isCancelled && isCancelled()) return {};
        auto found = match(query, in[i], strict);
        if (!found) continue;
        // Every match is counted, even one trimmed away later.
        ++ranking.total;
        found->score += boost ? boost(in[i]) : 0;
        // Once a trim has set the threshold, a score at or below the lowest kept one is skipped.
        if (kept.size() >= limit && found->score <= threshold) continue;
        kept.push_back({in[i], std::move(*found)});
        // Trimming at twice the limit bounds memory: with a limit of 50, a sort at 100 entries
        // cuts back to 50.
        if (kept.size() >= 2 * limit) {
            std::stable_sort(kept.begin(), kept.end(), better);
            kept.resize(limit);
            // With a limit of 0 the list is empty after the resize, so `back()` is never read.
            threshold = limit == 0 ? std::numeric_limits<std::int64_t>::min() : kept.back().match.score;
        }
    }
    // The final sort also orders a list that never reached twice the limit.
    std::stable_sort(kept.begin(), kept.end(), better);
    if (kept.size() > limit) kept.resize(limit);
    return ranking;
}

}
