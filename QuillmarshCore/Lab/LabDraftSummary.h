#pragma once
// What the desktop application draws of an ideation draft: the session's steps and the one under
// way, the touches grouped by repository (the session's own first), readiness, blockers and filed
// references. Pure computations on a `LabDraft`; the draft's own members that give them
// (`progress`, `touchGroups`, `settledCount`, `ref`, `number`, `LabPlan::blockers`, the enumerations'
// `word`s) are defined in LabDraftSummary.cpp.
#include "QuillmarshCore/Lab/LabDraft.h"

#include <array>
#include <optional>
#include <string_view>
#include <vector>

enum class LabStep { understanding = 1, reading, landing, questions, plan, filing };

namespace LabSteps {

inline constexpr std::array<LabStep, 6> all = {LabStep::understanding, LabStep::reading, LabStep::landing,
                                                LabStep::questions,     LabStep::plan,    LabStep::filing};
// The step with raw value `raw`; none outside 1 to 6.
std::optional<LabStep> fromRaw(int raw);
std::string_view title(LabStep step);       // "Understanding the idea", "Reading your code", ...
std::string_view shortTitle(LabStep step);  // "The idea", "Reading", ...

}

struct LabProgress {
    enum class Mark { done, current, ahead };

    std::optional<LabStep> current;  // none when no step is under way
    bool done = false;

    bool operator==(const LabProgress&) const = default;

    // `reading` lands once the agent has found a touch; `filed` is done; any other word has no step.
    static LabProgress of(const LabStatus& status, bool hasTouches);
    Mark mark(LabStep step) const;
};

struct LabTouchGroup {
    std::optional<std::string> repo;  // none for touches of a session without a repository
    bool isOwn = false;               // the session's own repository
    std::vector<LabTouch> touches;    // in draft order

    bool operator==(const LabTouchGroup&) const = default;
};
