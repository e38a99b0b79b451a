#include "QuillmarshCore/Unattended/RunWatch/RunTranscript.h"

#include "Platform/LenientFields.h"
#include "Platform/Regex.h"
#include "Platform/Text.h"
#include "PennoakCore/Client/ServiceKey.h"

#include <unicode/utf8.h>

#include <array>
#include <charconv>
#include <cmath>
#include <optional>

namespace RunTranscript {

namespace {

constexpr std::string_view ellipsis = "\u2026";

std::string wrapped(bool colour, std::string_view code, std::string_view text) {
    if (!colour) return std::string(text);
    return "\x1b[" + std::string(code) + "m" + std::string(text) + "\x1b[0m";
}

// One masking rule: a cheap look for its marker first, so that most texts never reach ICU.
struct Mask {
    std::string marker;
    Regex::Pattern pattern;
    std::string replacement;
};

// The service's own keys are masked apart (`Pennoak::maskedKeys`), since a key may hold any printable character.
const std::array<Mask, 2>& masks() {
    static const std::array<Mask, 2> compiled = {
        Mask{"gh", *Regex::Pattern::compile("\\b(gho|ghp|ghs|ghu|ghr|github_pat)_[A-Za-z0-9_]{8,}"),
             "$1_" + std::string(ellipsis)},
        Mask{"sk-ant-", *Regex::Pattern::compile("sk-ant-[A-Za-z0-9_-]{8,}"), "sk-ant-" + std::string(ellipsis)},
    };
    return compiled;
}

bool isDropped(UChar32 scalar) {
    return (scalar >= 0x00 && scalar <= 0x08) || (scalar >= 0x0B && scalar <= 0x1F) ||
           (scalar >= 0x7F && scalar <= 0x9F);
}

using JsonFields::find;
using JsonFields::number;
using JsonFields::text;

// The blocks of "message" → "content", objects only.
std::vector<const Json::Value*> contentBlocks(const Json::Value& event) {
    std::vector<const Json::Value*> blocks;
    auto message = find(event, "message");
    if (!message || !message->is_object()) return blocks;
    auto content = find(*message, "content");
    if (!content || !content->is_array()) return blocks;
    for (const auto& block : *content)
        if (block.is_object()) blocks.push_back(&block);
    return blocks;
}

std::vector<std::string> splitKeepingEmpty(std::string_view text) {
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        size_t end = text.find('\n', start);
        pieces.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return pieces;
        start = end + 1;
    }
}

std::string fixed(double value, int precision) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
    if (result.ec != std::errc()) return "?";
    return std::string(buffer, result.ptr);
}

// ---- the kinds of event ---------------------------------------------------

// A text member of a tool's input as a detail: cleaned, first line, and only when not empty.
std::optional<std::string> detailValue(const Json::Value& input, const char* key) {
    auto value = text(input, key);
    if (!value) return std::nullopt;
    auto line = firstLine(clean(*value));
    if (line.empty()) return std::nullopt;
    return line;
}

std::string presentJoined(const Json::Value& input, std::initializer_list<const char*> keys,
                          std::string_view separator) {
    std::vector<std::string> parts;
    for (const char* key : keys)
        if (auto value = detailValue(input, key)) parts.push_back(std::move(*value));
    return Text::joined(parts, separator);
}

std::string firstPresent(const Json::Value& input, std::initializer_list<const char*> keys) {
    for (const char* key : keys)
        if (auto value = detailValue(input, key)) return *value;
    return "";
}

