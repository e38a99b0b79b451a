#pragma once
// The run calls of `PennoakClient`: the run list, one run, an artifact's bytes and streaming
// link, decisions, send-back, approval, cancellation, comments, reviewers, escalating one log or
// a group of logs, a log's linked logs, a run's live progress, the statistics of a span of time
// and the runners' account usage. Each is one blocking request with the token; every id goes into
// the path as one segment, and "", "." and ".." are refused with `invalid` before anything is
// sent. Every action on a run answers the run's new detail.
#include "PennoakCore/Runs/AgentRunUsage.h"
#include "PennoakCore/Client/PennoakClient.h"
#include "PennoakCore/Runs/RunComments.h"
#include "PennoakCore/Runs/RunDetail.h"
#include "PennoakCore/Runs/RunGroup.h"
#include "PennoakCore/Runs/RunProgress.h"
#include "PennoakCore/Runs/RunStatsWindow.h"
#include "PennoakCore/Runs/RunSummary.h"
