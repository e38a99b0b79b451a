// The small values of the run view and their words.
#include "QuillmarshCore/Runs/RunView.h"

#include "Platform/Text.h"

#include <numeric>

namespace {

// This is the separator between the CI headline and its detail in each label.
constexpr std::string_view dot = " \u00B7 ";

std::string number(std::int64_t value) { return std::to_string(value); }

}

// MARK: CI

RunView::CI RunView::CI::running(std::optional<std::int64_t> done, std::optional<std::int64_t> of) {
    // Only the progress fields are set, and an absent `done` or `of` means that progress is
    // unknown.
    CI ci{.value = Case::running};
    ci.done = done;
    ci.of = of;
    return ci;
}

RunView::CI RunView::CI::failing(std::vector<std::string> names) {
    CI ci{.value = Case::failing};
    ci.names = std::move(names);
    return ci;
}

RunView::CI RunView::CI::passing(std::optional<std::int64_t> count) {
    CI ci{.value = Case::passing};
    ci.count = count;
    return ci;
}

// A pending record becomes running with no progress, and passing carries no check count. A missing
// check list counts as empty, so the names stay empty and the label falls back to plain "CI
// failing". Unknown and any unlisted state give `unknown`.
RunView::CI RunView::CI::fromPackage(const Pennoak::Package::CI& record) {
    using Pennoak::CIState;
    switch (record.state) {
    case CIState::pending: return running(std::nullopt, std::nullopt);
    case CIState::passing: return passing();
    case CIState::failing: {
        std::vector<std::string> names;
        // Only checks that failed are named, kept in the record's order.
        for (const auto& check : record.checks.value_or(std::vector<Pennoak::Package::Check>{}))
            if (check.state == Pennoak::CheckState::fail) names.push_back(check.name);
        return failing(std::move(names));
    }
    case CIState::none: return CI{.value = Case::notStarted};
    case CIState::unknown: break;
    }
    return CI{.value = Case::unknown};
}

std::string RunView::CI::label() const {
    switch (value) {
    case Case::running:
        // Progress is shown only when both numbers are known and the total is at least 1. For
        // example, done 2 of 5 gives "CI running · 2 of 5 checks".
        if (!done || !of || *of < 1) return "CI running";
        return std::string("CI running").append(dot) + number(*done) + " of " + number(*of) + " checks";
    case Case::failing:
        if (names.empty()) return "CI failing";
        return std::string("CI failing").append(dot) + Text::joined(names, ", ");
    case Case::passing:
        if (!count) return "CI passing";
        // A count of 1 takes the singular, for example "CI passing · 1 check".
        return std::string("CI passing").append(dot) + number(*count) + (*count == 1 ? " check" : " checks");
    case Case::unknown: return "CI unknown";
    case Case::notStarted: return "CI not started";
    }
    // Reached only for a case value outside those listed.
    return "CI unknown";
}

// MARK: Local

RunView::Local RunView::Local::make(std::optional<std::int64_t> commits, const std::optional<DiffSummary>& diff) {
    // Without a diff only the commit count is set, and the line and file counts stay absent.
    Local local{.commits = commits};
    if (!diff) return local;
    // A file with no count adds 0, so a diff whose files carry no counts reports 0 rather than
    // leaving the value absent.
    local.added =
        std::accumulate(diff->files.begin(), diff->files.end(), std::int64_t{0},
                        [](std::int64_t sum, const DiffSummary::File& f) { return sum + f.added.value_or(0); });
    local.removed =
        std::accumulate(diff->files.begin(), diff->files.end(), std::int64_t{0},
                        [](std::int64_t sum, const DiffSummary::File& f) { return sum + f.removed.value_or(0); });
    // Every file in the diff is counted, including those without line counts.
    local.files = static_cast<std::int64_t>(diff->files.size());
    return local;
}

// Each field keeps its own value and takes `other`'s only when its own is absent. For example,
// commits 3 here and 5 there keep 3, while an absent `added` here takes `other`'s.
RunView::Local RunView::Local::filled(const std::optional<Local>& other) const {
    if (!other) return *this;
    return Local{.commits = commits ? commits : other->commits,
                 .added = added ? added : other->added,
                 .removed = removed ? removed : other->removed,
                 .files = files ? files : other->files};
}

// MARK: Reason

namespace {

// All three criterion reasons share this shape: the log they belong to and the task text in
// `text`.
RunView::Reason criterion(RunView::Reason::Kind kind, std::optional<std::string> log, std::string task) {
    RunView::Reason reason{.kind = kind};
    reason.log = std::move(log);
    reason.text = std::move(task);
    return reason;
}

}

RunView::Reason RunView::Reason::criterionNotMet(std::optional<std::string> log, std::string task) {
    return criterion(Kind::criterionNotMet, std::move(log), std::move(task));
}

RunView::Reason RunView::Reason::criterionDisputed(std::optional<std::string> log, std::string task) {
    return criterion(Kind::criterionDisputed, std::move(log), std::move(task));
}

RunView::Reason RunView::Reason::criterionUnreadable(std::optional<std::string> log, std::string task) {
    return criterion(Kind::criterionUnreadable, std::move(log), std::move(task));
}

RunView::Reason RunView::Reason::risk(std::string text) {
    Reason reason{.kind = Kind::risk};
    reason.text = std::move(text);
    return reason;
}

