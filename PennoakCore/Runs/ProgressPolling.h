#pragma once
// When a run's live progress is worth asking for: only while someone sees the run, the run is
// with the agent and the held page has not settled. Pure; the caller keeps the timer.
#include "PennoakCore/Runs/RunProgress.h"
#include "PennoakCore/Runs/RunStatus.h"

#include <chrono>
#include <optional>

namespace ProgressPolling {

inline constexpr std::chrono::seconds interval{10};

bool shouldPoll(Pennoak::RunStatus status, bool visible);
bool shouldPoll(Pennoak::RunStatus status, const std::optional<Pennoak::RunProgress>& progress, bool visible);

}
