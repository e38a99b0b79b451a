#pragma once
// The small YAML subset a repository writes its harness file in: block maps and lists laid out
// by indentation, one-line flow lists and maps, plain, single- and double-quoted scalars,
// booleans, numbers, nulls and comments. Every value remembers its source line so that the
// harness validator can name it. Anything outside the subset reads as plain text or fails with
// a `HarnessYAML::Failure`. There is no writer.
//
// A character is a user-perceived character (grapheme cluster) and white space is anything
// Unicode calls white space, so a tab indents exactly like a space. Nesting is limited to 32
// levels, which bounds the recursion for any input.
#include <cstddef>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace HarnessYAML {

struct Node;
struct Entry;
using List = std::vector<Node>;
using Map = std::vector<Entry>;  // no two entries share a key

struct Value {
    std::variant<std::nullptr_t, bool, double, std::string, List, Map> storage;

    static Value null() { return {nullptr}; }
    static Value boolean(bool value) { return {value}; }
    static Value number(double value) { return {value}; }
    static Value string(std::string value) { return {std::move(value)}; }
    static Value list(List items) { return {std::move(items)}; }
    static Value map(Map entries) { return {std::move(entries)}; }

    bool isNull() const { return std::holds_alternative<std::nullptr_t>(storage); }
    const bool* asBool() const { return std::get_if<bool>(&storage); }
    const double* asNumber() const { return std::get_if<double>(&storage); }
    const std::string* asString() const { return std::get_if<std::string>(&storage); }
    const List* asList() const { return std::get_if<List>(&storage); }
    const Map* asMap() const { return std::get_if<Map>(&storage); }

    // On a map, the node of the last entry with this key; nothing otherwise.
    const Node* operator[](std::string_view key) const;

    bool operator==(const Value&) const = default;
};

struct Node {
    Value value;
    int line = 0;  // 1-based source line the value was read from
    bool operator==(const Node&) const = default;
};

struct Entry {
    std::string key;
    Node node;
    bool operator==(const Entry&) const = default;
};

// what() reads "line 3: expected “key: value”.".
class Failure : public std::runtime_error {
public:
    Failure(int line, std::string reason);
    int line() const { return line_; }
    const std::string& reason() const { return reason_; }
    bool operator==(const Failure& other) const { return line_ == other.line_ && reason_ == other.reason_; }

private:
    int line_;
    std::string reason_;
};

// One character is one grapheme cluster of UTF-8 text, viewed in the text it came from.
using Character = std::string_view;
using Characters = std::span<const Character>;

// The document of a whole text; an empty text (or only comments) is an empty map.
Value parse(std::string_view text);

// One inline value (scalar or flow collection) of `characters`, read at `depth`.
Value scalar(Characters characters, int line, int depth);

// `characters` without their comment: a "#" opens one at the start of the line or after white
// space, unless it is inside a quoted run. The result is a prefix of the argument.
Characters stripComment(Characters characters);

// The index of the first ":" outside a quoted run that ends the text or is followed by a space.
std::optional<std::size_t> keySeparator(Characters characters);

// The text form of a number: whole numbers below 10^15 without a fraction, others shortest.
std::string plain(double number);

}
