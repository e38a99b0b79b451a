/*
 * Implements the inline operations of `MarkdownInline.h` as passes over byte offsets. `clean`
 * walks the text once: it copies code spans whole, hands each "<" to `MarkdownTag::parse`, and
 * turns the tags it knows into Markdown marks. A stack of link targets is shared between an
 * opening "a" and its closing tag. `plain` removes link syntax with its own linear pass, then the
 * other marks by plain replacement and one lazily compiled expression. `linked` matches the
 * `references` expression against a copy in which hopeless "[" are masked, then splices its
 * replacements into the original text at the match offsets.
 */
#include "QuillmarshCore/Markdown/MarkdownInline.h"

#include "Platform/Regex.h"
#include "Platform/Text.h"
#include "QuillmarshCore/Markdown/MarkdownTag.h"

#include <vector>

namespace MarkdownInline {

namespace {

// Compiled on first use and kept. An expression that fails to compile leaves nullopt, and each
// caller then skips the step that needs it.
const std::optional<Regex::Pattern>& referencesPattern() {
    static const auto pattern = Regex::Pattern::compile(references);
    return pattern;
}
const std::optional<Regex::Pattern>& emphasisStarPattern() {
    static const auto pattern = Regex::Pattern::compile(emphasisStar);
    return pattern;
}

// `at` may equal the text's size, which gives an empty slice; callers pass one past an index they
// have already read.
bool startsWith(std::string_view text, std::size_t at, std::string_view prefix) {
    return text.substr(at, prefix.size()) == prefix;
}

// Returns `text` itself when `what` never occurs, so the passes of `plain` that find nothing copy
// nothing. For example, "a**b**" with "**" gives "ab".
std::string replacingEvery(std::string text, std::string_view what, std::string_view with) {
    std::string out;
    std::size_t from = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, from)) {
        out.append(text, from, at - from);
        out += with;
        from = at + what.size();
    }
    if (from == 0) return text;
    out.append(text, from);
    return out;
}

// Only web and mail targets survive. A relative path, another scheme or a missing href gives
// nullopt, and `clean` then keeps the link's text without brackets.
std::optional<std::string> allowedTarget(const std::optional<std::string>& href) {
    if (!href) return std::nullopt;
    for (auto scheme : {"http://", "https://", "mailto:"})
        if (href->starts_with(scheme)) return href;
    return std::nullopt;
}

// Whether a block tag that opens right here is more likely a type's parameter («List<Item>»).
bool followsWordLike(const std::string& output) {
    // With output "List" and "<Item>" ahead, the last character "t" is a letter, so the unknown
    // block tag "Item" stays as the text "\<Item>".
    auto last = Text::lastCharacter(output);
    if (last.empty()) return false;
    return Text::isLetter(last) || Text::isNumber(last) || last == "_" || last == ")" || last == "]" || last == ">";
}

// Links and images replaced by their text, read as `linkText` reads them. Each search starts where
// the last one ended, so the pass is linear: a "[" whose "]" has no "(" after it spares every "["
// before that "]", and once no ")" follows, no link can follow either.
std::string withLinkTexts(std::string_view text) {
    std::string out;
    std::size_t copied = 0, at = 0;
    while ((at = text.find('[', at)) != std::string_view::npos) {
        auto close = text.find(']', at + 1);
        if (close == std::string_view::npos) break;
        if (close + 1 == text.size() || text[close + 1] != '(') {
            at = close + 1;
            continue;
        }
        // The target ends at the first ")", so "[x](a(b)c)" reads up to "a(b" and leaves "c)" as
        // text.
        auto end = text.find(')', close + 2);
        if (end == std::string_view::npos) break;
        // The "!" of an image is dropped only when it lies in text not yet copied; at == copied
        // means it is the previous link's ")" or before the start. For example, "see
        // ![logo](a.png) and [x](y)" gives "see logo and x".
        std::size_t start = at > copied && text[at - 1] == '!' ? at - 1 : at;
        out.append(text.substr(copied, start - copied));
        out.append(text.substr(at + 1, close - at - 1));
        copied = at = end + 1;
    }
    out.append(text.substr(copied));
    return out;
}

