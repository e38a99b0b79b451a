/*
 * Decodes and encodes the full detail of one run and its totals. `fromJson` reads the run's
 * summary from the same flat object as the detail's own keys, then reads each remaining field with
 * `required`, `optional` or `valueOr`. `toJson` mirrors this: the summary writes its keys into an
 * empty object, and each field is put beside them. Both lists name the same keys, so a detail
 * written by `toJson` reads back through `fromJson`.
 */
#include "PennoakCore/Runs/RunDetail.h"

#include "Platform/Json.h"

namespace Pennoak {

using Json::optional;
using Json::put;
using Json::required;
using Json::valueOr;

// All three keys are required here, so a present totals object missing `turns` fails. A detail
// with no `totals` key at all still gets zeros, through `valueOr` in `RunDetail::fromJson`.
RunTotals RunTotals::fromJson(const Json::Value& v) {
    return {required<std::int64_t>(v, "durationMs"), required<std::int64_t>(v, "turns"),
            required<double>(v, "costUsd")};
}

Json::Value RunTotals::toJson() const { return {{"durationMs", durationMs}, {"turns", turns}, {"costUsd", costUsd}}; }

RunDetail RunDetail::fromJson(const Json::Value& v) {
    // This is positional aggregate initialisation, so the entries must stay in `RunDetail`'s field
    // order. The summary is decoded from `v` itself, not from a nested key.
    return {RunSummary::fromJson(v),
            optional<Package>(v, "package"),
            optional<std::int64_t>(v, "packageRound"),
            valueOr<std::vector<Round>>(v, "rounds", {}),
            valueOr<std::vector<Decision>>(v, "decisions", {}),
            valueOr<std::vector<Artifact>>(v, "artifacts", {}),
            valueOr<std::vector<RunComment>>(v, "comments", {}),
            required<SendBack>(v, "sendBack"),
            optional<std::string>(v, "failure"),
            optional<Person>(v, "approvedBy"),
            optional<Date>(v, "approvedAt"),
            optional<Person>(v, "cancelledBy"),
            optional<Date>(v, "cancelledAt"),
            optional<Date>(v, "mergedAt"),
            valueOr<RunTotals>(v, "totals", {}),
            valueOr<std::vector<RepoState>>(v, "repoStates", {}),
            optional<Holder>(v, "holder")};
}

Json::Value RunDetail::toJson() const {
    // The summary's keys go at the top level of this object, not under a key of their own, because
    // `fromJson` reads the summary from the top level.
    Json::Value out = Json::Value::object();
    summary.writeInto(out);
    put(out, "package", package);
    put(out, "packageRound", packageRound);
    put(out, "rounds", rounds);
    put(out, "decisions", decisions);
    put(out, "artifacts", artifacts);
    put(out, "comments", comments);
    put(out, "sendBack", sendBack);
    put(out, "failure", failure);
    put(out, "approvedBy", approvedBy);
    put(out, "approvedAt", approvedAt);
    put(out, "cancelledBy", cancelledBy);
    put(out, "cancelledAt", cancelledAt);
    put(out, "mergedAt", mergedAt);
    put(out, "totals", totals);
    put(out, "repoStates", repoStates);
    put(out, "holder", holder);
    return out;
}

}
