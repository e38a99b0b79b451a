/*
 * Parses a small YAML subset into Value trees: block maps and lists laid out by indentation,
 * one-line flow lists and maps, quoted and plain scalars, booleans, null and decimal numbers.
 * Parser normalises line endings, splits the text into characters and drops comments and blank
 * lines. block then consumes the Line list through the cursor next_, recursing for deeper indents.
 * Inline values go through scalar, which hands brackets to flow; flow splits at top-level commas
 * with splitTop and calls scalar again for each piece, and both paths count depth toward
 * maximumDepth. Every error is a Failure carrying the source line number.
 */
#include "QuillmarshCore/Harness/HarnessYAML.h"

#include "Platform/Text.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <unordered_map>

namespace HarnessYAML {

namespace {

constexpr int maximumDepth = 32;

bool isSpace(Character character) { return Text::isWhiteSpace(character); }

// Whether the characters spell `word` exactly.
bool is(Characters characters, std::string_view word) {
    std::size_t offset = 0;
    for (Character character : characters) {
        if (word.substr(offset, character.size()) != character) return false;
        offset += character.size();
    }
    return offset == word.size();
}

std::string joined(Characters characters) {
    std::string text;
    for (Character character : characters) text += character;
    return text;
}

Characters trimmed(Characters characters) {
    std::size_t start = 0;
    std::size_t end = characters.size();
    while (start < end && isSpace(characters[start])) ++start;
    while (end > start && isSpace(characters[end - 1])) --end;
    return characters.subspan(start, end - start);
}

bool isQuote(Character character) { return character == "'" || character == "\""; }

std::string nestingReason() { return "nested more than " + std::to_string(maximumDepth) + " levels deep."; }

// Builds a map in which a repeated key keeps only its last value, in the place of its last
// occurrence, in time linear in the number of entries.
class MapBuilder {
public:
    void add(std::string key, Node node) {
        // try_emplace records the index for a new key. For a repeat, the earlier slot is emptied
        // and the key points at the new one, so a: 1, b: 2, a: 3 gives b: 2, a: 3.
        auto [place, inserted] = latest_.try_emplace(key, entries_.size());
        if (!inserted) {
            entries_[place->second].reset();
            place->second = entries_.size();
        }
        entries_.push_back(Entry{std::move(key), std::move(node)});
    }
    Value finish() {
        Map map;
        map.reserve(latest_.size());
        for (auto& entry : entries_)
            if (entry) map.push_back(std::move(*entry));
        return Value::map(std::move(map));
    }

private:
    std::vector<std::optional<Entry>> entries_;
    std::unordered_map<std::string, std::size_t> latest_;
};

// The quoted-run rule shared by comments, key separators and flow splitting: outside a run an
// apostrophe or double quote opens one that ends at the next same character; no escapes.
class QuotedRuns {
public:
    // Feeds one character; true when it lies outside any run (and opens none).
    bool outside(Character character) {
        // Inside a run only the quote that opened it closes it, so a double quote inside an
        // apostrophe run is plain text.
        if (!open_.empty()) {
            if (character == open_) open_ = {};
            return false;
        }
        if (isQuote(character)) {
            open_ = character;
            return false;
        }
        return true;
    }

private:
    Character open_;  // the quote that opened the current run; empty outside a run
};

// Accepts an optional minus, digits, and an optional fraction with digits: "-12.5" and "007"
// qualify, while "+1", ".5", "1." and "1e3" do not and stay strings.
bool isNumber(Characters characters) {
    std::size_t index = 0;
    if (index < characters.size() && characters[index] == "-") ++index;
    auto digits = [&] {
        std::size_t start = index;
        while (index < characters.size() && characters[index].size() == 1 && characters[index][0] >= '0' &&
               characters[index][0] <= '9')
            ++index;
        return index > start;
    };
    if (!digits()) return false;
    if (index == characters.size()) return true;
    if (characters[index] != ".") return false;
    ++index;
    return digits() && index == characters.size();
}

double numberValue(const std::string& text) {
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range) {
        // Only digits reach here, so the value is either too large or too close to zero.
        bool negative = text.front() == '-';
        // With no dot, find returns npos, so any nonzero digit means large. A fraction with
        // hundreds of leading zeros becomes 0 and a 400-digit integer becomes infinity, each
        // keeping its sign.
        bool large = text.find_first_of("123456789") < text.find('.');
        double magnitude = large ? std::numeric_limits<double>::infinity() : 0.0;
        return negative ? -magnitude : magnitude;
    }
    return value;
}

std::vector<Characters> splitTop(Characters characters) {
    std::vector<Characters> pieces;
    QuotedRuns runs;
    long nesting = 0;
    std::size_t start = 0;
    for (std::size_t index = 0; index < characters.size(); ++index) {
        Character character = characters[index];
        // Quoted runs are skipped whole, so commas and brackets inside quotes never split.
        if (!runs.outside(character)) continue;
        if (character == "{" || character == "[") {
            ++nesting;
        } else if (character == "}" || character == "]") {
            --nesting;
        } else if (character == "," && nesting == 0) {
            // Only commas at nesting 0 split, so "[a, [b, c]]" gives two pieces.
            pieces.push_back(characters.subspan(start, index - start));
            start = index + 1;
        }
    }
    Characters last = characters.subspan(start);
    // A blank final piece is dropped, so "[a, b,]" gives two items and "[]" none; a blank piece
    // between commas stays and becomes null.
    if (!trimmed(last).empty()) pieces.push_back(last);
    return pieces;
}

std::string key(Characters characters, int line) {
    // Keys go through the same scalar rules at depth 0 and then back to text: true becomes "true"
    // and 1.0 becomes "1", so 1 and 1.0 name the same key, and quoted keys lose their quotes.
    Value value = scalar(trimmed(characters), line, 0);
    if (value.isNull()) throw Failure(line, "there is no key before the “:”.");
    if (value.asList() || value.asMap()) throw Failure(line, "a key must be plain text, not a list or a map.");
    if (const bool* flag = value.asBool()) return *flag ? "true" : "false";
    if (const double* number = value.asNumber()) return plain(*number);
    return std::move(std::get<std::string>(value.storage));
}

Value flow(Characters characters, int line, int depth) {
    if (depth >= maximumDepth) throw Failure(line, nestingReason());
    Characters text = trimmed(characters);
    // At least two characters are needed for a separate closing bracket, so a lone "[" fails here.
    bool closed = text.size() >= 2;
    // scalar calls this only for text starting with "[" or "{", so anything that is not a list is
    // a map.
    if (text.front() == "[") {
        if (!closed || text.back() != "]") throw Failure(line, "a list opened with “[” isn't closed on the same line.");
        List items;
        for (Characters piece : splitTop(text.subspan(1, text.size() - 2)))
            items.push_back(Node{scalar(piece, line, depth + 1), line});
        return Value::list(std::move(items));
    }
    if (!closed || text.back() != "}") throw Failure(line, "a map opened with “{” isn't closed on the same line.");
    MapBuilder map;
    for (Characters rawPiece : splitTop(text.subspan(1, text.size() - 2))) {
        Characters piece = trimmed(rawPiece);
        // As in block maps, a key needs ": " or a trailing ":", so "{a:1}" fails while "{a: 1}"
        // parses.
        auto separator = keySeparator(piece);
        if (!separator) throw Failure(line, "“" + joined(piece) + "” inside { } isn't “key: value”.");
        std::string name = key(piece.first(*separator), line);
        map.add(std::move(name), Node{scalar(piece.subspan(*separator + 1), line, depth + 1), line});
    }
    return map.finish();
}

struct Line {
    std::size_t indent = 0;
    Characters text;  // after the indent, without comment and trailing white space; never empty
    int number = 0;
};

class Parser {
public:
    explicit Parser(std::string_view source) {
        text_.reserve(source.size());
        for (std::size_t i = 0; i < source.size(); ++i) {
            // "\r\n" and a lone "\r" both become one "\n", so each line ending is counted once.
            if (source[i] == '\r') {
                text_ += '\n';
                if (i + 1 < source.size() && source[i + 1] == '\n') ++i;
            } else {
                text_ += source[i];
            }
        }
        // lines_ keep spans into characters_, so characters_ must not change after this.
        characters_ = Text::characters(text_);
        Characters all(characters_);
        int number = 1;
        std::size_t start = 0;
        // Running to index == size flushes the last line even without a final newline. Numbers
        // count every line, blank ones too, so errors point at the source line.
        for (std::size_t index = 0; index <= all.size(); ++index) {
            if (index < all.size() && all[index] != "\n") continue;
            addLine(all.subspan(start, index - start), number++);
            start = index + 1;
        }
    }

