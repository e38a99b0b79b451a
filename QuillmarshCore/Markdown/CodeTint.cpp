/*
 * Splits a code block into text pieces, each tagged with a colour kind or left untinted. `pieces`
 * picks the path from the lowercased language name: a single plain piece, one kind per line for
 * diffs, or a tokenizer over the characters `Text::characters` yields. All output goes through a
 * `Builder`, which drops empty text and merges neighbours of the same kind. The tokenizer sends
 * everything between tinted spans out as untinted runs, so the pieces joined give back the input.
 */
#include "QuillmarshCore/Markdown/CodeTint.h"

#include "Platform/Text.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace CodeTint {

namespace {

// The count is in characters from `Text::characterCount`; a text of exactly 39,999 is still
// tinted.
constexpr std::size_t mostCharacters = 39'999;  // longer texts are not worth the tokenizer's time

constexpr std::array<std::string_view, 12> plainLanguages = {
    "text", "txt", "plain", "plaintext", "md", "markdown", "html", "xml", "console", "log", "output", "csv"};
// These languages take `#` as their comment mark.
constexpr std::array<std::string_view, 19> hashLanguages = {
    "bash", "sh",         "shell",    "zsh",  "python", "py",   "ruby", "rb",  "yaml", "yml",
    "toml", "dockerfile", "makefile", "make", "r",      "perl", "env",  "ini", "conf"};
// These languages take `--` comments and match words case-insensitively against `sqlKeywords`,
// including lua and haskell.
constexpr std::array<std::string_view, 8> dashLanguages = {"sql",   "psql",   "postgres", "postgresql",
                                                           "mysql", "sqlite", "lua",      "haskell"};
// Matched case-sensitively, so "None" is a keyword and "none" is not.
constexpr std::array<std::string_view, 77> keywords = {
    "const",    "let",       "var",    "function",   "return", "if",        "else",    "for",        "while",
    "import",   "from",      "export", "default",    "async",  "await",     "class",   "struct",     "enum",
    "protocol", "extension", "func",   "guard",      "switch", "case",      "break",   "continue",   "try",
    "catch",    "throw",     "throws", "new",        "type",   "interface", "extends", "implements", "public",
    "private",  "static",    "def",    "elif",       "lambda", "None",      "True",    "False",      "true",
    "false",    "null",      "nil",    "undefined",  "in",     "of",        "do",      "then",       "fi",
    "done",     "esac",      "fn",     "pub",        "impl",   "use",       "mod",     "match",      "package",
    "defer",    "void",      "typeof", "instanceof", "yield",  "with",      "as",      "is",         "not",
    "and",      "or",        "self",   "this",       "super"};
constexpr std::array<std::string_view, 42> sqlKeywords = {
    "select", "from",   "where", "alter",  "table",  "add",     "column",       "create",     "index",   "on",    "not",
    "null",   "insert", "into",  "values", "update", "set",     "delete",       "join",       "left",    "inner", "and",
    "or",     "is",     "as",    "drop",   "unique", "primary", "key",          "references", "default", "order", "by",
    "group",  "limit",  "begin", "commit", "if",     "exists",  "concurrently", "constraint", "foreign"};

template <std::size_t N>
bool member(const std::array<std::string_view, N>& set, std::string_view word) {
    return std::find(set.begin(), set.end(), word) != set.end();
}

class Builder {
public:
    // Merging also joins two untinted runs, so a line feed and the untinted line after it become
    // one piece.
    void add(std::string_view text, std::optional<Kind> kind) {
        if (text.empty()) return;
        if (!pieces_.empty() && pieces_.back().kind == kind)
            pieces_.back().text += text;
        else
            pieces_.push_back({std::string(text), kind});
    }
    std::vector<Piece> take() { return std::move(pieces_); }

private:
    std::vector<Piece> pieces_;
};

// `substr` clamps to the text, so a text shorter than the prefix compares unequal.
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

void tintDiff(std::string_view text, Builder& out) {
    std::size_t from = 0;
    while (true) {
        auto end = text.find('\n', from);
        auto line = text.substr(from, end == std::string_view::npos ? end : end - from);
        std::optional<Kind> kind;
        // The three-character marks are checked before "+" and "-", so "+++" and "---" headers
        // become meta rather than added or removed.
        if (startsWith(line, "+++") || startsWith(line, "---") || startsWith(line, "@@") || startsWith(line, "diff ") ||
            startsWith(line, "index "))
            kind = Kind::meta;
        else if (startsWith(line, "+"))
            kind = Kind::added;
        else if (startsWith(line, "-"))
            kind = Kind::removed;
        out.add(line, kind);
        // The last line has no line feed; a trailing feed leaves an empty last line, which `add`
        // drops.
        if (end == std::string_view::npos) return;
        out.add("\n", std::nullopt);
        from = end + 1;
    }
}

// A line feed ends comments and quoted strings; CRLF is a single character of its own.
bool isLineFeed(std::string_view character) { return character == "\n" || character == "\r\n"; }

bool isAsciiDigit(std::string_view character) {
    return character.size() == 1 && character[0] >= '0' && character[0] <= '9';
}

// Letters, dots and underscores continue a number once a digit has started it, so "0x1F", "1.5e3"
// and "1_000" each stay one number.
bool isNumberPart(std::string_view character) {
    if (character.size() != 1) return false;
    char c = character[0];
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '_';
}

// `pending` marks where the current untinted run began. Words that are not keywords, unterminated
// quotes and other characters advance `at` without emitting, and stay in that run until the next
// tinted span flushes it.
void tintCode(std::string_view text, std::string_view mark, bool sql, Builder& out) {
    auto characters = Text::characters(text);
    const std::size_t count = characters.size();
    // The text of characters [from, to), as one view into `text`.
    auto span = [&](std::size_t from, std::size_t to) {
        if (from >= to) return std::string_view();
        // Relies on each character being a view into `text`, so pointer differences give byte
        // offsets.
        auto begin = characters[from].data() - text.data();
        auto end = characters[to - 1].data() + characters[to - 1].size() - text.data();
        return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
    };
    auto startsHere = [&](std::size_t at, std::string_view what) {
        for (std::size_t k = 0; k < what.size(); ++k)
            if (at + k >= count || characters[at + k] != what.substr(k, 1)) return false;
        return true;
    };
    std::size_t pending = 0;  // first character of the untinted run
    auto flush = [&](std::size_t at) {
        out.add(span(pending, at), std::nullopt);
        pending = at;
    };
    auto emit = [&](std::size_t from, std::size_t to, Kind kind) {
        flush(from);
        out.add(span(from, to), kind);
        pending = to;
    };
    std::size_t at = 0;
    while (at < count) {
        auto c = characters[at];
        // `#` counts only at the start, or after a space or a line feed, so "$#" in shell is not a
        // comment. The comment stops before the line feed.
        if (startsHere(at, mark) &&
            (mark != "#" || at == 0 || characters[at - 1] == " " || isLineFeed(characters[at - 1]))) {
            std::size_t end = at;
            while (end < count && !isLineFeed(characters[end])) ++end;
            emit(at, end, Kind::comment);
            at = end;
            continue;
        }
        // Only `//` languages get block comments. An unclosed one runs to the end, and the `min`
        // keeps `end` within `count`.
        if (mark == "//" && startsHere(at, "/*")) {
            std::size_t end = at + 2;
            while (end < count && !startsHere(end, "*/")) ++end;
            end = std::min(count, end + 2);
            emit(at, end, Kind::comment);
            at = end;
            continue;
        }
        if (c == "\"" || c == "'" || c == "`") {
            std::size_t end = at + 1;
            bool found = false;
            while (end < count) {
                // A backslash skips the next character, so an escaped quote does not close the
                // string.
                if (characters[end] == "\\") {
                    end += 2;
                    continue;
                }
                if (characters[end] == c) {
                    found = true;
                    break;
                }
                // Only backtick strings may span lines; other quotes stop at a line feed unclosed.
                if (c != "`" && isLineFeed(characters[end])) break;
                ++end;
            }
            if (found) {
                emit(at, end + 1, Kind::string);
                at = end + 1;
            } else {
                // An unclosed quote leaves only itself untinted, and scanning resumes right after
                // it, so its contents can still be tinted.
                ++at;
            }
            continue;
        }
        if (c == "_" || Text::isLetter(c)) {
            std::size_t end = at + 1;
            // Digits continue a word, so "x1" is one word and its digit is never tinted as a
            // number.
            while (end < count &&
                   (characters[end] == "_" || Text::isLetter(characters[end]) || Text::isNumber(characters[end])))
                ++end;
            auto word = span(at, end);
            // For SQL the word is lowercased first, so "SELECT" matches "select".
            bool keyword = sql ? member(sqlKeywords, Text::lowercased(word)) : member(keywords, word);
            if (keyword) emit(at, end, Kind::keyword);
            at = end;
            continue;
        }
        if (isAsciiDigit(c)) {
            std::size_t end = at + 1;
            while (end < count && isNumberPart(characters[end])) ++end;
            emit(at, end, Kind::number);
            at = end;
            continue;
        }
        ++at;
    }
    // Sends out the untinted run after the last tinted span.
    flush(count);
}

}

std::vector<Piece> pieces(std::string_view text, const std::optional<std::string>& language) {
    auto name = Text::lowercased(language.value_or(""));
    // An empty text in the plain case still gives one empty piece, while the tinted paths give
    // none.
    if (name.empty() || member(plainLanguages, name) || Text::characterCount(text) > mostCharacters)
        return {Piece{std::string(text), std::nullopt}};
    Builder out;
    if (name == "diff" || name == "patch") {
        tintDiff(text, out);
    } else {
        bool dashes = member(dashLanguages, name);
        std::string_view mark = member(hashLanguages, name) ? "#" : dashes ? "--" : "//";
        tintCode(text, mark, dashes, out);
    }
    return out.take();
}

}
