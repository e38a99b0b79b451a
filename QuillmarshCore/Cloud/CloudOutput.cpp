#include "QuillmarshCore/Cloud/CloudOutput.h"

#include "Platform/Text.h"

#include <cstdint>
#include <string>

namespace {

using Escape = CloudOutput::Scan::Escape;
using Line = CloudOutput::Scan::Line;

constexpr char32_t escape = 0x1B, bell = 0x07;
constexpr std::string_view marker = "View:";

enum class Stripping { kept, cut, dropped };

// One scalar through the escape-sequence rules: kept as text, the start of a sequence (where it
// is cut out of the text), or part of one.
Stripping throughEscapes(Escape& state, char32_t c) {
    switch (state) {
    case Escape::commandEscape:
        state = Escape::none;
        // ESC "\" ends it whole; any other escape ends it and what follows is read afresh.
        if (c == U'\\') return Stripping::dropped;
        [[fallthrough]];
    case Escape::none:
        if (c != escape) return Stripping::kept;
        state = Escape::started;
        return Stripping::cut;
    case Escape::started:
        state = c == U'[' ? Escape::control : c == U']' ? Escape::command : Escape::none;
        return Stripping::dropped;
    case Escape::control:
        if (c >= 0x40 && c <= 0x7E) state = Escape::none;
        return Stripping::dropped;
    case Escape::command:
        if (c == bell) state = Escape::none;
        else if (c == escape) state = Escape::commandEscape;
        return Stripping::dropped;
    }
    return Stripping::dropped;
}

bool isLineBreak(char32_t c) {
    return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isWhiteSpace(char32_t c) {
    return c == U' ' || c == U'\t' || isLineBreak(c) || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

bool endsLink(char32_t c) { return isWhiteSpace(c) || c == escape || c == bell; }

// Reads the output scalar by scalar, as stripped of escape sequences, and completes the link on a
// "View:" line. `scan` and `link` carry the reading from one chunk to the next.
class Reader {
public:
    Reader(CloudOutput::Scan& scan, std::string& link) : scan_(scan), link_(link) {}

    // The session when this scalar completed its link.
    std::optional<CloudSession> read(char32_t c, std::string_view bytes) {
        switch (throughEscapes(scan_.escape, c)) {
        case Stripping::kept: return kept(c, bytes);
        case Stripping::cut: return cut();
        case Stripping::dropped: break;
        }
        return std::nullopt;
    }

private:
    std::optional<CloudSession> kept(char32_t c, std::string_view bytes) {
        switch (scan_.line) {
        case Line::link:
            if (!endsLink(c)) {
                // A link longer than anything kept is given up, and the rest of it read as the line.
                if (link_.size() + bytes.size() > CloudOutput::tailBytes) {
                    link_.clear();
                    scan_.line = Line::inside;
                } else {
                    link_.append(bytes);
                }
                return std::nullopt;
            }
            if (auto found = endLink()) return found;
            break;
        case Line::gap:
            if (c == U' ' || c == U'\t') return std::nullopt;
            if (!endsLink(c)) {
                scan_.line = Line::link;
                link_.assign(bytes);
                return std::nullopt;
            }
            break;  // nothing after "View:" on its line
        case Line::marker:
            if (c == static_cast<unsigned char>(marker[scan_.matched])) {
                if (++scan_.matched == marker.size()) scan_.line = Line::gap;
                return std::nullopt;
            }
            break;
        case Line::start:
            if (c == U' ' || c == U'\t') return std::nullopt;
            if (c == U'V') {
                scan_.line = Line::marker;
                scan_.matched = 1;
                return std::nullopt;
            }
            break;
        case Line::inside: break;
        }
        scan_.line = isLineBreak(c) ? Line::start : Line::inside;
        return std::nullopt;
    }

    // Where a sequence was taken out: it ends a link it follows, but not one it stands before.
    std::optional<CloudSession> cut() {
        if (scan_.line != Line::link) return std::nullopt;
        scan_.line = Line::inside;
        return endLink();
    }

    std::optional<CloudSession> endLink() {
        auto found = CloudSession::fromLink(link_);
        link_.clear();
        return found;
    }

    CloudOutput::Scan& scan_;
    std::string& link_;
};

char32_t scalarValue(std::int32_t scalar) { return scalar < 0 ? char32_t(0xFFFD) : char32_t(scalar); }

}

std::string CloudOutput::strip(std::string_view text) {
    std::string out;
    Escape state = Escape::none;
    Text::forEachScalar(text, [&](std::size_t start, std::size_t end, std::int32_t scalar) {
        if (throughEscapes(state, scalarValue(scalar)) == Stripping::kept) out.append(text.substr(start, end - start));
        return true;
    });
    return out;
}

std::optional<CloudSession> CloudOutput::sessionIn(std::string_view in) {
    Scan scan;
    std::string link;
    Reader reader(scan, link);
    std::optional<CloudSession> found;
    Text::forEachScalar(in, [&](std::size_t start, std::size_t end, std::int32_t scalar) {
        found = reader.read(scalarValue(scalar), in.substr(start, end - start));
        return !found;
    });
    return found;  // a link still running at the end may be on its way
}

std::optional<CloudSession> CloudOutput::feed(std::string_view bytes) {
    if (session || bytes.empty()) return std::nullopt;
    std::string joined;
    if (!scan.pending.empty()) {
        joined = scan.pending + std::string(bytes);
        bytes = joined;
        scan.pending.clear();
    }
    Reader reader(scan, recent);
    Text::forEachScalar(bytes, [&](std::size_t start, std::size_t end, std::int32_t scalar) {
        if (scalar < 0 && end == bytes.size()) {
            // Perhaps the start of a character the next chunk completes: read again with it.
            scan.pending.assign(bytes.substr(start));
            return false;
        }
        session = reader.read(scalarValue(scalar), bytes.substr(start, end - start));
        return !session;
    });
    if (session) {
        recent.clear();
        scan = {};
    }
    return session;
}
