/*
 * Turns JSON5 text into JSON text in one left-to-right pass and hands the result to the strict
 * JSON parser. `Rewriter::run` reads one token at a time and dispatches on its first character to
 * `string`, `number` or `identifier`; each appends JSON to `out_` and advances `at_`, and
 * `skipBlanks` runs before every token. The rewriter changes only what it must rewrite, so
 * brackets, colons and commas pass through unchecked, and `Json::tryParse` refuses whatever is
 * still invalid.
 */
#include "Platform/Json5.h"

#include "Platform/Json.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>

namespace Json5 {
namespace {

// Rewrites JSON5 as JSON, token by token; the JSON parser then checks the structure.
class Rewriter {
public:
    explicit Rewriter(std::string_view text) : text_(text) {}

    // Returns the whole JSON text once the input is used up, or nothing as soon as one token
    // cannot be rewritten, such as an unterminated string or comment or a character that starts no
    // token.
    std::optional<std::string> run() {
        while (true) {
            if (!skipBlanks()) return std::nullopt;
            if (at_ >= text_.size()) return out_;
            char c = text_[at_];
            if (c == '"' || c == '\'') {
                if (!string(c)) return std::nullopt;
            } else if (c == ',') {
                ++at_;
                // Looks past blanks and comments to find what follows the comma, so "[1, 2, ]"
                // becomes "[1,2]"; when no closing bracket follows, the position is restored and
                // those blanks are skipped again on the next turn.
                auto save = at_;
                if (!skipBlanks()) return std::nullopt;
                if (at_ < text_.size() && (text_[at_] == '}' || text_[at_] == ']')) continue;  // trailing comma
                at_ = save;
                out_ += ',';
            } else if (c == '{' || c == '}' || c == '[' || c == ']' || c == ':') {
                out_ += c;
                ++at_;
            } else if (c == '+' || c == '-' || c == '.' || std::isdigit(static_cast<unsigned char>(c))) {
                if (!number()) return std::nullopt;
            } else if (isIdentifierStart(c)) {
                identifier();
            } else {
                return std::nullopt;
            }
        }
    }

private:
    static bool isIdentifierStart(char c) {
        return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '$';
    }

    // Skips white space and comments; false for a comment that never ends.
    bool skipBlanks() {
        while (at_ < text_.size()) {
            char c = text_[at_];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
                ++at_;
            } else if (text_.substr(at_, 2) == "//") {
                // A line comment stops before its line feed, which is then skipped as white space;
                // a last line without one ends at the end of the text.
                auto end = text_.find('\n', at_);
                at_ = end == std::string_view::npos ? text_.size() : end;
            } else if (text_.substr(at_, 2) == "/*") {
                auto end = text_.find("*/", at_ + 2);
                if (end == std::string_view::npos) return false;
                at_ = end + 2;
            } else if (text_.substr(at_, 3) == "\xEF\xBB\xBF" || text_.substr(at_, 2) == "\xC2\xA0" ||
                       text_.substr(at_, 3) == "\xE2\x80\xA8" || text_.substr(at_, 3) == "\xE2\x80\xA9") {
                // These byte sequences are skipped like white space; only the two-byte one begins
                // with \xC2, so that byte chooses the step.
                at_ += text_[at_] == '\xC2' ? 2 : 3;
            } else {
                break;
            }
        }
        return true;
    }

