#pragma once
// One message of the session host's protocol: a JSON header saying what it is, with its small
// fields, and raw payload bytes (keyboard input, program output, the replay). Values; they may
// cross threads freely.
#include "Platform/EnumWords.h"
#include "Platform/JsonFwd.h"
#include "QuillmarshCore/Host/HostProtocol.h"
#include "QuillmarshCore/Host/HostShell.h"
#include "QuillmarshCore/Host/ShellCommand.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct HostMessage {
    // Clients send the first nine, the host the last seven.
    enum class Kind {
        hello,
        create,
        attach,
        detach,
        input,
        resize,
        kill,
        list,
        shutdown,
        welcome,
        created,
        attached,
        output,
        exited,
        shells,
        error
    };
    // A kind's word (its `EnumWords` table below) is the header's "type".

    // Every key but "type" is optional; an absent one is left out of the JSON (never null).
    struct Header {
        std::string type;  // a word that names no kind still decodes
        std::optional<std::string> id;
        std::optional<std::int64_t> version;
        std::optional<std::int64_t> minVersion;
        std::optional<bool> compatible;
        std::optional<std::string> executable;
        std::optional<std::string> argv0;
        std::optional<std::vector<std::string>> arguments;
        std::optional<std::map<std::string, std::string>> environment;
        std::optional<std::string> directory;
        std::optional<std::int64_t> cols;
        std::optional<std::int64_t> rows;
        std::optional<std::int32_t> pid;
        std::optional<bool> alive;
        std::optional<std::int32_t> exitCode;
        std::optional<bool> truncated;
        std::optional<std::vector<HostShell>> shells;
        std::optional<std::string> code;
        std::optional<std::string> message;

        Header() = default;
        explicit Header(std::string type) : type(std::move(type)) {}
        bool operator==(const Header&) const = default;

        // Missing and null keys are absent; a key of the wrong type or width, or a missing "type",
        // throws Json::DecodeError. Unknown keys are ignored.
        static Header fromJson(const Json::Value& value);
        Json::Value toJson() const;
    };

    Header header;
    std::string payload;  // raw bytes

    HostMessage() = default;
    HostMessage(Header header, std::string payload) : header(std::move(header)), payload(std::move(payload)) {}
    // A header holding "type" (the kind's raw text) and "id", then whatever `fill` sets.
    HostMessage(Kind kind, std::optional<std::string> id, std::string payload,
                const std::function<void(Header&)>& fill = {});
    bool operator==(const HostMessage&) const = default;

    std::optional<Kind> kind() const;
    const std::optional<std::string>& id() const { return header.id; }

    // The whole frame: total length and header length (32-bit big-endian), compact JSON header,
    // payload. Never fails: a message whose frame would pass HostProtocol::maxFrame is sent as
    // the bare header {"type":"error"} without payload, which a reader can still take.
    std::string encoded() const;

    static HostMessage hello(HostProtocol::VersionRange supporting);
    // "version" is the agreed one, or the host's highest when none was agreed.
    static HostMessage welcome(std::optional<std::int64_t> agreed, HostProtocol::VersionRange host, std::int32_t pid);
    static HostMessage create(std::string id, const ShellCommand& command, std::int64_t cols, std::int64_t rows);
    static HostMessage attach(std::string id);
    static HostMessage detach(std::string id);
    static HostMessage kill(std::string id);
    static HostMessage input(std::string id, std::string bytes);
    static HostMessage output(std::string id, std::string bytes);
    static HostMessage resize(std::string id, std::int64_t cols, std::int64_t rows);
    static const HostMessage& list();      // made once and shared
    static const HostMessage& shutdown();  // made once and shared
    static HostMessage error(std::optional<std::string> id, std::string code, std::string message);
};

template <>
struct EnumWords<HostMessage::Kind> {
    using Kind = HostMessage::Kind;
    static constexpr std::pair<Kind, std::string_view> cases[] = {
        {Kind::hello, "hello"},     {Kind::create, "create"},   {Kind::attach, "attach"},
        {Kind::detach, "detach"},   {Kind::input, "input"},     {Kind::resize, "resize"},
        {Kind::kill, "kill"},       {Kind::list, "list"},       {Kind::shutdown, "shutdown"},
        {Kind::welcome, "welcome"}, {Kind::created, "created"}, {Kind::attached, "attached"},
        {Kind::output, "output"},   {Kind::exited, "exited"},   {Kind::shells, "shells"},
        {Kind::error, "error"},
    };
};

inline std::optional<HostMessage::Kind> HostMessage::kind() const { return fromRawValue<Kind>(header.type); }
