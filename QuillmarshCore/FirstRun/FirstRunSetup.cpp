/*
 * Decides which set-up steps a person walks and where the set-up reopens. `essentials` filters the
 * fixed essential list, and the shipped list is built once and shared by every other function
 * here. `path` splits newcomers from existing users; `steps` gives a newcomer every essential and
 * an existing user a saved list or the essentials not done. `resume`, `after` and `before` walk
 * whatever step list they are given, and `pill` names the next essential until all are done.
 */
#include "QuillmarshCore/FirstRun/FirstRunSetup.h"

#include "Platform/Text.h"

#include <algorithm>

namespace FirstRun::Setup {

namespace {

bool isDone(const Report& report, Step step) { return report.status(step).is<Status::Done>(); }

// Keeps the shipped essential order, so the first entry is the same step `nextEssential` returns.
std::vector<Step> notDone(const Report& report) {
    std::vector<Step> out;
    for (Step step : essentials())
        if (!isDone(report, step)) out.push_back(step);
    return out;
}

}

// Keeps the fixed order and drops only the service step when it is not wanted; with the shipped
// setting the list is agents, repo.
std::vector<Step> essentials(bool connectPennoak) {
    std::vector<Step> out;
    for (Step step : Assumed::q1Essentials)
        if (step != Step::pennoak || connectPennoak) out.push_back(step);
    return out;
}

const std::vector<Step>& essentials() {
    // Built on the first call and reused afterwards.
    static const std::vector<Step> shipped = essentials(connectPennoakShipped);
    return shipped;
}

const std::set<Step>& screens() {
    static const std::set<Step> withScreens{Step::agents, Step::repo};
    return withScreens;
}

std::string_view name(Step step) {
    switch (step) {
    case Step::agents: return "Agents";
    case Step::pennoak: return "Connect Pennoak";
    case Step::cloud: return "Set up cloud";
    case Step::repo: return "Repo";
    case Step::firstLog: return "First log";
    // Lab, and any value outside the listed steps, leave the switch and get "Lab".
    case Step::lab: break;
    }
    return "Lab";
}

// The next step is left out of the skipped list; with no next step and nothing skipped the text is
// just "Set up: ".
std::string Pill::text() const {
    std::vector<std::string> parts;
    if (next) parts.push_back(std::string(name(*next)) + " next");
    std::vector<std::string> others;
    for (Step step : skipped)
        if (step != next) others.emplace_back(name(step));
    if (!others.empty()) parts.push_back(Text::joined(others, ", ") + " skipped");
    return "Set up: " + Text::joined(parts, " · ");
}

// The first organisation with billing and at least one item used makes the person existing. If
// billing exists but no item was used, the person is new; a missing item count counts as zero.
// Only when no organisation reports billing do work boards decide: with the threshold 1, two work
// boards mean existing and one means new.
Path path(const Pennoak::Me& me) {
    bool anyUsage = false;
    for (const auto& org : me.orgs) {
        if (!org.billing) continue;
        anyUsage = true;
        if (org.billing->itemsUsed.value_or(0) >= 1) return Path::existing;
    }
    if (anyUsage) return Path::new_;
    auto workBoards = std::count_if(me.projects.begin(), me.projects.end(), [](auto& p) { return !p.personal; });
    return workBoards > Assumed::q2WorkBoardsForExisting ? Path::existing : Path::new_;
}

Path path(const std::optional<Pennoak::Me>& me, std::optional<bool> chose) {
    if (me && path(*me) == Path::existing) return Path::existing;
    // A person the service does not mark as existing still counts as existing after choosing to
    // sign in; with no choice made they are new.
    if (chose == false) return Path::existing;
    return Path::new_;
}

std::vector<Step> steps(Path path, const Report& report, const Progress& progress) {
    if (path == Path::new_) return essentials();
    // An empty saved list is treated like no saved list and falls back to the essentials not done
    // now.
    if (progress.pathSteps && !progress.pathSteps->empty()) return *progress.pathSteps;
    return notDone(report);
}

std::optional<std::vector<Step>> settledSteps(const Report& report) {
    for (Step step : essentials()) {
        auto found = report.steps.find(step);
        // A missing status or one still being checked means the list is not settled yet.
        if (found == report.steps.end() || found->second.is<Status::Checking>()) return std::nullopt;
    }
    return notDone(report);
}

bool essentialsDone(const Report& report) { return !nextEssential(report); }

std::optional<Step> nextEssential(const Report& report) {
    for (Step step : essentials())
        if (!isDone(report, step)) return step;
    return std::nullopt;
}

Screen resume(const Report& report, const Progress& progress, bool signedIn, const std::vector<Step>& steps) {
    // Step progress is never resumed before sign-in and the welcome.
    if (!signedIn || !progress.began) return Screen::welcome();
    for (Step step : steps)
        if (!isDone(report, step)) return Screen::step(step);
    // With every step done this returns Extras; it never returns Done.
    return Screen::extras();
}

std::optional<Step> after(Step step, const std::vector<Step>& steps) {
    auto found = std::find(steps.begin(), steps.end(), step);
    // None when the step is not in the list or is its last entry; the first occurrence counts.
    if (found == steps.end() || found + 1 == steps.end()) return std::nullopt;
    return *(found + 1);
}

std::optional<Step> before(Step step, const std::vector<Step>& steps) {
    auto found = std::find(steps.begin(), steps.end(), step);
    if (found == steps.end() || found == steps.begin()) return std::nullopt;
    return *(found - 1);
}

bool showsPill(const Progress& progress) { return progress.throughWelcome && !progress.pillHidden; }

std::optional<Pill> pill(const Report& report) {
    if (essentials().empty() || essentialsDone(report)) return std::nullopt;
    Pill out;
    for (Step step : essentials()) {
        auto status = report.status(step);
        // A skipped step is not done, so it keeps the pill showing; it is listed but never named
        // as next.
        if (status.is<Status::Skipped>())
            out.skipped.push_back(step);
        else if (!out.next && !status.is<Status::Done>())
            out.next = step;
    }
    return out;
}

std::optional<Pill> pill(const Report& report, const Progress& progress) {
    if (!showsPill(progress)) return std::nullopt;
    return pill(report);
}

}
