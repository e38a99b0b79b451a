#pragma once
// Noticing untracked work: a project recognised in a text by its keywords, and a detector that,
// fed samples of what the person works on, proposes to track a project that has gathered enough
// recent time while no timer runs. Plain values; nothing here is stored or synced.
#include "PennoakCore/Time/Project.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ProjectMatcher {

// The pieces between commas, semicolons and line feeds, trimmed of blanks, empty ones dropped;
// case and repeats stay as typed.
std::vector<std::string> parse(std::string_view text);

// The project, not archived, whose keyword (of two characters or more) is the longest found in
// `text` as a whole word, case ignored; the first found among equally long ones.
std::optional<Project> match(std::string_view text, const std::vector<Project>& projects);

// Whether `word` stands in `text` with no letter or number right before or after it; canonically
// equivalent forms count as equal. Both are expected in lower case.
bool containsWord(std::string_view text, std::string_view word);

}

class NudgeDetector {
public:
    struct Suggestion {
        std::string projectId;
        Date since;  // when its untracked time began
        bool operator==(const Suggestion&) const = default;
    };

    double window = 300;       // seconds back that samples count
    double threshold = 240;    // untracked seconds of one project that call for a suggestion
    double cooldown = 3600;    // least seconds between two suggestions (or a snooze) for a project
    double maxSampleGap = 30;  // the most one sample counts for

    // One sample at `at`: the time since the previous call (capped, 0 when the clock went back)
    // counted for `projectId`. A running timer or an away person clears the samples.
    std::optional<Suggestion> record(Date at, std::optional<std::string> projectId, bool timerRunning, bool away);
    // No suggestion for the project until `cooldown` after `at`.
    void snooze(const std::string& projectId, Date at);

private:
    struct Sample {
        Date at;
        double seconds;
        std::optional<std::string> projectId;
    };
    std::vector<Sample> samples_;  // oldest first
    std::map<std::string, Date> lastNudged_;
    std::optional<Date> previous_;
};
