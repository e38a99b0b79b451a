/*
 * Turns the JSON that gh prints for a pull request list or a checks query into PullRequest values.
 * parseList insists on an array of objects and hands each object to listed. listed reads the
 * required number, title, address and state, maps the upper-case words onto PullRequest's enums,
 * and turns each statusCheckRollup entry into a Check through rollupCheck. parseChecks reads the
 * flatter checks answer, mapping its bucket word to a result. An entry that lacks a required field
 * is dropped rather than failing the whole answer.
 */
#include "QuillmarshCore/Git/GitHubCLI.h"

#include "Platform/Json.h"
#include "Platform/LenientFields.h"

#include <cmath>

namespace GitHubCLI {

namespace {

using JsonFields::text;

// The key's text read as an ISO 8601 time; missing text, an unreadable time or any time before the
// clock's epoch gives nothing.
std::optional<Date> date(const Json::Value& object, std::string_view key) {
    auto written = text(object, key);
    if (!written) return std::nullopt;
    auto parsed = Iso8601::parse(*written);
    // gh writes "0001-01-01T00:00:00Z" for a time that never came.
    if (!parsed || parsed->time_since_epoch().count() < 0) return std::nullopt;
    return parsed;
}

std::optional<std::int64_t> wholeNumber(const Json::Value& object, std::string_view key) {
    auto number = JsonFields::number(object, key);
    // JSON numbers arrive as doubles. Fractions are refused, and the 9e15 bound keeps the value
    // below 2^53, where every whole double is exact. So 12.0 gives 12 and 12.5 gives nothing.
    if (!number || *number != std::floor(*number) || std::abs(*number) > 9e15) return std::nullopt;
    return static_cast<std::int64_t>(*number);
}

// One entry of statusCheckRollup: a check run (status and conclusion) or a commit status (state).
std::optional<PullRequest::Check> rollupCheck(const Json::Value& entry) {
    using Result = PullRequest::Check::Result;
    PullRequest::Check check;
    // Check runs carry a name and commit statuses a context; an entry with neither is dropped.
    if (auto name = text(entry, "name")) check.name = *name;
    else if (auto context = text(entry, "context")) check.name = *context;
    else return std::nullopt;
    check.workflow = text(entry, "workflowName");
    // An empty workflow name counts as none.
    if (check.workflow && check.workflow->empty()) check.workflow.reset();
    auto link = text(entry, "detailsUrl");
    if (!link) link = text(entry, "targetUrl");
    if (link) check.link = Url::parse(*link);
    const auto conclusion = text(entry, "conclusion").value_or("");
    const auto status = text(entry, "status").value_or("");
    const auto state = text(entry, "state").value_or("");
    // Order matters: a run whose status is not yet COMPLETED is pending whatever its conclusion
    // says. Status COMPLETED with conclusion FAILURE falls through to fail, and so does a commit
    // status with state ERROR. An entry with no status, conclusion or state is pending.
    if (!status.empty() && status != "COMPLETED") check.result = Result::pending;
    else if (conclusion == "SUCCESS" || conclusion == "NEUTRAL" || state == "SUCCESS") check.result = Result::pass;
    else if (conclusion == "SKIPPED") check.result = Result::skipped;
    else if (conclusion == "CANCELLED") check.result = Result::cancelled;
    else if (state == "PENDING" || state == "EXPECTED" || (status.empty() && state.empty())) check.result = Result::pending;
    else check.result = Result::fail;
    return check;
}

std::optional<ListedPullRequest> listed(const Json::Value& entry) {
    auto number = wholeNumber(entry, "number");
    auto title = text(entry, "title");
    auto address = text(entry, "url");
    auto state = text(entry, "state");
    auto url = address ? Url::parse(*address) : std::nullopt;
    // A missing field, or an address Url::parse rejects, drops the entry.
    if (!number || !title || !url || !state) return std::nullopt;

    ListedPullRequest out;
    auto& pr = out.pr;
    pr.number = *number;
    pr.title = *title;
    pr.url = *url;
    // Draft is read only for an open pull request; any state word other than MERGED, CLOSED or
    // OPEN drops the entry.
    if (*state == "MERGED") pr.state = PullRequest::State::merged;
    else if (*state == "CLOSED") pr.state = PullRequest::State::closed;
    else if (*state == "OPEN") pr.state = JsonFields::isTrue(entry, "isDraft") ? PullRequest::State::draft : PullRequest::State::open;
    else return std::nullopt;
    const auto decision = text(entry, "reviewDecision").value_or("");
    // A missing or unknown decision is none.
    pr.review = decision == "APPROVED"            ? PullRequest::Review::approved
                : decision == "CHANGES_REQUESTED" ? PullRequest::Review::changesRequested
                : decision == "REVIEW_REQUIRED"   ? PullRequest::Review::required
                                                  : PullRequest::Review::none;
    // The optional is compared with the literal, so an absent mergeable reads as not conflicting.
    pr.conflicting = text(entry, "mergeable") == "CONFLICTING";
    pr.headRef = text(entry, "headRefName");
    pr.baseRef = text(entry, "baseRefName");
    pr.head = text(entry, "headRefOid");
    if (auto rollup = JsonFields::array(entry, "statusCheckRollup"))
        for (const auto& check : *rollup)
            if (auto read = rollupCheck(check)) pr.checks.push_back(std::move(*read));

    if (auto author = JsonFields::object(entry, "author")) {
        out.author = text(*author, "login");
        out.authorIsBot = JsonFields::isTrue(*author, "is_bot");
    }
    out.updatedAt = date(entry, "updatedAt");
    out.createdAt = date(entry, "createdAt");
    // A merged pull request prefers its merge time, falling back to closedAt when mergedAt is
    // missing or unreadable.
    out.closedAt = pr.state == PullRequest::State::merged && date(entry, "mergedAt") ? date(entry, "mergedAt")
                                                                                    : date(entry, "closedAt");
    if (auto requests = JsonFields::array(entry, "reviewRequests"))
        for (const auto& request : *requests) {
            // A review request is named by whichever of login, slug and name is present first; one
            // with none of them is skipped.
            auto name = text(request, "login");
            if (!name) name = text(request, "slug");
            if (!name) name = text(request, "name");
            if (name) out.reviewRequests.push_back(*name);
        }
    out.fromFork = JsonFields::isTrue(entry, "isCrossRepository");
    return out;
}

}

std::optional<std::vector<ListedPullRequest>> parseList(std::string_view text) {
    auto value = Json::tryParse(text);
    if (!value || !value->is_array()) return std::nullopt;
    // One non-object entry refuses the whole answer, unlike an object missing fields, which listed
    // only skips.
    for (const auto& entry : *value)
        if (!entry.is_object()) return std::nullopt;
    std::vector<ListedPullRequest> out;
    for (const auto& entry : *value)
        if (auto read = listed(entry)) out.push_back(std::move(*read));
    return out;
}

std::optional<std::vector<PullRequest::Check>> parseChecks(std::string_view text) {
    using Result = PullRequest::Check::Result;
    auto value = Json::tryParse(text);
    if (!value || !value->is_array()) return std::nullopt;
    std::vector<PullRequest::Check> out;
    for (const auto& entry : *value) {
        auto name = JsonFields::text(entry, "name");
        // An entry without a name is skipped, not fatal.
        if (!name) continue;
        PullRequest::Check check;
        check.name = *name;
        check.workflow = JsonFields::text(entry, "workflow");
        if (check.workflow && check.workflow->empty()) check.workflow.reset();
        if (auto link = JsonFields::text(entry, "link")) check.link = Url::parse(*link);
        const auto bucket = JsonFields::text(entry, "bucket").value_or("");
        // Any other or missing bucket counts as pending.
        check.result = bucket == "pass"       ? Result::pass
                       : bucket == "fail"     ? Result::fail
                       : bucket == "skipping" ? Result::skipped
                       : bucket == "cancel"   ? Result::cancelled
                                              : Result::pending;
        out.push_back(std::move(check));
    }
    return out;
}

}
