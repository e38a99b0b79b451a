#pragma once
// The person's unattended runs in the five sections of the run queue (needs you, building now,
// queued, approved, finished), each in its own order, with the finished ones capped; and the small
// rules of a queue row: what a waiting run asks, how far a run has come and the address of its
// page on the service's web site. A plain value, rebuilt from the run list and the current time.
#include "PennoakCore/Runs/RunProgress.h"
#include "PennoakCore/Runs/RunSummary.h"
#include "Platform/EnumWords.h"
#include "Platform/Iso8601.h"
#include "Platform/Url.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct RunQueue {
    enum class Section { needsYou, building, queued, approved, finished };
    static constexpr std::array<Section, 5> allSections{Section::needsYou, Section::building, Section::queued,
                                                        Section::approved, Section::finished};
    static std::string_view title(Section);  // "Needs you", "Building now", ...

    // How many ended runs the finished section keeps.
    static constexpr std::size_t finishedLimit = 12;

    std::vector<Pennoak::RunSummary> needsYou;  // as the service listed them
    std::vector<Pennoak::RunSummary> building;  // building or under review, oldest first
    std::vector<Pennoak::RunSummary> queued;    // oldest first, then by id
    std::vector<Pennoak::RunSummary> approved;  // most recently changed first
    std::vector<Pennoak::RunSummary> finished;  // most recently ended first, at most `finishedLimit`
    std::int64_t moreFinished = 0;              // ended runs cut from `finished`

    RunQueue() = default;
    // The runs (of board `board` only, when given) placed by their list group at `now`; runs in
    // the archive show nowhere.
    RunQueue(const std::vector<Pennoak::RunSummary>& runs, const std::optional<std::string>& board, Date now);

    bool isEmpty() const;
    const std::vector<Pennoak::RunSummary>& section(Section) const;
    // The runs of the five sections (not those cut from `finished`).
    std::int64_t count() const;
    std::vector<Pennoak::RunSummary> all() const;
    // The place of the run in `queued`, from 1, found by its id.
    std::optional<std::int64_t> position(const Pennoak::RunSummary& run) const;

    // What a waiting run asks of the person: "A question", "Couldn't merge" or "Ready for review".
    static std::string ask(const Pennoak::RunSummary& run);
    // How far a run under way has come, from its list row's phase.
    static std::optional<double> fraction(const Pennoak::RunSummary& run);
    // The place of a phase on the nine steps from setup (0) to ready (1); none off the scale.
    static std::optional<double> fraction(Pennoak::PhaseKey phase);
    // The share of the counted (not skipped) phases that are done, an active one counting half.
    static std::optional<double> fraction(const Pennoak::RunProgress& progress);
    // The run's page under the service's address ("agent-runs/<id>", the id as one segment). An id
    // that would name no run of its own ("", ".", "..") gives the service's address itself.
    static Url webURL(std::string_view runId, const Url& service);

    bool operator==(const RunQueue&) const = default;
};

// A section's word is its case name.
template <>
struct EnumWords<RunQueue::Section> {
    using Section = RunQueue::Section;
    static constexpr std::pair<Section, std::string_view> cases[] = {
        {Section::needsYou, "needsYou"}, {Section::building, "building"}, {Section::queued, "queued"},
        {Section::approved, "approved"}, {Section::finished, "finished"},
    };
};
