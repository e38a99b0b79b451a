/*
 * Turns a JSON value into text. `write` recurses through objects and arrays, writing each member
 * on its own line indented two spaces more than its parent's line. `writeString` escapes texts and
 * keys. `tarn` starts the recursion at depth zero.
 */
#include "Platform/JSONEncoder.h"

#include "Platform/Json.h"
#include "Platform/Text.h"

namespace JSONEncoder {

namespace {

// Invalid UTF-8 is repaired before escaping, so every byte written is part of valid UTF-8.
void writeString(std::string& out, std::string_view raw) {
    // A text that is not valid UTF-8 would make the whole file unreadable on the next load.
    std::string text = Text::isValidUtf8(raw) ? std::string(raw) : Text::repairedUtf8(raw);
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '/': out += "\\/"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 15];
            } else {
                out += char(c);
            }
        }
    }
    out += '"';
}

void write(std::string& out, const Json::Value& value, int depth) {
    // At depth 1, members are indented four spaces and the closing bracket two.
    std::string inner(size_t(depth + 1) * 2, ' ');
    std::string closing(size_t(depth) * 2, ' ');
    if (value.is_object()) {
        // Empty objects and arrays stay on one line, with nothing between their brackets.
        if (value.empty()) return void(out += "{}");
        out += "{\n";
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first) out += ",\n";
            first = false;
            out += inner;
            writeString(out, it.key());
            out += " : ";
            write(out, it.value(), depth + 1);
        }
        out += "\n" + closing + "}";
    } else if (value.is_array()) {
        if (value.empty()) return void(out += "[]");
        out += "[\n";
        bool first = true;
        for (const auto& item : value) {
            if (!first) out += ",\n";
            first = false;
            out += inner;
            write(out, item, depth + 1);
        }
        out += "\n" + closing + "]";
    } else if (value.is_string()) {
        writeString(out, value.get_ref<const std::string&>());
    } else {
        out += value.dump();  // numbers, booleans and null as the shortest text that reads back the same
    }
}

}

std::string tarn(const Json::Value& value) {
    std::string out;
    write(out, value, 0);
    return out;
}

}
