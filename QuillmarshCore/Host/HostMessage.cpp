/*
 * Builds and serializes protocol messages. `Header` maps each field to a JSON key in both
 * directions. The constructor taking a `Kind` sets "type" to the kind's word and sets "id", then
 * lets `fill` set further fields, and each named factory is a thin wrapper over it. `encoded`
 * turns the header into compact JSON and frames it with the payload. `list` and `shutdown` return
 * one shared, prebuilt instance each.
 */
#include "QuillmarshCore/Host/HostMessage.h"

#include "Platform/Json.h"
#include "QuillmarshCore/Host/HostFrame.h"

namespace {

// The frame sent in place of a message too large to frame.
constexpr std::string_view fallbackHeader = R"({"type":"error"})";

}

HostMessage::Header HostMessage::Header::fromJson(const Json::Value& value) {
    Header header;
    // Only "type" is required; a header without it throws.
    header.type = Json::required<std::string>(value, "type");
    header.id = Json::optional<std::string>(value, "id");
    header.version = Json::optional<std::int64_t>(value, "version");
    header.minVersion = Json::optional<std::int64_t>(value, "minVersion");
    header.compatible = Json::optional<bool>(value, "compatible");
    header.executable = Json::optional<std::string>(value, "executable");
    header.argv0 = Json::optional<std::string>(value, "argv0");
    header.arguments = Json::optional<std::vector<std::string>>(value, "arguments");
    header.environment = Json::optional<std::map<std::string, std::string>>(value, "environment");
    header.directory = Json::optional<std::string>(value, "directory");
    header.cols = Json::optional<std::int64_t>(value, "cols");
    header.rows = Json::optional<std::int64_t>(value, "rows");
    // `pid` and `exitCode` are read as 32-bit values, so a wider number throws.
    header.pid = Json::optional<std::int32_t>(value, "pid");
    header.alive = Json::optional<bool>(value, "alive");
    header.exitCode = Json::optional<std::int32_t>(value, "exitCode");
    header.truncated = Json::optional<bool>(value, "truncated");
    header.shells = Json::optional<std::vector<HostShell>>(value, "shells");
    header.code = Json::optional<std::string>(value, "code");
    header.message = Json::optional<std::string>(value, "message");
    return header;
}

Json::Value HostMessage::Header::toJson() const {
    Json::Value value = Json::Value::object();
    Json::put(value, "type", type);
    Json::put(value, "id", id);
    Json::put(value, "version", version);
    Json::put(value, "minVersion", minVersion);
    Json::put(value, "compatible", compatible);
    Json::put(value, "executable", executable);
    Json::put(value, "argv0", argv0);
    Json::put(value, "arguments", arguments);
    Json::put(value, "environment", environment);
    Json::put(value, "directory", directory);
    Json::put(value, "cols", cols);
    Json::put(value, "rows", rows);
    Json::put(value, "pid", pid);
    Json::put(value, "alive", alive);
    Json::put(value, "exitCode", exitCode);
    Json::put(value, "truncated", truncated);
    Json::put(value, "shells", shells);
    Json::put(value, "code", code);
    Json::put(value, "message", message);
    return value;
}

HostMessage::HostMessage(Kind kind, std::optional<std::string> id, std::string payload,
                         const std::function<void(Header&)>& fill)
    : header(std::string(rawValue(kind))), payload(std::move(payload)) {
    header.id = std::move(id);
    // `fill` runs last, so it can overwrite the id or the type.
    if (fill) fill(header);
}

std::string HostMessage::encoded() const {
    // Text that is not valid UTF-8 (a path, say) is written with replacement characters rather
    // than losing the whole message.
    std::string head = Json::compact(header.toJson());
    // The payload is dropped together with the header, so even an oversized output becomes a small
    // "error" frame.
    if (!HostFrame::fits(head.size(), payload.size())) return HostFrame::encode(fallbackHeader, {});
    return HostFrame::encode(head, payload);
}

HostMessage HostMessage::hello(HostProtocol::VersionRange supporting) {
    return HostMessage(Kind::hello, std::nullopt, {}, [&](Header& header) {
        // A supported range of 1 to 3 sends "version" 3 and "minVersion" 1.
        header.version = supporting.upper;
        header.minVersion = supporting.lower;
    });
}

HostMessage HostMessage::welcome(std::optional<std::int64_t> agreed, HostProtocol::VersionRange host,
                                 std::int32_t pid) {
    return HostMessage(Kind::welcome, std::nullopt, {}, [&](Header& header) {
        // With 2 agreed, this sends "version" 2 and "compatible" true; with nothing agreed, it
        // sends the host's highest version and "compatible" false.
        header.version = agreed.value_or(host.upper);
        header.minVersion = host.lower;
        header.compatible = agreed.has_value();
        header.pid = pid;
    });
}

HostMessage HostMessage::create(std::string id, const ShellCommand& command, std::int64_t cols, std::int64_t rows) {
    // The command's fields go into the header; the payload stays empty.
    return HostMessage(Kind::create, std::move(id), {}, [&](Header& header) {
        header.executable = command.executable;
        header.argv0 = command.argv0;
        header.arguments = command.arguments;
        header.environment = command.environment;
        header.directory = command.directory;
        header.cols = cols;
        header.rows = rows;
    });
}

// These three carry only "type" and "id".
HostMessage HostMessage::attach(std::string id) { return HostMessage(Kind::attach, std::move(id), {}); }
HostMessage HostMessage::detach(std::string id) { return HostMessage(Kind::detach, std::move(id), {}); }
HostMessage HostMessage::kill(std::string id) { return HostMessage(Kind::kill, std::move(id), {}); }

HostMessage HostMessage::input(std::string id, std::string bytes) {
    // The keystrokes travel as payload bytes, not in the JSON header.
    return HostMessage(Kind::input, std::move(id), std::move(bytes));
}

HostMessage HostMessage::output(std::string id, std::string bytes) {
    return HostMessage(Kind::output, std::move(id), std::move(bytes));
}

HostMessage HostMessage::resize(std::string id, std::int64_t cols, std::int64_t rows) {
    // The size travels as "cols" and "rows" header fields.
    return HostMessage(Kind::resize, std::move(id), {}, [&](Header& header) {
        header.cols = cols;
        header.rows = rows;
    });
}

const HostMessage& HostMessage::list() {
    // A function-local static, built once on first use; every caller shares this one instance.
    static const HostMessage message(Kind::list, std::nullopt, {});
    return message;
}

const HostMessage& HostMessage::shutdown() {
    static const HostMessage message(Kind::shutdown, std::nullopt, {});
    return message;
}

HostMessage HostMessage::error(std::optional<std::string> id, std::string code, std::string message) {
    // Both "code" and "message" are always set on an error.
    return HostMessage(Kind::error, std::move(id), {}, [&](Header& header) {
        header.code = std::move(code);
        header.message = std::move(message);
    });
}
