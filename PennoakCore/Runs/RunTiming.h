#pragma once
// The time of one unattended run split into slices by what the run was doing: setting up,
// building, agent review, rebuilding, CI, waiting on a person and other time. Each round's wall
// time is split by the builder's and reviewer's reported durations, except the last round's when
// live progress phases carry times; what the split does not account for goes to waiting (when a
// person was to act next) or other. Time before the first round and between rounds falls in no
// slice. Pure: the current time is an argument, so a running run's slices grow with it.
#include "PennoakCore/Runs/RunDetail.h"
#include "PennoakCore/Runs/RunProgress.h"
#include "Platform/EnumWords.h"
#include "Platform/Iso8601.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace RunTiming {

// In the order of the slices.
enum class Segment { setup, building, review, rebuild, ci, waiting, other };
inline constexpr std::array<Segment, 7> allSegments{Segment::setup,   Segment::building, Segment::review,
                                                    Segment::rebuild, Segment::ci,       Segment::waiting,
                                                    Segment::other};

std::string_view label(Segment);  // "Setting up", ..., "Waiting on a person", "Other"

}

// A segment's word is also its id.
template <>
struct EnumWords<RunTiming::Segment> {
    using Segment = RunTiming::Segment;
    static constexpr std::pair<Segment, std::string_view> cases[] = {
        {Segment::setup, "setup"},   {Segment::building, "building"},
        {Segment::review, "review"}, {Segment::rebuild, "rebuild"},
        {Segment::ci, "ci"},         {Segment::waiting, "waiting"},
        {Segment::other, "other"},
    };
};

namespace RunTiming {

struct Slice {
    Segment segment = Segment::other;
    std::int64_t ms = 0;

    Segment id() const { return segment; }
    bool operator==(const Slice&) const = default;
};

struct Breakdown {
    std::vector<Slice> slices;              // at most one per segment, in segment order, each 1 ms or more
    std::vector<std::int64_t> exactRounds;  // the round split by live phases, if any

    std::int64_t totalMs() const;  // held at the 64-bit range's end
    bool isEmpty() const { return slices.empty() || totalMs() == 0; }
    // The slice's part of the whole; 0 for an empty breakdown. The slice need not be one of ours.
    double share(const Slice&) const;
    bool operator==(const Breakdown&) const = default;
};

// When the run's clock stops: approved, cancelled or merged at (the first present), the last
// update of a failed run, else `now`.
Date runEnd(const Pennoak::RunDetail&, Date now);

// The split of the run's rounds, the last one by `progress`'s phases when at least one of them has
// a start.
Breakdown breakdown(const Pennoak::RunDetail&, const std::optional<Pennoak::RunProgress>& progress, Date now);

// The whole milliseconds of a segment's seconds, halves away from zero.
std::int64_t wholeMilliseconds(double seconds);

}
