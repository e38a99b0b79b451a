#pragma once
// Putting a Claude Code pane to sleep and waking it: the menu entry, whether the exit keys may be
// typed now, the keys themselves one at a time, the texts a sleeping pane shows, and how it wakes,
// by looking for the conversation file of its session. A sleep never forces the agent: any state
// but an idle one, or a key the person types between the exit keys, gives it up.
//
// Everything is pure except the conversation search, which lists folders and tests whether files
// exist on the caller's thread; it never opens a conversation.
#include "Platform/Iso8601.h"
#include "QuillmarshCore/Agents/AgentState.h"
#include "QuillmarshCore/Projects/Pane.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Sleeping {

using Environment = std::map<std::string, std::string>;

inline constexpr std::string_view sleepHelp = "Ends Claude and keeps this tab. Resume brings the conversation back.";
inline constexpr std::string_view pendingHelp = "Will sleep when it finishes";
inline constexpr std::string_view exitLine = "/exit";
inline constexpr std::string_view resuming = "Bringing it back\u2026";
inline constexpr std::string_view cannotResume =
    "This session can no longer be resumed. Its conversation was not found on this Mac.";

// The pane menu's entry about sleeping.
enum class Offer { sleep, sleepWhenFinished, cancel };
std::string_view title(Offer offer);
std::string_view help(Offer offer);

// Whether the exit keys may be typed: now, once the agent's turn ends, or not at all because the
// agent has ended already.
enum class Step { exitNow, whenFinished, alreadyEnded };

// The exit sequence: Control-C's character to clear the prompt, "/exit", a carriage return.
enum class ExitKey { clear, exitLine, enter };
std::string_view text(ExitKey key);

struct ExitStep {
    enum class Kind { type, done, giveUp };
    Kind kind = Kind::giveUp;
    ExitKey key = ExitKey::clear;  // for `type`

    static ExitStep type(ExitKey key) { return {Kind::type, key}; }
    static ExitStep done() { return {Kind::done}; }
    static ExitStep giveUp() { return {Kind::giveUp}; }

    bool operator==(const ExitStep& other) const {
        return kind == other.kind && (kind != Kind::type || key == other.key);
    }
};

// How a sleeping pane wakes: by resuming its conversation, as a new conversation under the same
// session id, or not at all (the conversation is known to be gone).
enum class WakeLine { resume, sameSession, cannotResume };

// Whether a conversation file was found. `unknown` when a folder could not be listed: an unreadable
// folder never makes a conversation count as lost.
enum class Found { yes, no, unknown };

// An agent pane with a session id whose process runs and that is not asleep already.
bool canSleep(Pane::Kind kind, const std::optional<std::string>& agentSession, bool running, bool asleep);
// The menu entry; none when the pane cannot sleep.
std::optional<Offer> offer(bool canSleep, bool pending, const std::optional<AgentState>& state);
Step step(const std::optional<AgentState>& state);
// The next move of the exit sequence after `after` (none before the first key); `typedSince`: the
// person typed into the terminal since that key.
ExitStep exitStep(std::optional<ExitKey> after, bool typedSince, const std::optional<AgentState>& state);

// The agent session's topic from a terminal title: without its leading symbols and spaces; none
// when nothing is left or only the tool's own name.
std::optional<std::string> sessionTitle(const std::optional<std::string>& terminalTitle);
// "just now", "1 minute ago", "3 hours ago", "2 days ago".
std::string agoPhrase(Date since, Date now);
// "Went to sleep 5 minutes ago in web." (without " in …" when no folder is named).
std::string wentToSleep(Date since, Date now, const std::optional<std::string>& folder);
std::string isAsleep(std::string_view name);
WakeLine wakeLine(Found found, bool fresh);

// Where Claude Code's conversations may be, each folder once and in this order: the folder
// CLAUDE_CONFIG_DIR names in `environment`, the login shell's folder, then ".claude" in `home`.
std::vector<std::filesystem::path> configRoots(const Environment& environment,
                                               const std::optional<std::filesystem::path>& shellConfig,
                                               const std::filesystem::path& home);
// Whether "<session>.jsonl" lies in any entry of the folder's "projects"; unknown when "projects"
// cannot be listed. A text that is no UUID names no file.
Found transcriptExists(std::string_view session, const std::filesystem::path& config);
// Yes when any folder says yes, else unknown when any says unknown (or there is none), else no.
Found transcriptExists(std::string_view session, const std::vector<std::filesystem::path>& configs);
// The search over `configRoots`. Nothing found counts as no only when the login shell's folder is
// known; without it the conversation may live where only the shell would say.
Found conversationKept(std::string_view session, const Environment& environment,
                       const std::optional<std::filesystem::path>& shellConfig, const std::filesystem::path& home);

}
