#include "QuillmarshCore/Code/CodeSearch.h"

#include "Platform/Crypto.h"
#include "Platform/Json.h"
#include "Platform/Text.h"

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
