/*
 * Reads and writes a run's statistics as JSON, leniently: an object member that is missing, null
 * or unreadable reads as its type's default instead of failing, and only a value that is not an
 * object reaches `Json::typeMismatch`. The send-back counts sit in a nested object with the same
 * rule. `sentBackTotal` adds the reviewer and person counts without overflowing.
 */
#include "PennoakCore/RunStats.h"

#include <limits>

namespace Pennoak {

namespace {

// `key`'s value, or `T{}` when it is missing, null or unreadable.
template <class T>
T orZero(const Json::Value& v, std::string_view key) {
    // `lenientMember` gives an optional, so every absent or bad member falls back to `T{}`: zero
    // for the numbers.
    return lenientMember<T>(v, key).value_or(T{});
}

void requireObject(const Json::Value& v) {
    if (!v.is_object()) Json::typeMismatch(v, "an object");
}

}

RunStats::SentBack RunStats::SentBack::fromJson(const Json::Value& v) {
    requireObject(v);
    return {orZero<std::int64_t>(v, "reviewer"), orZero<std::int64_t>(v, "person")};
}

Json::Value RunStats::SentBack::toJson() const { return {{"reviewer", reviewer}, {"person", person}}; }

RunStats RunStats::fromJson(const Json::Value& v) {
    requireObject(v);
    // The member order here must match the field order of `RunStats`, because the braces fill its
    // fields in turn.
    return {orZero<std::int64_t>(v, "rounds"), orZero<SentBack>(v, "sentBack"), orZero<double>(v, "costUsd"),
            orZero<std::int64_t>(v, "turns"), orZero<double>(v, "durationMs")};
}

// Overflow in addition only happens when both operands share a sign, so `a`'s sign picks the
// clamp: INT64_MAX + 1 gives INT64_MAX, and INT64_MIN + (-1) gives INT64_MIN.
std::int64_t saturatingSum(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return a < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    return sum;
}

std::int64_t RunStats::sentBackTotal() const { return saturatingSum(sentBack.reviewer, sentBack.person); }

Json::Value RunStats::toJson() const {
    Json::Value out = {{"rounds", rounds}, {"costUsd", costUsd}, {"turns", turns}, {"durationMs", durationMs}};
    Json::put(out, "sentBack", sentBack);
    return out;
}

}
