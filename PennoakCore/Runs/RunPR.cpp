/*
 * Provides the JSON codecs for a run's pull request, a repository's state within a run, and the
 * runner holding the run. Each `fromJson` is a positional aggregate initialisation, so its entries
 * must follow the struct's field order. Only the identifying keys are required: `repo`, `url` and
 * `number` for a pull request, `url` and `number` for a pull request reference, `repo` for a state
 * and `runner` for a holder. The rest may be absent.
 */
#include "PennoakCore/Runs/RunPR.h"

#include "Platform/Json.h"

namespace Pennoak {

using Json::optional;
using Json::put;
using Json::required;

RunPR RunPR::fromJson(const Json::Value& v) {
    // CI status is decoded with `Package::CI`, the same type the package uses.
    return {required<std::string>(v, "repo"),    required<Url>(v, "url"),
            required<std::int64_t>(v, "number"), optional<std::string>(v, "baseBranch"),
            optional<std::string>(v, "branch"),  optional<std::string>(v, "headSha"),
            optional<Package::CI>(v, "ci"),      optional<Date>(v, "ciCheckedAt"),
            optional<Date>(v, "mergedAt")};
}

Json::Value RunPR::toJson() const {
    Json::Value out = Json::Value::object();
    put(out, "repo", repo);
    put(out, "url", url);
    put(out, "number", number);
    put(out, "baseBranch", baseBranch);
    put(out, "branch", branch);
    put(out, "headSha", headSha);
    put(out, "ci", ci);
    put(out, "ciCheckedAt", ciCheckedAt);
    put(out, "mergedAt", mergedAt);
    return out;
}

RepoState::PRRef RepoState::PRRef::fromJson(const Json::Value& v) {
    return {required<Url>(v, "url"), required<std::int64_t>(v, "number")};
}

Json::Value RepoState::PRRef::toJson() const {
    Json::Value out = Json::Value::object();
    put(out, "url", url);
    put(out, "number", number);
    return out;
}

RepoState RepoState::fromJson(const Json::Value& v) {
    // `pr` is a short reference holding only the url and number, not a full `RunPR`.
    return {required<std::string>(v, "repo"),   optional<std::string>(v, "baseBranch"),
            optional<std::string>(v, "branch"), optional<std::string>(v, "headSha"),
            optional<PRRef>(v, "pr"),           optional<Date>(v, "mergedAt")};
}

Json::Value RepoState::toJson() const {
    Json::Value out = Json::Value::object();
    put(out, "repo", repo);
    put(out, "baseBranch", baseBranch);
    put(out, "branch", branch);
    put(out, "headSha", headSha);
    put(out, "pr", pr);
    put(out, "mergedAt", mergedAt);
    return out;
}

Holder Holder::fromJson(const Json::Value& v) {
    // Only `runner` is required; the claim and lease times may be absent.
    return {required<std::string>(v, "runner"), optional<Date>(v, "claimedAt"), optional<Date>(v, "leaseExpiresAt")};
}

Json::Value Holder::toJson() const {
    Json::Value out = Json::Value::object();
    put(out, "runner", runner);
    put(out, "claimedAt", claimedAt);
    put(out, "leaseExpiresAt", leaseExpiresAt);
    return out;
}

}
