/*
 * Computes the extra cards' texts and states without side effects. runner picks the login for the
 * job, runsOn and warning describe who pays and the risk to a plan's limit, and size and sizeLine
 * turn a file count into a job size. mapState reads the map card's phase and last-read map, and
 * passes every state that could start work through gate, so a missing runner, an unsupported agent
 * or a failing plugin check overrides it.
 */
#include "QuillmarshCore/FirstRun/FirstRunExtras.h"

#include "Platform/Text.h"
#include "Platform/TextPhrases.h"

namespace FirstRun::Extras {

std::string_view title(Card card) {
    switch (card) {
    case Card::map: return "Map this repo";
    case Card::harness: return "Turn CLAUDE.md into a harness";
    // cloud breaks out so that the fallback after the switch also covers values outside the enum.
    case Card::cloud: break;
    }
    return "Set up cloud";
}

std::string_view verb(Card card) {
    switch (card) {
    case Card::map: return "Map";
    case Card::harness: return "Import";
    case Card::cloud: break;
    }
    return "Start";
}

bool State::is(Plain plain) const {
    auto held = std::get_if<Plain>(&value);
    return held && *held == plain;
}

std::string_view State::word() const {
    if (auto plain = std::get_if<Plain>(&value)) {
        switch (*plain) {
        case Plain::hidden: return "";
        case Plain::checking: return "Checking";
        case Plain::ready: return "Ready";
        case Plain::needsAgent: return "Needs an agent";
        case Plain::needsRepo: return "Needs a repo";
        // offline shows the same word as ready and, like ready, offers a start.
        case Plain::offline: return "Ready";
        case Plain::starting: break;
        }
        return "Starting";
    }
    if (std::holds_alternative<Unavailable>(value)) return "Not available";
    if (std::holds_alternative<NeedsPlugin>(value)) return "Needs the plugin";
    if (std::holds_alternative<Running>(value)) return "Running";
    if (std::holds_alternative<Done>(value)) return "Done";
    return "Stopped";  // uncommitted or failed
}

bool State::offersStart() const {
    // Failed, ready and offline offer a start; Uncommitted, Done, Running and the other plain
    // states do not.
    return std::holds_alternative<Failed>(value) || is(Plain::ready) || is(Plain::offline);
}

// With smallBelow 300 and largeAbove 3000: 299 files is small, 300 through 3000 is medium, and
// 3001 is large.
Size size(std::int64_t files) {
    if (files < smallBelow) return Size::small;
    if (files <= largeAbove) return Size::medium;
    return Size::large;
}

std::string count(std::int64_t number) { return Text::grouped(number); }

std::string sizeLine(Size size, std::optional<std::int64_t> files) {
    std::string line;
    switch (size) {
    case Size::small: line = "Small job: a few minutes"; break;
    case Size::medium: line = "Medium job: about 10 to 20 minutes"; break;
    case Size::large: line = "Large job: 30 minutes or more"; break;
    }
    // 1 gives "for 1 file" and 1234 gives "for 1,234 files".
    if (files) line += " for " + count(*files) + (*files == 1 ? " file" : " files");
    return line;
}

std::optional<Runner> runner(const std::optional<Agent>& claude, const std::optional<Agent>& codex) {
    for (const auto* agent : {&claude, &codex}) {
        // Claude Code is tried first, and an absent or not-ready agent is skipped. Dereferencing
        // defaultLogin() requires that a ready agent has a default login.
        if (!*agent || !(*agent)->isReady()) continue;
        return Runner{(*agent)->cli, *(*agent)->defaultLogin()};
    }
    return std::nullopt;
}

std::optional<std::string> planWord(const std::optional<std::string>& plan) {
    if (!plan) return std::nullopt;
    // Matching ignores case, so "PRO" gives "Pro"; any other plan gives nothing.
    auto word = Text::lowercased(*plan);
    if (word == "pro") return "Pro";
    if (word == "max") return "Max";
    if (word == "team") return "Team";
    if (word == "enterprise") return "Enterprise";
    return std::nullopt;
}

std::string runsOn(const Runner& runner) {
    const auto& login = runner.login;
    auto method = login ? login->authMethod : std::nullopt;
    std::string text;
    switch (runner.cli) {
    case AgentCLI::claude:
        // Console and shell-key sign-ins pay per use. Otherwise a recognised plan is named, and an
        // unrecognised or missing plan is reported as not shown.
        if (method == "console" || method == "shellKey") {
            text = "your Claude API key: billed per use";
        } else if (auto word = planWord(login ? login->plan : std::nullopt)) {
            text = "your Claude plan (" + *word + ")";
        } else {
            text = "your Claude login (plan not shown)";
        }
        break;
    case AgentCLI::codex: text = method == "apiKey" ? "your OpenAI API key: billed per use" : "your Codex plan"; break;
    case AgentCLI::gemini: text = "your Gemini CLI login"; break;
    }
    if (login && login->email) text += " · " + *login->email;
    return text;
}

std::optional<std::string> warning(const Runner& runner, std::optional<Size> size, const AgentModel& model) {
    std::vector<std::string> sentences;
    auto plan = runner.login ? runner.login->plan : std::nullopt;
    // The Pro warning applies only to Claude on a plan reading pro in any case, with a known size
    // above small; an unknown size gives no warning.
    if (runner.cli == AgentCLI::claude && plan && Text::lowercased(*plan) == "pro" && size && *size != Size::small)
        sentences.push_back("You're on Claude Pro. A job this size can use a large part of a Pro session's limit. "
                            "Haiku uses less; Opus uses more.");
    // A heavy model adds its own sentence, so both sentences can appear, joined by a space.
    if (model.weight == AgentModel::Weight::heavy) sentences.push_back(model.name + " uses your limit fastest.");
    if (sentences.empty()) return std::nullopt;
    return Text::joined(sentences, " ");
}

std::string startTitle(Card card, const AgentModel& model, bool again) {
    if (again) return "Start again on " + model.name;
    return std::string(verb(card)) + " on " + model.name;
}

State gate(const State& proposed, const MapCard& card, const std::optional<Runner>& runner, bool offline,
           const std::optional<std::string>& unsupported) {
    // The checks run in a fixed order: no runner beats unsupported, which beats no agent chosen,
    // which beats the plugin results. For example, no runner together with a failing plugin gives
    // needsAgent.
    if (!runner) return State::plain(State::Plain::needsAgent);
    if (unsupported) return {State::Unavailable{*unsupported}};
    if (!card.agent) return State::plain(State::Plain::checking);
    if (auto reason = card.pluginStops()) return {State::NeedsPlugin{*reason}};
    if (card.pluginPasses()) {
        // Only a proposed ready turns into offline; a proposed Failed passes through unchanged
        // even when offline.
        if (offline && proposed.is(State::Plain::ready)) return State::plain(State::Plain::offline);
        return proposed;
    }
    // There is no plugin result for the current agent yet, so the card is still checking.
    return State::plain(State::Plain::checking);
}

State mapState(const MapCard& card, const std::optional<Runner>& runner, bool offline,
               const std::optional<std::string>& unsupported) {
    using Phase = MapCard::Phase;
    auto gated = [&](State proposed) { return gate(proposed, card, runner, offline, unsupported); };
    // progress is set only when the last read found a run in progress.
    auto progress = card.map ? std::get_if<MapKickoff::State::InProgress>(&card.map->value) : nullptr;
    if (card.phase.as<Phase::Starting>()) return State::plain(State::Plain::starting);
    if (card.phase.as<Phase::Running>()) return {State::Running{card.waiting}};
    if (card.phase.as<Phase::NoRepo>()) return State::plain(State::Plain::needsRepo);
    if (card.phase.as<Phase::Reading>()) return State::plain(State::Plain::checking);
    if (auto failed = card.phase.as<Phase::Failed>()) return gated({State::Failed{failed->reason}});
    if (card.phase.as<Phase::Stopped>()) {
        // A stopped run that wrote an uncommitted map shows Uncommitted without gating, since that
        // state offers no start.
        if (progress && progress->written) return {State::Uncommitted{progress->worktree}};
        return gated({State::Failed{std::string(stoppedBeforeMap)}});
    }
    // Idle: the map as last read decides.
    if (!card.map) return State::plain(State::Plain::checking);
    if (progress && progress->written) return {State::Uncommitted{progress->worktree}};
    // An in-progress map that was never written, seen while idle, means an earlier run stalled; it
    // is shown as Failed so that gate may offer a new start.
    if (progress) return gated({State::Failed{std::string(stalledBefore)}});
    if (std::holds_alternative<MapKickoff::State::Absent>(card.map->value)) return gated(State::plain(State::Plain::ready));
    return {State::Done{*card.map}};
}

State harnessState(bool repoLinked, bool hasRules) {
    // A linked repo with rules gets the comes-in-an-update notice; otherwise the card is hidden.
    if (repoLinked && hasRules) return {State::Unavailable{std::string(comesInAnUpdate)}};
    return State::plain(State::Plain::hidden);
}

State cloudState(bool answered) {
    if (answered) return State::plain(State::Plain::hidden);
    return {State::Unavailable{std::string(comesInAnUpdate)}};
}

}
