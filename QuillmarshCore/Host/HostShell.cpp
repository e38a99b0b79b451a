/*
 * Converts one shell entry between a JSON object and HostShell. fromJson reads "id" through
 * Json::required and every other key through Json::optional, and toJson hands each field to
 * Json::put.
 */
#include "QuillmarshCore/Host/HostShell.h"

#include "Platform/Json.h"

HostShell HostShell::fromJson(const Json::Value& value) {
    // Anything but an object goes to Json::typeMismatch before any key is read.
    if (!value.is_object()) Json::typeMismatch(value, "an object");
    HostShell shell;
    // Only "id" is required; the six other keys are read as optionals.
    shell.id = Json::required<std::string>(value, "id");
    shell.pid = Json::optional<std::int32_t>(value, "pid");
    shell.alive = Json::optional<bool>(value, "alive");
    shell.exitCode = Json::optional<std::int32_t>(value, "exitCode");
    shell.cols = Json::optional<std::int64_t>(value, "cols");
    shell.rows = Json::optional<std::int64_t>(value, "rows");
    shell.directory = Json::optional<std::string>(value, "directory");
    return shell;
}

Json::Value HostShell::toJson() const {
    Json::Value value = Json::Value::object();
    Json::put(value, "id", id);
    Json::put(value, "pid", pid);
    Json::put(value, "alive", alive);
    Json::put(value, "exitCode", exitCode);
    Json::put(value, "cols", cols);
    Json::put(value, "rows", rows);
    Json::put(value, "directory", directory);
    return value;
}
