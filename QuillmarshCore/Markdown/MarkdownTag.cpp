/*
 * Recognizes one HTML-like tag at the start of a text and classifies it by name: listed inline
 * names, "details", self-closing or listed transparent tags, and every other name as a block.
 * `read` fills a fresh tag in place for `parse`. `next` scans a text for a named tag, running a
 * cheap case-insensitive prefix check before the full read. `label` and `attribute` work from the
 * name and the raw attribute text that `read` stored. Names are lower-cased; attributes are kept
 * as written.
 */
#include "QuillmarshCore/Markdown/MarkdownTag.h"

#include "Platform/Text.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<std::string_view, 27> inlineNames = {
    "b",   "strong", "i",      "em", "code", "kbd",   "tt",   "samp", "a",    "br",   "span", "img", "sub", "sup",
    "del", "s",      "strike", "u",  "mark", "small", "font", "wbr",  "abbr", "cite", "q",    "var", "ins"};

constexpr std::array<std::string_view, 59> transparentNames = {
    "div",   "p",      "section",    "article", "center",  "table",      "thead",  "tbody", "tfoot",   "tr",
    "td",    "th",     "ul",         "ol",      "li",      "h1",         "h2",     "h3",    "h4",      "h5",
    "h6",    "pre",    "blockquote", "hr",      "summary", "picture",    "source", "html",  "body",    "head",
    "nav",   "header", "footer",     "main",    "figure",  "figcaption", "dl",     "dt",    "dd",      "video",
    "audio", "iframe", "script",     "style",   "caption", "colgroup",   "col",    "aside", "address", "form",
    "input", "button", "label",      "select",  "option",  "textarea",   "canvas", "svg",   "path"};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isNameCharacter(char c) {
    return isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.' || c == ':';
}
// ASCII only; any other byte, including UTF-8 ones, passes unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Reads the tag at the start of `text` into `tag`, which comes fresh; false when none stands there.
bool read(std::string_view text, MarkdownTag& tag) {
    using Kind = MarkdownTag::Kind;
    if (text.empty() || text[0] != '<') return false;
    std::size_t at = 1;
    if (at < text.size() && text[at] == '/') {
        tag.closing = true;
        ++at;
    }
    // The name must start with an ASCII letter, so "< b>" and "<1>" are no tags.
    if (at >= text.size() || !isAsciiLetter(text[at])) return false;
    std::size_t nameEnd = at;
    while (nameEnd < text.size() && isNameCharacter(text[nameEnd])) ++nameEnd;
    // A name running to the end of the text, with no ">" after it, makes no tag.
    if (nameEnd >= text.size()) return false;
    std::size_t end;  // the ">"
    char after = text[nameEnd];
    // Only ">", a space or "/" may end the name; a tab or line feed after it makes no tag.
    if (after == '>') {
        end = nameEnd;
    } else if (after == ' ' || after == '/') {
        // The search stops at a "<" or a line feed too, which end the tag's chances: searching on to
        // a ">" far behind them, at every "<" of a text, would grow with the square of its length.
        std::size_t close = text.find_first_of("<>\n", nameEnd);
        if (close == std::string_view::npos || text[close] != '>') return false;
        auto between = text.substr(nameEnd, close - nameEnd);
        auto attributes = Text::trimmedSpaces(between);
        // "<br/>" leaves attributes "/", so it is self-closing with no attributes. "<a / x>" keeps
        // a leading "/" and is rejected.
        if (!attributes.empty() && attributes.back() == '/') {
            tag.selfClosing = true;
            attributes.pop_back();
            attributes = Text::trimmedSpaces(attributes);
        } else if (!attributes.empty() && attributes.front() == '/') {
            return false;
        }
        tag.attributes = std::move(attributes);
        end = close;
    } else {
        return false;
    }
    tag.name.assign(text.substr(at, nameEnd - at));
    for (char& c : tag.name) c = lower(c);
    // Inline names are checked first, so "<br/>" stays inline, while "<foo/>" is transparent and
    // "<foo>" a block.
    if (contains(inlineNames, tag.name))
        tag.kind = Kind::inlineTag;
    else if (tag.name == "details")
        tag.kind = Kind::details;
    else if (tag.selfClosing || contains(transparentNames, tag.name))
        tag.kind = Kind::transparent;
    else
        tag.kind = Kind::block;
    tag.bytes = end + 1;
    // `bytes` covers the tag up to and including ">"; `length` counts those bytes as characters.
    tag.length = Text::characterCount(text.substr(0, tag.bytes));
    return true;
}

}

