#pragma once
// The hook-event line that an agent's hooks append to its launch's events file, and reading those
// lines back: `AgentEvent` is one parsed line, `AgentEventReader` turns appended bytes into events
// with a bound on unfinished lines, and `AgentEventTail` follows one events file from where it last
// stopped. Reading is lenient: whatever cannot be understood is skipped without a report.
//
// A line: {"v":1,"event":"waiting_on_person","reason":"question","hook":"PreToolUse","at":1767225600}
// ("reason" only on waiting lines, "files":true only when the agent touched files).
#include "Platform/EnumWords.h"
#include "Platform/Iso8601.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct AgentEvent {
    enum class Kind { started, heartbeat, waitingOnPerson, roundDone, ended };
    static constexpr std::array<Kind, 5> allKinds{Kind::started, Kind::heartbeat, Kind::waitingOnPerson,
                                                  Kind::roundDone, Kind::ended};

    // Why an agent waits on the person.
    enum class WaitReason { permission, idle, question, error, unspecified };
    static constexpr std::array<WaitReason, 5> allReasons{
        WaitReason::permission, WaitReason::idle, WaitReason::question, WaitReason::error, WaitReason::unspecified};

    // The words of the line are the `EnumWords` tables below; unknown words give nothing.

    Kind kind = Kind::heartbeat;
    std::optional<WaitReason> reason = std::nullopt;  // only on waiting events read from a line
    std::optional<Date> at = std::nullopt;            // when it happened, when the line said so
    std::optional<std::string> hook = std::nullopt;   // the tool's own name of the hook
    bool files = false;                               // the agent touched files

    // One line, white space around it allowed; nothing when it is not such an event.
    static std::optional<AgentEvent> parse(std::string_view line);

    bool operator==(const AgentEvent&) const = default;
};

template <>
struct EnumWords<AgentEvent::Kind> {
    using Kind = AgentEvent::Kind;
    static constexpr std::pair<Kind, std::string_view> cases[] = {{Kind::started, "started"},
                                                                  {Kind::heartbeat, "heartbeat"},
                                                                  {Kind::waitingOnPerson, "waiting_on_person"},
                                                                  {Kind::roundDone, "round_done"},
                                                                  {Kind::ended, "ended"}};
};

template <>
struct EnumWords<AgentEvent::WaitReason> {
    using WaitReason = AgentEvent::WaitReason;
    static constexpr std::pair<WaitReason, std::string_view> cases[] = {{WaitReason::permission, "permission"},
                                                                        {WaitReason::idle, "idle"},
                                                                        {WaitReason::question, "question"},
                                                                        {WaitReason::error, "error"},
                                                                        {WaitReason::unspecified, "unspecified"}};
};

// Appended bytes to events, line by line. A line still being written is kept until its line feed
// arrives; one that grows past `maxLineBytes` without one is given up, up to and including its
// line feed, so a runaway writer cannot make the reader hold unbounded memory.
struct AgentEventReader {
    static constexpr std::size_t maxLineBytes = 65536;

    std::string pending;  // bytes of an unfinished line
    bool skippingOversizedLine = false;

    // The events the bytes complete, in file order.
    std::vector<AgentEvent> consume(std::string_view bytes);
    void reset();

    bool operator==(const AgentEventReader&) const = default;
};

// Follows one events file: each `readNew` reads only the bytes past `offset`. A file found shorter
// than the offset (truncated or replaced) is read again from its start with a fresh reader.
class AgentEventTail {
public:
    explicit AgentEventTail(std::filesystem::path file) : file_(std::move(file)) {}

    // The events appended since the last call, in file order; none while the file is missing or
    // unreadable. Never fails.
    std::vector<AgentEvent> readNew();

    const std::filesystem::path& file() const { return file_; }
    std::uint64_t offset() const { return offset_; }
    const AgentEventReader& reader() const { return reader_; }

private:
    std::filesystem::path file_;
    std::uint64_t offset_ = 0;
    AgentEventReader reader_;
};
