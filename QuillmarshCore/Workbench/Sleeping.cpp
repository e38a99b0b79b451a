/*
 * Decides step by step how a Claude Code pane is put to sleep and how it wakes. `canSleep` feeds
 * `offer`, and `step` turns the agent's phase into whether the exit keys may go now. `exitStep` is
 * asked again after each key to choose the next key or give up. Waking runs `configRoots`,
 * `transcriptExists` for each folder and `conversationKept`, then `wakeLine`; this is the only
 * code here that touches the file system. The remaining functions build the texts a sleeping pane
 * shows.
 */
#include "QuillmarshCore/Workbench/Sleeping.h"

#include "Platform/Text.h"
#include "Platform/Uuid.h"
#include "QuillmarshCore/Agents/PennoakPlugin.h"

#include <algorithm>
#include <system_error>

namespace Sleeping {

std::string_view title(Offer offer) {
    switch (offer) {
    case Offer::sleep: return "Sleep";
    case Offer::sleepWhenFinished: return "Sleep when it finishes";
    case Offer::cancel: return "Cancel sleep";
    }
    // Reached only for a value that none of the enum's cases names.
    return "";
}

std::string_view help(Offer offer) {
    return offer == Offer::cancel ? "Keeps Claude running when this turn ends." : sleepHelp;
}

std::string_view text(ExitKey key) {
    switch (key) {
    case ExitKey::clear: return "\x03";
    case ExitKey::exitLine: return exitLine;
    case ExitKey::enter: return "\r";
    }
    return "";
}

bool canSleep(Pane::Kind kind, const std::optional<std::string>& agentSession, bool running, bool asleep) {
    return kind == Pane::Kind::agent && agentSession && running && !asleep;
}

Step step(const std::optional<AgentState>& state) {
    if (!state) return Step::whenFinished;
    using Case = AgentState::Phase::Case;
    switch (state->phase.kind) {
    // While starting, exiting is allowed only after the agent has been heard from; before that,
    // the sleep waits.
    case Case::starting: return state->heard ? Step::exitNow : Step::whenFinished;
    case Case::working: return Step::whenFinished;
    case Case::roundDone: return Step::exitNow;
    case Case::waitingOnPerson:
        // Among waiting reasons only `idle` lets the keys go; any other reason waits for the turn
        // to end.
        return state->phase.reason == AgentEvent::WaitReason::idle ? Step::exitNow : Step::whenFinished;
    case Case::ended: return Step::alreadyEnded;
    }
    return Step::whenFinished;
}

std::optional<Offer> offer(bool canSleep, bool pending, const std::optional<AgentState>& state) {
    if (!canSleep) return std::nullopt;
    // A pending sleep always offers to cancel, whatever state the agent is in.
    if (pending) return Offer::cancel;
    // Both `exitNow` and `alreadyEnded` offer a plain sleep; only `whenFinished` offers to sleep
    // when the agent finishes.
    return step(state) == Step::whenFinished ? Offer::sleepWhenFinished : Offer::sleep;
}

ExitStep exitStep(std::optional<ExitKey> after, bool typedSince, const std::optional<AgentState>& state) {
    // Enter is the last key, so nothing more is typed after it.
    if (after == ExitKey::enter) return ExitStep::done();
    // The state is checked again before every key, so an agent that leaves the idle state midway
    // ends the sequence.
    if (step(state) != Step::exitNow) return ExitStep::giveUp();
    if (!after) return ExitStep::type(ExitKey::clear);
    // Input the person typed between keys ends the sequence rather than mixing the exit keys into
    // it.
    if (typedSince) return ExitStep::giveUp();
    // The full run is: none → clear, clear → "/exit", "/exit" → enter, enter → done.
    return ExitStep::type(*after == ExitKey::clear ? ExitKey::exitLine : ExitKey::enter);
}

std::optional<std::string> sessionTitle(const std::optional<std::string>& terminalTitle) {
    if (!terminalTitle) return std::nullopt;
    std::string_view rest = *terminalTitle;
    // Whole characters from `Text::characters` are removed, so a multi-byte symbol goes at once.
    // For example, "✳ Fix login" leaves "Fix login", which is then trimmed.
    for (std::string_view character : Text::characters(*terminalTitle)) {
        if (Text::isLetter(character) || Text::isNumber(character)) break;
        rest.remove_prefix(character.size());
    }
    std::string topic = Text::trimmed(rest);
    // The tool's own name, in either listed form, counts as no topic.
    if (topic.empty() || topic == "Claude Code" || topic == "claude") return std::nullopt;
    return topic;
}

std::string agoPhrase(Date since, Date now) {
    // Whole seconds, cut toward zero; a moment in the future counts as no time.
    std::int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(now - since).count();
    if (seconds < 60) return "just now";
    struct Unit {
        std::int64_t seconds;
        std::string_view name;
    };
    // The largest unit that fits is used: 59 seconds is "just now", 7200 seconds gives hours and
    // 90000 seconds gives days.
    Unit unit = seconds < 3600 ? Unit{60, "minute"} : seconds < 86400 ? Unit{3600, "hour"} : Unit{86400, "day"};
    // Integer division truncates, so 119 seconds is "1 minute ago" and 172799 seconds is "1 day
    // ago".
    std::int64_t count = seconds / unit.seconds;
    if (count == 1) return "1 " + std::string(unit.name) + " ago";
    return std::to_string(count) + " " + std::string(unit.name) + "s ago";
}

std::string wentToSleep(Date since, Date now, const std::optional<std::string>& folder) {
    std::string sentence = "Went to sleep " + agoPhrase(since, now);
    // An empty folder name is treated like no folder.
    if (folder && !folder->empty()) sentence += " in " + *folder;
    return sentence + ".";
}

std::string isAsleep(std::string_view name) { return std::string(name) + " is asleep"; }

WakeLine wakeLine(Found found, bool fresh) {
    // A found conversation is always resumed, whether or not the session is fresh.
    if (found == Found::yes) return WakeLine::resume;
    if (fresh) return WakeLine::sameSession;
    // For a session that is not fresh, only a definite `no` refuses; `unknown` still tries to
    // resume.
    return found == Found::no ? WakeLine::cannotResume : WakeLine::resume;
}

namespace {

// A path with "." and ".." taken out and no trailing separator, so one folder compares equal
// however it was written.
std::filesystem::path standardised(const std::filesystem::path& folder) {
    std::filesystem::path out = folder.lexically_normal();
    std::string text = out.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

}

std::vector<std::filesystem::path> configRoots(const Environment& environment,
                                               const std::optional<std::filesystem::path>& shellConfig,
                                               const std::filesystem::path& home) {
    std::vector<std::filesystem::path> candidates;
    // An empty CLAUDE_CONFIG_DIR is ignored. The variable is passed alone, so `configDirectory`
    // sees nothing else from the environment.
    if (auto named = environment.find("CLAUDE_CONFIG_DIR"); named != environment.end() && !named->second.empty())
        candidates.push_back(PennoakPlugin::configDirectory({{named->first, named->second}}, home));
    if (shellConfig) candidates.push_back(*shellConfig);
    // The folder for an empty environment comes last as the default.
    candidates.push_back(PennoakPlugin::configDirectory({}, home));

    std::vector<std::filesystem::path> roots;
    for (const auto& candidate : candidates) {
        std::filesystem::path root = standardised(candidate);
        // Duplicates are removed after standardising; the first place of each folder is kept, so
        // the stated order holds.
        if (std::find(roots.begin(), roots.end(), root) == roots.end()) roots.push_back(std::move(root));
    }
    return roots;
}

Found transcriptExists(std::string_view session, const std::filesystem::path& config) {
    std::error_code error;
    std::vector<std::filesystem::path> entries;
    // A failure partway through the listing sets `error` and ends the loop.
    for (std::filesystem::directory_iterator it(config / "projects", error), end; !error && it != end;
         it.increment(error))
        entries.push_back(it->path());
    // The listing comes before the UUID check, so an unreadable "projects" gives unknown for any
    // session text.
    if (error) return Found::unknown;
    // Only a UUID names a conversation file; anything else could lead the test outside "projects".
    std::optional<std::string> id = Uuid::lowercased(session);
    if (!id) return Found::no;
    std::string file = *id + ".jsonl";
    for (const auto& entry : entries)
        if (std::filesystem::exists(entry / file, error)) return Found::yes;
    return Found::no;
}

Found transcriptExists(std::string_view session, const std::vector<std::filesystem::path>& configs) {
    // With no folders at all, nothing could be searched, so the answer is unknown rather than no.
    bool unknown = configs.empty();
    for (const auto& config : configs) {
        Found found = transcriptExists(session, config);
        // The first yes ends the search; later folders are not listed.
        if (found == Found::yes) return Found::yes;
        unknown = unknown || found == Found::unknown;
    }
    return unknown ? Found::unknown : Found::no;
}

Found conversationKept(std::string_view session, const Environment& environment,
                       const std::optional<std::filesystem::path>& shellConfig, const std::filesystem::path& home) {
    Found found = transcriptExists(session, configRoots(environment, shellConfig, home));
    // Without the shell's folder, `no` becomes unknown, so `wakeLine` still resumes a session that
    // is not fresh.
    return found == Found::no && !shellConfig ? Found::unknown : found;
}

}
