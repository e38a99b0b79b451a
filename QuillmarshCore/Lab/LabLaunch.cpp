/*
 * Builds the ideation command lines, with the draft path as one shell word. It also reads, from a
 * terminal's environment passed in as a map, the plugin folder and the draft an agent works on.
 */
#include "QuillmarshCore/Lab/LabLaunch.h"

#include "Platform/Text.h"

#include <system_error>

namespace {

// These are the characters `word` lets through unquoted; any other byte, such as a space, sends
// the text to `quoted`.
constexpr std::string_view shellSafe = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._/~:@%+=,-";

const std::string* lookUp(const std::map<std::string, std::string>& environment, std::string_view name) {
    auto found = environment.find(std::string(name));
    return found == environment.end() ? nullptr : &found->second;
}

}

namespace LabInvocation {

std::string start(const std::filesystem::path& draft) { return std::string(command) + " --draft " + word(draft.string()); }

std::string resume(const std::filesystem::path& draft) {
    return std::string(command) + " resume --draft " + word(draft.string());
}

std::string word(std::string_view text) {
    // Bytes outside ASCII are never in the safe set, so a byte check decides for every scalar.
    if (!text.empty() && text.find_first_not_of(shellSafe) == std::string_view::npos) return std::string(text);
    return quoted(text);
}

std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        // Each of the four characters gets a backslash in front of it, so a"b becomes "a\"b".
        if (c == '\\' || c == '"' || c == '$' || c == '`') out += '\\';
        out += c;
    }
    return out + "\"";
}

}

namespace LabLaunch {

std::optional<std::filesystem::path> pluginDirectory(const std::map<std::string, std::string>& environment,
                                                     const std::optional<std::string>& defaults) {
    std::string chosen;
    // The variable wins when it holds non-blank text; a blank variable falls through to the stored
    // default.
    if (const auto* variable = lookUp(environment, pluginVariable)) chosen = Text::trimmed(*variable);
    if (chosen.empty() && defaults) chosen = Text::trimmed(*defaults);
    if (chosen.empty()) return std::nullopt;
    // Only "~" on its own or "~/..." is expanded; "~name" is left as written and then fails the
    // absolute-path check.
    if (chosen == "~" || chosen.starts_with("~/")) {
        const auto* home = lookUp(environment, "HOME");
        if (!home || home->empty()) return std::nullopt;
        // For example, "~/plugin" with HOME "/home/u" becomes "/home/u/plugin".
        chosen = *home + chosen.substr(1);
    }
    if (!chosen.starts_with('/')) return std::nullopt;
    std::error_code error;
    // Passing the error code keeps a path that cannot be examined from throwing; such a path
    // counts as no folder.
    if (!std::filesystem::is_directory(chosen, error)) return std::nullopt;
    return std::filesystem::path(chosen);
}

std::optional<std::string> draft(const std::map<std::string, std::string>& environment) {
    const auto* role_ = lookUp(environment, "QUILLMARSH_ROLE");
    // The draft variable is read only in a terminal launched in the lab role.
    if (!role_ || *role_ != role) return std::nullopt;
    const auto* path = lookUp(environment, draftVariable);
    if (!path || path->empty()) return std::nullopt;
    // `lexically_normal` folds "." and ".." pieces without touching the disk, so
    // "a/./b/../draft.json" becomes "a/draft.json".
    return std::filesystem::path(*path).lexically_normal().string();
}

}
