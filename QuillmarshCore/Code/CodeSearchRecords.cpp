#include "QuillmarshCore/Code/CodeSearch.h"

#include "Platform/Crypto.h"
#include "Platform/Json.h"
#include "Platform/Text.h"

#include <cstdint>

namespace CodeSearch {
namespace {

// "text", or "bytes" as standard Base64 of raw bytes (ripgrep's form for what is not UTF-8).
std::optional<std::string> textOf(const Json::Value& data, std::string_view key) {
    auto found = data.find(key);
    if (found == data.end() || !found->is_object()) return std::nullopt;
    auto text = found->find("text");
    if (text != found->end() && text->is_string()) return text->get<std::string>();
    auto bytes = found->find("bytes");
    if (bytes == found->end() || !bytes->is_string()) return std::nullopt;
    auto decoded = Crypto::base64Decoded(bytes->get_ref<const std::string&>());
    if (!decoded) return std::nullopt;
    return Text::repairedUtf8(*decoded);
}

// A reader for the one shape ripgrep gives its match events, far cheaper than building a document
// for each line. It accepts only that exact shape; anything else (other key orders, white space,
// "bytes" forms, escapes it does not know, numbers it cannot hold) answers none, and the line
// goes to the general parser, so what is read stays what that parser would have read.
class MatchLine {
public:
    explicit MatchLine(std::string_view line) : line_(line) {}

    std::optional<Record> read() {
        Record record;
        std::vector<CodeSearchRange> ranges;
        std::int64_t offset = 0;
        if (!literal(R"({"type":"match","data":{"path":{"text":)") || !string(record.path) ||
            !literal(R"(},"lines":{"text":)") || !string(record.text) || !literal(R"(},"line_number":)") ||
            !number(record.line) || !literal(R"(,"absolute_offset":)") || !number(offset) ||
            !literal(R"(,"submatches":[)"))
            return std::nullopt;
        if (!literal("]")) {
            do {
                std::string matched;
                std::int64_t start = 0, end = 0;
                if (!literal(R"({"match":{"text":)") || !string(matched) || !literal(R"(},"start":)") ||
                    !number(start) || !literal(R"(,"end":)") || !number(end) || !literal("}"))
                    return std::nullopt;
                if (end >= start) ranges.push_back({start, end});
            } while (literal(","));
            if (!literal("]")) return std::nullopt;
        }
        if (!literal("}}") || at_ != line_.size()) return std::nullopt;
        if (record.path.starts_with("./")) record.path.erase(0, 2);
        record.byteRanges = std::move(ranges);
        return record;
    }

private:
    bool literal(std::string_view expected) {
        if (line_.substr(at_, expected.size()) != expected) return false;
        at_ += expected.size();
        return true;
    }

    // A whole number without sign, fraction or exponent that fits 63 bits.
    bool number(std::int64_t& into) {
        std::size_t start = at_;
        std::int64_t value = 0;
        while (at_ < line_.size() && line_[at_] >= '0' && line_[at_] <= '9') {
            if (value > (INT64_MAX - 9) / 10) return false;
            value = value * 10 + (line_[at_++] - '0');
        }
        if (at_ == start || (line_[start] == '0' && at_ - start > 1)) return false;
        into = value;
        return true;
    }

    // A string with the short escapes; a "\u" escape, a raw control character or bytes that are
    // not UTF-8 send the line to the general parser.
    bool string(std::string& into) {
        if (!literal("\"")) return false;
        const char* const end = line_.data() + line_.size();
        unsigned char seen = 0;  // every byte of the string or'ed: its top bit says whether it is all ASCII
        while (at_ < line_.size()) {
            // Most strings are a plain run up to their closing quote: scan it without bounds or
            // members in the loop.
            const char* const run = line_.data() + at_;
            const char* at = run;
            while (at != end && *at != '"' && *at != '\\') {
                auto byte = static_cast<unsigned char>(*at);
                if (byte < 0x20) return false;
                seen |= byte;
                ++at;
            }
            into.append(run, static_cast<std::size_t>(at - run));
            at_ = static_cast<std::size_t>(at - line_.data());
            if (at_ >= line_.size()) return false;
            if (line_[at_++] == '"') return seen < 0x80 || Text::isValidUtf8(into);
            if (at_ >= line_.size()) return false;
            switch (line_[at_++]) {
            case '"': into += '"'; break;
            case '\\': into += '\\'; break;
            case '/': into += '/'; break;
            case 'b': into += '\b'; break;
            case 'f': into += '\f'; break;
            case 'n': into += '\n'; break;
            case 'r': into += '\r'; break;
            case 't': into += '\t'; break;
            default: return false;
            }
        }
        return false;
    }

