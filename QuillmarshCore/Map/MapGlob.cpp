/*
 * Turns patterns and paths into lists of UTF-16 segments and matches them. A pattern made only of
 * segments is compared position by position. Any other pattern first gets two quick checks on the
 * first and last segments, then goes through a table of (part, segment) states filled from the
 * last part backwards. Inside one segment, `matchSegment` handles "*" by scanning greedily and
 * backing up to the latest star. `problem` is a separate check that the compiler never calls, so a
 * pattern it rejects still compiles.
 */
#include "QuillmarshCore/Map/MapGlob.h"

#include "Platform/Text.h"

#include <unicode/utf16.h>

#include <cstdint>

namespace MapGlob {

namespace {

bool hasStar(const Units& segment) { return segment.find(u'*') != Units::npos; }

bool matchPart(const Units& segment, bool literal, const Units& text) {
    return literal ? segment == text : matchSegment(segment, text);
}

}

// Each scalar from the UTF-8 text becomes one unit below U+10000, or a surrogate pair at or above
// it: U+1F600 becomes two units. A negative scalar becomes U+FFFD. A UTF-8 text never has fewer
// bytes than UTF-16 units, so reserving by bytes always suffices.
Units unitsOf(std::string_view text) {
    Units units;
    units.reserve(text.size());
    Text::forEachScalar(text, [&](std::size_t, std::size_t, int32_t scalar) {
        if (scalar < 0) scalar = 0xFFFD;
        if (scalar < 0x10000) {
            units.push_back(static_cast<char16_t>(scalar));
        } else {
            units.push_back(static_cast<char16_t>(U16_LEAD(scalar)));
            units.push_back(static_cast<char16_t>(U16_TRAIL(scalar)));
        }
        return true;
    });
    return units;
}

Compiled::Compiled(std::string_view pattern) {
    // A trailing "/" is cut before splitting, so it yields no empty last segment, and is appended
    // as a `Some` part. "src/" compiles to ["src", Some], which matches "src/a" but not "src"
    // itself.
    bool folder = !pattern.empty() && pattern.back() == '/';
    if (folder) pattern.remove_suffix(1);
    for (auto piece : Text::allPieces(pattern, '/')) {
        // Only a piece that is exactly "**" becomes `Any`. In "a**" the two stars act as one "*".
        if (piece == "**") {
            parts.emplace_back(Any{});
            literal.push_back(false);
            fixed = false;
        } else {
            Units units = unitsOf(piece);
            // `literal` runs parallel to `parts` with one flag each, so `matchPart` can use plain
            // equality instead of the star scan.
            literal.push_back(!hasStar(units));
            parts.emplace_back(std::move(units));
        }
    }
    if (folder) {
        parts.emplace_back(Some{});
        literal.push_back(false);
        fixed = false;
    }
}

Compiled::Path::Path(std::string_view path) {
    // Empty pieces are kept: "a//b" gives three segments with an empty middle one.
    for (auto piece : Text::allPieces(path, '/')) segments.push_back(unitsOf(piece));
}

std::vector<Units> Compiled::literalLead() const {
    std::vector<Units> lead;
    // `std::get<Units>` cannot throw here, because only `Units` parts are ever flagged literal.
    for (std::size_t i = 0; i < parts.size() && literal[i]; ++i) lead.push_back(std::get<Units>(parts[i]));
    return lead;
}

bool Compiled::matches(const Path& path) const {
    const auto& segments = path.segments;
    const std::size_t m = parts.size(), n = segments.size();
    if (fixed) {
        if (n != m) return false;
        for (std::size_t i = 0; i < m; ++i)
            if (!matchPart(std::get<Units>(parts[i]), literal[i], segments[i])) return false;
        return true;
    }
    // Neither check can be undone by "**". Nothing precedes a literal first part, so it must equal
    // the first segment. A segment part at the end must match the last path segment.
    if (m > 0 && literal.front() && (n == 0 || segments.front() != std::get<Units>(parts.front()))) return false;
    if (m > 0 && n > 0) {
        if (const auto* last = std::get_if<Units>(&parts.back()); last && !matchPart(*last, literal.back(), segments.back()))
            return false;
    }
    // memo[i * (n + 1) + j]: do parts i.. match segments j..? 0 unknown, 1 no, 2 yes. Each state is
    // decided once, walking the states from the last part backwards.
    std::vector<std::uint8_t> memo((m + 1) * (n + 1), 0);
    auto cell = [&](std::size_t i, std::size_t j) -> std::uint8_t& { return memo[i * (n + 1) + j]; };
    // With no parts left, only the end of the path (j == n) matches.
    for (std::size_t j = 0; j <= n; ++j) cell(m, j) = j == n ? 2 : 1;
    for (std::size_t i = m; i-- > 0;) {
        // Walking j downwards lets "**" read the states (i + 1, k) and (i, j + 1) already known.
        for (std::size_t j = n + 1; j-- > 0;) {
            bool result = false;
            // A segment part consumes exactly one path segment.
            if (const auto* segment = std::get_if<Units>(&parts[i])) {
                result = j < n && matchPart(*segment, literal[i], segments[j]) && cell(i + 1, j + 1) == 2;
            } else {
                // any: (i + 1, j) or (i, j + 1); some: at least one segment, so (i, j + 1) with the
                // remaining parts allowed to take over after it.
                bool takeNone = std::holds_alternative<Compiled::Any>(parts[i]) && cell(i + 1, j) == 2;
                bool takeOne = j < n && (cell(i, j + 1) == 2 || cell(i + 1, j + 1) == 2);
                result = takeNone || takeOne;
            }
            cell(i, j) = result ? 2 : 1;
        }
    }
    // The result is whether all parts cover the whole path, starting from both beginnings.
    return cell(0, 0) == 2;
}

// Only the latest star and where its run began are remembered. On a mismatch that star swallows
// one more unit and the scan resumes after it. Traced: "a*c" against "abc" fails 'c' against 'b',
// widens the star to cover "b", then matches 'c'.
bool matchSegment(const Units& p, const Units& t) {
    const std::size_t m = p.size(), n = t.size();
    // An empty text is matched only by a pattern of stars or by the empty pattern.
    if (n == 0) return p.find_first_not_of(u'*') == Units::npos;
    std::size_t i = 0, j = 0;
    std::optional<std::size_t> star;
    std::size_t starText = 0;
    while (j < n) {
        if (i < m && p[i] == u'*') {
            star = i;
            starText = j;
            ++i;
        } else if (i < m && p[i] == t[j]) {
            ++i, ++j;
        } else if (star) {
            // Backtrack: the star now covers one more text unit, and the pattern restarts just
            // past the star.
            j = ++starText;
            i = *star + 1;
        } else {
            return false;
        }
    }
    while (i < m && p[i] == u'*') ++i;
    // The text is used up; the pattern matches only if the trailing stars skipped above reach its
    // end. "ab" against "a" stops at i = 1 and fails.
    return i == m;
}

// Compiles the pattern on every call, so a single `Compiled` is cheaper for many paths.
bool matches(std::string_view pattern, std::string_view path) { return Compiled(pattern).matches(Compiled::Path(path)); }

// Faults are checked in this order and the first one found wins. Only one trailing "/" is cut, so
// "a//" still reports the empty segment.
std::optional<std::string> problem(std::string_view pattern) {
    if (pattern.empty()) return "empty pattern";
    if (pattern.front() == '/') return "must be relative to the repo root (no leading /)";
    if (pattern.back() == '/') pattern.remove_suffix(1);
    for (auto piece : Text::allPieces(pattern, '/')) {
        if (piece.empty()) return "empty path segment (//)";
        if (piece == "." || piece == "..") return "\"" + std::string(piece) + "\" segments are not allowed";
    }
    return std::nullopt;
}

}
