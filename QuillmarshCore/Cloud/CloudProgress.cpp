/*
 * Folds what is known of a cloud session into one standing, a sentence and a short label, and
 * decides when the session is looked at again. make checks in turn: no link yet, then no pull
 * request (every log done, no note, or the latest note), then a merged or closed pull request,
 * then an open or draft one worded with its checks. latestNote, ago and words supply the wording,
 * and withTranscript later replaces the no-pull-request cases. CloudProgressSchedule keeps the
 * times of the last look and of the last GitHub answer; checked writes them, and isDue and
 * asksGitHub read them. Every time is passed in by the caller.
 */
#include "QuillmarshCore/Cloud/CloudProgress.h"

#include "Platform/Text.h"

#include <algorithm>

namespace {

using Kind = CloudProgress::Standing::Kind;
using namespace std::chrono_literals;

// Ten minutes. It is both the pause after a rate limit and the gap between GitHub asks after a
// lasting problem.
constexpr auto lastingWait = 600s;

std::string name(const PullRequest& pr) {
    // The prefix depends on draft state only; e.g. a draft numbered 42 gives "Draft pull request
    // #42".
    return std::string(pr.state == PullRequest::State::draft ? "Draft pull" : "Pull") + " request #" +
           std::to_string(pr.number);
}

}

std::optional<CloudProgress::Note> CloudProgress::latestNote(const std::vector<Log>& in, Date since) {
    std::optional<Note> latest;
    for (const auto& log : in)
        for (const auto& note : log.notes) {
            // Notes written before the session started belong to earlier work and are skipped.
            if (note.createdAt < since) continue;
            auto text = Text::trimmed(note.body);
            if (text.empty()) continue;
            // Only a strictly later time replaces the kept note, so on equal times the first met
            // (log order, then note order) wins. The stored text is the trimmed body.
            if (!latest || note.createdAt > latest->at) latest = Note{std::move(text), note.createdAt, note.actor};
        }
    return latest;
}

CloudProgress CloudProgress::make(bool linkKnown, Date startedAt, const std::vector<Log>& logs,
                                  const std::optional<ListedPullRequest>& pull, Date now) {
    // Without a link nothing else is looked at, not even the notes.
    if (!linkKnown) return {Standing::of(Kind::starting), "Starting. No link yet.", "starting"};
    // The note is read before the branches below so that each later result can carry it.
    auto note = latestNote(logs, startedAt);
    if (!pull) {
        // all_of on an empty list is true, so the emptiness test keeps a session with no logs out
        // of logDone. A log with no status counts as not done.
        const bool allDone = !logs.empty() && std::ranges::all_of(logs, [](const Log& log) {
            return log.status == Pennoak::Status::done;
        });
        if (allDone)
            return {Standing::of(Kind::logDone),
                    (logs.size() == 1 ? std::string("The log was marked done.")
                                      : "All " + std::to_string(logs.size()) + " logs were marked done.") +
                        " No pull request was found.",
                    "log done", note};
        // e.g. started 130 s ago with no note gives "No word from it yet. Started 2 min ago."
        if (!note)
            return {Standing::of(Kind::noWord), "No word from it yet. Started " + ago(startedAt, now) + ".", "started"};
        // The time is copied out first because note is moved into the result on the next line.
        auto at = note->at;
        return {Standing::of(Kind::working), "Working · last note " + ago(at, now), "working", std::move(note)};
    }
    const auto& pr = pull->pr;
    switch (pr.state) {
    case PullRequest::State::merged:
        return {Standing::of(Kind::merged),
                pull->closedAt ? name(pr) + " merged " + ago(*pull->closedAt, now) : name(pr) + " was merged", "merged",
                note, pull};
    case PullRequest::State::closed:
        return {Standing::of(Kind::closed),
                pull->closedAt ? name(pr) + " closed without merging " + ago(*pull->closedAt, now)
                               : name(pr) + " was closed without merging",
                "PR closed", note, pull};
    case PullRequest::State::open:
    case PullRequest::State::draft:
        break;
    }
    const auto ci = pr.ci();
    const std::string opened = pull->createdAt ? name(pr) + " opened " + ago(*pull->createdAt, now) : name(pr) + " is open";
    // A failing check outranks draft: a draft with a failing check is labelled "PR failing".
    const std::string label = std::holds_alternative<PullRequest::CI::Failing>(ci.value) ? "PR failing"
                              : pr.state == PullRequest::State::draft                     ? "PR draft"
                                                                                          : "PR open";
    // e.g. open #7 created 3 hr ago with 2 of 5 checks done reads "Pull request #7 opened 3 hr ago
    // · checks running, 2 of 5 done".
    return {Standing::pullRequestOpen(ci), opened + " · " + words(ci), label, note, pull};
}

