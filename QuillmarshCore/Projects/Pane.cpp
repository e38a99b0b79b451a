/*
 * Builds, reads and writes a workspace pane, passing the environment through
 * `Launch::withoutSecrets` at each of these steps. `make` takes the values as given, `fromJson`
 * reads an object with defaults for the plain fields, and `toJson` writes the same keys back.
 */
#include "QuillmarshCore/Projects/Pane.h"

#include "Platform/LenientFields.h"
#include "QuillmarshCore/Launch/Launch.h"
#include "Platform/TarnJSON.h"

using Environment = std::map<std::string, std::string>;

Pane Pane::make(std::string id, Kind kind, std::string title, Date createdAt, Environment environment,
                std::optional<CloudSession> cloud, std::optional<std::string> cloudBranch,
                std::optional<PaneSession> session, std::optional<std::string> agentSession,
                std::optional<PaneSleep> sleeping) {
    // The brace order must follow the member order declared in `Pane`.
    return {std::move(id),
            kind,
            std::move(title),
            createdAt,
            Launch::withoutSecrets(std::move(environment)),
            std::move(cloud),
            std::move(cloudBranch),
            std::move(session),
            std::move(agentSession),
            std::move(sleeping)};
}

Pane Pane::fromJson(const Json::Value& value) {
    using JsonFields::as;
    using JsonFields::lenient;
    JsonFields::requireObject(value, "a pane");
    auto id = JsonFields::member(value, "id", TarnJSON::uuid);
    // Unlike the other fields, an id that `member` does not give throws instead of taking a
    // default.
    if (!id) throw Json::DecodeError("id", "no value");
    Pane pane;
    pane.id = *id;
    pane.kind = Json::valueOr(value, "kind", Kind::shell);
    pane.title = Json::valueOr<std::string>(value, "title", "Shell");
    // When no date comes back, createdAt becomes `Date{}`.
    pane.createdAt = JsonFields::member(value, "createdAt", TarnJSON::date).value_or(Date{});
    pane.environment = Launch::withoutSecrets(Json::valueOr(value, "environment", Environment{}));
    pane.cloud = lenient(value, "cloud", as<CloudSession>);
    pane.cloudBranch = lenient(value, "cloudBranch", as<std::string>);
    pane.session = lenient(value, "session", as<PaneSession>);
    pane.agentSession = lenient(value, "agentSession", TarnJSON::uuid);
    pane.sleeping = lenient(value, "sleeping", as<PaneSleep>);
    return pane;
}

Json::Value Pane::toJson() const {
    Json::Value out = Json::Value::object();
    out["id"] = id;
    // The kind is written as its word from `EnumWords<Pane::Kind>`.
    out["kind"] = std::string(rawValue(kind));
    out["title"] = title;
    out["createdAt"] = TarnJSON::encode(createdAt);
    // Secrets are stripped again on writing, so variables added to `environment` after making
    // still do not reach the JSON.
    out["environment"] = Json::encode(Launch::withoutSecrets(environment));
    Json::put(out, "cloud", cloud);
    Json::put(out, "cloudBranch", cloudBranch);
    Json::put(out, "session", session);
    Json::put(out, "agentSession", agentSession);
    Json::put(out, "sleeping", sleeping);
    return out;
}