std::string call(const Json::Value& block, const Style& style) {
    std::string name = clean(text(block, "name").value_or("tool"));
    static const Json::Value noInput = Json::Value::object();
    auto inputMember = find(block, "input");
    const Json::Value& input = inputMember && inputMember->is_object() ? *inputMember : noInput;

    std::string detail;
    if (name == "Bash") {
        detail = presentJoined(input, {"description", "command"}, " \u00b7 ");
    } else if (name == "Read" || name == "Edit" || name == "Write" || name == "NotebookEdit") {
        detail = firstPresent(input, {"file_path", "notebook_path"});
    } else if (name == "Glob" || name == "Grep") {
        detail = presentJoined(input, {"pattern", "path"}, " in ");
    } else if (name == "Skill") {
        detail = firstPresent(input, {"skill"});
    } else if (name == "Task" || name == "Agent") {
        detail = firstPresent(input, {"description", "prompt"});
    } else {
        if (name.starts_with("mcp__")) {
            std::string shown;
            std::string_view rest = std::string_view(name).substr(5);
            for (size_t at = 0; at < rest.size();) {
                if (rest.substr(at, 2) == "__") {
                    shown += ' ';
                    at += 2;
                } else {
                    shown += rest[at++];
                }
            }
            name = std::move(shown);
        }
        std::vector<std::string> pieces;
        for (auto entry = input.begin(); entry != input.end(); ++entry) {  // keys in ascending order
            const auto& value = entry.value();
            if (value.is_array() || value.is_object()) continue;
            std::string shownValue = value.is_string() ? firstLine(clean(value.get<std::string>())) : value.dump();
            pieces.push_back(clean(entry.key()) + ": " + shownValue);
        }
        detail = Text::joined(pieces, ", ");
    }

    std::string line = "  \u23fa " + style.bold(name);
    size_t nameLength = Text::characterCount(name);
    // A name that fills the line on its own leaves no room for any detail.
    if (!detail.empty() && nameLength + 1 < 180) line += "  " + cut(detail, 180 - nameLength);
    return line;
}

std::vector<std::string> assistant(const Json::Value& event, const Style& style) {
    std::vector<std::string> out;
    for (const auto* block : contentBlocks(event)) {
        auto type = text(*block, "type");
        if (!type) continue;
        if (*type == "text") {
            auto said = Text::trimmed(clean(text(*block, "text").value_or("")));
            if (said.empty()) continue;
            out.emplace_back();
            for (auto& piece : splitKeepingEmpty(said)) out.push_back(std::move(piece));
        } else if (*type == "tool_use") {
            out.push_back(call(*block, style));
        }
    }
    return out;
}

std::vector<std::string> system(const Json::Value& event, const Style& style) {
    auto subtype = text(event, "subtype");
    if (!subtype) return {};
    if (*subtype == "init") {
        std::vector<std::string> parts;
        if (auto id = text(event, "session_id")) {
            auto characters = Text::characters(*id);
            std::string head;
            for (size_t i = 0; i < characters.size() && i < 8; ++i) head += characters[i];
            parts.push_back("session " + head);
        }
        if (auto model = text(event, "model")) parts.push_back(*model);
        if (parts.empty()) return {};
        return {style.dim("  " + clean(Text::joined(parts, " \u00b7 ")))};
    }
    if (*subtype == "task_started") {
        auto description = text(event, "description");
        if (!description) return {};
        return {style.dim("  \u25e6 in the background: " + cut(firstLine(clean(*description)), 180))};
    }
    if (*subtype == "task_notification") {
        std::string said = clean(text(event, "status").value_or("ended"));
        if (auto summary = text(event, "summary")) said += ": " + firstLine(clean(*summary));
        return {style.dim("  \u25e6 background task " + cut(said, 180))};
    }
    return {};
}

