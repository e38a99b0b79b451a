/*
 * Reads `.pennoak/quillmarsh.json` and turns it into a `WorktreeConfig`, throwing `Invalid` at the
 * first fault it finds. `load` checks the file's size from its attributes, reads at most
 * `maximumBytes`, and turns each read failure into either no config or an `Invalid`, then hands
 * the bytes to `parse`. `parse` checks the size, then the JSON shape, then "version", "setup",
 * "copy" and "port", in that order. The helpers in the anonymous namespace share the limits below
 * and never return a partly checked value.
 */
#include "QuillmarshCore/Harness/WorktreeConfig.h"

#include "Platform/Files.h"
#include "Platform/Json.h"
#include "Platform/Text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

using Invalid = WorktreeConfig::Invalid;

// Count limits go to `strings`, and character limits are compared with `Text::characterCount`, not
// with byte lengths.
constexpr int maximumCommands = 32;
constexpr int maximumCopies = 64;
constexpr std::size_t maximumCommandCharacters = 2000;
constexpr std::size_t maximumCopyCharacters = 1024;
constexpr std::size_t maximumVariableLength = 64;
constexpr int lowestPort = 1024;
constexpr int highestPort = 65535;
// Names that "port.env" may not take. The match is exact and case-sensitive, so "path" is
// accepted.
constexpr std::array<std::string_view, 10> ownedVariables{"PATH", "HOME", "SHELL", "USER",     "TERM",
                                                          "PWD",  "IFS",  "ENV",   "BASH_ENV", "ZDOTDIR"};
// Checked with `starts_with`, so "QUILLMARSH_PORT" is refused while "quillmarsh_port" is not.
constexpr std::array<std::string_view, 2> ownedPrefixes{"PENNOAK_", "QUILLMARSH_"};

// A JSON number (not a boolean) that equals its own rounding, halves away from zero, and is
// smaller than 10^15 in magnitude; 1 and 1.0 are both 1.
std::optional<std::int64_t> integer(const Json::Value& value) {
    if (!value.is_number()) return std::nullopt;
    // Unsigned JSON integers are excluded here and take the branch below, so the signed `get` only
    // sees values stored as signed.
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        auto n = value.get<std::int64_t>();
        if (n > -1'000'000'000'000'000 && n < 1'000'000'000'000'000) return n;
        return std::nullopt;
    }
    if (value.is_number_unsigned()) {
        auto n = value.get<std::uint64_t>();
        if (n < 1'000'000'000'000'000) return static_cast<std::int64_t>(n);
        return std::nullopt;
    }
    double d = value.get<double>();
    // For example, 2.0 gives 2, while 2.5 fails because round(2.5) is 3, and 1e15 fails on
    // magnitude.
    if (!std::isfinite(d) || std::round(d) != d || std::fabs(d) >= 1e15) return std::nullopt;
    return static_cast<std::int64_t>(d);
}

// Blank means only tabs and Unicode space separators; a line break is not blank, so a command
// of nothing but a line feed is refused for its line break instead.
bool isBlank(std::string_view text) {
    // Starts true, so an empty command, which visits no scalar, counts as blank.
    bool blank = true;
    Text::forEachScalar(text, [&](size_t, size_t, UChar32 c) {
        return blank = c == '\t' || (c >= 0 && u_charType(c) == U_SPACE_SEPARATOR);
    });
    return blank;
}

bool isVariableName(std::string_view text) {
    // Only ASCII letters, digits and underscores pass, so the byte length is the character count.
    // "_PORT9" passes and "9PORT" fails.
    if (text.empty() || text.size() > maximumVariableLength) return false;
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    if (!letter(text.front())) return false;
    for (char c : text)
        if (!letter(c) && !(c >= '0' && c <= '9')) return false;
    return true;
}

// Wraps the text in curly double quotes, as every message here quotes keys and entries.
std::string quoted(std::string_view text) { return "\u201C" + std::string(text) + "\u201D"; }

// The list under `key`: an array of strings, at most `limit` of them. Every element's type is
// checked before any rule about single entries runs.
std::vector<std::string> strings(const Json::Value& value, std::string_view key, int limit) {
    const auto notStrings = quoted(key) + " must be a list of strings.";
    if (!value.is_array()) throw Invalid(notStrings);
    // The count is checked before any element's type, so 33 non-string setup entries are reported
    // as too many rather than as not strings.
    if (value.size() > static_cast<std::size_t>(limit))
        throw Invalid(quoted(key) + " has more than " + std::to_string(limit) + " entries.");
    std::vector<std::string> out;
    for (const auto& element : value) {
        if (!element.is_string()) throw Invalid(notStrings);
        out.push_back(element.get<std::string>());
    }
    return out;
}