RunView::Reason RunView::Reason::ciFailing(std::vector<std::string> checks) {
    Reason reason{.kind = Kind::ciFailing};
    reason.checks = std::move(checks);
    return reason;
}

RunView::Reason RunView::Reason::ciRunning(std::optional<std::int64_t> done, std::optional<std::int64_t> of) {
    Reason reason{.kind = Kind::ciRunning};
    reason.done = done;
    reason.of = of;
    return reason;
}

RunView::Reason RunView::Reason::couldNotMerge(std::optional<std::string> note) {
    Reason reason{.kind = Kind::couldNotMerge};
    reason.note = std::move(note);
    return reason;
}

RunView::Reason RunView::Reason::runEnded(Run::Phase phase) {
    Reason reason{.kind = Kind::runEnded};
    reason.phase = phase;
    return reason;
}

// The result depends on the declared order of `Kind`: every kind whose value lies from
// criterionNotMet to risk inclusive counts. Reordering the enumerators changes which reasons need
// a look.
bool RunView::Reason::needsALook() const {
    auto raw = static_cast<int>(kind);
    return raw >= static_cast<int>(Kind::criterionNotMet) && raw <= static_cast<int>(Kind::risk);
}

std::string RunView::Reason::sentence() const {
    switch (kind) {
    case Kind::criterionNotMet: return "Not met: " + text;
    case Kind::criterionDisputed: return "Disputed: " + text;
    case Kind::criterionUnreadable: return "Could not be read: " + text;
    case Kind::risk: return "Risk: " + text;
    case Kind::ciFailing: return checks.empty() ? "CI failing" : "CI failing: " + Text::joined(checks, ", ");
    case Kind::ciRunning:
        // This uses the same guard as the CI label, so a zero total or a missing count gives the
        // plain text.
        if (!done || !of || *of < 1) return "CI running";
        return "CI running: " + number(*done) + " of " + number(*of) + " checks finished";
    case Kind::couldNotMerge: return note ? "Couldn't merge: " + *note : "Couldn't merge";
    case Kind::runEnded:
        // Phases other than merged and dropped all read as closed.
        if (phase == Run::Phase::merged) return "This run already closed as merged";
        if (phase == Run::Phase::dropped) return "This run was dropped";
        return "This run is closed";
    case Kind::ciNotStarted: return "CI not started";
    case Kind::conflicting: return "Pull request has conflicts";
    case Kind::noPullRequest: return "No pull request yet";
    case Kind::pullRequestClosed: return "Pull request was closed without merging";
    case Kind::draft: return "Pull request is a draft";
    case Kind::pullRequestStateUnknown: return "Pull request state unknown";
    case Kind::stillWorking: return "The agent is still working";
    case Kind::waitingOnYou: return "The agent is waiting on you";
    case Kind::underReview: return "An agent is still reviewing it";
    case Kind::githubStale: return "GitHub could not be reached; this may be out of date";
    case Kind::changesRequested: return "Changes were requested";
    case Kind::unrecognisedState: return "Quillmarsh does not recognise this run's state; update Quillmarsh";
    case Kind::runStale: return "Couldn't refresh the run; this may be out of date";
    }
    return {};
}

// The id is the kind's number, then, for the criterion kinds, the log with an empty log written as
// nothing, then the sentence. Two unmet criteria with the same task on different logs therefore
// get different ids.
std::string RunView::Reason::id() const {
    std::string id = number(static_cast<int>(kind)) + ":";
    if (kind == Kind::criterionNotMet || kind == Kind::criterionDisputed || kind == Kind::criterionUnreadable)
        id += log.value_or("") + ":";
    return id + sentence();
}

// MARK: Pull

bool RunView::Pull::isOpen() const { return state == PullRequest::State::open || state == PullRequest::State::draft; }

// Only an open pull request read from GitHub can be merged, never a draft or one reported only by
// the run.
bool RunView::Pull::canMerge() const { return fromGitHub && state == PullRequest::State::open; }

// Without an address the id is built from the repo and number, with an empty repo and "?" for a
// missing number, for example "#?".
std::string RunView::Pull::id() const {
    if (url) return url->text;
    return repo.value_or("") + "#" + (number ? std::to_string(*number) : "?");
}

// MARK: Words

namespace RunViewWords {

// Merged, closed and dropped are the phases a run does not leave.
bool isFinal(RunView::Run::Phase phase) {
    using P = RunView::Run::Phase;
    return phase == P::merged || phase == P::closed || phase == P::dropped;
}

bool isFinal(RunView::Status status) {
    using S = RunView::Status;
    return status == S::merged || status == S::closed || status == S::dropped;
}

std::string_view word(RunView::Status status) {
    using S = RunView::Status;
    switch (status) {
    case S::working: return "Working";
    case S::waitingOnYou: return "Waiting on you";
    case S::inReview: return "In review";
    case S::needsALook: return "Needs a look";
    case S::readyToMerge: return "Ready to merge";
    case S::merged: return "Merged";
    case S::closed: return "Closed";
    case S::dropped: return "Dropped";
    case S::noRun: return "No run yet";
    }
    return {};
}

// Any raw value from 0 through githubStale's value is cast back to a kind, and anything outside
// that range gives nothing.
std::optional<RunView::Reason::Kind> kindFromRaw(int raw) {
    if (raw < 0 || raw > static_cast<int>(RunView::Reason::Kind::githubStale)) return std::nullopt;
    return static_cast<RunView::Reason::Kind>(raw);
}

}
