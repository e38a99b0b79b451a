#pragma once
// Follows one run folder for the run watcher. Each `poll()` reads only what the runner and its
// agents added to their files since the previous poll and returns the lines to print: a header the
// first time, new transcript lines under a title per transcript, new timeline events at their local
// clock time, new setup output, and a closing block when the run stops moving (and a title when it
// comes back). Only whole lines are read: a line still being written waits for its line feed.
// Never writes to the folder and never fails; one thread uses it.
#include "QuillmarshCore/Unattended/RunWatch/RunTranscript.h"
#include "QuillmarshCore/Unattended/RunWatch/RunWatchState.h"

#include <unicode/timezone.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

class RunFollower {
public:
    // A transcript's place: round, role (0 the builder, 1 the reviewer), attempt.
    using Order = std::tuple<std::int64_t, int, std::int64_t>;

    RunFollower(std::filesystem::path folder, RunTranscript::Style style, const icu::TimeZone& zone);

    // The new lines (an empty text is a blank line).
    std::vector<std::string> poll();

    const std::filesystem::path& folder() const { return folder_; }
    const RunTranscript::Style& style() const { return style_; }
    // The closing block has been printed and the run has not come back since.
    bool finished() const { return finished_; }
    // The last state read successfully.
    const std::optional<RunWatch::State>& state() const { return state_; }

    // "HH:mm:ss" in `zone` of an internet date-time without fractional seconds; any other text as it is.
    static std::string clock(std::string_view stamp, const icu::TimeZone& zone);
    // "build-" or "review-", a round above 0, optionally "-" and an attempt of at least 1, ".jsonl".
    static std::optional<Order> order(std::string_view name);
    // "builder · round 1", "reviewer · round 2 · attempt 3"; a name that is no transcript's, as it is.
    static std::string title(std::string_view name);

private:
    std::vector<std::string> header() const;
    std::vector<std::string> timeline();
    std::vector<std::string> setup(bool joining);
    std::vector<std::string> transcripts() const;
    std::vector<std::string> transcript(const std::string& name);
    std::vector<std::string> added(const std::string& name);
    std::vector<std::string> ending(bool gone) const;
    std::string titleLine(std::string_view title) const;
    std::string runName() const;

    std::filesystem::path folder_;
    RunTranscript::Style style_;
    bool finished_ = false;
    std::optional<RunWatch::State> state_;
    bool started_ = false;
    std::map<std::string, std::uint64_t> offsets_;
    std::vector<std::string> opened_;
    bool seenState_ = false;
    std::unique_ptr<icu::TimeZone> zone_;
};
