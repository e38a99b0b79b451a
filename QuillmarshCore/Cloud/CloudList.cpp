/*
 * Turns a session's progress and two facts about its start into a stage, then derives the stage's
 * title and its group. `of` chooses the kind, and `title`, `needsYou` and `isSettled` read only
 * the kind and its two flags. `group` combines `needsYou` and `isSettled`, and `ordered` sorts on
 * that group, so changing either predicate moves rows in the list.
 */
#include "QuillmarshCore/Cloud/CloudList.h"

#include "Platform/Text.h"

#include <algorithm>
#include <tuple>

CloudStage CloudStage::of(const std::optional<CloudProgress>& progress, bool failed, bool stalled) {
    using Standing = CloudProgress::Standing::Kind;
    // `failed` outranks `stalled`: with no progress and both true, the stage is failed. Once
    // progress is past starting, both flags are ignored.
    if (!progress || progress->standing.kind == Standing::starting)
        return of(failed ? Kind::failed : stalled ? Kind::stalled : Kind::starting);
    switch (progress->standing.kind) {
    case Standing::starting: break;
    case Standing::noWord: return of(Kind::started);
    case Standing::working: return of(progress->waitingOnPerson ? Kind::waitingOnYou : Kind::working);
    case Standing::pullRequestOpen:
        // `draft` needs pull details whose state is draft, and `failing` needs known CI that is
        // failing; the two are set independently.
        return pullRequest(progress->pull && progress->pull->pr.state == PullRequest::State::draft,
                           progress->standing.ci &&
                               std::holds_alternative<PullRequest::CI::Failing>(progress->standing.ci->value));
    case Standing::merged: return of(Kind::merged);
    case Standing::closed: return of(Kind::closed);
    case Standing::logDone: return of(Kind::logDone);
    }
    return of(Kind::starting);
}

std::string CloudStage::title() const {
    switch (kind) {
    // `failing` wins over `draft`, so a failing draft reads "PR failing".
    case Kind::pullRequest: return failing ? "PR failing" : draft ? "PR draft" : "PR open";
    case Kind::starting: return "Starting";
    case Kind::stalled: return "No link yet";
    case Kind::failed: return "Didn't start";
    case Kind::started: return "Started";
    case Kind::working: return "Working";
    case Kind::waitingOnYou: return "Waiting on you";
    case Kind::merged: return "Merged";
    case Kind::closed: return "PR closed";
    case Kind::logDone: return "Log done";
    }
    return "Starting";
}

bool CloudStage::needsYou() const {
    return (kind == Kind::pullRequest && failing) || kind == Kind::stalled || kind == Kind::failed ||
           kind == Kind::waitingOnYou;
}

bool CloudStage::isSettled() const {
    return kind == Kind::failed || kind == Kind::merged || kind == Kind::closed || kind == Kind::logDone;
}

// A failed stage is both needing the person and settled; checking `needsYou` first puts it in
// group 0.
int CloudStage::group() const {
    if (needsYou()) return 0;
    return isSettled() ? 2 : 1;
}

namespace CloudList {

std::vector<Row> ordered(std::vector<Row> rows) {
    std::ranges::stable_sort(rows, [](const Row& a, const Row& b) {
        // Start times are swapped between the tuples, so newer sessions come first within a group,
        // and the id breaks ties in ascending order. Example: two group-1 rows started at 9:00 and
        // 10:00 list the 10:00 one first.
        return std::tuple(a.stage.group(), b.startedAt, std::string_view(a.id)) <
               std::tuple(b.stage.group(), a.startedAt, std::string_view(b.id));
    });
    return rows;
}

std::int64_t inFlight(const std::vector<Row>& rows) {
    // Failed rows count as settled here even though they sort into the needs-you group.
    return std::ranges::count_if(rows, [](const Row& row) { return !row.stage.isSettled(); });
}

std::string facts(const Row& row, bool showsProject, Date now) {
    // The start is always present; account and project are added only when known or asked for.
    std::vector<std::string> parts{"started " + CloudProgress::ago(row.startedAt, now)};
    if (row.account) parts.push_back(*row.account);
    if (showsProject) parts.push_back(row.project);
    return Text::joined(parts, " · ");
}

}
