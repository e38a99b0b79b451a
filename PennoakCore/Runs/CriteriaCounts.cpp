/*
 * Decodes and encodes `CriteriaCounts`, requiring all four keys through `Json::required`. The
 * numbers pass through unchecked, so `total` may disagree with the other three.
 */
#include "PennoakCore/Runs/CriteriaCounts.h"

#include "Platform/Json.h"

namespace Pennoak {

CriteriaCounts CriteriaCounts::fromJson(const Json::Value& v) {
    return {Json::required<std::int64_t>(v, "met"), Json::required<std::int64_t>(v, "notMet"),
            Json::required<std::int64_t>(v, "disputed"), Json::required<std::int64_t>(v, "total")};
}

Json::Value CriteriaCounts::toJson() const {
    return {{"met", met}, {"notMet", notMet}, {"disputed", disputed}, {"total", total}};
}

}
