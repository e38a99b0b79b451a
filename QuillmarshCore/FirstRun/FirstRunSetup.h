#pragma once
// The set-up's path through its steps: which steps a person walks (a newcomer all essential ones,
// someone already working on the service only those not yet done), the screen to reopen on, back
// and next, and the status pill that names the next step until the essentials are done. Pure.
#include "PennoakCore/Models/Person.h"
#include "QuillmarshCore/FirstRun/FirstRun.h"

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace FirstRun {

// Fixed settings of the set-up, numbered by the question each one answers.
namespace Assumed {
inline constexpr std::array<Step, 3> q1Essentials{Step::agents, Step::repo, Step::pennoak};
inline constexpr int q2WorkBoardsForExisting = 1;
inline constexpr bool q4GeminiCountsTowardDone = false;
inline constexpr bool q5SkippedKeepsPill = true;
inline constexpr bool q10OpensOnEveryNewMac = true;
}

namespace Setup {

// Connecting the service is not an essential step yet.
inline constexpr bool connectPennoakShipped = false;

std::vector<Step> essentials(bool connectPennoak);
const std::vector<Step>& essentials();
// The steps with a screen of their own.
const std::set<Step>& screens();

std::string_view name(Step step);

enum class Path { new_, existing };

struct Screen {
    struct Welcome {
        bool operator==(const Welcome&) const = default;
    };
    struct OnStep {
        Step step;
        bool operator==(const OnStep&) const = default;
    };
    struct Done {
        bool operator==(const Done&) const = default;
    };
    struct Extras {
        bool operator==(const Extras&) const = default;
    };
    std::variant<Welcome, OnStep, Done, Extras> value = Welcome{};

    static Screen welcome() { return {Welcome{}}; }
    static Screen step(Step step) { return {OnStep{step}}; }
    static Screen done() { return {Done{}}; }
    static Screen extras() { return {Extras{}}; }
    bool operator==(const Screen&) const = default;
};

struct Pill {
    std::optional<Step> next;   // the essential step to do next
    std::vector<Step> skipped;  // the skipped essentials, in essential order
    // "Set up: Repo next · Agents skipped"
    std::string text() const;
    bool operator==(const Pill&) const = default;
};

// From the organisations' item counts when the service reports any, else from the work boards.
Path path(const Pennoak::Me& me);
// `chose`: true for signing up as a new person, false for signing in to an existing account.
Path path(const std::optional<Pennoak::Me>& me, std::optional<bool> chose);
std::vector<Step> steps(Path path, const Report& report, const Progress& progress);
// The essentials not done, once every one of them has a settled status; none before.
std::optional<std::vector<Step>> settledSteps(const Report& report);
bool essentialsDone(const Report& report);
std::optional<Step> nextEssential(const Report& report);
Screen resume(const Report& report, const Progress& progress, bool signedIn, const std::vector<Step>& steps);
std::optional<Step> after(Step step, const std::vector<Step>& steps);
std::optional<Step> before(Step step, const std::vector<Step>& steps);
bool showsPill(const Progress& progress);
std::optional<Pill> pill(const Report& report);
std::optional<Pill> pill(const Report& report, const Progress& progress);

}

}