// The text `linked` searches: every "[" at which no link can start is hidden behind a byte that
// no part of the expression starts with or stops at, as "[" stops none. The expression would
// otherwise scan on from each such "[" to the end of the text, which grows with the square of its
// length on "[a](" repeated; the offsets stay the same, so matches still index the text itself.
std::string withDeadBrackets(std::string_view text) {
    std::string searched(text);
    auto lastParen = text.rfind(')');
    // With no ")" at all, 0 lies below every nextClose + 2, so every "[" is masked.
    if (lastParen == std::string_view::npos) lastParen = 0;
    std::size_t nextClose = std::string_view::npos;
    // Walking backwards keeps nextClose at the first "]" at or after the current byte, where a
    // link's text would end. A "[" stays live only if that "]" is followed by "(" and some ")"
    // comes after the "(". In "[a] [b](c)" the first "[" is masked and the second stays.
    for (std::size_t at = text.size(); at-- > 0;) {
        if (text[at] == ']') nextClose = at;
        if (text[at] != '[') continue;
        bool opens = nextClose != std::string_view::npos && nextClose + 1 < text.size() &&
                     text[nextClose + 1] == '(' && lastParen >= nextClose + 2;
        // One byte replaces one byte, so the length and every offset are kept.
        if (!opens) searched[at] = '\x01';
    }
    return searched;
}

// Empty input gives 0. The pattern's groups hold at most seven digits, so the value cannot
// overflow. Any byte outside "0" to "9" gives nullopt, and `linked` leaves that match as written.
std::optional<std::int64_t> asciiDigits(std::string_view digits) {
    std::int64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

}

std::string clean(std::string_view text) {
    // Without a "<" nothing can change, so the text is returned as given.
    if (text.find('<') == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size() + 8);
    // One entry per open "a": its allowed target, or nullopt, so that the closing tag knows
    // whether to write "](...)".
    std::vector<std::optional<std::string>> targets;
    std::size_t at = 0;
    while (at < text.size()) {
        char c = text[at];
        if (c == '`') {
            std::size_t run = text.find_first_not_of('`', at);
            if (run == std::string_view::npos) run = text.size();
            auto ticks = text.substr(at, run - at);
            // A code span closes at the next run of as many backticks. Without one, only the
            // opening backticks are copied and scanning resumes after them, so tags further on are
            // still read.
            std::size_t close = text.find(ticks, run);
            std::size_t end = close == std::string_view::npos ? run : close + ticks.size();
            out.append(text.substr(at, end - at));
            at = end;
        } else if (c == '\\') {
            // "\<" passes on as a pair and its "<" is never read as a tag. Any other backslash is
            // copied alone, and the next byte is read as usual.
            if (startsWith(text, at + 1, "<")) {
                out += "\\<";
                at += 2;
            } else {
                out += c;
                ++at;
            }
        } else if (c == '<') {
            if (startsWith(text, at + 1, "http://") || startsWith(text, at + 1, "https://") ||
                startsWith(text, at + 1, "mailto:")) {
                std::size_t close = text.find('>', at);
                if (close != std::string_view::npos &&
                    text.substr(at, close - at).find(' ') == std::string_view::npos) {
                    out.append(text.substr(at, close + 1 - at));
                    at = close + 1;
                    continue;
                }
            }
            auto tag = MarkdownTag::parse(text.substr(at));
            // Anything that is no tag, and any opening block tag right after a word, gets its "<"
            // escaped. Only that byte is consumed; the rest is read as text.
            if (!tag || (tag->kind == MarkdownTag::Kind::block && !tag->closing && followsWordLike(out))) {
                out += "\\<";
                ++at;
                continue;
            }
            // The whole tag is consumed. Names not handled below (span, div, details, unknown
            // block tags) vanish and leave only the text between them. Opening and closing "b"
            // both give "**", so a pair becomes "**...**".
            at += tag->bytes;
            const auto& name = tag->name;
            if (name == "br")
                out += '\n';
            else if (name == "b" || name == "strong")
                out += "**";
            else if (name == "i" || name == "em")
                out += '*';
            else if (name == "code" || name == "kbd" || name == "tt" || name == "samp")
                out += '`';
            else if (name == "del" || name == "s" || name == "strike")
                out += "~~";
            else if (name == "img")
                out += tag->attribute("alt").value_or("");
            else if (name == "a" && !tag->closing) {
                targets.push_back(allowedTarget(tag->attribute("href")));
                if (targets.back()) out += '[';
            } else if (name == "a" && !targets.empty()) {
                auto target = std::move(targets.back());
                targets.pop_back();
                if (target) out += "](" + *target + ")";
            }
        } else {
            // A run of plain text up to the next character that may start something goes in whole.
            std::size_t end = at + 1;
            while (end < text.size() && text[end] != '`' && text[end] != '\\' && text[end] != '<') ++end;
            out.append(text.substr(at, end - at));
            at = end;
        }
    }
    for (auto target = targets.rbegin(); target != targets.rend(); ++target)
        if (*target) out += "](" + **target + ")";
    return out;
}

