/*
 * Parses loosely written dotted version texts into a Version, prints them back, and orders and
 * hashes them. Parsing splits off the pre-release identifiers at the first "-" and reads up to
 * three core numbers. Ordering runs through the local less(), which the spaceship operator calls
 * in both directions. The hash mixes the same two vectors that the defaulted equality compares.
 */
#include "QuillmarshCore/Agents/FirstRunVersion.h"

#include "Platform/Text.h"

#include <charconv>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace FirstRun {
namespace {

// Empty pieces are kept: "a..b" gives "a", "" and "b", a trailing separator adds a final "", and
// an empty text gives one "". This is how parse detects empty pre-release identifiers.
std::vector<std::string_view> splitKeepingEmpty(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    while (true) {
        auto at = text.find(separator);
        pieces.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return pieces;
        text.remove_prefix(at + 1);
    }
}

// The leading run of numeric characters (of any script) of `piece`, read as an ASCII decimal.
std::optional<std::int64_t> leadingNumber(std::string_view piece) {
    // Each accepted scalar moves runEnd to its end offset. from_chars then reads only ASCII
    // digits, so a run holding other numerals fails the end check, and so does an overflow.
    // Example: "3rc" gives 3, while "x1" gives an empty run and nothing.
    size_t runEnd = 0;
    Text::forEachScalar(piece, [&](size_t, size_t end, UChar32 scalar) {
        if (scalar < 0 || (U_GET_GC_MASK(scalar) & U_GC_N_MASK) == 0) return false;
        runEnd = end;
        return true;
    });
    auto run = piece.substr(0, static_cast<size_t>(runEnd));
    std::int64_t number = 0;
    auto [end, error] = std::from_chars(run.data(), run.data() + run.size(), number);
    if (run.empty() || error != std::errc() || end != run.data() + run.size()) return std::nullopt;
    return number;
}

// When Text::wholeNumber reads both sides, the identifiers compare numerically, so "2" < "10".
// When only one side reads as a number, that side sorts first.
bool identifierLess(const std::string& a, const std::string& b) {
    auto numberA = Text::wholeNumber(a), numberB = Text::wholeNumber(b);
    if (numberA && numberB) return *numberA < *numberB;
    if (numberA) return true;
    if (numberB) return false;
    return a < b;
}

bool less(const Version& a, const Version& b) {
    // Parts compare element by element as vectors. With equal parts, a release (empty prerelease)
    // is never less, so 1.0.0-alpha < 1.0.0.
    if (a.parts != b.parts) return a.parts < b.parts;
    if (a.prerelease.empty()) return false;
    if (b.prerelease.empty()) return true;
    for (size_t i = 0; i < a.prerelease.size() && i < b.prerelease.size(); ++i)
        if (a.prerelease[i] != b.prerelease[i]) return identifierLess(a.prerelease[i], b.prerelease[i]);
    // A matching prefix makes the shorter list smaller: 1.0.0-alpha < 1.0.0-alpha.1.
    return a.prerelease.size() < b.prerelease.size();
}

}

Version::Version(std::int64_t major, std::int64_t minor, std::int64_t patch, std::vector<std::string> prerelease)
    : parts{major, minor, patch}, prerelease(std::move(prerelease)) {}

std::optional<Version> Version::parse(std::string_view text) {
    auto trimmed = Text::trimmedSpaces(text);
    text = trimmed;
    // Build metadata is dropped before the "-" search, so a dash inside it is ignored.
    text = text.substr(0, text.find('+'));
    Version version;
    auto dash = text.find('-');
    if (dash != std::string_view::npos) {
        for (auto identifier : splitKeepingEmpty(text.substr(dash + 1), '.')) {
            if (identifier.empty()) return std::nullopt;
            version.prerelease.emplace_back(identifier);
        }
        text = text.substr(0, dash);
    }
    auto pieces = splitKeepingEmpty(text, '.');
    // Pieces past the third are ignored, and missing ones become 0 at the final resize: "1.2"
    // gives 1.2.0. An empty core fails because its single "" piece has no number.
    if (pieces.size() > 3) pieces.resize(3);
    for (auto piece : pieces) {
        auto number = leadingNumber(piece);
        if (!number) return std::nullopt;
        version.parts.push_back(*number);
    }
    version.parts.resize(3, 0);
    return version;
}

std::string Version::description() const {
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i) text += (i ? "." : "") + std::to_string(parts[i]);
    for (size_t i = 0; i < prerelease.size(); ++i) text += (i ? "." : "-") + prerelease[i];
    return text;
}

std::weak_ordering operator<=>(const Version& a, const Version& b) {
    if (less(a, b)) return std::weak_ordering::less;
    if (less(b, a)) return std::weak_ordering::greater;
    return std::weak_ordering::equivalent;
}

}

std::size_t std::hash<FirstRun::Version>::operator()(const FirstRun::Version& version) const noexcept {
    std::size_t seed = 0;
    auto mix = [&](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    for (auto part : version.parts) mix(std::hash<std::int64_t>{}(part));
    for (const auto& identifier : version.prerelease) mix(std::hash<std::string>{}(identifier));
    return seed;
}
