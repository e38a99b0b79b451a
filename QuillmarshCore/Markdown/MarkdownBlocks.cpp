#include "QuillmarshCore/Markdown/MarkdownBlocks.h"

#include "Platform/Text.h"
#include "QuillmarshCore/Markdown/MarkdownInline.h"
#include "QuillmarshCore/Markdown/MarkdownTag.h"

#include <algorithm>
#include <climits>
#include <deque>
#include <map>

std::string MarkdownListItem::text() const {
    for (const auto& block : blocks)
        if (auto paragraph = std::get_if<MarkdownBlock::Paragraph>(&block.value)) return paragraph->text;
    return {};
}

bool MarkdownListItem::operator==(const MarkdownListItem&) const = default;

namespace MarkdownBlocks {

namespace {

// Pieces of the normalised text, which outlives the parse: lines are cut and outdented, never copied.
using Lines = std::vector<std::string_view>;
using Blocks = std::vector<MarkdownBlock>;

// Room made at once for the blocks of a body: most hold fewer, and growing one by one moved them
// several times.
constexpr std::size_t usualBlocks = 8;

// `text` trimmed as `Text::trimmedSpaces` trims it, as a piece of `text`: the usual line (ASCII at
// both ends once spaces and tabs are gone) is settled without reading it as Unicode.
std::string_view trimmedView(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    std::size_t begin = 0, end = text.size();
    while (begin < end && blank(text[begin])) ++begin;
    while (end > begin && blank(text[end - 1])) --end;
    auto ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
    if (begin == end || (ascii(text[begin]) && ascii(text[end - 1]))) return text.substr(begin, end - begin);
    // What `Text::trimmedSpaces` keeps is a piece of `text`; with a letter after it, only its front moves.
    auto kept = Text::trimmedSpaces(text).size();
    begin = text.size() + 1 - Text::trimmedSpaces(std::string(text) + "x").size();
    return text.substr(begin, kept);
}

bool hasAsciiGraphic(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < 0x7F; });
}

// Whether `Text::trimmed` leaves anything of `text`; any ASCII character that is no space settles it.
bool showsText(std::string_view text) { return hasAsciiGraphic(text) || !Text::trimmed(text).empty(); }

// Whether a paragraph line shows any text once its markup is cleaned. Cleaning keeps every character
// before the first "<" as it stands, so an ASCII one there that is no space settles it uncleaned.
bool lineShowsText(std::string_view line) {
    auto tag = line.find('<');
    return tag == std::string_view::npos || hasAsciiGraphic(line.substr(0, tag)) ||
           showsText(MarkdownInline::clean(line));
}

// `MarkdownInline::clean`, which changes only a text with a "<" in it, without copying the rest.
std::string cleaned(std::string text) {
    if (text.find('<') == std::string::npos) return text;
    return MarkdownInline::clean(text);
}

// How many times `c` stands in `text`.
std::size_t occurrences(std::string_view text, char c) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), c));
}

std::size_t indent(std::string_view line) {
    std::size_t count = 0;
    while (count < line.size() && line[count] == ' ') ++count;
    return count;
}

std::string_view withoutLeadingSpaces(std::string_view line, std::size_t most) {
    return line.substr(std::min(indent(line), most));
}

bool consistsOf(std::string_view text, char c) {
    return std::all_of(text.begin(), text.end(), [c](char each) { return each == c; });
}

struct Fence {
    char character = '`';
    std::size_t run = 0;
    std::optional<std::string> language;

    static std::optional<Fence> opening(std::string_view t) {
        if (t.empty() || (t[0] != '`' && t[0] != '~')) return std::nullopt;
        Fence fence{t[0], t.find_first_not_of(t[0]), std::nullopt};
        if (fence.run == std::string_view::npos) fence.run = t.size();
        if (fence.run < 3) return std::nullopt;
        auto info = trimmedView(t.substr(fence.run));
        if (fence.character == '`' && info.find('`') != std::string_view::npos) return std::nullopt;
        auto start = info.find_first_not_of(" {,");
        if (start != std::string_view::npos)
            fence.language = std::string(info.substr(start, info.find_first_of(" {,", start) - start));
        return fence;
    }

    bool closes(std::string_view line) const {
        auto t = trimmedView(line);
        return !t.empty() && t.size() >= run && consistsOf(t, character);
    }
};

struct ListStart {
    bool ordered = false;
    MarkdownListItem::Marker marker;
    std::size_t width = 0;
    std::string_view text;  // a piece of the line

