/*
 * Files a run list into the queue's five sections and answers a row's questions about one run. The
 * constructor places each run by its review group at the given time, orders each section with a
 * keyed stable sort and caps the finished one. The other members read the sections back or derive
 * a label, a progress share or a page address.
 */
#include "QuillmarshCore/Runs/RunQueue.h"

#include "PennoakCore/Runs/AgentRunList.h"

#include <algorithm>
#include <tuple>

using Pennoak::RunStatus;
using Pennoak::RunSummary;

namespace {

// The sections' titles, in the order of `RunQueue::Section`.
constexpr std::string_view sectionTitles[] = {"Needs you", "Building now", "Queued", "Approved", "Finished"};

// A stable sort by one key worked out once per run.
template <class Key>
void sortBy(std::vector<RunSummary>& runs, Key key) {
    using K = decltype(key(runs.front()));
    if (runs.empty()) return;
    // Each run's key is worked out once. The sort is stable, so runs with equal keys keep their
    // input order.
    std::vector<std::pair<K, RunSummary>> keyed;
    keyed.reserve(runs.size());
    for (auto& run : runs) keyed.emplace_back(key(run), std::move(run));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    runs.clear();
    for (auto& [k, run] : keyed) runs.push_back(std::move(run));
}

// The nine steps of a run's phases, setup first.
constexpr Pennoak::PhaseKey scale[] = {
    Pennoak::PhaseKey::setup,    Pennoak::PhaseKey::reading,   Pennoak::PhaseKey::building,
    Pennoak::PhaseKey::checking, Pennoak::PhaseKey::evidence,  Pennoak::PhaseKey::pr,
    Pennoak::PhaseKey::ci,       Pennoak::PhaseKey::reviewing, Pennoak::PhaseKey::ready,
};

}

std::string_view RunQueue::title(Section section) { return sectionTitles[static_cast<std::size_t>(section)]; }

RunQueue::RunQueue(const std::vector<RunSummary>& runs, const std::optional<std::string>& board, Date now) {
    using AgentRunReview::Group;
    for (const auto& run : runs) {
        // With a board given, runs whose board slug differs are skipped and count in no section.
        if (board && run.board.slug != *board) continue;
        switch (AgentRunReview::group(run, now)) {
        case Group::awaitingYou: needsYou.push_back(run); break;
        // In-flight runs split by status: queued ones go to the queue, and any other in-flight
        // status goes to building.
        case Group::inFlight: (run.status == RunStatus::queued ? queued : building).push_back(run); break;
        case Group::approved: approved.push_back(run); break;
        case Group::done:
        case Group::failed: finished.push_back(run); break;
        case Group::archive: break;
        }
    }
    const auto oldestFirst = [](const RunSummary& run) { return std::tuple(run.createdAt, run.id); };
    sortBy(building, oldestFirst);
    sortBy(queued, oldestFirst);
    // Negating the time's count turns the ascending sort into newest first.
    sortBy(approved, [](const RunSummary& run) { return -run.updatedAt.time_since_epoch().count(); });
    // A run with no end time sorts by its last update instead.
    sortBy(finished,
           [](const RunSummary& run) { return -run.endedAt().value_or(run.updatedAt).time_since_epoch().count(); });
    // Fifteen finished runs keep the 12 most recently ended and set moreFinished to 3. At 12 or
    // fewer, moreFinished stays 0.
    if (finished.size() > finishedLimit) {
        moreFinished = std::int64_t(finished.size() - finishedLimit);
        finished.resize(finishedLimit);
    }
}

bool RunQueue::isEmpty() const {
    return needsYou.empty() && building.empty() && queued.empty() && approved.empty() && finished.empty();
}

const std::vector<RunSummary>& RunQueue::section(Section section) const {
    switch (section) {
    case Section::needsYou: return needsYou;
    case Section::building: return building;
    case Section::queued: return queued;
    case Section::approved: return approved;
    case Section::finished: break;
    }
    return finished;
}

std::int64_t RunQueue::count() const {
    return std::int64_t(needsYou.size() + building.size() + queued.size() + approved.size() + finished.size());
}

std::vector<RunSummary> RunQueue::all() const {
    std::vector<RunSummary> out;
    // Sections are joined in allSections order, and runs cut from finished are left out.
    for (auto each : allSections) out.insert(out.end(), section(each).begin(), section(each).end());
    return out;
}

std::optional<std::int64_t> RunQueue::position(const RunSummary& run) const {
    for (std::size_t i = 0; i < queued.size(); ++i)
        if (queued[i].id == run.id) return std::int64_t(i + 1);
    return std::nullopt;
}

std::string RunQueue::ask(const RunSummary& run) {
    // A question from the builder takes precedence over a failed merge when both hold.
    if (run.needsPerson()) return "A question";
    if (run.mergeFailed()) return "Couldn't merge";
    return "Ready for review";
}

std::optional<double> RunQueue::fraction(const RunSummary& run) {
    // Only in-flight runs whose phase parses as a known PhaseKey get a share; an unrecognised
    // phase word gives none.
    if (!Pennoak::isInFlight(run.status) || !run.progress || !run.progress->phase) return std::nullopt;
    auto phase = fromRawValue<Pennoak::PhaseKey>(*run.progress->phase);
    if (!phase) return std::nullopt;
    return fraction(*phase);
}

std::optional<double> RunQueue::fraction(Pennoak::PhaseKey phase) {
    for (std::size_t i = 0; i < std::size(scale); ++i)
        if (scale[i] == phase) return double(i) / 8;
    return std::nullopt;
}

std::optional<double> RunQueue::fraction(const Pennoak::RunProgress& progress) {
    using Pennoak::PhaseState;
    int counted = 0, done = 0;
    bool active = false;
    for (const auto& phase : progress.phases) {
        if (phase.state == PhaseState::skipped) continue;
        ++counted;
        done += phase.state == PhaseState::done;
        active = active || phase.state == PhaseState::active;
    }
    if (counted == 0) return std::nullopt;
    // Four counted phases with two done and one active give (2 + 0.5) / 4 = 0.625. The result is
    // held to at most 1.
    return std::min(1.0, (done + (active ? 0.5 : 0.0)) / counted);
}

Url RunQueue::webURL(std::string_view runId, const Url& service) {
    // These would resolve to the runs' folder or above it, a page that is no run's.
    if (runId.empty() || runId == "." || runId == "..") return service;
    // An id that is not UTF-8 is still one segment: every byte but ASCII letters, digits and "-._~" escaped.
    const std::string encoded = Percent::encode(runId, Percent::Allowed::name).value_or(Percent::encode(runId, "-._~"));
    std::string base = service.text;
    // Without a trailing slash, resolving would replace the address's last segment. With it, a
    // service address ending in /api becomes .../api/agent-runs/<id>. The slash is added only if
    // the result still parses.
    if (!base.ends_with('/') && Url::parse(base + "/")) base += "/";
    const auto resolved = Url::resolve(base, "agent-runs/" + encoded);
    // Any failure to resolve or parse gives back the service's own address.
    if (!resolved) return service;
    return Url::parse(*resolved).value_or(service);
}
