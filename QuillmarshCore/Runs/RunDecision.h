#pragma once
// The words with which the workbench puts a decision on an unattended run to the person: the
// approve dialog's question and what approving means, the send-back dialog's title and what
// sending back means, the line of a queued run, and the cautions about the run's state, always
// in the same order. Pure: reads only the run models it is given, no clock, never fails.
#include "PennoakCore/Runs/RunDetail.h"
#include "PennoakCore/Runs/RunPR.h"
#include "PennoakCore/Runs/RunSummary.h"

#include <string>
#include <vector>

namespace RunDecision {

// "Approve KEP-12 and merge it?", or "Try merging KEP-12 again?" after a failed merge.
std::string approveQuestion(const Pennoak::RunSummary&);
// What approving does (naming the open pull requests and, when they share one, their base
// branch), then what happens once merged.
std::string approveMeaning(const Pennoak::RunSummary&);
// "org/app#4".
std::string pullName(const Pennoak::RunPR&);
// Warnings in a fixed order: an older package, the reviewer's verdict, criteria not met and
// disputed, CI, failed gates, unanswered questions, no pull request. Empty when all is well.
std::vector<std::string> cautions(const Pennoak::RunDetail&);
// "Send KEP-12 back to the builder".
std::string sendBackTitle(const Pennoak::RunSummary&);
// What sending back does, naming the next round.
std::string sendBackMeaning(const Pennoak::RunSummary&);
// The status line of a queued run: first queued, or sent back for a later round.
std::string queuedLine(const Pennoak::RunSummary&);

}