    static std::optional<ListStart> at(std::string_view t) {
        ListStart start;
        if (!t.empty() && (t[0] == '-' || t[0] == '*' || t[0] == '+') && (t.size() == 1 || t[1] == ' ')) {
            start.width = 2;
        } else {
            std::size_t digits = 0;
            while (digits < t.size() && digits < 5 && t[digits] >= '0' && t[digits] <= '9') ++digits;
            if (digits < 1 || digits > 4 || digits == t.size()) return std::nullopt;
            char mark = t[digits];
            if (mark != '.' && mark != ')') return std::nullopt;
            if (digits + 1 < t.size() && t[digits + 1] != ' ') return std::nullopt;
            start.ordered = true;
            start.marker = {MarkdownListItem::Marker::Kind::number, std::string(t.substr(0, digits)), false};
            start.width = digits + 2;
        }
        start.text = trimmedView(t.substr(std::min(start.width, t.size())));
        constexpr std::pair<std::string_view, bool> boxes[] = {{"[ ]", false}, {"[x]", true}, {"[X]", true}};
        for (auto [box, done] : boxes) {
            if (start.text.starts_with(box) && (start.text.size() == box.size() || start.text[box.size()] == ' ')) {
                start.marker = {MarkdownListItem::Marker::Kind::task, {}, done};
                start.text = trimmedView(start.text.substr(box.size()));
            }
        }
        return start;
    }
};

std::optional<std::pair<int, std::string_view>> heading(std::string_view t) {
    std::size_t level = 0;
    while (level < t.size() && t[level] == '#') ++level;
    if (level < 1 || level > 6 || level >= t.size() || t[level] != ' ') return std::nullopt;
    auto text = trimmedView(t.substr(level));
    while (!text.empty() && text.back() == '#') text.remove_suffix(1);
    text = trimmedView(text);
    if (text.empty()) return std::nullopt;
    return std::pair{static_cast<int>(level), text};
}

bool isRule(std::string_view t) {
    auto first = t.find_first_not_of(' ');
    if (first == std::string_view::npos || (t[first] != '-' && t[first] != '*' && t[first] != '_')) return false;
    std::size_t marks = 0;
    for (char c : t.substr(first)) {
        if (c == t[first])
            ++marks;
        else if (c != ' ')
            return false;
    }
    return marks >= 3;
}

bool startsBlock(std::string_view t) {
    if (t.starts_with(">") || t.starts_with("|") || t.starts_with("</")) return true;
    if (heading(t) || isRule(t) || Fence::opening(t) || ListStart::at(t)) return true;
    if (t.starts_with("<"))
        if (auto tag = MarkdownTag::parse(t)) return !tag->closing && tag->kind != MarkdownTag::Kind::inlineTag;
    return false;
}

std::optional<std::vector<MarkdownTable::Alignment>> delimiter(std::string_view line) {
    auto d = trimmedView(line);
    if (d.find('-') == std::string_view::npos || d.find_first_not_of("|:- ") != std::string_view::npos)
        return std::nullopt;
    // The pieces between bars, read where they stand; an empty one at either end is outside the table.
    const auto firstBar = d.find('|'), lastBar = d.rfind('|');
    if (firstBar == std::string_view::npos) return std::nullopt;  // a single piece without a bar
    const std::size_t pieces = occurrences(d, '|') + 1;
    const std::size_t first = trimmedView(d.substr(0, firstBar)).empty() ? 1 : 0;
    const std::size_t end = pieces - (trimmedView(d.substr(lastBar + 1)).empty() ? 1 : 0);
    if (first >= end) return std::nullopt;
    std::vector<MarkdownTable::Alignment> alignments;
    alignments.reserve(end - first);
    std::size_t from = 0;
    for (std::size_t index = 0; index < end; ++index) {
        auto bar = d.find('|', from);
        auto piece = trimmedView(d.substr(from, bar == std::string_view::npos ? bar : bar - from));
        from = bar + 1;
        if (index < first) continue;
        if (piece.find('-') == std::string_view::npos) return std::nullopt;
        if (piece.size() > 2 && piece.substr(1, piece.size() - 2).find(':') != std::string_view::npos)
            return std::nullopt;
        bool leads = piece.front() == ':', trails = piece.back() == ':';
        alignments.push_back(leads && trails ? MarkdownTable::Alignment::center
                             : trails        ? MarkdownTable::Alignment::trailing
                                             : MarkdownTable::Alignment::leading);
    }
    return alignments;
}

// A cell of a table row as it stands in the line, before it is trimmed.
struct CellPiece {
    std::size_t from = 0, to = 0;
    bool escapedBar = false;
};