std::optional<MarkdownTag> MarkdownTag::parse(std::string_view text) {
    // Read in place: the tag is returned where it was built, its strings never moved.
    std::optional<MarkdownTag> tag(std::in_place);
    if (!read(text, *tag)) tag.reset();
    return tag;
}

bool MarkdownTag::mayBeNamed(std::string_view text, std::string_view name) {
    // Expects `text` to start with "<" and `name` to be in lower case. "<Details open>" matches
    // "details"; "<detailsx>" does not.
    const std::size_t at = text.starts_with("</") ? 2 : 1;
    if (text.size() < at + name.size()) return false;
    for (std::size_t index = 0; index < name.size(); ++index)
        if (lower(text[at + index]) != name[index]) return false;
    return text.size() == at + name.size() || !isNameCharacter(text[at + name.size()]);
}

std::optional<MarkdownTag::Found> MarkdownTag::next(std::string_view name, std::string_view text) {
    // Tries every "<" in turn. One that passes the quick check but fails the full read, such as
    // "<details" followed by a line feed, is passed over. Returns the first opening or closing tag
    // with that name, with its offset in `text`.
    for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
        if (!mayBeNamed(text.substr(at), name)) continue;
        auto tag = parse(text.substr(at));
        if (tag && tag->name == name) return Found{at, tag->bytes, tag->closing};
    }
    return std::nullopt;
}

// The name is split at "_", "-", ".", ":" and spaces, then the first present attribute among name,
// title, path, file and id is appended. For example, "tool-call" with path="a.txt" gives "Tool
// call · a.txt".
std::string MarkdownTag::label() const {
    std::string words;
    std::string word;
    auto endWord = [&] {
        if (word.empty()) return;
        if (!words.empty()) words += ' ';
        words += word;
        word.clear();
    };
    for (char c : name) {
        if (c == '_' || c == '-' || c == '.' || c == ':' || c == ' ')
            endWord();
        else
            word += c;
    }
    endWord();
    words = Text::withFirstUpper(words);
    for (auto key : {"name", "title", "path", "file", "id"})
        if (auto value = attribute(key)) return words + " \u00B7 " + *value;
    return words;
}

std::optional<std::string> MarkdownTag::attribute(std::string_view key) const {
    std::string needle;
    for (char c : key) needle += lower(c);
    needle += '=';
    // The first place where the attributes, read in lower case, hold the needle.
    auto found = std::search(attributes.begin(), attributes.end(), needle.begin(), needle.end(),
                             [](char written, char wanted) { return lower(written) == wanted; });
    if (found == attributes.end()) return std::nullopt;
    auto at = static_cast<std::size_t>(found - attributes.begin());
    // Only the first case-insensitive occurrence of "key=" is considered, and it counts only at
    // the start or after a space. The "=" must follow the key directly.
    if (at > 0 && attributes[at - 1] != ' ') return std::nullopt;
    std::string_view rest = std::string_view(attributes).substr(at + needle.size());
    if (rest.empty()) return std::nullopt;
    std::string_view value;
    // A quoted value ends at the same quote, or runs to the end if unclosed; an unquoted one ends
    // at the next space. With attributes `title="A b" alt=logo`, "ALT" gives "logo" and "title"
    // gives "A b". An empty value gives nullopt.
    if (rest[0] == '"' || rest[0] == '\'') {
        auto close = rest.find(rest[0], 1);
        value = rest.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
    } else {
        value = rest.substr(0, rest.find(' '));
    }
    if (value.empty()) return std::nullopt;
    return std::string(value);
}
