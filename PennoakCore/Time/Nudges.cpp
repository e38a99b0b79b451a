/*
 * Splits keyword text into keywords, names the project whose longest keyword stands as a whole
 * word in a text, and keeps the nudge detector's rolling samples. The detector sums recent samples
 * per project and, past the threshold and outside that project's cooldown, returns one suggestion
 * and starts counting afresh.
 */
#include "PennoakCore/Time/Nudges.h"

#include "Platform/Text.h"

#include <algorithm>

namespace {
// Negative when `to` comes first; `record` counts that as zero.
double secondsBetween(Date from, Date to) { return std::chrono::duration<double>(to - from).count(); }
}

namespace ProjectMatcher {

namespace {
constexpr std::size_t shortestKeyword = 2;

bool isWordCharacter(std::string_view character) { return Text::isLetter(character) || Text::isNumber(character); }
}

std::vector<std::string> parse(std::string_view text) {
    std::vector<std::string> out;
    std::string piece;
    // Called at each separator and once more at the end, so the last piece is kept; blank pieces
    // are dropped.
    auto finish = [&] {
        auto trimmed = Text::trimmedSpaces(piece);
        if (!trimmed.empty()) out.push_back(std::move(trimmed));
        piece.clear();
    };
    // By characters, so a carriage return and line feed stay one character and split nothing.
    for (auto character : Text::characters(text)) {
        if (character == "," || character == ";" || character == "\n")
            finish();
        else
            piece += character;
    }
    finish();
    return out;
}

bool containsWord(std::string_view text, std::string_view word) {
    std::string composedText = Text::composed(text);
    std::string composedWord = Text::composed(word);
    auto characters = Text::characters(composedText);
    auto wanted = Text::characters(composedWord);
    if (wanted.empty() || wanted.size() > characters.size()) return false;
    for (std::size_t at = 0; at + wanted.size() <= characters.size();) {
        if (!std::equal(wanted.begin(), wanted.end(), characters.begin() + std::ptrdiff_t(at))) {
            ++at;
            continue;
        }
        std::size_t after = at + wanted.size();
        // Example: "app" in "apps, app" matches at 0 but is followed by "s", so the search resumes
        // at 3 and accepts the occurrence at 6, which has a space before it and the end after it.
        bool boundedBefore = at == 0 || !isWordCharacter(characters[at - 1]);
        bool boundedAfter = after == characters.size() || !isWordCharacter(characters[after]);
        if (boundedBefore && boundedAfter) return true;
        at = after;  // a rejected occurrence is passed over whole
    }
    return false;
}

std::optional<Project> match(std::string_view text, const std::vector<Project>& projects) {
    std::string lowered = Text::lowercased(text);
    const Project* best = nullptr;
    std::size_t bestLength = 0;
    for (const auto& project : projects) {
        if (project.archived || !project.keywords) continue;
        for (const auto& keyword : *project.keywords) {
            std::string candidate = Text::lowercased(Text::trimmedSpaces(keyword));
            std::size_t length = Text::characterCount(candidate);
            // Only a strictly longer keyword replaces the best, so among equally long ones the
            // first found wins; "app" then "garden app" in "fix garden app" ends on the second.
            if (length < shortestKeyword || length <= bestLength) continue;
            if (containsWord(lowered, candidate)) {
                best = &project;
                bestLength = length;
            }
        }
    }
    if (!best) return std::nullopt;
    return *best;
}

}

std::optional<NudgeDetector::Suggestion> NudgeDetector::record(Date now, std::optional<std::string> projectId,
                                                                bool timerRunning, bool away) {
    // Sets `previous_` to `now` on every return, the early ones too, so each call measures from
    // the one before.
    struct SetPrevious {
        std::optional<Date>& previous;
        Date now;
        ~SetPrevious() { previous = now; }
    } setPrevious{previous_, now};
    if (timerRunning || away) {
        samples_.clear();
        return std::nullopt;
    }
    double seconds = previous_ ? secondsBetween(*previous_, now) : 0;
    // With the default cap of 30, a call 45 seconds after the last counts 30; the first call
    // counts 0.
    seconds = std::min(seconds > 0 ? seconds : 0, maxSampleGap);
    samples_.push_back({now, seconds, std::move(projectId)});
    std::erase_if(samples_, [&](const Sample& sample) { return secondsBetween(sample.at, now) > window; });

    std::map<std::string, double> sums;
    for (const auto& sample : samples_)
        if (sample.projectId) sums[*sample.projectId] += sample.seconds;
    if (sums.empty()) return std::nullopt;
    // Of equal sums the smallest project id leads: `max_element` keeps the first maximum in key
    // order.
    auto leader = std::max_element(sums.begin(), sums.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    if (leader->second < threshold) return std::nullopt;
    if (auto last = lastNudged_.find(leader->first);
        last != lastNudged_.end() && secondsBetween(last->second, now) < cooldown)
        return std::nullopt;

    std::string chosen = leader->first;
    lastNudged_[chosen] = now;
    // Always found, since the leader's sum came from these samples; `since` subtracts that
    // sample's seconds to reach when its time began.
    auto first = std::find_if(samples_.begin(), samples_.end(), [&](const Sample& s) { return s.projectId == chosen; });
    Date since = first->at - std::chrono::round<std::chrono::milliseconds>(std::chrono::duration<double>(first->seconds));
    // Cleared so the next suggestion needs a full threshold of new samples.
    samples_.clear();
    return Suggestion{chosen, since};
}

void NudgeDetector::snooze(const std::string& projectId, Date at) { lastNudged_[projectId] = at; }
