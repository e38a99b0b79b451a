#pragma once
// Starting an ideation agent: the words of the plugin's ideation command, the plugin folder that
// may be handed to Claude Code, and the draft a terminal's environment works on.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace LabInvocation {

inline constexpr std::string_view command = "/pennoak:ideate";

// "/pennoak:ideate --draft <path>" and "/pennoak:ideate resume --draft <path>".
std::string start(const std::filesystem::path& draft);
std::string resume(const std::filesystem::path& draft);
// `text` unchanged when it is not empty and every character is shell-safe; else `quoted`.
std::string word(std::string_view text);
// `text` as one double-quoted shell word. Besides the backslash and the double quote, "$" and the
// backquote are escaped too: a draft path holds a repository's name, and a folder named "$(…)"
// must stay text in every shell the invocation reaches.
std::string quoted(std::string_view text);

}

namespace LabLaunch {

inline constexpr std::string_view role = "lab";
inline constexpr std::string_view draftVariable = "PENNOAK_DRAFT";
inline constexpr std::string_view pluginVariable = "QUILLMARSH_LAB_PLUGIN_DIR";
inline constexpr std::string_view pluginDefaultsKey = "quillmarsh.lab.pluginDir";

// The first non-empty of the variable and the stored default, "~" expanded with the environment's
// HOME, when it is an absolute path to an existing folder; none otherwise (a later candidate is
// not tried once the first non-empty one fails).
std::optional<std::filesystem::path> pluginDirectory(const std::map<std::string, std::string>& environment,
                                                     const std::optional<std::string>& defaults);
// The draft file an ideation agent started with `environment` works on, normalised; none unless
// its role is "lab" and it names a draft.
std::optional<std::string> draft(const std::map<std::string, std::string>& environment);

}
