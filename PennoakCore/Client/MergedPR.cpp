/*
 * Reads a merged pull request from a JSON object, requiring url, repo and number but not mergedAt,
 * and writes those same four members back out.
 */
#include "PennoakCore/Client/MergedPR.h"

#include "Platform/Json.h"

namespace Pennoak {

MergedPR MergedPR::fromJson(const Json::Value& v) {
    return {Json::required<std::string>(v, "url"), Json::required<std::string>(v, "repo"),
            Json::required<int>(v, "number"), Json::optional<std::string>(v, "mergedAt")};
}

Json::Value MergedPR::toJson() const {
    Json::Value out = Json::Value::object();
    Json::put(out, "url", url);
    Json::put(out, "repo", repo);
    Json::put(out, "number", number);
    Json::put(out, "mergedAt", mergedAt);
    return out;
}

}
