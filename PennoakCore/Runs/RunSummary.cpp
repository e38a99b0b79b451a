/*
 * Converts a run summary and each of its nested parts between JSON and the structs of the header.
 * Each `fromJson` reads keys with `required`, `optional` or `decodeNullable` and hands the results
 * to brace initialization in member order. Each `toJson` writes them back, passing URL, date and
 * verdict values through `put`. `RunSummary::toJson` supplies an empty object and lets `writeInto`
 * fill it, so a run detail can share the same keys. `endedAt`, `allPRs` and `runRepos` choose
 * among fields that overlap.
 */
#include "PennoakCore/Runs/RunSummary.h"

#include "Platform/Json.h"
#include "Platform/Lenient.h"

namespace Pennoak {

using Json::decodeNullable;
using Json::optional;
using Json::put;
using Json::required;

RunSummary::Item RunSummary::Item::fromJson(const Json::Value& v) {
    // The values bind by position to ref, number, title and url. Swapping the two string members
    // in the header would still compile but would put each key into the wrong field.
    return {required<std::string>(v, "ref"), required<std::int64_t>(v, "number"), required<std::string>(v, "title"),
            required<Url>(v, "url")};
}

Json::Value RunSummary::Item::toJson() const {
    // Plain values go into the initializer list; the url is added afterwards through `put`, as the
    // other Url, Date and Verdict fields here are.
    Json::Value out = {{"ref", ref}, {"number", number}, {"title", title}};
    put(out, "url", url);
    return out;
}

RunSummary::Board RunSummary::Board::fromJson(const Json::Value& v) {
    return {required<std::string>(v, "slug"), required<std::string>(v, "name"), required<std::string>(v, "orgId")};
}

Json::Value RunSummary::Board::toJson() const { return {{"slug", slug}, {"name", name}, {"orgId", orgId}}; }

RunSummary::PullRequest RunSummary::PullRequest::fromJson(const Json::Value& v) {
    return {required<Url>(v, "url"), required<std::string>(v, "repo"), required<std::int64_t>(v, "number")};
}

Json::Value RunSummary::PullRequest::toJson() const {
    Json::Value out = {{"repo", repo}, {"number", number}};
    put(out, "url", url);
    return out;
}

RunSummary::VerdictLine RunSummary::VerdictLine::fromJson(const Json::Value& v) {
    // A verdict line carries its own round, read separately from the run's round.
    return {required<Verdict>(v, "verdict"), required<std::string>(v, "summary"), required<std::int64_t>(v, "round")};
}

Json::Value RunSummary::VerdictLine::toJson() const {
    Json::Value out = {{"summary", summary}, {"round", round}};
    put(out, "verdict", verdict);
    return out;
}

RunSummary::MergeRequest RunSummary::MergeRequest::fromJson(const Json::Value& v) {
    return {required<Date>(v, "requestedAt"), required<bool>(v, "merging")};
}

Json::Value RunSummary::MergeRequest::toJson() const {
    Json::Value out = {{"merging", merging}};
    put(out, "requestedAt", requestedAt);
    return out;
}

RunSummary::ProgressLine RunSummary::ProgressLine::fromJson(const Json::Value& v) {
    // `phase` and `now` use `decodeNullable` rather than `optional`, so a null on the wire reads
    // as an absent value instead of failing the line.
    return {decodeNullable<std::string>(v, "phase"), decodeNullable<std::string>(v, "now"),
            required<Date>(v, "updatedAt")};
}

Json::Value RunSummary::ProgressLine::toJson() const {
    // `put` adds keys one at a time, so `out` starts as an explicit empty object.
    Json::Value out = Json::Value::object();
    put(out, "phase", phase);
    put(out, "now", now);
    put(out, "updatedAt", updatedAt);
    return out;
}

std::optional<Date> RunSummary::endedAt() const {
    // An active run has no end even when `finishedAt` is set.
    if (isActive(status)) return std::nullopt;
    // For example, a finished run without `finishedAt` reports its last `updatedAt`.
    return finishedAt ? *finishedAt : updatedAt;
}

std::vector<RunPR> RunSummary::allPRs() const {
    // An empty `prs` list falls through as if it were absent.
    if (prs && !prs->empty()) return *prs;
    if (pr) return {RunPR{pr->repo, pr->url, pr->number}};
    return {};
}

std::vector<std::string> RunSummary::runRepos() const {
    if (repos && !repos->empty()) return *repos;
    if (pr) return {pr->repo};
    return {};
}

RunSummary RunSummary::fromJson(const Json::Value& v) {
    using Texts = std::vector<std::string>;
    // Positional aggregate initialization must follow the header's member order exactly. Many
    // neighbours share a type (optional strings, 64-bit integers, optional text lists), so a
    // reordered line can compile yet fill the wrong member. Any required key that is missing fails
    // the whole summary; optional keys yield nullopt.
    return {required<std::string>(v, "id"),
            required<RunStatus>(v, "status"),
            required<std::int64_t>(v, "round"),
            required<Item>(v, "item"),
            required<Board>(v, "board"),
            required<std::string>(v, "escalatedBy"),
            optional<std::string>(v, "runner"),
            optional<PullRequest>(v, "pr"),
            optional<Texts>(v, "repos"),
            optional<std::vector<RunPR>>(v, "prs"),
            optional<std::string>(v, "outcome"),
            optional<std::string>(v, "outcomeReason"),
            optional<ProgressLine>(v, "progress"),
            optional<VerdictLine>(v, "verdict"),
            optional<CIState>(v, "ci"),
            optional<Counts>(v, "criteria"),
            required<std::int64_t>(v, "openDecisions"),
            required<std::vector<Person>>(v, "reviewers"),
            required<std::int64_t>(v, "commentCount"),
            required<Date>(v, "createdAt"),
            required<Date>(v, "updatedAt"),
            optional<RunGroup>(v, "group"),
            optional<Texts>(v, "waitingOn"),
            optional<MergeRequest>(v, "merge"),
            optional<std::string>(v, "escalatedById"),
            optional<Texts>(v, "labels"),
            optional<std::vector<Person>>(v, "assignees"),
            optional<Date>(v, "finishedAt"),
            optional<RunStats>(v, "stats")};
}

// Writes the same 29 keys that `fromJson` reads. A key added to one side but not the other breaks
// the round trip. Absent optionals are left out by `put`, so `out` gains only the keys that hold
// values.
void RunSummary::writeInto(Json::Value& out) const {
    put(out, "id", id);
    put(out, "status", status);
    put(out, "round", round);
    put(out, "item", item);
    put(out, "board", board);
    put(out, "escalatedBy", escalatedBy);
    put(out, "runner", runner);
    put(out, "pr", pr);
    put(out, "repos", repos);
    put(out, "prs", prs);
    put(out, "outcome", outcome);
    put(out, "outcomeReason", outcomeReason);
    put(out, "progress", progress);
    put(out, "verdict", verdict);
    put(out, "ci", ci);
    put(out, "criteria", criteria);
    put(out, "openDecisions", openDecisions);
    put(out, "reviewers", reviewers);
    put(out, "commentCount", commentCount);
    put(out, "createdAt", createdAt);
    put(out, "updatedAt", updatedAt);
    put(out, "group", group);
    put(out, "waitingOn", waitingOn);
    put(out, "merge", merge);
    put(out, "escalatedById", escalatedById);
    put(out, "labels", labels);
    put(out, "assignees", assignees);
    put(out, "finishedAt", finishedAt);
    put(out, "stats", stats);
}

Json::Value RunSummary::toJson() const {
    // `writeInto` adds to whatever object it is given, so `toJson` begins from an empty one.
    Json::Value out = Json::Value::object();
    writeInto(out);
    return out;
}

// The runs sit under the single key "runs", which `toJson` writes back under the same name.
RunList RunList::fromJson(const Json::Value& v) { return {required<std::vector<RunSummary>>(v, "runs")}; }

Json::Value RunList::toJson() const {
    Json::Value out = Json::Value::object();
    put(out, "runs", runs);
    return out;
}

}
