#pragma once
// The short fixed words in which the service describes an unattended run and the parts of its
// review: the run's status, a reviewer's verdict, the state of CI, of one check, of one gate and
// of one acceptance criterion. Every one reads leniently (an unfamiliar word, or a known word in
// other letter case, becomes `unknown`) and is written back as its own word, so an unfamiliar word
// that was read goes out as "unknown".
//
// Also here: `agentPathSafe`, the one way an id becomes a segment of a run request's path.
#include "Platform/EnumWords.h"
#include "Platform/JsonFwd.h"

#include <array>
#include <string>
#include <string_view>

namespace Pennoak {

enum class RunStatus { queued, building, reviewing, awaitingReview, approved, merged, failed, cancelled, unknown };
enum class Verdict { pass, changesRequested, unknown };
enum class CIState { pending, passing, failing, none, unknown };
enum class CheckState { pending, pass, fail, unknown };
enum class GateState { pass, fail, skip, unknown };
enum class CriterionState { met, notMet, disputed, unknown };

inline constexpr std::array<RunStatus, 9> allRunStatuses{
    RunStatus::queued, RunStatus::building, RunStatus::reviewing, RunStatus::awaitingReview, RunStatus::approved,
    RunStatus::merged, RunStatus::failed,   RunStatus::cancelled, RunStatus::unknown,
};

std::string label(RunStatus);       // "Awaiting you", "Agent review", ...
std::string label(CIState);         // "CI running", ...; none and unknown both "No CI"
std::string label(CriterionState);  // "Met", "Not met", "Disputed", "Unknown"

// Not yet ended: from queued until merged, failed or cancelled (an approved run still merging
// counts). An unfamiliar status is not active.
bool isActive(RunStatus);
// Still with the agent: queued, building or under the agent's review.
bool isInFlight(RunStatus);

// `text` as one request path segment: Unicode letters, marks and digits and "-._~" stay as they
// are, every other character becomes %XX of its UTF-8 bytes. Text that is not UTF-8 is returned
// unchanged.
std::string agentPathSafe(std::string_view text);

}

template <>
struct EnumWords<Pennoak::RunStatus> {
    using S = Pennoak::RunStatus;
    static constexpr std::pair<S, std::string_view> cases[] = {
        {S::queued, "queued"},       {S::building, "building"},
        {S::reviewing, "reviewing"}, {S::awaitingReview, "awaiting_review"},
        {S::approved, "approved"},   {S::merged, "merged"},
        {S::failed, "failed"},       {S::cancelled, "cancelled"},
        {S::unknown, "unknown"},
    };
    static constexpr S unknown = S::unknown;
};

template <>
struct EnumWords<Pennoak::Verdict> {
    using V = Pennoak::Verdict;
    static constexpr std::pair<V, std::string_view> cases[] = {
        {V::pass, "pass"}, {V::changesRequested, "changes_requested"}, {V::unknown, "unknown"}};
    static constexpr V unknown = V::unknown;
};

template <>
struct EnumWords<Pennoak::CIState> {
    using S = Pennoak::CIState;
    static constexpr std::pair<S, std::string_view> cases[] = {
        {S::pending, "pending"}, {S::passing, "passing"}, {S::failing, "failing"},
        {S::none, "none"},       {S::unknown, "unknown"},
    };
    static constexpr S unknown = S::unknown;
};

template <>
struct EnumWords<Pennoak::CheckState> {
    using S = Pennoak::CheckState;
    static constexpr std::pair<S, std::string_view> cases[] = {
        {S::pending, "pending"}, {S::pass, "pass"}, {S::fail, "fail"}, {S::unknown, "unknown"}};
    static constexpr S unknown = S::unknown;
};

template <>
struct EnumWords<Pennoak::GateState> {
    using S = Pennoak::GateState;
    static constexpr std::pair<S, std::string_view> cases[] = {
        {S::pass, "pass"}, {S::fail, "fail"}, {S::skip, "skip"}, {S::unknown, "unknown"}};
    static constexpr S unknown = S::unknown;
};

template <>
struct EnumWords<Pennoak::CriterionState> {
    using S = Pennoak::CriterionState;
    static constexpr std::pair<S, std::string_view> cases[] = {
        {S::met, "met"}, {S::notMet, "not_met"}, {S::disputed, "disputed"}, {S::unknown, "unknown"}};
    static constexpr S unknown = S::unknown;
};
