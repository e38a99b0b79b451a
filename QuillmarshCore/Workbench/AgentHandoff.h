#pragma once
// "Work on this": handing a piece of work from the person to an agent in a workspace. The work is
// written as a Markdown file into a private "handoff" folder (0700, files 0600, never replacing a
// file); a one-line instruction naming the file is then typed into the terminal of an agent that
// can take it now, or becomes the brief of a new agent. `route` says which: type into that pane,
// wait (with the reason), or start a new agent. A new agent's plan lets Claude Code read one extra
// folder. Everything runs on the caller's thread; the file operations block.
#include "QuillmarshCore/Agents/AgentState.h"
#include "QuillmarshCore/Launch/Launch.h"
#include "QuillmarshCore/Projects/Workspace.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace AgentHandoff {

inline constexpr std::string_view role = "file";  // QUILLMARSH_ROLE of an agent started by a hand-off
inline constexpr std::size_t kept = 20;           // hand-off files a hand-off folder keeps

// Why an agent pane cannot take typed work now.
enum class Wait { starting, permission, question, unreported, unattended };
std::string_view message(Wait wait);
// Whether another agent may be started instead of waiting.
bool canStartAnother(Wait wait);

struct Route {
    enum class Kind { handOff, wait, start };
    Kind kind = Kind::start;
    std::optional<std::string> pane;  // for handOff and wait
    std::optional<Wait> wait;         // for wait

    static Route handOff(std::string pane) { return {Kind::handOff, std::move(pane), std::nullopt}; }
    static Route waiting(std::string pane, Wait why) { return {Kind::wait, std::move(pane), why}; }
    static Route start() { return {}; }
    bool operator==(const Route&) const = default;
};

using IsRunning = std::function<bool(const std::string& pane)>;
using PhaseOf = std::function<std::optional<AgentState::Phase>(const std::string& pane)>;

// Among the workspace's running agent panes, the selected one first and then by position: the
// first that can take the work gets it; otherwise the first that has to wait says why; otherwise start.
Route route(const Workspace& in, const IsRunning& isRunning, const PhaseOf& phase);

// The "handoff" folder inside `in`.
std::filesystem::path folder(const std::filesystem::path& in);

// Writes `text` to a new file "<milliseconds>-<first 8 of the id>.md" in `handoffFolder` (made
// 0700, and narrowed to 0700 when it exists), then prunes the folder to `kept` files, keeping the
// new one. Throws std::filesystem::filesystem_error naming the path when the folder cannot be made
// or narrowed, when the file exists already or cannot be created, or when writing fails (the
// partial file is removed); std::invalid_argument when `id` is no UUID.
std::filesystem::path write(std::string_view text, const std::filesystem::path& handoffFolder, std::string_view id,
                            Date now);

// Removes the oldest ".md" files (by name) beyond `keeping`, never `besides`. Never fails.
void prune(const std::filesystem::path& in, std::size_t keeping, const std::filesystem::path& besides);

// 1 to 16 ASCII digits, "-", eight characters of 0-9 and a-f, ".md".
bool isContextName(std::string_view name);

// `Read "<path>" and do what it asks: ...` for a hand-off file in the "handoff" folder of `in`;
// none for a file elsewhere, a name that is no context name, or a path holding a character that a
// typed line could not carry safely (quotes, "$", line breaks, controls, most punctuation).
std::optional<std::string> line(const std::filesystem::path& naming, const std::filesystem::path& in);

// The launch of a new agent for a hand-off, its brief the line (empty without one).
LaunchPlan plan(const std::optional<std::string>& line, const std::filesystem::path& directory,
                const std::filesystem::path& sessionDirectory, std::map<std::string, std::string> environment,
                const std::string& agent, const std::optional<std::string>& agentSession);

// Claude Code settings: the hook table and permission to read `readable`.
std::string settings(const std::filesystem::path& readable);

// `Launch::write`, then a Claude Code settings file replaced by `settings(readable)`. Throws as
// they do; when the settings fail, the plan's other files stay written.
void write(const LaunchPlan& plan, const std::filesystem::path& readable);

}