    Value document() {
        if (lines_.empty()) return Value::map({});
        Value value = block(lines_.front().indent, 0);
        // A leftover line sits at an indent that no open block matched, for example a line less
        // indented than the first.
        if (next_ < lines_.size())
            throw Failure(lines_[next_].number, "this line's indentation doesn't line up with anything above it.");
        return value;
    }

private:
    void addLine(Characters raw, int number) {
        // Comments are cut before trimming and lines left blank are dropped, so blank and comment
        // lines never end a block.
        Characters text = stripComment(raw);
        while (!text.empty() && isSpace(text.back())) text = text.first(text.size() - 1);
        // Each white-space character counts as one column, a tab the same as a space.
        std::size_t indent = 0;
        while (indent < text.size() && isSpace(text[indent])) ++indent;
        if (indent == text.size()) return;
        lines_.push_back(Line{indent, text.subspan(indent), number});
    }

    static bool startsList(Characters text) {
        // A bare "-" or "- " starts a list; "-5" and "-x" do not.
        return is(text, "-") || (text.size() >= 2 && text[0] == "-" && text[1] == " ");
    }

    bool atIndent(std::size_t indent) const { return next_ < lines_.size() && lines_[next_].indent == indent; }

    Value block(std::size_t indent, int depth) {
        const Line& first = lines_[next_];
        if (depth >= maximumDepth) throw Failure(first.number, nestingReason());
        if (startsList(first.text)) {
            List items;
            while (atIndent(indent) && lines_[next_].text.front() == "-") {
                const Line& line = lines_[next_++];
                Characters item = trimmed(line.text.subspan(1));
                // Text after the dash is always a scalar, so "- a: 1" is the string "a: 1"; a map
                // item needs a bare dash with the map indented below it.
                if (!item.empty())
                    items.push_back(Node{scalar(item, line.number, depth + 1), line.number});
                else if (next_ < lines_.size() && lines_[next_].indent > indent)
                    items.push_back(Node{block(lines_[next_].indent, depth + 1), line.number});
                else
                    items.push_back(Node{Value::null(), line.number});
            }
            return Value::list(std::move(items));
        }
        MapBuilder map;
        while (atIndent(indent)) {
            const Line& line = lines_[next_++];
            auto separator = keySeparator(line.text);
            // Every line of a map block needs a key separator; a stray scalar line fails here.
            if (!separator) throw Failure(line.number, "expected “key: value”.");
            std::string name = key(line.text.first(*separator), line.number);
            Characters valueText = trimmed(line.text.subspan(*separator + 1));
            Value value = Value::null();
            if (!valueText.empty()) {
                value = scalar(valueText, line.number, depth + 1);
            } else if (next_ < lines_.size()) {
                const Line& below = lines_[next_];
                // A list may sit at the key's own indent, as in "tags:" followed by "- a" lines;
                // the list stops at the next non-dash line, and the map carries on from there.
                bool listAtKeyIndent =
                    below.indent == indent && below.text.size() >= 2 && below.text[0] == "-" && below.text[1] == " ";
                if (below.indent > indent || listAtKeyIndent) value = block(below.indent, depth + 1);
            }
            map.add(std::move(name), Node{std::move(value), line.number});
        }
        return map.finish();
    }

