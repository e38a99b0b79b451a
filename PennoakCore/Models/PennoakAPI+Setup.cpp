/*
 * Decodes and writes the set-up models and builds the set-up refusal. Each `fromJson` reads every
 * key as required, in the same order as the struct's members, because aggregate braces fill
 * members by position. A minted key's text form is made only from its prefix, purpose and label.
 */
#include "PennoakCore/Models/PennoakAPI+Setup.h"

#include "Platform/Json.h"
#include "Platform/Lenient.h"

#include <ostream>

using namespace Pennoak;

namespace Pennoak {

std::string MintedKey::description() const {
    // E.g. prefix "ab12", purpose cloudEnvironment and label "ci" give "MintedKey(ab12…,
    // cloud-environment, ci)"; `key` never enters it.
    return "MintedKey(" + prefix + "\u2026, " + std::string(rawValue(purpose)) + ", " + label + ")";
}

std::ostream& operator<<(std::ostream& out, const MintedKey& key) { return out << key.description(); }

MintedKey MintedKey::fromJson(const Json::Value& v) {
    return {Json::required<std::string>(v, "key"),    Json::required<std::string>(v, "id"),
            Json::required<std::string>(v, "prefix"), Json::required<std::string>(v, "label"),
            Json::required<std::string>(v, "orgId"),  Json::required<KeyPurpose>(v, "purpose"),
            Json::required<std::string>(v, "mcpUrl"), Json::required<Date>(v, "createdAt")};
}

CreatedBoard CreatedBoard::fromJson(const Json::Value& v) {
    return {Json::required<ProjectRef>(v, "project"), Json::required<std::string>(v, "mcpUrl"),
            Json::required<std::vector<Board::Label>>(v, "labels")};
}

Json::Value CreatedBoard::toJson() const {
    return {{"project", project.toJson()}, {"mcpUrl", mcpUrl}, {"labels", Json::encode(labels)}};
}

RepoLink RepoLink::fromJson(const Json::Value& v) {
    return {Json::required<std::string>(v, "repo"), Json::required<bool>(v, "linked"),
            Json::required<std::vector<std::string>>(v, "repos")};
}

Json::Value RepoLink::toJson() const { return {{"repo", repo}, {"linked", linked}, {"repos", Json::encode(repos)}}; }

// The base is built first from the `message` argument, so `what()` holds the text before the
// member `message` takes the moved argument.
SetupError::SetupError(int status, std::string code, std::string message, std::optional<ProjectRef> project,
                       std::optional<std::int64_t> retryAfterSeconds)
    : std::runtime_error(message), status(status), code(std::move(code)), message(std::move(message)),
      project(std::move(project)), retryAfterSeconds(retryAfterSeconds) {}

}