    // Only the quote that opened the string closes it; the output is always double-quoted, so a
    // bare double quote inside a single-quoted string has to be escaped.
    bool string(char quote) {
        ++at_;
        out_ += '"';
        while (at_ < text_.size()) {
            char c = text_[at_++];
            if (c == quote) {
                out_ += '"';
                return true;
            }
            if (c == '\\') {
                if (at_ >= text_.size()) return false;
                char next = text_[at_++];
                if (next == '\n') continue;  // an escaped line break joins the lines
                if (next == '\r') {
                    if (at_ < text_.size() && text_[at_] == '\n') ++at_;
                    continue;
                }
                if (next == '\'')
                    out_ += '\'';
                else if (next == 'v')
                    out_ += "\\u000b";
                else if (next == '0')
                    out_ += "\\u0000";
                else if (std::string_view("\"\\/bfnrtu").find(next) != std::string_view::npos)
                    (out_ += '\\') += next;
                else
                    out_ += next;  // any other escaped character stands for itself
            } else if (c == '"') {
                out_ += "\\\"";
            } else if (c == '\n' || c == '\r') {
                // An unescaped line break fails the rewrite; only the escaped form above joins
                // lines.
                return false;
            } else if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out_ += escaped;
            } else {
                out_ += c;
            }
        }
        // The text ended before the closing quote.
        return false;
    }

    // A "+" is dropped; a "-" is written back in front of the rewritten digits.
    bool number() {
        bool negative = false;
        if (text_[at_] == '+' || text_[at_] == '-') negative = text_[at_++] == '-';
        auto start = at_;
        if (text_.substr(at_, 2) == "0x" || text_.substr(at_, 2) == "0X") {
            at_ += 2;
            auto digits = at_;
            while (at_ < text_.size() && std::isxdigit(static_cast<unsigned char>(text_[at_]))) ++at_;
            std::uint64_t value = 0;
            // Hexadecimal digits are read into 64 bits and written in decimal, so "-0x1F" becomes
            // "-31"; no digits or a value past 64 bits fails.
            auto [end, error] = std::from_chars(text_.data() + digits, text_.data() + at_, value, 16);
            if (digits == at_ || error != std::errc()) return false;
            out_ += (negative ? "-" : "") + std::to_string(value);
            return true;
        }
        // Letters are collected with the digits, so an exponent stays whole and "Infinity" or
        // "NaN" reaches the JSON parser, which refuses them; a sign is taken only right after "e"
        // or "E", as in "1e-5".
        while (at_ < text_.size() &&
               (std::isalnum(static_cast<unsigned char>(text_[at_])) || text_[at_] == '.' ||
                ((text_[at_] == '+' || text_[at_] == '-') && (text_[at_ - 1] == 'e' || text_[at_ - 1] == 'E'))))
            ++at_;
        std::string number(text_.substr(start, at_ - start));
        // JSON needs a digit on each side of the point: ".5" becomes "0.5", "5." becomes "5.0" and
        // "5.e3" becomes "5.0e3".
        if (number.starts_with('.')) number.insert(0, "0");
        auto point = number.find('.');
        if (point != std::string::npos &&
            (point + 1 == number.size() || !std::isdigit(static_cast<unsigned char>(number[point + 1]))))
            number.insert(point + 1, "0");
        out_ += (negative ? "-" : "") + number;
        return true;
    }

    void identifier() {
        auto start = at_;
        while (at_ < text_.size() &&
               (std::isalnum(static_cast<unsigned char>(text_[at_])) || text_[at_] == '_' || text_[at_] == '$'))
            ++at_;
        auto word = text_.substr(start, at_ - start);
        if (word == "true" || word == "false" || word == "null") {
            out_ += word;
            return;
        }
        // An unquoted key; anything else (Infinity, NaN, a stray word) fails in the JSON parser.
        (out_ += '"').append(word) += '"';
        // Peeks past blanks for the colon that makes the word a key, then returns to the word's
        // end; an appended "!" cannot be valid JSON, so "{a: b}" is refused because of the value
        // b.
        auto save = at_;
        skipBlanks();
        if (at_ >= text_.size() || text_[at_] != ':') out_ += "!";  // not a key: make the JSON invalid
        at_ = save;
    }

    // `text_` does not own its characters, so the text must outlive the Rewriter; `at_` indexes
    // the next character to read.
    std::string_view text_;
    size_t at_ = 0;
    std::string out_;
};

}

std::optional<Json::Value> parse(std::string_view text) {
    auto json = Rewriter(text).run();
    if (!json) return std::nullopt;
    return Json::tryParse(*json);
}

}