    std::string text_;
    std::vector<Character> characters_;
    std::vector<Line> lines_;
    std::size_t next_ = 0;
};

}

// what() carries the "line N: " prefix, and reason_ keeps the bare sentence.
Failure::Failure(int line, std::string reason)
    : std::runtime_error("line " + std::to_string(line) + ": " + reason), line_(line), reason_(std::move(reason)) {}

const Node* Value::operator[](std::string_view key) const {
    const Map* map = asMap();
    if (!map) return nullptr;
    // Searching from the end returns the last entry with the key; a non-map or a missing key gives
    // null.
    for (auto entry = map->rbegin(); entry != map->rend(); ++entry)
        if (entry->key == key) return &entry->node;
    return nullptr;
}

Value parse(std::string_view text) { return Parser(text).document(); }

Value scalar(Characters characters, int line, int depth) {
    Characters text = trimmed(characters);
    // The checks run in order: null words, quoted strings, flow, then true and false in exact
    // case, numbers, and any other text as a plain string, so "True" and "1e3" stay strings.
    if (text.empty() || is(text, "~") || is(text, "null")) return Value::null();
    if (text.front() == "'" && text.back() == "'") {
        std::string result;
        for (std::size_t index = 1; index + 1 < text.size(); ++index) {
            result += text[index];
            // A doubled apostrophe is one apostrophe, so 'it''s' gives it's; the index + 2 bound
            // keeps the closing quote out of a pair.
            if (text[index] == "'" && index + 2 < text.size() && text[index + 1] == "'") ++index;
        }
        return Value::string(std::move(result));
    }
    // A lone double quote gets here too and fails: it opens a string it never closes.
    if (text.front() == "\"" && text.back() == "\"") {
        auto decoded = nlohmann::json::parse(joined(text), nullptr, /*allow_exceptions=*/false);
        if (!decoded.is_string())
            throw Failure(line, "a double-quoted value isn't a valid string. Check its quotes and backslashes.");
        return Value::string(decoded.get<std::string>());
    }
    if (text.front() == "{" || text.front() == "[") return flow(text, line, depth);
    if (is(text, "true")) return Value::boolean(true);
    if (is(text, "false")) return Value::boolean(false);
    if (isNumber(text)) return Value::number(numberValue(joined(text)));
    return Value::string(joined(text));
}