std::vector<std::string> results(const Json::Value& event, const Style& style) {
    std::vector<std::string> out;
    for (const auto* block : contentBlocks(event)) {
        if (text(*block, "type") != "tool_result") continue;
        bool isError = JsonFields::isTrue(*block, "is_error");

        std::string body;
        if (auto content = find(*block, "content")) {
            if (content->is_string()) {
                body = content->get<std::string>();
            } else if (content->is_array()) {
                std::vector<std::string> texts;
                for (const auto& element : *content)
                    if (auto piece = text(element, "text")) texts.push_back(std::move(*piece));
                body = Text::joined(texts, "\n");
            }
        }
        std::vector<std::string> shown;
        for (const auto& piece : splitKeepingEmpty(clean(body)))
            if (auto line = Text::trimmed(piece); !line.empty()) shown.push_back(std::move(line));

        auto words = [&](std::string_view said) { return isError ? style.red(said) : style.dim(said); };
        if (shown.empty()) {
            out.push_back(style.dim("    \u23bf ") + words(isError ? "failed, with no output" : "(no output)"));
            continue;
        }
        for (size_t i = 0; i < shown.size() && i < 3; ++i)
            out.push_back(style.dim(i == 0 ? "    \u23bf " : "      ") + words(cut(shown[i], 174)));
        if (shown.size() > 3) {
            size_t more = shown.size() - 3;
            out.push_back(style.dim("      \u2026 " + std::to_string(more) + " more line" + (more == 1 ? "" : "s")));
        }
    }
    return out;
}

std::string ending(const Json::Value& event, const Style& style) {
    std::string subtype = clean(text(event, "subtype").value_or("ended"));
    for (auto& c : subtype)
        if (c == '_') c = ' ';
    std::vector<std::string> parts{subtype};
    if (auto turns = number(event, "num_turns"); turns && std::trunc(*turns) == *turns && std::abs(*turns) < 1e15) {
        auto count = static_cast<long long>(*turns);
        parts.push_back(std::to_string(count) + " turn" + (count == 1 ? "" : "s"));
    }
    if (auto duration = number(event, "duration_ms"); duration && *duration > 0)
        parts.push_back(*duration >= 60000 ? fixed(*duration / 60000, 1) + " min" : fixed(*duration / 1000, 0) + " s");
    if (auto cost = number(event, "total_cost_usd"); cost && *cost > 0) parts.push_back("$" + fixed(*cost, 2));
    return style.bold("  \u25a0 session ended: " + Text::joined(parts, " \u00b7 "));
}

}

std::string Style::bold(std::string_view text) const { return wrapped(colour, "1", text); }
std::string Style::dim(std::string_view text) const { return wrapped(colour, "2", text); }
std::string Style::red(std::string_view text) const { return wrapped(colour, "31", text); }

std::string clean(std::string_view raw) {
    std::string repaired = Text::repairedUtf8(raw);
    std::string out;
    out.reserve(repaired.size());
    Text::forEachScalar(repaired, [&](size_t start, size_t end, UChar32 scalar) {
        if (scalar == '\t')
            out += "    ";
        else if (!isDropped(scalar))
            out.append(repaired, start, end - start);
        return true;
    });
    out = Pennoak::maskedKeys(out);
    for (const auto& mask : masks())
        if (out.find(mask.marker) != std::string::npos) out = mask.pattern.replacingAll(out, mask.replacement);
    return out;
}

std::string cut(std::string_view text, std::size_t limit) {
    auto characters = Text::characters(text);
    if (characters.size() <= limit) return std::string(text);
    std::string out;
    for (size_t i = 0; i + 1 < limit; ++i) out += characters[i];
    return out + std::string(ellipsis);
}

std::string firstLine(std::string_view text) {
    for (const auto& piece : splitKeepingEmpty(text))
        if (!piece.empty()) return Text::trimmed(piece);
    return "";
}

std::vector<std::string> lines(std::string_view line, const Style& style) {
    if (line.empty() || line.front() != '{') return {};
    auto event = Json::tryParse(line);
    if (!event || !event->is_object()) return {};
    auto type = text(*event, "type");
    if (!type) return {};
    std::vector<std::string> out;
    if (*type == "system")
        out = system(*event, style);
    else if (*type == "assistant")
        out = assistant(*event, style);
    else if (*type == "user")
        out = results(*event, style);
    else if (*type == "result")
        out = {ending(*event, style)};
    if (text(*event, "parent_tool_use_id"))
        for (auto& shown : out)
            if (!shown.empty()) shown = style.dim("\u2502 ") + shown;
    return out;
}

}