std::string plain(std::string_view text) {
    std::string out(text);
    // Ill-formed UTF-8 comes out repaired, as it did when an expression read the links.
    if (out.find("](") != std::string::npos) out = Text::repairedUtf8(withLinkTexts(out));
    // Double marks go first, so that "**" is never read as two single emphasis stars.
    for (auto mark : {"**", "__", "~~", "`"}) out = replacingEvery(std::move(out), mark, "");
    out = replacingEvery(std::move(out), "\\<", "<");
    // If the expression failed to compile, single stars stay.
    if (out.find('*') != std::string::npos && emphasisStarPattern()) out = emphasisStarPattern()->replacingAll(out, "");
    // Line feeds become spaces, which is why table measuring marks a cell's line breaks with
    // another byte first.
    for (char& c : out)
        if (c == '\n') c = ' ';
    return Text::trimmed(out);
}

std::string linked(std::string_view text, const std::function<bool(std::int64_t)>& log,
                   const std::optional<std::string>& pulls) {
    const auto& pattern = referencesPattern();
    if (!pattern) return std::string(text);
    // Without "KEP-", and without a "#" when `pulls` is given, neither group 5 nor group 6 can
    // match, so the text returns unchanged.
    bool mayLink = text.find("KEP-") != std::string_view::npos || (pulls && text.find('#') != std::string_view::npos);
    if (!mayLink) return std::string(text);
    std::string out;
    std::size_t copied = 0;
    // Matches on the masked copy carry offsets that are valid in `text`, so every slice is cut
    // from the original. Matches of groups 1 to 4 set neither group 5 nor 6, get no replacement
    // and are copied as they stand.
    for (const auto& match : pattern->matches(withDeadBrackets(text))) {
        auto whole = *match.groups[0];
        std::optional<std::string> replacement;
        if (const auto& key = match.groups[5]) {
            auto n = asciiDigits(text.substr(key->offset, key->length));
            if (n && log(*n)) {
                // The number is rewritten in decimal: "KEP-007", when `log` accepts 7, becomes
                // "[KEP-7](quillmarsh-log:7)".
                auto number = std::to_string(*n);
                replacement = "[KEP-" + number + "](" + std::string(logScheme) + ":" + number + ")";
            }
        } else if (const auto& pull = match.groups[6]; pull && pulls) {
            if (auto n = asciiDigits(text.substr(pull->offset, pull->length))) {
                auto number = std::to_string(*n);
                // With `pulls` "p", "#42" becomes "[#42](p/42)".
                replacement = "[#" + number + "](" + *pulls + "/" + number + ")";
            }
        }
        if (!replacement) continue;
        out.append(text.substr(copied, whole.offset - copied));
        out += *replacement;
        copied = whole.offset + whole.length;
    }
    out.append(text.substr(copied));
    return out;
}

// Reads back what `linked` writes: the text "quillmarsh-log:7" gives 7. Another scheme, or a text
// without the prefix, gives nullopt.
std::optional<std::int64_t> logNumber(const Url& url) {
    if (url.scheme != logScheme) return std::nullopt;
    auto prefix = std::string(logScheme) + ":";
    if (!url.text.starts_with(prefix)) return std::nullopt;
    return Text::wholeNumber(std::string_view(url.text).substr(prefix.size()));
}

}
