/*
 * Derives what the desktop application shows from a LabDraft: the step reached, the touches
 * grouped by repository, how many readiness points are settled, filed references and their
 * numbers, and the display words of the draft's enumerations. LabProgress::of maps the status to a
 * current step, and mark then rates any step against it as done, current or ahead.
 */
#include "QuillmarshCore/Lab/LabDraftSummary.h"

#include "Platform/Text.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace LabSteps {

std::optional<LabStep> fromRaw(int raw) {
    // Only 1 through 6 are accepted; anything else gives none before the cast.
    if (raw < 1 || raw > 6) return std::nullopt;
    return LabStep(raw);
}

std::string_view title(LabStep step) {
    switch (step) {
    case LabStep::understanding: return "Understanding the idea";
    case LabStep::reading: return "Reading your code";
    case LabStep::landing: return "Where it lands";
    case LabStep::questions: return "Questions";
    case LabStep::plan: return "The plan";
    case LabStep::filing: return "Filing";
    }
    // Reached only for a value outside the six cases, which gets an empty title.
    return {};
}

std::string_view shortTitle(LabStep step) {
    switch (step) {
    case LabStep::understanding: return "The idea";
    case LabStep::reading: return "Reading";
    default: return title(step);
    }
}

}

LabProgress LabProgress::of(const LabStatus& status, bool hasTouches) {
    switch (status.value) {
    case LabStatusCase::understanding: return {LabStep::understanding, false};
    // Reading with touches already listed shows as the later landing step.
    case LabStatusCase::reading: return {hasTouches ? LabStep::landing : LabStep::reading, false};
    case LabStatusCase::asking: return {LabStep::questions, false};
    case LabStatusCase::drafting: return {LabStep::plan, false};
    case LabStatusCase::ready: return {LabStep::filing, false};
    case LabStatusCase::filed: return {std::nullopt, true};
    case LabStatusCase::other: break;
    }
    // An unfamiliar or missing status falls through to a default-constructed progress.
    return {};
}

LabProgress::Mark LabProgress::mark(LabStep step) const {
    if (done) return Mark::done;
    if (!current) return Mark::ahead;
    // Steps compare by their enumeration order: those before current are done.
    if (step < *current) return Mark::done;
    return step == *current ? Mark::current : Mark::ahead;
}

LabProgress LabDraft::progress() const { return LabProgress::of(status, !touches.empty()); }

std::vector<LabTouchGroup> LabDraft::touchGroups() const {
    std::vector<LabTouchGroup> groups;
    for (const auto& touch : touches) {
        // A touch without its own repo belongs to the draft's repo; when both are absent, the key
        // is absent and equals repo, so that group is own too.
        auto key = touch.repo ? touch.repo : repo;
        auto group = std::ranges::find(groups, key, &LabTouchGroup::repo);
        if (group == groups.end()) group = groups.insert(groups.end(), LabTouchGroup{key, key == repo, {}});
        group->touches.push_back(touch);
    }
    auto own = std::ranges::find(groups, true, &LabTouchGroup::isOwn);
    // Rotating the single own group to the front keeps the others in first-seen order: groups A,
    // own, B become own, A, B.
    if (own != groups.end()) std::rotate(groups.begin(), own, own + 1);
    return groups;
}

std::size_t LabDraft::settledCount() const {
    return std::size_t(std::ranges::count_if(readiness, [](const auto& point) { return point.state.isSettled(); }));
}

std::optional<std::string> LabDraft::ref(const LabPlanLog& log) const {
    if (!log.key || !filed) return std::nullopt;
    // The first filed log with a matching key wins; later duplicates are ignored.
    auto found = std::ranges::find(filed->logs, *log.key, &LabFiled::Log::key);
    if (found == filed->logs.end()) return std::nullopt;
    return found->ref;
}

std::optional<std::int64_t> LabDraft::number(std::string_view ref) {
    // The last non-empty piece between dashes: "KEP--12" and "KEP-12-" both end in 12.
    while (ref.ends_with('-')) ref.remove_suffix(1);
    // Once the trailing dashes are gone, "KEP-12-" becomes "KEP-12" and then "12"; text with no
    // dash is taken whole.
    if (auto dash = ref.rfind('-'); dash != std::string_view::npos) ref.remove_prefix(dash + 1);
    if (ref.starts_with('+')) ref.remove_prefix(1);
    if (ref.empty() || ref.front() < '0' || ref.front() > '9') return std::nullopt;
    std::int64_t number = 0;
    // from_chars must consume every character and fit in int64: "12a" and an overflowing run of
    // digits give none, as does 0.
    auto [end, error] = std::from_chars(ref.data(), ref.data() + ref.size(), number);
    if (error != std::errc() || end != ref.data() + ref.size() || number <= 0) return std::nullopt;
    return number;
}

std::vector<std::int64_t> LabPlan::blockers(std::int64_t row) const {
    const auto count = std::int64_t(logs.size());
    std::vector<std::int64_t> numbers;
    if (row < 0 || row >= count) return numbers;
    for (auto blocker : logs[std::size_t(row)].blockedBy)
        if (blocker != row && blocker >= 0 && blocker < count) numbers.push_back(blocker + 1);
    return numbers;
}

std::string LabChange::word() const {
    if (value != LabChangeCase::other) return raw();
    // A missing change shows as "touched"; an unfamiliar word is shown as written.
    return carried().empty() ? "touched" : carried();
}

std::string LabReadinessState::word() const {
    switch (value) {
    case LabReadinessStateCase::code: return "From the code";
    case LabReadinessStateCase::person: return "From you";
    case LabReadinessStateCase::assumed: return "Assumed";
    case LabReadinessStateCase::open: return "Open";
    case LabReadinessStateCase::other: break;
    }
    return carried().empty() ? "Open" : Text::withFirstUpper(carried());
}

bool LabReadinessState::isSettled() const {
    return value == LabReadinessStateCase::code || value == LabReadinessStateCase::person ||
           value == LabReadinessStateCase::assumed;
}

std::string LabRiskLevel::word() const {
    if (value != LabRiskLevelCase::other) return raw();
    return carried().empty() ? "risk" : carried();
}