CloudProgress CloudProgress::withTranscript(bool waiting) const {
    CloudProgress out = *this;
    // The note is dropped for every standing; only noWord and working are reworded below, and all
    // other fields stay as they were.
    out.note.reset();
    if (standing.kind == Kind::noWord || standing.kind == Kind::working) {
        out.standing = Standing::of(Kind::working);
        out.waitingOnPerson = waiting;
        out.sentence = waiting ? "Waiting on you · no pull request yet" : "Working · no pull request yet";
        out.label = waiting ? "waiting on you" : "working";
    }
    return out;
}

std::string CloudProgress::ago(Date date, Date now) {
    // Whole seconds, truncated. A date later than now gives a negative count and so "just now".
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - date).count();
    if (seconds < 60) return "just now";
    // Each unit is floored: 119 s gives "1 min ago", and 7199 s gives "1 hr ago".
    if (seconds < 3600) return std::to_string(seconds / 60) + " min ago";
    if (seconds < 86400) return std::to_string(seconds / 3600) + " hr ago";
    const auto days = seconds / 86400;
    // e.g. 200000 s floors to 2 days and gives "2 days ago".
    return days == 1 ? "1 day ago" : std::to_string(days) + " days ago";
}

std::string CloudProgress::words(const PullRequest::CI& ci) {
    if (std::holds_alternative<PullRequest::CI::Passing>(ci.value)) return "checks passing";
    if (auto pending = std::get_if<PullRequest::CI::Pending>(&ci.value))
        return "checks running, " + std::to_string(pending->done) + " of " + std::to_string(pending->of) + " done";
    if (auto failing = std::get_if<PullRequest::CI::Failing>(&ci.value))
        return std::to_string(failing->checks.size()) + " of " + std::to_string(failing->of) + " checks failing";
    return "no checks yet";
}

bool CloudProgressSchedule::isDue(Date at) const {
    // The first look is always due, even for a session already final.
    if (!lastChecked) return true;
    if (isFinal) return false;
    // interval is a double of seconds cast to whole seconds, so exactly 60 s after the last look
    // is due.
    return at - *lastChecked >= std::chrono::seconds(static_cast<long>(interval));
}

bool CloudProgressSchedule::asksGitHub(Date at, const std::optional<Date>& limitedAt) const {
    // A rate limit seen within the last 600 s blocks GitHub whatever else holds.
    if (limitedAt && at - *limitedAt < lastingWait) return false;
    if (!githubChecked || !lastProblem) return true;
    // A lasting problem waits 600 s from the last GitHub answer; any other problem lets the next
    // look ask again.
    if (lastProblem->isLasting()) return at - *githubChecked >= lastingWait;
    return true;
}

// Call after each look. lastChecked and isFinal always change, but githubChecked and lastProblem
// only change when GitHub answered, so an earlier problem stays in force across looks that skip
// GitHub.
void CloudProgressSchedule::checked(const std::optional<GitHubCLI::CloudFound>& github, bool final, Date at) {
    lastChecked = at;
    isFinal = final;
    if (!github) return;
    githubChecked = at;
    if (auto problem = github->problem()) lastProblem = *problem;
    else lastProblem.reset();
}