WorktreeConfig::PortRange portRange(const Json::Value& port) {
    if (!port.is_object())
        throw Invalid(quoted("port") + " must be an object with " + quoted("from") + " and " + quoted("to") + ".");
    // A missing bound and a non-integer bound give the same sentence, and "from" is read before
    // "to".
    auto bound = [&](std::string_view key) {
        const auto* found = Json::member(port, key);
        auto n = found ? integer(*found) : std::nullopt;
        if (!n)
            throw Invalid(quoted("port") + " needs whole numbers for " + quoted("from") + " and " + quoted("to") + ".");
        return *n;
    };
    auto from = bound("from");
    auto to = bound("to");
    auto inRange = [](std::int64_t n) { return n >= lowestPort && n <= highestPort; };
    // For example, from 3000 to 3009 passes and gives ten ports, while from 80 or from 5000 to
    // 4000 is refused.
    if (!inRange(from) || !inRange(to) || to < from)
        throw Invalid(quoted("port") + " must run from a lower to a higher port between 1024 and 65535.");
    // "PORT" is used when "env" is absent; when "env" is present it must pass the type, the name
    // and then the ownership check.
    std::string env = "PORT";
    if (const auto* found = Json::member(port, "env")) {
        if (!found->is_string()) throw Invalid(quoted("port.env") + " must be a string.");
        env = found->get<std::string>();
        if (!isVariableName(env))
            throw Invalid(quoted("port.env") +
                          " must be a variable name: letters, digits and underscores, not starting with a digit.");
        bool owned = std::find(ownedVariables.begin(), ownedVariables.end(), env) != ownedVariables.end();
        for (auto prefix : ownedPrefixes) owned = owned || env.starts_with(prefix);
        if (owned)
            throw Invalid(quoted("port.env") + " can't be " + env + ": Quillmarsh or the shell owns that variable.");
    }
    // The span is always 1 here, so `count()` equals the number of ports in the range.
    return WorktreeConfig::PortRange(static_cast<int>(from), static_cast<int>(to), env, 1);
}

}

WorktreeConfig::Invalid::Invalid(std::string reason)
    : std::runtime_error(std::string(WorktreeConfig::relativePath) + ": " + reason), reason(std::move(reason)) {}

// The first two reasons leave out the entry itself, and the later ones quote it.
std::optional<std::string> WorktreeConfig::copyPathProblem(std::string_view entry) {
    if (entry.empty()) return "is empty.";
    if (Text::hasControlCharacters(entry) || Text::characterCount(entry) > maximumCopyCharacters)
        return "has a control character or is too long.";
    if (entry.front() == '/' || entry.front() == '~')
        return quoted(entry) + " must be relative to the repository's root.";
    std::vector<std::string_view> parts;
    // Splits on every "/": "a//b" gives "a", "" and "b", and "dir/" ends in an empty part, so both
    // are refused below.
    for (std::size_t start = 0;;) {
        auto slash = entry.find('/', start);
        parts.push_back(entry.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    for (auto part : parts)
        if (part.empty() || part == "." || part == "..")
            return quoted(entry) + " must be a plain relative path, without " + quoted("..") + ", " + quoted(".") +
                   " or empty parts.";
    // Any part matching case-insensitively is refused, so "sub/.GIT/hooks" fails as well as
    // ".git".
    for (auto part : parts)
        if (Text::lowercased(part) == ".git") return quoted(entry) + " reaches into .git.";
    return std::nullopt;
}

WorktreeConfig WorktreeConfig::parse(std::string_view bytes) {
    // Checked before parsing, so oversized input is never handed to the JSON reader.
    if (bytes.size() > maximumBytes) throw Invalid("is larger than 64 KB.");
    auto document = Json::tryParse(bytes);
    // Valid JSON that is neither an object nor an array, such as "3", gets the same message as
    // broken JSON. An array instead gets the object sentence below.
    if (!document || !(document->is_object() || document->is_array())) throw Invalid("isn't valid JSON.");
    if (!document->is_object()) throw Invalid("must be a JSON object.");

    // "version" may be absent; 1 and 1.0 pass, while the string "1" is reported as not a number.
    if (const auto* version = Json::member(*document, "version")) {
        auto n = integer(*version);
        if (!n) throw Invalid(quoted("version") + " must be a number.");
        if (*n != 1)
            throw Invalid("version " + std::to_string(*n) +
                          " isn't understood by this Quillmarsh, which reads version 1.");
    }
    // Keys that are absent leave `setup` and `copy` empty and `port` unset.
    WorktreeConfig config;
    if (const auto* setup = Json::member(*document, "setup")) {
        config.setup = strings(*setup, "setup", maximumCommands);
        for (const auto& command : config.setup) {
            if (isBlank(command)) throw Invalid(quoted("setup") + " has an empty command.");
            if (Text::characterCount(command) > maximumCommandCharacters)
                throw Invalid("a " + quoted("setup") + " command is longer than 2000 characters.");
            if (Text::hasControlCharacters(command))
                throw Invalid("a " + quoted("setup") +
                              " command has a line break or control character. Give each command its own entry.");
        }
    }
    if (const auto* copy = Json::member(*document, "copy")) {
        config.copy = strings(*copy, "copy", maximumCopies);
        // The problem text completes the sentence, for example "“copy” entry is empty.".
        for (const auto& entry : config.copy)
            if (auto problem = copyPathProblem(entry)) throw Invalid(quoted("copy") + " entry " + *problem);
    }
    if (const auto* port = Json::member(*document, "port")) config.port = portRange(*port);
    return config;
}

std::optional<WorktreeConfig> WorktreeConfig::load(const std::filesystem::path& folder) {
    const auto path = folder / relativePath;
    // The size comes first, from the attributes: a file too large is refused as such even where it
    // may not be opened.
    if (auto size = Files::regularFileSize(path); size && *size > maximumBytes) throw Invalid("is larger than 64 KB.");
    // Reading stops at `maximumBytes`. `tooLarge` is still handled below for the case where no
    // size came from the attributes.
    auto contents = Files::read(path, maximumBytes);
    if (contents) return parse(*contents);
    switch (contents.error()) {
    case Files::ReadFailure::missing: return std::nullopt;
    case Files::ReadFailure::folder: throw Invalid("is a folder, not a file.");
    case Files::ReadFailure::notRegularFile: throw Invalid("isn't a regular file.");
    case Files::ReadFailure::tooLarge: throw Invalid("is larger than 64 KB.");
    // Something that cannot be examined is not "no file": only a missing one is.
    case Files::ReadFailure::unreadable: break;
    }
    // `unreadable`, and any value the switch does not list, ends here.
    throw Invalid("couldn't be read.");
}
