#include "QuillmarshCore/Cloud/CloudOutput.h"

#include "Platform/Text.h"

#include <algorithm>
#include <vector>

namespace {

constexpr char32_t escape = 0x1B, bell = 0x07;

struct Scalar {
    std::size_t start, end;
    char32_t value;  // U+FFFD for an ill-formed sequence
};

struct Stripped {
    std::string text;
    std::vector<std::size_t> cuts;  // offsets in `text` where a sequence was taken out
};

Stripped stripped(std::string_view text) {
    std::vector<Scalar> scalars;
    Text::forEachScalar(text, [&](std::size_t start, std::size_t end, std::int32_t scalar) {
        scalars.push_back({start, end, scalar < 0 ? char32_t(0xFFFD) : char32_t(scalar)});
        return true;
    });
    Stripped out;
    auto cut = [&] {
        if (out.cuts.empty() || out.cuts.back() != out.text.size()) out.cuts.push_back(out.text.size());
    };
    const std::size_t count = scalars.size();
    for (std::size_t i = 0; i < count;) {
        if (scalars[i].value != escape) {
            out.text.append(text.substr(scalars[i].start, scalars[i].end - scalars[i].start));
            ++i;
            continue;
        }
        cut();
        if (i + 1 == count) break;  // a lone escape at the end
        const char32_t kind = scalars[i + 1].value;
        i += 2;
        if (kind == U'[') {
            while (i < count && !(scalars[i].value >= 0x40 && scalars[i].value <= 0x7E)) ++i;
            if (i < count) ++i;
        } else if (kind == U']') {
            while (i < count) {
                if (scalars[i].value == bell) {
                    ++i;
                    break;
                }
                if (scalars[i].value == escape) {
                    // ESC "\" ends it whole; any other escape ends it and what follows is read afresh.
                    if (i + 1 >= count || scalars[i + 1].value == U'\\') i += 2;
                    else ++i;
                    break;
                }
                ++i;
            }
            i = std::min(i, count);
        }
    }
    return out;
}

bool isLineBreak(char32_t c) {
    return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isWhiteSpace(char32_t c) {
    return c == U' ' || c == U'\t' || isLineBreak(c) || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

// The scalar that ends at `end` in `text`.
char32_t scalarBefore(std::string_view text, std::size_t end) {
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    char32_t value = 0xFFFD;
    Text::forEachScalar(text.substr(start, end - start), [&](std::size_t, std::size_t, std::int32_t scalar) {
        if (scalar >= 0) value = char32_t(scalar);
        return false;
    });
    return value;
}

bool startsLine(std::string_view text, std::size_t at) {
    while (at > 0) {
        char32_t before = scalarBefore(text, at);
        if (before == U' ' || before == U'\t') {
            --at;
            continue;
        }
        return isLineBreak(before);
    }
    return true;
}

}

std::string CloudOutput::strip(std::string_view text) { return stripped(text).text; }

std::optional<CloudSession> CloudOutput::sessionIn(std::string_view in) {
    const auto [text, cuts] = stripped(in);
    constexpr std::string_view marker = "View:";
    for (std::size_t from = 0;;) {
        const auto match = text.find(marker, from);
        if (match == std::string::npos) return std::nullopt;
        from = match + marker.size();
        if (!startsLine(text, match)) continue;

        std::size_t start = from;
        while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
        const auto nextCut = std::ranges::upper_bound(cuts, start);
        const std::size_t cutAt = nextCut == cuts.end() ? std::string::npos : *nextCut;
        std::size_t end = start;
        bool ended = false;
        Text::forEachScalar(std::string_view(text).substr(start), [&](std::size_t, std::size_t stop, std::int32_t s) {
            const char32_t c = s < 0 ? char32_t(0xFFFD) : char32_t(s);
            if (end == cutAt || isWhiteSpace(c) || c == escape || c == bell) {
                ended = true;
                return false;
            }
            end = start + stop;
            return true;
        });
        // A link at the very end may still be on its way; one that a sequence ended is whole.
        const bool followed = ended || std::ranges::binary_search(cuts, end);
        if (end == start || !followed) continue;
        if (auto session = CloudSession::fromLink(std::string_view(text).substr(start, end - start))) return session;
    }
}

std::optional<CloudSession> CloudOutput::feed(std::string_view bytes) {
    if (session || bytes.empty()) return std::nullopt;
    recent.append(bytes);
    if (recent.size() > tailBytes) recent.erase(0, recent.size() - tailBytes);
    session = sessionIn(Text::repairedUtf8(recent));
    if (session) recent.clear();
    return session;
}
