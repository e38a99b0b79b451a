#pragma once
// The Markdown brief of an agent that builds several logs on one branch: how to work through
// them, each log as it stood when the session started, then their epic. Lengths are counted in
// characters (grapheme clusters). A full brief longer than `Batch::briefLimit` characters gives
// way to a thin one that keeps per log only its heading, address, facts and a short problem.
// Also the section that tells a reviewer that a branch carries several logs. Pure; the time and
// calendar only judge due days and date the notes.
#include "Platform/Iso8601.h"
#include "QuillmarshCore/Projects/Workspace.h"

#include <unicode/calendar.h>

#include <optional>
#include <string>

struct Batch;

namespace BatchBrief {

// The full brief, or the thin one when the full one is too long.
std::string make(const Batch& batch, bool harness, Date now, const icu::Calendar& calendar);
// One rendering; the empty text for a batch without logs.
std::string render(const Batch& batch, bool harness, Date now, const icu::Calendar& calendar, bool thin);
// For the reviewer of a branch that carries two or more logs; none for any other target.
std::optional<std::string> reviewSection(const Workspace::Target& target);

}
