#pragma once
// The result of one finished run of one gate, kept on a workspace of the workbench document.
#include "Platform/EnumWords.h"
#include "Platform/JsonFwd.h"

#include <optional>
#include <string>

struct GateRecord {
    enum class Outcome { passed, failed, stopped };

    std::string name;
    Outcome outcome = Outcome::stopped;
    std::optional<int> exitCode;
    std::optional<std::string> head;     // the full commit hash when the gate started
    std::optional<std::string> tree;     // the tree fingerprint when the gate started
    bool dirty = false;                  // uncommitted changes when the gate started
    std::optional<std::string> command;  // the command that ran
    Date startedAt{};
    Date finishedAt{};

    bool operator==(const GateRecord&) const = default;

    // "name" is required; a missing "outcome" or an unfamiliar word is stopped, a missing
    // "finishedAt" is the start; null reads as missing and a value of the wrong kind fails.
    static GateRecord fromJson(const Json::Value& value);
    // Dates in the workbench document's form (whole seconds); absent optionals left out.
    Json::Value toJson() const;
};

template <>
struct EnumWords<GateRecord::Outcome> {
    static constexpr std::pair<GateRecord::Outcome, std::string_view> cases[] = {
        {GateRecord::Outcome::passed, "passed"},
        {GateRecord::Outcome::failed, "failed"},
        {GateRecord::Outcome::stopped, "stopped"},
    };
    static constexpr GateRecord::Outcome unknown = GateRecord::Outcome::stopped;
};