// The cells of a table row, each cleaned inline Markdown. Bars split cells except inside code spans
// and where a backslash escapes them; the escaping backslash goes. `raw` is scratch.
std::vector<std::string> cells(std::string_view line, std::vector<CellPiece>& raw) {
    raw.clear();
    CellPiece piece;
    bool inSpan = false;
    for (std::size_t at = 0; at < line.size(); ++at) {
        char c = line[at];
        if (c == '\\') {
            if (at + 1 < line.size() && line[at + 1] == '|') piece.escapedBar = true;
            ++at;
        } else if (c == '|' && !inSpan) {
            piece.to = at;
            raw.push_back(piece);
            piece = {at + 1, at + 1, false};
        } else if (c == '`') {
            inSpan = !inSpan;
        }
    }
    piece.to = line.size();
    raw.push_back(piece);
    // Only a piece with an escaped bar is copied; the others stay pieces of the line.
    std::string unescaped;
    auto text = [&](const CellPiece& each) -> std::string_view {
        auto slice = line.substr(each.from, each.to - each.from);
        if (!each.escapedBar) return slice;
        unescaped.clear();
        for (std::size_t at = 0; at < slice.size(); ++at) {
            if (slice[at] == '\\' && at + 1 < slice.size()) {
                if (slice[at + 1] != '|') unescaped += '\\';
                unescaped += slice[++at];
            } else {
                unescaped += slice[at];
            }
        }
        return unescaped;
    };
    std::size_t first = 0, last = raw.size();
    if (trimmedView(text(raw.front())).empty()) ++first;
    if (first < last && trimmedView(text(raw.back())).empty()) --last;
    std::vector<std::string> result;
    result.reserve(last - first);
    for (std::size_t at = first; at < last; ++at) result.push_back(MarkdownInline::clean(trimmedView(text(raw[at]))));
    return result;
}

std::vector<std::string> fitted(std::vector<std::string> row, std::size_t width) {
    if (row.size() > width) {
        std::string last = row[width - 1];
        for (std::size_t at = width; at < row.size(); ++at) last += " | " + row[at];
        row.resize(width);
        row.back() = std::move(last);
    }
    row.resize(width);
    return row;
}

Lines outdented(Lines lines) {
    std::optional<std::size_t> least;
    for (const auto& line : lines)
        if (!trimmedView(line).empty()) least = std::min(least.value_or(indent(line)), indent(line));
    if (least && *least > 0)
        for (auto& line : lines) line = withoutLeadingSpaces(line, *least);
    return lines;
}

struct Enclosed {
    Lines inner;
    std::size_t closingLine = 0;
    std::optional<std::string_view> rest;
};

// Where a search for a closing tag stands at the start of a line: the fence it is in, if any, and
// how many tags of its name are open.
struct SearchState {
    std::optional<std::pair<char, std::size_t>> fence;  // character and run
    int depth = 0;
};

// What a search for the closing tag of one name saw when it found none: its state at the start of
// each line after its first, and every tag of that name outside fences with the depth after it. A
// later search for that name that reaches a line in the same fence state as this one sees the same
// lines from there on, with a depth that differs by a constant; it closes exactly when this one's
// depth later falls that far. That settles it without reading on: with every unclosed tag searching
// to the end, a text of such lines took time growing with the square of its length.
struct Unclosed {
    std::size_t from = SIZE_MAX;  // the first line in `starts`
    std::vector<SearchState> starts;
    std::vector<std::pair<std::size_t, int>> steps;  // line and depth after the tag
    std::vector<int> least;                          // the least depth among each step and those after it

    // Empty again from line `line` on, keeping its buffers for the next search.
    void restart(std::size_t line) {
        from = line;
        starts.clear();
        steps.clear();
        least.clear();
    }

    void finish() {
        least.resize(steps.size());
        int lowest = INT_MAX;
        for (std::size_t at = steps.size(); at-- > 0;) least[at] = lowest = std::min(lowest, steps[at].second);
    }

    const SearchState* at(std::size_t line) const {
        return line >= from && line - from < starts.size() ? &starts[line - from] : nullptr;
    }

    // Whether the depth falls to `depth` or below at a tag on line `line` or later.
    bool fallsTo(std::size_t line, int depth) const {
        auto step = std::lower_bound(steps.begin(), steps.end(), line,
                                     [](const auto& each, std::size_t wanted) { return each.first < wanted; });
        return step != steps.end() && least[static_cast<std::size_t>(step - steps.begin())] <= depth;
    }
};

