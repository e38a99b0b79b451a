#pragma once
// Starting a Claude Code cloud session for a log, or for a batch on one branch, from a terminal on
// this Mac: the brief (the log's hand-off prompt or the batch brief, then where the session works),
// the plan's environment and the line that hands the brief to `claude --cloud` as one argument; and
// the line that brings a cloud session back into a terminal here. Pure, except `write`.
#include "Platform/Iso8601.h"
#include "QuillmarshCore/Cloud/CloudFacts.h"
#include "QuillmarshCore/Batches/Batch.h"
#include "QuillmarshCore/Launch/Launch.h"

#include <unicode/calendar.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace CloudLaunch {

// Names the cloud session the teleport line brings back.
inline constexpr std::string_view sessionVariable = "QUILLMARSH_CLOUD_SESSION";

// `agent --permission-mode auto --cloud "$(cat "$PENNOAK_BRIEF")"`; with `handoff` the hand-off
// file ("$QUILLMARSH_HANDOFF") follows the brief inside the one argument.
std::string command(std::string_view agent, bool handoff);
// The line that brings the session named by `sessionVariable` into this terminal, after the setup
// script and with the PATH prefix when asked.
std::string teleport(std::string_view agent, bool pathPrepend, bool setup);

std::string brief(const Pennoak::ItemDetail& detail, const CloudFacts& facts, bool reports, Date now,
                  const icu::Calendar& calendar);
// The full batch brief, or the thin one when the full one (with `tail` after it) would not fit
// one argument to the agent.
std::string brief(const Batch& batch, const CloudFacts& facts, Date now, const icu::Calendar& calendar,
                  std::string_view tail = {});

// The launch plan; never fails. A batch with logs takes the batch brief (always with the notes
// feed); `handover` is a note from an agent on this Mac that asked to hand its log over.
LaunchPlan plan(const Pennoak::ItemDetail& detail, std::string_view server, const std::filesystem::path& directory,
                const std::filesystem::path& sessionDirectory, std::string_view agent, const CloudFacts& facts,
                const std::optional<Batch>& batch, bool reports, const std::optional<std::string>& handover, Date now,
                const icu::Calendar& calendar);

// `Launch::write`, after refusing (Launch::Unwritable, nothing written) a brief that can't reach
// the agent as one argument: "This brief is too long to hand to the agent in one piece (<n> bytes;
// at most 131,071). Nothing was started."
void write(const LaunchPlan& plan);

}
