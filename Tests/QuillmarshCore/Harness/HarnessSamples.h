#pragma once
// Small harnesses for the harness view's tests: stages and entries made in one line each.
#include "QuillmarshCore/Harness/BoardHarness.h"
#include "Platform/Iso8601.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace HarnessSamples {

// An ISO 8601 time the tests know to be valid.
inline Date at(std::string_view text) { return *Iso8601::parse(text); }

inline Pennoak::HarnessStage stage(std::string key, std::string name = "") {
    return {.key = key, .name = name.empty() ? key : name};
}

inline Pennoak::HarnessStage custom(std::string key, std::vector<std::string> attachesTo,
                                    std::optional<std::int64_t> position = std::nullopt) {
    return {.key = key, .name = key, .kind = "custom", .attachesTo = attachesTo, .position = position};
}

inline Pennoak::HarnessEntry entry(std::int64_t number, std::vector<std::string> stages, std::string kind = "rule",
                                   std::optional<std::string> body = std::nullopt) {
    return {.number = number, .kind = kind, .stages = stages, .body = body};
}

inline Pennoak::HarnessEntry core(std::int64_t number, std::int64_t chars) {
    return {.number = number, .core = true, .chars = chars};
}

// The four default stages, a custom stage "qa" hanging from build, and entries on them.
inline BoardHarness board() {
    return BoardHarness({stage("plan", "Plan"), stage("design", "Design"), stage("build", "Build"),
                         stage("review", "Review"), custom("qa", {"build"})},
                        {entry(1, {"build"}), entry(2, {"build"}, "doc"), entry(3, {"build"}),
                         entry(4, {"plan"}, "rule", "<!-- blank: who? -->"), core(5, 10)});
}

}