// The lines up to the tag that closes `opening` (which starts line `index`); nothing when none does.
// `unclosed` holds what the last search for this name that found nothing saw, and is replaced by
// this search's when it finds nothing either; `seen` is where this search keeps what it sees, and
// is left holding whatever it was swapped for.
std::optional<Enclosed> enclosed(const Lines& lines, std::size_t index, const MarkdownTag& opening, Unclosed& unclosed,
                                 Unclosed& seen) {
    const std::string_view opened = trimmedView(lines[index]).substr(opening.bytes);
    std::string_view current = opened;
    int depth = 1;
    std::optional<Fence> fence;
    seen.restart(index + 1);
    bool closes = false;  // known once this search has met the last one
    for (std::size_t at = index;;) {
        bool first = at == index;
        if (!first) {
            SearchState state{fence ? std::optional(std::pair(fence->character, fence->run)) : std::nullopt, depth};
            auto recorded = closes ? nullptr : unclosed.at(at);
            if (recorded && recorded->fence == state.fence) {
                if (!unclosed.fallsTo(at, recorded->depth - depth)) return std::nullopt;
                closes = true;
            }
            seen.starts.push_back(state);
        }
        if (fence) {
            if (fence->closes(current)) fence.reset();
        } else if (!(fence = Fence::opening(trimmedView(current)))) {
            for (std::size_t lt = current.find('<'); lt != std::string::npos; lt = current.find('<', lt)) {
                auto tag = MarkdownTag::mayBeNamed(current.substr(lt), opening.name)
                               ? MarkdownTag::parse(current.substr(lt))
                               : std::nullopt;
                if (!tag || tag->name != opening.name) {
                    ++lt;
                    continue;
                }
                depth += tag->closing ? -1 : 1;
                if (depth == 0) {
                    // Inside are the rest of the opening line when it holds more than spaces, every
                    // line between, and what stands before the closing tag.
                    Enclosed found;
                    found.inner.reserve(at - index + 1);
                    if (!first && !trimmedView(opened).empty()) found.inner.emplace_back(opened);
                    for (std::size_t between = index + 1; between < at; ++between)
                        found.inner.push_back(lines[between]);
                    auto before = current.substr(0, lt);
                    if (!trimmedView(before).empty()) found.inner.emplace_back(before);
                    auto after = trimmedView(current.substr(lt + tag->bytes));
                    if (!after.empty()) found.rest = after;
                    found.closingLine = at;
                    return found;
                }
                seen.steps.emplace_back(at, depth);
                lt += tag->bytes;
            }
        }
        if (++at >= lines.size()) {
            seen.finish();
            std::swap(unclosed, seen);
            return std::nullopt;
        }
        current = lines[at];
    }
}

std::optional<std::string> takeSummary(Lines& lines) {
    auto first =
        std::find_if(lines.begin(), lines.end(), [](std::string_view line) { return !trimmedView(line).empty(); });
    if (first == lines.end()) return std::nullopt;
    auto t = trimmedView(*first);
    auto tag = MarkdownTag::parse(t);
    if (!tag || tag->closing || tag->name != "summary") return std::nullopt;
    std::vector<std::string_view> pieces;
    std::size_t start = static_cast<std::size_t>(first - lines.begin());
    for (std::size_t at = start; at < lines.size(); ++at) {
        std::string_view text = at == start ? t.substr(tag->bytes) : lines[at];
        auto close = MarkdownTag::next("summary", text);
        if (!close || !close->closing) {
            pieces.push_back(text);
            continue;
        }
        pieces.push_back(text.substr(0, close->offset));
        auto after = trimmedView(text.substr(close->offset + close->bytes));
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(start),
                    lines.begin() + static_cast<std::ptrdiff_t>(at + 1));
        if (!after.empty()) lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(start), after);
        std::string joined;
        for (const auto& piece : pieces) {
            auto trimmed = trimmedView(piece);
            if (trimmed.empty()) continue;
            if (!joined.empty()) joined += ' ';
            joined += trimmed;
        }
        auto summary = MarkdownInline::clean(joined);
        if (summary.empty()) return std::nullopt;
        return summary;
    }
    return std::nullopt;
}

class Parser {
public:
    explicit Parser(Breaks breaks) : breaks_(breaks) {}

