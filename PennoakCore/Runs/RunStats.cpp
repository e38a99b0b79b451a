/*
 * Reads and writes a run's statistics, every number through orZero, so a bad key gives 0 and only
 * a value that is no object fails, through requireObject.
 */
#include "PennoakCore/Runs/RunStats.h"

#include "Platform/LenientFields.h"
#include "Platform/Numbers.h"

namespace Pennoak {

namespace {

// `key`'s value, or `T{}` when it is missing, null or unreadable.
template <class T>
T orZero(const Json::Value& v, std::string_view key) {
    // For SentBack, T{} is both counts 0, so a sentBack that fails to read counts 0 for reviewer
    // and person.
    return JsonFields::lenientMember<T>(v, key).value_or(T{});
}

}

RunStats::SentBack RunStats::SentBack::fromJson(const Json::Value& v) {
    JsonFields::requireObject(v);
    return {orZero<std::int64_t>(v, "reviewer"), orZero<std::int64_t>(v, "person")};
}

Json::Value RunStats::SentBack::toJson() const { return {{"reviewer", reviewer}, {"person", person}}; }

RunStats RunStats::fromJson(const Json::Value& v) {
    JsonFields::requireObject(v);
    return {orZero<std::int64_t>(v, "rounds"), orZero<SentBack>(v, "sentBack"), orZero<double>(v, "costUsd"),
            orZero<std::int64_t>(v, "turns"), orZero<double>(v, "durationMs")};
}

// Saturating, so a reviewer count at the int64 maximum plus a person count of 1 stays at the
// maximum.
std::int64_t RunStats::sentBackTotal() const { return Numbers::saturatingSum(sentBack.reviewer, sentBack.person); }

Json::Value RunStats::toJson() const {
    Json::Value out = {{"rounds", rounds}, {"costUsd", costUsd}, {"turns", turns}, {"durationMs", durationMs}};
    Json::put(out, "sentBack", sentBack);
    return out;
}

}
