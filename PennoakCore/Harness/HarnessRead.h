#pragma once
// A board's harness as the service reports it: the stages of the board's pipeline (the default
// plan, design, build and review, and custom stages hanging from them) and the numbered, versioned
// entries filed under them. The same values are written to and read from the offline copy.
//
// Reading is lenient key by key: a key that is missing, null or of another type takes its default
// (a whole number must be a JSON number with no fractional part; a list is taken whole or not at
// all), so only a stage without its `key` or an entry without its `number` fails. In a
// `HarnessRead`, such a stage or entry is dropped and the rest keep their order; the answer itself
// needs both lists. Times are written with milliseconds and "Z" (`HarnessDates::string`) and read
// with or without fractions; a time that does not read is absent.
#include "Platform/EnumWords.h"
#include "Platform/Iso8601.h"
#include "Platform/JsonFwd.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Pennoak {

struct HarnessStage {
    std::string key{};
    std::string name{};
    std::string kind = "default";  // "custom" for a stage the board added
    std::vector<std::string> attachesTo{};
    std::vector<std::string> skills{};
    std::optional<std::string> description{};
    std::optional<std::int64_t> position{};  // the place among the custom stages
    std::optional<Date> createdAt{};
    std::optional<Date> updatedAt{};
    std::optional<Date> retiredAt{};

    const std::string& id() const { return key; }
    bool isCustom() const { return kind == "custom"; }

    static HarnessStage fromJson(const Json::Value&);
    Json::Value toJson() const;  // description, position and retiredAt always, as null when absent
    bool operator==(const HarnessStage&) const = default;
};

struct HarnessEntry {
    std::int64_t number = 0;
    std::string kind = "rule";
    std::string title{};
    std::vector<std::string> stages{};
    std::optional<std::string> tier{};
    bool core = false;
    std::string status = "active";
    std::int64_t version = 1;
    std::int64_t chars = 0;  // the service's count; without one, the body's grapheme clusters
    std::optional<std::string> body{};
    std::optional<Date> createdAt{};
    std::optional<Date> updatedAt{};
    std::optional<Date> retiredAt{};

    std::int64_t id() const { return number; }
    // `chars` counted from `body`, as a missing `chars` is read.
    static std::int64_t charsOf(const std::optional<std::string>& body);

    static HarnessEntry fromJson(const Json::Value&);
    Json::Value toJson() const;  // tier and retiredAt always, as null when absent
    bool operator==(const HarnessEntry&) const = default;
};

struct HarnessRead {
    std::vector<HarnessStage> stages{};
    std::vector<HarnessEntry> entries{};

    // `entry` in place of every entry of its number, the entries then in order of number.
    HarnessRead replacing(const HarnessEntry& entry) const;
    // `stage` in place of the first stage of its key (appended when there is none); a retired
    // stage moves to the end and the custom stages' positions close the gap.
    HarnessRead replacing(const HarnessStage& stage) const;
    // The active custom stages numbered 0, 1, 2... by their place in `order` (stages it does not
    // name after those it does), then their former position (none after any), then list order.
    // No stage moves within the list.
    HarnessRead reordering(const std::vector<std::string>& order) const;

    static HarnessRead fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const HarnessRead&) const = default;
};

// Which entries a read asks for; it travels in the read's query.
enum class HarnessReadStatus { active, retired, all };

}

template <>
struct EnumWords<Pennoak::HarnessReadStatus> {
    using S = Pennoak::HarnessReadStatus;
    static constexpr std::pair<S, std::string_view> cases[] = {
        {S::active, "active"}, {S::retired, "retired"}, {S::all, "all"}};
};

namespace HarnessDates {

// "2025-03-04T05:06:07.089Z": UTC, milliseconds, the form of every time a harness value writes.
std::string string(Date date);

}
