#pragma once
// A log's Tollgrave run badge: the stage the run is at for that log, where it builds, and the
// words, sentences and caution the workbench shows with it. The stage words are stored and
// compared by other parts of the system, so they are fixed.
#include "PennoakCore/Runs/RunGroup.h"
#include "PennoakCore/Runs/RunStatus.h"
#include "PennoakCore/Runs/RunSummary.h"
#include "Platform/EnumWords.h"
#include "Platform/Iso8601.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace LogRun {

enum class Stage {
    queued,
    changesRequested,
    building,
    fixing,
    reviewing,
    waitingOnYou,
    readyForReview,
    mergeFailed,
    approved,
    merging,
    merged,
    failed,
    stopped,
    leftOut
};

inline constexpr std::array<Stage, 14> allStages = {
    Stage::queued,       Stage::changesRequested, Stage::building,    Stage::fixing,   Stage::reviewing,
    Stage::waitingOnYou, Stage::readyForReview,   Stage::mergeFailed, Stage::approved, Stage::merging,
    Stage::merged,       Stage::failed,           Stage::stopped,     Stage::leftOut};

enum class Place { cloud, thisMac };

}

// The stage's word is its case name.
template <>
struct EnumWords<LogRun::Stage> {
    using Stage = LogRun::Stage;
    static constexpr std::pair<Stage, std::string_view> cases[] = {
        {Stage::queued, "queued"},
        {Stage::changesRequested, "changesRequested"},
        {Stage::building, "building"},
        {Stage::fixing, "fixing"},
        {Stage::reviewing, "reviewing"},
        {Stage::waitingOnYou, "waitingOnYou"},
        {Stage::readyForReview, "readyForReview"},
        {Stage::mergeFailed, "mergeFailed"},
        {Stage::approved, "approved"},
        {Stage::merging, "merging"},
        {Stage::merged, "merged"},
        {Stage::failed, "failed"},
        {Stage::stopped, "stopped"},
        {Stage::leftOut, "leftOut"},
    };
};

template <>
struct EnumWords<LogRun::Place> {
    using Place = LogRun::Place;
    static constexpr std::pair<Place, std::string_view> cases[] = {{Place::cloud, "cloud"},
                                                                   {Place::thisMac, "thisMac"}};
};

namespace LogRun {

std::string_view word(Stage);     // "Waiting on you"
std::string_view meaning(Stage);  // "The builder stopped with a question for you"
bool isLive(Stage);               // false only for merged, failed and stopped
bool isWorking(Stage);            // an agent is at work: building, fixing, reviewing, merging
bool isQueued(Stage);             // queued or changesRequested
bool needsYou(Stage);             // waitingOnYou, readyForReview, mergeFailed

std::string_view word(Place);  // "cloud", "this Mac"

// The threshold after which a run on which nothing has started counts as stalled.
inline constexpr double stallAfter = 1800;

// The stage of one log in `run`: `member` is that log's entry status in the run's group (none
// without an entry), `waiting` that the person's answer holds the run up. None for an unfamiliar
// run status, which gets no badge.
std::optional<Stage> stage(const Pennoak::RunSummary& run, std::optional<Pennoak::MemberStatus> member, bool waiting);
// Whether a group member's own state says anything while the run is at `status`: only once the
// building is over (reviewing, awaiting review, approved).
bool memberStateIsCurrent(Pennoak::RunStatus status);

// Whether nothing has started on `run` at `stage` yet, so that it may stall: a queued run with
// nothing named to wait on, a build still setting up, a fix not yet past setup.
bool couldStall(const Pennoak::RunSummary& run, Stage stage);
// The time since the run's latest activity, in whole minutes, once it is at least `stallAfter`
// and the run could stall; none otherwise.
std::optional<double> stalled(const Pennoak::RunSummary& run, Stage stage, Date now);
// The moment the run turns stalled, while it could but has not yet.
std::optional<Date> stallsAt(const Pennoak::RunSummary& run, Stage stage, Date now);

// A duration as the badge writes it: "1 min" up to 59 minutes, then "N h" up to 47 hours, then "N days".
std::string span(double seconds);

struct Status {
    std::string run;  // the run's id
    Stage stage = Stage::queued;
    std::int64_t round = 1;  // 1 for the first build
    std::optional<Place> place = std::nullopt;
    std::int64_t logs = 1;  // how many logs the run covers
    std::optional<std::int64_t> pullRequest = std::nullopt;
    std::optional<double> stalledFor = std::nullopt;  // seconds, whole minutes, only while stalled
    bool canStop = false;
    std::optional<std::string> note = std::nullopt;  // the log's own reason when its stage differs from the run's

    bool operator==(const Status&) const = default;

    // The run is busy with the log or about to start it.
    bool holdsLog() const;
    // The sentence shown before the person works on the log by hand; none means no caution.
    std::optional<std::string> caution() const;
    // The stop button's title; none means no button.
    std::optional<std::string> wayOut() const;
    std::string label() const;
    std::string detail() const;
};

}