    // The blocks of `lines`, which it may change: a line that a closing tag ends keeps only its rest.
    Blocks blocks(Lines& lines) {
        struct Level {
            std::size_t& depth;
            explicit Level(std::size_t& d) : depth(++d) {}
            ~Level() { --depth; }
        } level(depth_);
        const bool nests = depth_ <= deepestNesting;
        Blocks out;
        out.reserve(std::min(lines.size(), usualBlocks));
        Lines& pending = atThisDepth(pendings_);
        std::map<std::string, Unclosed, std::less<>> unclosed;  // by tag name
        auto flush = [&] {
            if (pending.empty()) return;
            auto text = Text::trimmed(cleaned(join(pending)));
            pending.clear();
            if (!text.empty()) out.push_back({MarkdownBlock::Paragraph{std::move(text)}});
        };
        std::size_t i = 0;
        while (i < lines.size()) {
            const std::string_view line = lines[i];
            const std::string_view t = trimmedView(line);
            if (t.empty()) {
                flush();
                ++i;
                continue;
            }
            if (auto fence = Fence::opening(t)) {
                flush();
                i = code(lines, i, *fence, out);
                continue;
            }
            if (nests && t.starts_with("<")) {
                auto tag = MarkdownTag::parse(t);
                if (tag && !tag->closing &&
                    (tag->kind == MarkdownTag::Kind::details || tag->kind == MarkdownTag::Kind::block)) {
                    if (auto inside = enclosed(lines, i, *tag, unclosed[tag->name], searched_)) {
                        // The closing line may now hold only its rest: what was seen of it is stale.
                        unclosed.clear();
                        flush();
                        out.push_back(htmlBlock(*tag, std::move(inside->inner)));
                        i = inside->closingLine;
                        if (inside->rest)
                            lines[i] = *inside->rest;
                        else
                            ++i;
                        continue;
                    }
                }
            }
            if (nests && t.starts_with(">")) {
                flush();
                i = quote(lines, i, out);
                continue;
            }
            if (auto found = heading(t)) {
                flush();
                auto text = MarkdownInline::clean(found->second);
                auto slug = anchor(text);
                out.push_back({MarkdownBlock::Heading{found->first, std::move(text), std::move(slug)}});
                ++i;
                continue;
            }
            if (!pending.empty() && t.size() >= 2 && consistsOf(t, '=')) {
                auto text = MarkdownInline::clean(join(pending));
                pending.clear();
                auto slug = anchor(text);
                out.push_back({MarkdownBlock::Heading{1, std::move(text), std::move(slug)}});
                ++i;
                continue;
            }
            if (isRule(t)) {
                flush();
                out.push_back({MarkdownBlock::Rule{}});
                ++i;
                continue;
            }
            if (t.find('|') != std::string::npos && i + 1 < lines.size()) {
                if (auto alignments = delimiter(lines[i + 1])) {
                    auto header = cells(t, cellPieces_);
                    if (!header.empty() && (header.size() == alignments->size() || alignments->size() > 1)) {
                        flush();
                        i = table(lines, i, std::move(header), std::move(*alignments), out);
                        continue;
                    }
                }
            }
            if (auto start = nests ? ListStart::at(t) : std::nullopt) {
                using Kind = MarkdownListItem::Marker::Kind;
                bool interrupts =
                    !start->text.empty() &&
                    (!start->ordered || (start->marker.kind == Kind::number && start->marker.digits == "1"));
                if (pending.empty() || interrupts) {
                    flush();
                    i = list(lines, i, *start, out);
                    continue;
                }
            }
            pending.push_back(line.substr(indent(line)));
            ++i;
        }
        flush();
        return out;
    }

