/*
 * Builds runner states through named constructors that set only the fields their kind uses,
 * leaving the rest at defaults so equality compares just those. Works out the restart wait from a
 * count of consecutive unexpected ends. Turns the runner's exit status and its output lines into
 * one sentence, preferring the runner's own refusal report over the plain status line.
 */
#include "QuillmarshCore/Unattended/Runner/RunnerState.h"

#include "Platform/Text.h"

#include <algorithm>
#include <cmath>

RunnerState RunnerState::running(std::int32_t pid, Date since) {
    RunnerState state;
    state.kind = Kind::running;
    state.pid = pid;
    state.since = since;
    return state;
}

RunnerState RunnerState::restarting(Date at, std::string reason, int attempt) {
    RunnerState state;
    state.kind = Kind::restarting;
    state.at = at;
    state.reason = std::move(reason);
    state.attempt = attempt;
    return state;
}

RunnerState RunnerState::stopped(std::string reason) {
    RunnerState state;
    state.kind = Kind::stopped;
    state.reason = std::move(reason);
    return state;
}

RunnerState RunnerState::off() { return {}; }

RunnerState RunnerState::checking() {
    RunnerState state;
    state.kind = Kind::checking;
    return state;
}

// A run of at least stableAfter seconds (60 by default) resets the count to 1. Otherwise the
// earlier count grows by one, with a negative count read as 0. A NaN ranFor never counts as
// stable. With after 3, ranFor 10 gives 4 and ranFor 90 gives 1.
int RunnerBackoff::failures(int after, double ranFor) const {
    if (!std::isnan(ranFor) && ranFor >= stableAfter) return 1;
    return std::max(after, 0) + 1;
}

// The wait doubles from base with each failure and stops at cap. With the defaults, 1 gives 2 s, 4
// gives 16 s, and 9 would give 512 s, so it gives 300. The clamp keeps the exponent bounded and
// sends zero or negative counts to the first step.
double RunnerBackoff::delay(int failures) const {
    int n = std::clamp(failures, 1, 32);
    return std::min(base * std::pow(2.0, n - 1), cap);
}

namespace RunnerExit {

namespace {

constexpr std::string_view refusalMarker = "can't launch cloud sessions yet";
constexpr std::string_view reasonMark = "  - ";

bool isBlankLine(std::string_view line) {
    for (auto character : Text::characters(line))
        if (!Text::isBlank(character)) return false;
    return true;
}

}

std::string sentence(std::int32_t status, bool signalled, const std::optional<std::string>& lastLine) {
    std::string text = (signalled ? "Ended by signal " : "Exited with code ") + std::to_string(status);
    auto line = lastLine ? Text::trimmed(*lastLine) : std::string();
    // A missing, empty or all-blank last line leaves just the status and a full stop.
    if (line.empty()) return text + ".";
    return text + ": " + Text::firstCharacters(line, 240);
}

std::string sentence(std::int32_t status, bool signalled, const std::vector<std::string>& lines) {
    // An end by signal never reports a refusal, even when its text is in the output.
    if (!signalled)
        if (auto refused = refusal(lines)) return *refused;
    std::optional<std::string> last;
    for (auto line = lines.rbegin(); line != lines.rend(); ++line)
        if (!isBlankLine(*line)) {
            last = *line;
            break;
        }
    return sentence(status, signalled, last);
}

std::optional<std::string> refusal(const std::vector<std::string>& lines) {
    // Searches from the end, so the last marker line wins. The reasons are only the lines right
    // after it that start with the mark, with the mark cut off. The loop stops at the first line
    // without the mark.
    auto found = std::find_if(lines.rbegin(), lines.rend(),
                              [](const std::string& line) { return line.find(refusalMarker) != std::string::npos; });
    if (found == lines.rend()) return std::nullopt;
    std::vector<std::string> reasons;
    for (auto it = found.base(); it != lines.end() && it->starts_with(reasonMark); ++it)
        reasons.push_back(it->substr(reasonMark.size()));
    if (reasons.empty()) return std::nullopt;
    return "The runner says this Mac can't launch cloud sessions yet: " + Text::joined(reasons, "; ") + ".";
}

}
