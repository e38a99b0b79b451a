#pragma once
// The Claude Code settings file written for one unattended build (the sandbox, or full access),
// and the reading of the person's own Claude Code settings into widenings: plain sentences saying
// how those settings open the sandbox further. The widenings are shown with the terms and kept in
// the consent, so a change in the person's settings makes the consent stop covering. Beside them:
// where those settings files are, whether a build loads the repository's local settings, where
// test browsers are cached, and whether an agent command can run unattended builds at all.
#include "QuillmarshCore/Unattended/UnattendedFacts.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Unattended {

// The settings file's bytes: UTF-8 JSON, pretty-printed, keys sorted, "/" written as it is.
// `hooks` is the build's hook scripts folder, `gh` its own gh configuration folder, `browsers`
// the installed test browsers' folder.
std::string settings(const Facts& facts, const std::filesystem::path& hooks,
                     const std::optional<std::filesystem::path>& gh,
                     const std::optional<std::filesystem::path>& browsers);

// The checkout's ".claude/settings.local.json".
std::filesystem::path localSettings(const std::filesystem::path& checkout);

// Whether a build loads the person's local settings for the repository: not when the worktree
// (other than the checkout) has a local settings file of its own, nor when the repository tracks
// one (a tracked file is the team's, not the person's). Runs git; a git failure counts as untracked.
bool loadsLocalSettings(const std::optional<std::filesystem::path>& worktree, const std::filesystem::path& checkout);

// The folder where test browsers are installed, when it exists: "~/.cache/ms-playwright".
std::optional<std::filesystem::path> browserCache(const std::filesystem::path& home);
std::optional<std::filesystem::path> browserCache();  // in the person's home folder

// Whether the agent command starts Claude Code, the one tool unattended builds run.
bool supports(std::string_view agent);

namespace Widenings {

// The person's Claude Code user settings: "settings.json" in CLAUDE_CONFIG_DIR when that is set
// and not empty, otherwise "~/.claude/settings.json".
std::filesystem::path userSettings();

// The widening sentences of one settings document; none for anything that is not a JSON object.
std::vector<std::string> list(std::string_view document);
// Of one file; none when it cannot be read.
std::vector<std::string> read(const std::filesystem::path& file);
// Of each file in turn, a sentence repeated later dropped.
std::vector<std::string> read(const std::vector<std::filesystem::path>& files);

}

}