    std::string anchor(std::string_view text) {
        auto plain = MarkdownInline::plain(text);
        std::string slug;
        slug.reserve(plain.size());
        auto add = [&slug](std::string_view character, bool kept) {
            if (kept)
                slug += character;
            else if (slug.empty() || slug.back() != '-')
                slug += '-';
        };
        // The middle dot that joins a labelled section's name to its value is most often the one
        // character beyond ASCII in a label: beside ASCII it is a character of its own, its own lower
        // case, and neither letter nor number, so it is settled as any ASCII separator is.
        constexpr std::string_view middleDot = "\u00B7";
        bool plainish = true;
        for (std::size_t at = 0; at < plain.size() && plainish; ++at)
            if (static_cast<unsigned char>(plain[at]) >= 0x80) plainish = plain.compare(at++, 2, middleDot) == 0;
        if (plainish) {
            // ASCII (line feeds are gone, so every byte is a character of its own) needs no Unicode tables.
            for (std::size_t at = 0; at < plain.size(); ++at) {
                char c = plain[at];
                if (static_cast<unsigned char>(c) >= 0x80) {
                    add(middleDot, false);
                    ++at;
                    continue;
                }
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
                add(std::string_view(&c, 1), (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'));
            }
        } else {
            auto lower = Text::lowercased(plain);
            for (auto character : Text::characters(lower))
                add(character, Text::isLetter(character) || Text::isNumber(character));
        }
        auto begin = slug.find_first_not_of('-');
        if (begin == std::string::npos) {
            slug.clear();
        } else {
            slug.erase(slug.find_last_not_of('-') + 1);
            slug.erase(0, begin);
        }
        if (slug.empty()) slug = "section";
        int seen = ++anchors_[slug];
        return seen == 1 ? slug : slug + "-" + std::to_string(seen);
    }

private:
    std::string join(const Lines& pending) {
        auto& kept = joined_;
        kept.clear();
        std::size_t bytes = 0;
        for (const auto& line : pending) {
            if (lineShowsText(line)) {
                kept.push_back(line);
                bytes += line.size() + 1;
            }
        }
        std::string out;
        out.reserve(bytes);
        bool first = true, breakBefore = false;
        for (std::size_t at = 0; at < kept.size(); ++at) {
            auto line = kept[at];
            bool hard = line.ends_with("  ");
            auto piece = trimmedView(line);
            if (piece.ends_with('\\') && at + 1 < kept.size()) {
                piece.remove_suffix(1);
                hard = true;
            }
            if (!first) out += breaks_ == Breaks::hard || breakBefore ? '\n' : ' ';
            out += piece;
            first = false;
            breakBefore = hard;
        }
        return out;
    }

    std::size_t code(const Lines& lines, std::size_t i, const Fence& fence, Blocks& out) {
        std::size_t strip = indent(lines[i]);
        std::string text;
        std::size_t at = i + 1;
        for (; at < lines.size() && !fence.closes(lines[at]); ++at) {
            if (at > i + 1) text += '\n';
            text += withoutLeadingSpaces(lines[at], strip);
        }
        out.push_back({MarkdownBlock::Code{fence.language, std::move(text)}});
        return at < lines.size() ? at + 1 : at;
    }

    MarkdownBlock htmlBlock(const MarkdownTag& tag, Lines inner) {
        if (tag.kind == MarkdownTag::Kind::details) {
            auto summary = takeSummary(inner).value_or("Details");
            bool open = tag.attributes.find("open") != std::string::npos;
            auto body = outdented(std::move(inner));
            return {MarkdownBlock::Details{std::move(summary), open, blocks(body)}};
        }
        auto label = tag.label();
        auto slug = anchor(label);
        auto body = outdented(std::move(inner));
        return {MarkdownBlock::Section{std::move(label), std::move(slug), blocks(body)}};
    }

    std::size_t quote(const Lines& lines, std::size_t i, Blocks& out) {
        Lines& inner = atThisDepth(bodies_);
        for (; i < lines.size(); ++i) {
            auto t = trimmedView(lines[i]);
            if (!t.starts_with(">")) break;
            std::string_view rest = std::string_view(t).substr(1);
            if (rest.starts_with(" ")) rest.remove_prefix(1);
            inner.emplace_back(rest);
        }
        std::optional<std::string> kind;
        auto first = trimmedView(inner.front());
        if (first.starts_with("[!") && first.ends_with("]") && first.size() >= 3) {
            kind = Text::capitalized(first.substr(2, first.size() - 3));
            inner.erase(inner.begin());
        }
        out.push_back({MarkdownBlock::Quote{std::move(kind), blocks(inner)}});
        return i;
    }

    std::size_t table(const Lines& lines, std::size_t i, std::vector<std::string> header,
                      std::vector<MarkdownTable::Alignment> alignments, Blocks& out) {
        std::size_t width = std::max(header.size(), alignments.size());
        MarkdownTable table;
        table.header = fitted(std::move(header), width);
        alignments.resize(width, MarkdownTable::Alignment::leading);
        table.alignments = std::move(alignments);
        std::size_t at = i + 2;
        for (; at < lines.size(); ++at) {
            auto t = trimmedView(lines[at]);
            if (t.empty() || t.find('|') == std::string::npos) break;
            table.rows.push_back(fitted(cells(t, cellPieces_), width));
        }
        out.push_back({std::move(table)});
        return at;
    }

    std::size_t list(const Lines& lines, std::size_t i, ListStart start, Blocks& out) {
        const std::size_t itemIndent = indent(lines[i]);
        const bool ordered = start.ordered;
        MarkdownBlock::List list;
        while (true) {
            const std::size_t contentIndent = itemIndent + start.width;
            Lines& body = atThisDepth(bodies_);
            body.push_back(start.text);
            std::optional<Fence> fence;
            std::size_t at = i + 1;
            for (; at < lines.size(); ++at) {
                const auto& line = lines[at];
                auto t = trimmedView(line);
                if (fence) {
                    body.push_back(withoutLeadingSpaces(line, contentIndent));
                    if (fence->closes(line)) fence.reset();
                } else if (!t.empty() && indent(line) > itemIndent) {
                    body.push_back(withoutLeadingSpaces(line, contentIndent));
                    fence = Fence::opening(t);
                } else if (!t.empty()) {
                    if (body.back().empty() || startsBlock(t)) break;
                    body.emplace_back(t);
                } else {
                    std::size_t next = at + 1;
                    while (next < lines.size() && trimmedView(lines[next]).empty()) ++next;
                    if (next == lines.size() || indent(lines[next]) <= itemIndent) break;
                    body.emplace_back();
                }
            }
            ++items_;
            MarkdownListItem item{start.marker, {}, "item-" + std::to_string(items_)};
            item.blocks = blocks(body);
            list.items.push_back(std::move(item));

            std::size_t next = at;
            while (next < lines.size() && trimmedView(lines[next]).empty()) ++next;
            if (next < lines.size() && indent(lines[next]) == itemIndent) {
                auto t = trimmedView(lines[next]);
                auto following = ListStart::at(t);
                if (following && following->ordered == ordered && !isRule(t)) {
                    start = std::move(*following);
                    i = next;
                    continue;
                }
            }
            out.push_back({std::move(list)});
            return at;
        }
    }

    Breaks breaks_;
    // Scratch that the steps of the parse reuse rather than allocate each time.
    Lines joined_;
    // By depth: the paragraph lines gathered so far, and the lines of the list item or quote being
    // read. A call reads one item or quote at a time and reads the blocks inside it one depth down, so
    // each depth's lists are reused from one to the next; a deque keeps each where it is as deeper
    // ones are added.
    std::deque<Lines> pendings_, bodies_;

    // This depth's list of `byDepth`, emptied.
    Lines& atThisDepth(std::deque<Lines>& byDepth) {
        if (byDepth.size() < depth_) byDepth.resize(depth_);
        auto& lines = byDepth[depth_ - 1];
        lines.clear();
        return lines;
    }
    std::vector<CellPiece> cellPieces_;
    Unclosed searched_;
    std::map<std::string, int> anchors_;
    int items_ = 0;
    std::size_t depth_ = 0;  // of the `blocks` call running
};

Lines splitLines(std::string_view text) {
    Lines lines;
    lines.reserve(occurrences(text, '\n') + 1);
    std::size_t from = 0;
    while (true) {
        auto at = text.find('\n', from);
        lines.emplace_back(text.substr(from, at == std::string_view::npos ? at : at - from));
        if (at == std::string_view::npos) break;
        from = at + 1;
    }
    return lines;
}

// Where the first ASCII character of `text` that is no space or tab stands (its size when none
// does): no trim passes one, so nothing after it can move where a trimmed line starts.
std::size_t firstAsciiNonBlank(std::string_view text) {
    auto stop = std::find_if(text.begin(), text.end(),
                             [](char c) { return static_cast<unsigned char>(c) < 0x80 && c != ' ' && c != '\t'; });
    return static_cast<std::size_t>(stop - text.begin());
}

// Where `text` starts once `trimmedView` trims it, read no further than `firstAsciiNonBlank`.
std::size_t trimmedStart(std::string_view text) {
    auto head = text.substr(0, firstAsciiNonBlank(text) + 1);
    return static_cast<std::size_t>(trimmedView(head).data() - head.data());
}

// How much of `text` can take part in telling whether a line starts with a fence: its first ASCII
// character that is no space or tab, the two after it, and what comes before. Text with many
// comments on one line is read in pieces, each only this far.
std::string_view fenceReach(std::string_view text) { return text.substr(0, firstAsciiNonBlank(text) + 3); }

bool startsFence(std::string_view text) { return text.starts_with("```") || text.starts_with("~~~"); }

// The line the reader will see once its comments are gone, as the remover outputs it piece by
// piece: whether it is a fence can hang on text that comments split ("``<!-- c -->`" is "```"),
// and it is judged once. Only what can still decide that is kept: the spaces the line starts with
// go as they come, and four bytes left after them are more than the start of a fence or a
// character cut short, so they settle that it is none.
class SeenLine {
public:
    // Whether the line is a fence, with `rest` the text that follows what was output of it; once it
    // is, or can't be one any more, the line is settled.
    bool isFence(std::string_view rest) {
        if (settled_) return false;
        std::string seen = head_;
        seen += fenceReach(rest);
        settled_ = startsFence(std::string_view(seen).substr(trimmedStart(seen)));
        return settled_;
    }
    void output(std::string_view piece) {
        if (settled_) return;
        head_ += fenceReach(piece);
        head_.erase(0, trimmedStart(head_));
        settled_ = head_.size() > 3;
    }
    void next() {
        head_.clear();
        settled_ = false;
    }

private:
    std::string head_;  // what was output of the line, less the spaces it starts with
    bool settled_ = false;
};

// Hands `take` each piece of `text` that stays once the HTML comments outside fenced code are gone,
// in order: an unclosed "<!--" drops the rest of the text.
template <class Take>
void uncommentedPieces(std::string_view text, Take take) {
    bool fenced = false;
    // A comment closed mid-line leaves its rest on the line that held it, even one that ran across
    // lines: the rest after "x <!-- c -->" never makes a fence, and the rest after "``<!-- c -->" may.
    SeenLine line;
    std::size_t at = 0, end = 0;
    while (at < text.size()) {
        // Line endings are not normalised yet: a line feed ends a line whether or not a carriage
        // return stands before it, so a text reads the same with either ending. A line's end is
        // found once, however many comments close on it.
        if (at >= end) {
            auto newline = text.find('\n', at);
            end = newline == std::string_view::npos ? text.size() : newline + 1;
        }
        auto rest = text.substr(at, end - at);
        if (line.isFence(rest)) fenced = !fenced;
        auto open = fenced ? std::string_view::npos : rest.find("<!--");
        if (open == std::string_view::npos) {
            take(rest);
            at = end;
            line.next();
            continue;
        }
        take(rest.substr(0, open));
        line.output(rest.substr(0, open));
        auto close = text.find("-->", at + open + 4);
        if (close == std::string_view::npos) return;
        at = close + 3;
    }
}

// Appends `piece` to `out` with each tab as four spaces and each carriage return that a line feed
// follows dropped. Pieces come one after another, so a carriage return that ends the last piece
// goes when this one starts with a line feed.
void appendNormalised(std::string& out, std::string_view piece) {
    if (piece.starts_with('\n') && out.ends_with('\r')) out.pop_back();
    std::size_t tab = piece.find('\t'), ret = piece.find('\r'), copied = 0;
    while (tab != std::string_view::npos || ret != std::string_view::npos) {
        const std::size_t at = std::min(tab, ret);
        out.append(piece.substr(copied, at - copied));
        copied = at + 1;
        if (at == tab) {
            out.append(4, ' ');
            tab = piece.find('\t', copied);
        } else {
            if (copied == piece.size() || piece[copied] != '\n') out += '\r';
            ret = piece.find('\r', copied);
        }
    }
    out.append(piece.substr(copied));
}

void outlineInto(const Blocks& blocks, std::vector<Entry>& entries, int least) {
    for (const auto& block : blocks) {
        if (auto heading = std::get_if<MarkdownBlock::Heading>(&block.value)) {
            entries.push_back({std::max(heading->level, least), MarkdownInline::plain(heading->text), heading->anchor});
        } else if (auto section = std::get_if<MarkdownBlock::Section>(&block.value)) {
            entries.push_back({std::max(2, least), section->label, section->anchor});
            outlineInto(section->blocks, entries, 3);
        }
    }
}

}

std::string withoutComments(std::string_view text) {
    if (text.find("<!--") == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    uncommentedPieces(text, [&out](std::string_view piece) { out += piece; });
    return out;
}

Parsed parse(std::string_view text, std::size_t limit, Breaks breaks) {
    // The usual text is read where it stands. One that comments, tabs or carriage returns change is
    // written once into a buffer of its final size: copies of a long text, each into memory fresh
    // from the system, cost more than the rest of its reading.
    std::string normal;
    std::string_view source = text;
    const bool comments = text.find("<!--") != std::string_view::npos;
    const bool tabs = text.find('\t') != std::string_view::npos;
    if (comments || tabs || text.find('\r') != std::string_view::npos) {
        normal.reserve(text.size() + (tabs ? 3 * occurrences(text, '\t') : 0));
        if (comments)
            uncommentedPieces(text, [&normal](std::string_view piece) { appendNormalised(normal, piece); });
        else
            appendNormalised(normal, text);
        source = normal;
    }
    Parser parser(breaks);
    auto lines = splitLines(source);
    Parsed parsed{parser.blocks(lines), false};
    if (parsed.blocks.size() > limit) {
        parsed.blocks.erase(parsed.blocks.begin() + static_cast<std::ptrdiff_t>(limit), parsed.blocks.end());
        parsed.truncated = true;
    }
    return parsed;
}

std::vector<Entry> outline(const std::vector<MarkdownBlock>& blocks) {
    std::vector<Entry> entries;
    outlineInto(blocks, entries, 0);
    return entries;
}

}