    std::string_view line_;
    std::size_t at_ = 0;
};

std::int64_t numberOr(std::string_view digits, std::int64_t fallback) {
    if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) return fallback;
    return Text::wholeNumber(digits).value_or(fallback);
}

}

std::vector<Record> records(Parser parser, std::string& buffer, bool atEnd) {
    return parser == Parser::gitGrep ? gitGrepRecords(buffer, atEnd) : ripgrepRecords(buffer, atEnd);
}

std::vector<Record> gitGrepRecords(std::string& buffer, bool atEnd) {
    std::vector<Record> found;
    std::size_t cursor = 0;
    while (cursor < buffer.size()) {
        auto pathEnd = buffer.find('\0', cursor);
        auto lineEnd = pathEnd == std::string::npos ? pathEnd : buffer.find('\0', pathEnd + 1);
        auto columnEnd = lineEnd == std::string::npos ? lineEnd : buffer.find('\0', lineEnd + 1);
        if (columnEnd == std::string::npos) break;
        auto textEnd = buffer.find('\n', columnEnd + 1);
        if (textEnd == std::string::npos && !atEnd) break;
        auto end = textEnd == std::string::npos ? buffer.size() : textEnd;
        std::string_view all(buffer);
        auto number = numberOr(Text::repairedUtf8(all.substr(pathEnd + 1, lineEnd - pathEnd - 1)), 0);
        auto column = numberOr(Text::repairedUtf8(all.substr(lineEnd + 1, columnEnd - lineEnd - 1)), -1);
        if (number >= 1)
            found.push_back({Text::repairedUtf8(all.substr(cursor, pathEnd - cursor)), number,
                             Text::repairedUtf8(all.substr(columnEnd + 1, end - columnEnd - 1)), std::nullopt,
                             column >= 0 ? std::optional(column) : std::nullopt});
        cursor = textEnd == std::string::npos ? buffer.size() : textEnd + 1;
    }
    buffer.erase(0, cursor);
    return found;
}

std::vector<Record> ripgrepRecords(std::string& buffer, bool atEnd) {
    std::vector<Record> found;
    std::size_t cursor = 0;
    while (cursor < buffer.size()) {
        auto end = buffer.find('\n', cursor);
        if (end == std::string::npos && !atEnd) break;
        if (end == std::string::npos) end = buffer.size();
        if (auto record = ripgrepRecord(std::string_view(buffer).substr(cursor, end - cursor)))
            found.push_back(std::move(*record));
        cursor = end == buffer.size() ? end : end + 1;
    }
    buffer.erase(0, cursor);
    return found;
}

std::optional<Record> ripgrepRecord(std::string_view line) {
    // Most lines of a large search are "begin" and "end" events with their statistics; a line
    // without the word cannot be a match event, and is passed over without being parsed.
    if (line.find("\"match\"") == std::string_view::npos) return std::nullopt;
    if (auto record = MatchLine(line).read()) return record;
    auto event = Json::tryParse(line);
    if (!event || !event->is_object()) return std::nullopt;
    auto type = event->find("type");
    if (type == event->end() || *type != "match") return std::nullopt;
    auto data = event->find("data");
    if (data == event->end() || !data->is_object()) return std::nullopt;
    auto path = textOf(*data, "path");
    auto lines = textOf(*data, "lines");
    auto number = data->find("line_number");
    if (!path || !lines || number == data->end() || !number->is_number_integer()) return std::nullopt;
    std::vector<CodeSearchRange> ranges;
    auto submatches = data->find("submatches");
    if (submatches != data->end() && submatches->is_array()) {
        for (const auto& submatch : *submatches) {
            if (!submatch.is_object()) continue;
            auto start = submatch.find("start"), end = submatch.find("end");
            if (start == submatch.end() || end == submatch.end() || !start->is_number_integer() ||
                !end->is_number_integer())
                continue;
            auto lower = start->get<std::int64_t>(), upper = end->get<std::int64_t>();
            if (upper >= lower) ranges.push_back({lower, upper});
        }
    }
    if (path->starts_with("./")) path->erase(0, 2);
    return Record{std::move(*path), number->get<std::int64_t>(), std::move(*lines), std::move(ranges), std::nullopt};
}

}
