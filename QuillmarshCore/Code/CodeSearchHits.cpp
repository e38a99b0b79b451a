/*
 * Turns engine records into result hits and groups them by file. `hit` takes a record's byte
 * ranges, or finds the matches again here with an ICU string search or the compiled regex, as
 * UTF-16 spans. It anchors on the first span, builds a preview window around it and clips every
 * span into highlights in preview coordinates. Plain ASCII lines take a shortcut, since their
 * bytes already are UTF-16 units. `Collector` files hits by path in first-seen order until the
 * match cap; `collect` drives it over a finished list. `records` rebuilds git grep records for
 * in-memory text, and `line` carries a line number across an edit.
 */
#include "QuillmarshCore/Code/CodeSearch.h"

#include "Platform/Text.h"

#include <unicode/brkiter.h>
#include <unicode/coll.h>
#include <unicode/stsearch.h>
#include <unicode/tblcoll.h>
#include <unicode/unistr.h>

#include <algorithm>

// A sum of hit counts; a hit cut by the cap may count less than it has highlights.
std::int64_t CodeSearchFile::matches() const {
    std::int64_t total = 0;
    for (const auto& hit : hits) total += hit.count;
    return total;
}

// The part after the last '/', or the whole path when there is none: "a/b.c" gives "b.c" here and
// "a" from `folder`.
std::string CodeSearchFile::name() const {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Empty for a file at the top of the search root.
std::string CodeSearchFile::folder() const {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// For a result built by `Collector`, this never exceeds the cap.
std::int64_t CodeSearchResult::matches() const {
    std::int64_t total = 0;
    for (const auto& file : files) total += file.matches();
    return total;
}

namespace CodeSearch {
namespace {

icu::UnicodeString utf16(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// One collator per strength and thread: making one is far dearer than a search with it.
icu::RuleBasedCollator* collator(bool matchCase) {
    thread_local std::unique_ptr<icu::Collator> caseless, exact;
    auto& held = matchCase ? exact : caseless;
    if (!held) {
        UErrorCode status = U_ZERO_ERROR;
        held.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) return nullptr;
        // SECONDARY ignores case but keeps accents, so "é" finds "É" but not "e"; TERTIARY also
        // keeps case.
        held->setStrength(matchCase ? icu::Collator::TERTIARY : icu::Collator::SECONDARY);
    }
    // None when the root collator is not rule-based; `literalSearch` then finds nothing.
    return dynamic_cast<icu::RuleBasedCollator*>(held.get());
}

// The start of the user-perceived character that holds unit `offset` of `text`.
std::int32_t characterStart(const icu::UnicodeString& text, std::int32_t offset) {
    // Offsets outside the text clamp to its ends.
    if (offset <= 0) return 0;
    if (offset >= text.length()) return text.length();
    thread_local std::unique_ptr<icu::BreakIterator> characters;
    UErrorCode status = U_ZERO_ERROR;
    if (!characters) characters.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // Without a break iterator, the offset is used as it stands.
    if (U_FAILURE(status) || !characters) return offset;
    characters->setText(text);
    // `preceding(offset + 1)` is the last boundary at or before `offset`. For "e" plus a combining
    // accent at units 0–1, an offset of 1 gives 0.
    std::int32_t start = characters->preceding(offset + 1);
    return start == icu::BreakIterator::DONE ? 0 : start;
}

// A search for the query's text, kept per thread while the query stays the same: preparing the
// pattern costs far more than searching one line with it.
icu::StringSearch* literalSearch(const CodeSearchQuery& query, const icu::UnicodeString& text) {
    struct Held {
        std::string pattern;
        bool matchCase = false;
        std::unique_ptr<icu::StringSearch> search;
    };
    thread_local Held held;
    // Nothing to search for or in: `matches` then finds no spans.
    if (text.isEmpty() || query.text.empty()) return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    // Same text and case as last time: only the searched line is replaced, and the prepared
    // pattern is kept.
    if (held.search && held.pattern == query.text && held.matchCase == query.matchCase) {
        held.search->setText(text, status);
        if (U_SUCCESS(status)) return held.search.get();
        status = U_ZERO_ERROR;
    }
    held.search.reset();
    auto* rules = collator(query.matchCase);
    if (!rules) return nullptr;
    auto search = std::make_unique<icu::StringSearch>(utf16(query.text), text, rules, nullptr, status);
    // Canonical matching lets a composed "é" match "e" followed by a combining accent.
    search->setAttribute(USEARCH_CANONICAL_MATCH, USEARCH_ON, status);
    // On failure `held.search` stays empty, so the next call builds afresh.
    if (U_FAILURE(status)) return nullptr;
    held = {query.text, query.matchCase, std::move(search)};
    return held.search.get();
}

// A line of plain ASCII with no CR before an LF: each byte is one UTF-16 unit and one
// user-perceived character, so its columns and preview need no conversion. Nearly every line of
// code is such a line, and converting each one cost more than reading ripgrep's record of it.
bool isPlainAscii(std::string_view line) {
    // Every byte OR'ed together: a result below 0x80 means each byte is ASCII.
    unsigned char seen = 0;
    for (char c : line) seen |= static_cast<unsigned char>(c);
    // An inner "\r\n" is one user-perceived character to ICU, and the ASCII preview could cut
    // between its two bytes.
    return seen < 0x80 && line.find("\r\n") == std::string_view::npos;
}

// A byte past the line's end has no offset; byte 12 of a 10-byte line gives none.
std::optional<std::int64_t> asciiOffset(std::int64_t byte, std::string_view line) {
    if (byte < 0 || byte > static_cast<std::int64_t>(line.size())) return std::nullopt;
    return byte;
}

// `preview` for a plain ASCII line, where a character's start is the unit itself.
Preview asciiPreview(std::string_view line, std::int64_t first) {
    const auto length = static_cast<std::int64_t>(line.size());
    std::int64_t indent = 0;
    while (indent < length && (line[indent] == ' ' || line[indent] == '\t')) ++indent;
    std::int64_t start = indent;
    bool cutBefore = false;
    // A match at least 33 units past the indent opens the window 24 units before it, behind "…".
    // With indent 4, first 100 and length 300: the start is 76 and the end 236, both ellipses
    // appear, and the shift is 1 − 76 = −75, so offset 100 lands at 25.
    if (first - indent >= 33) {
        start = std::clamp<std::int64_t>(first - 24, 0, length);
        cutBefore = true;
    }
    start = std::min(start, length);
    std::int64_t end = std::min<std::int64_t>(start + previewLength, length);
    bool cutAfter = end < length;
    std::string text;
    // Six extra bytes hold the two three-byte UTF-8 ellipses. Each ellipsis is still one UTF-16
    // unit, which is why the shift counts it as 1.
    text.reserve(static_cast<std::size_t>(end - start) + 6);
    if (cutBefore) text += "…";
    text.append(line.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
    if (cutAfter) text += "…";
    return {std::move(text), (cutBefore ? 1 : 0) - start, {start, end - start}};
}

std::string_view withoutLineBreak(std::string_view text) {
    // "\r\n" is tried before "\n", so a CRLF ending goes whole; only one break is removed.
    for (std::string_view end : {"\r\n", "\n", "\r"})
        if (text.ends_with(end)) return text.substr(0, text.size() - end.size());
    return text;
}

}

// Counts UTF-16 units of the scalars before the one that starts at, or contains, `byte`; a scalar
// at or above U+10000 adds 2. For "aé" (bytes 61 C3 A9), byte 1 and byte 2, which lies inside é,
// both give 1, and byte 3, the end, gives 2.
std::optional<std::int64_t> utf16Offset(std::int64_t byte, std::string_view text) {
    if (byte < 0) return std::nullopt;
    // Empty text has only offset 0.
    if (text.empty()) return byte == 0 ? std::optional<std::int64_t>(0) : std::nullopt;
    std::optional<std::int64_t> answer;
    std::int64_t units = 0;
    Text::forEachScalar(text, [&](std::size_t start, std::size_t end, std::int32_t scalar) {
        if (static_cast<std::int64_t>(start) >= byte || static_cast<std::int64_t>(end) > byte) {
            answer = units;  // at the scalar's start, or inside its bytes
            return false;
        }
        units += scalar >= 0x10000 ? 2 : 1;
        return true;
    });
    if (answer) return answer;
    if (byte == static_cast<std::int64_t>(text.size())) return units;
    return std::nullopt;
}

std::optional<Regex::Pattern> pattern(const CodeSearchQuery& query) {
    if (!query.regex) return std::nullopt;
    return Regex::Pattern::compile(query.text, {.caseInsensitive = !query.matchCase});
}

std::vector<Span> matches(std::string_view line, const CodeSearchQuery& query,
                          const std::optional<Regex::Pattern>& pattern) {
    std::vector<Span> found;
    if (query.regex) {
        if (!pattern) return found;
        for (const auto& match : pattern->matches(line)) {
            const auto& whole = match.groups.front();
            // Empty matches, such as "a*" on a line without an a, give no span.
            if (!whole || whole->length == 0) continue;
            auto lower = utf16Offset(static_cast<std::int64_t>(whole->offset), line);
            auto upper = utf16Offset(static_cast<std::int64_t>(whole->offset + whole->length), line);
            if (lower && upper && *upper > *lower) found.push_back({*lower, *upper - *lower});
        }
        return found;
    }
    auto text = utf16(line);
    auto* search = literalSearch(query, text);
    if (!search) return found;
    UErrorCode status = U_ZERO_ERROR;
    // Occurrences left to right without overlapping, each search going on from the last one's end.
    for (std::int32_t at = search->first(status); U_SUCCESS(status) && at != USEARCH_DONE; at = search->next(status)) {
        std::int32_t length = search->getMatchedLength();
        // A zero length ends the loop rather than reporting the same place again.
        if (length <= 0) break;
        found.push_back({at, length});
    }
    return found;
}

Preview preview(std::string_view line, std::int64_t first) {
    if (isPlainAscii(line)) return asciiPreview(line, first);
    auto text = utf16(line);
    std::int32_t length = text.length();
    std::int32_t indent = 0;
    while (indent < length && (text[indent] == u' ' || text[indent] == u'\t')) ++indent;
    std::int32_t start = indent;
    icu::UnicodeString prefix, suffix;
    if (first - indent >= 33) {
        // The start moves back to the beginning of the character holding `first − 24`, so a
        // cluster is never cut at the front.
        start = characterStart(text, static_cast<std::int32_t>(std::max<std::int64_t>(first - 24, 0)));
        prefix = u"…";
    }
    start = std::min(start, length);
    std::int32_t end = static_cast<std::int32_t>(std::min<std::int64_t>(start + previewLength, length));
    if (end < length) {
        // The end moves back to a character start, so the last shown character is whole and the
        // window may fall short of 160 units.
        end = characterStart(text, end);
        suffix = u"…";
    }
    icu::UnicodeString shown = prefix;
    shown.append(text, start, end - start).append(suffix);
    return {utf8(shown), prefix.length() - start, {start, end - start}};
}

CodeSearchHit hit(const Record& record, const CodeSearchQuery& query, const std::optional<Regex::Pattern>& pattern) {
    // The line break is removed first, so it never enters offsets, the preview or the ASCII test.
    auto line = withoutLineBreak(record.text);
    const bool ascii = isPlainAscii(line);
    auto offset = [&](std::int64_t byte) { return ascii ? asciiOffset(byte, line) : utf16Offset(byte, line); };
    std::vector<Span> ranges;
    // Ripgrep's ranges are used when it gave any. Otherwise the matches are found again: git grep
    // records, in-memory records, or ripgrep records with no submatches.
    if (record.byteRanges && !record.byteRanges->empty()) {
        for (const auto& range : *record.byteRanges) {
            auto lower = offset(range.lower);
            auto upper = offset(range.upper);
            // Ranges that fall outside the line or are empty are dropped.
            if (lower && upper && *upper - *lower >= 1) ranges.push_back({*lower, *upper - *lower});
        }
    } else {
        ranges = matches(line, query, pattern);
    }
    std::int64_t anchor = 0, length = 0;
    if (!ranges.empty()) {
        anchor = ranges.front().location;
        length = ranges.front().length;
    } else if (record.firstByteColumn) {
        anchor = offset(std::max<std::int64_t>(*record.firstByteColumn - 1, 0)).value_or(0);
    }
    auto shown = ascii ? asciiPreview(line, anchor) : preview(line, anchor);
    CodeSearchHit result{record.line, anchor + 1, length, shown.text, {}, 1};
    auto windowEnd = shown.window.location + shown.window.length;
    // Each range is clipped to the window, then shifted. With window 76..236 and shift −75, a
    // range 230..240 becomes highlight 155..161.
    for (const auto& range : ranges) {
        auto lower = std::max(range.location, shown.window.location);
        auto upper = std::min(range.location + range.length, windowEnd);
        if (lower < upper) result.highlights.push_back({lower + shown.shift, upper + shown.shift});
    }
    // A line counts its spans, but always at least 1, since the engine reported it as matching.
    result.count = ranges.size() < 2 ? 1 : static_cast<std::int64_t>(ranges.size());
    return result;
}

// `pattern_` is declared after `query_` and reads `query_`, because `query` has already been moved
// from.
Collector::Collector(CodeSearchQuery query, std::int64_t cap)
    : query_(std::move(query)), cap_(cap), pattern_(CodeSearch::pattern(query_)) {}

void Collector::add(const Record& record) {
    if (stopped_) return;
    // Only a record arriving after the total has reached the cap sets `capped`; a search with
    // exactly `cap` matches stays uncapped.
    if (total_ >= cap_) {
        capped_ = stopped_ = true;
        return;
    }
    auto found = hit(record, query_, pattern_);
    auto remaining = cap_ - total_;
    // With a total of 998, a cap of 1000 and a hit counting 5, the hit counts 2, and the total
    // stops at 1000.
    if (remaining < found.count) {
        // The hit keeps its highlights; only what it adds to the total is cut.
        found.count = remaining;
        capped_ = stopped_ = true;
    }
    total_ += found.count;
    // An engine reports a file's lines together, so most records go to the file of the one before.
    if (last_ < files_.size() && files_[last_].path == record.path) {
        files_[last_].hits.push_back(std::move(found));
        return;
    }
    // A path seen again after other files appends to its first entry, so files keep first-seen
    // order.
    auto [at, added] = index_.try_emplace(record.path, files_.size());
    if (added)
        files_.push_back({record.path, {std::move(found)}});
    else
        files_[at->second].hits.push_back(std::move(found));
    last_ = at->second;
}

CodeSearchResult collect(const std::vector<Record>& records, const CodeSearchQuery& query, std::int64_t cap,
                         Engine::Kind engine) {
    Collector collector(query, cap);
    for (const auto& record : records) {
        if (collector.stopped()) break;
        collector.add(record);
    }
    CodeSearchResult result;
    result.query = query;
    result.capped = collector.capped();
    result.files = collector.takeFiles();
    result.engine = engine;
    return result;
}

// Splits on '\n' only and numbers lines from 1. A CRLF line keeps its '\r', which `hit` later
// removes.
std::vector<Record> records(std::string_view in, const std::string& path, const CodeSearchQuery& query) {
    auto compiled = pattern(query);
    std::vector<Record> found;
    std::int64_t number = 0;
    for (auto line : Text::allPieces(in, '\n')) {
        ++number;
        auto ranges = matches(line, query, compiled);
        if (ranges.empty()) continue;
        // The first match's UTF-16 location is turned back into the byte length before it, plus 1,
        // giving the byte column git grep would report.
        auto before = utf8(utf16(line).tempSubString(0, static_cast<std::int32_t>(ranges.front().location)));
        found.push_back({path, number, std::string(line), std::nullopt, static_cast<std::int64_t>(before.size()) + 1});
    }
    return found;
}

namespace {

// Lines ended by "\n", "\r\n" or "\r"; the rest after the last break is one more line.
std::vector<std::string_view> splitLines(std::string_view text) {
    // "\r\n" counts as one break. Text ending in a break gives a last empty line: "a\n" gives "a"
    // and "".
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '\n' && text[at] != '\r') continue;
        lines.push_back(text.substr(start, at - start));
        if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
        start = at + 1;
    }
    lines.push_back(text.substr(start));
    return lines;
}

}

std::optional<std::int64_t> line(std::int64_t number, std::string_view from, std::string_view onto) {
    auto old = splitLines(from), now = splitLines(onto);
    auto c = static_cast<std::int64_t>(old.size()), g = static_cast<std::int64_t>(now.size());
    if (number < 1 || number > c) return std::nullopt;
    std::int64_t p = 0;
    while (p < std::min(c, g) && old[p] == now[p]) ++p;
    std::int64_t s = 0;
    while (s < std::min(c - p, g - p) && old[c - 1 - s] == now[g - 1 - s]) ++s;
    if (number <= p) return number;
    if (number > c - s) return number + g - c;
    std::optional<std::int64_t> best;
    for (std::int64_t at = p; at <= g - s - 1; ++at) {
        if (now[at] != old[number - 1]) continue;
        std::int64_t position = at + 1;
        if (!best || std::abs(position - number) < std::abs(*best - number)) best = position;
    }
    return best;
}

}