Characters stripComment(Characters characters) {
    QuotedRuns runs;
    for (std::size_t index = 0; index < characters.size(); ++index) {
        Character character = characters[index];
        if (!runs.outside(character)) continue;
        // A # starts a comment only at the start of the line or after white space, and only
        // outside quotes: "a#b" is kept, while "a #b" ends at a.
        if (character == "#" && (index == 0 || isSpace(characters[index - 1]))) return characters.first(index);
    }
    return characters;
}

std::optional<std::size_t> keySeparator(Characters characters) {
    QuotedRuns runs;
    for (std::size_t index = 0; index < characters.size(); ++index) {
        Character character = characters[index];
        if (!runs.outside(character)) continue;
        if (character == ":" && (index + 1 == characters.size() || characters[index + 1] == " ")) return index;
    }
    return std::nullopt;
}

std::string plain(double number) {
    // Whole numbers below 1e15 print as integers, so 3.0 gives "3" and -0.0 gives "0". Others take
    // the shortest round-trip form, 0.5 as "0.5" and 1e20 as "1e+20"; infinity passes the trunc
    // test but not the bound, so it goes to to_chars.
    if (std::trunc(number) == number && std::fabs(number) < 1e15) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(number));
        return buffer;
    }
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, number);
    return std::string(buffer, error == std::errc() ? end : buffer);
}

}
