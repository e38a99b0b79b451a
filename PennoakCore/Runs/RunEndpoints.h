#pragma once
// The run calls: the run list, one run, an artifact's bytes and streaming link, decisions,
// send-back, approval, cancellation, comments, reviewers, escalating one log or a group of logs, a
// log's linked logs, a run's live progress, the statistics of a span of time and the runners'
// account usage. Each is one blocking request with the token; every id (run, decision, comment,
// artifact, board) goes into the path as one segment, Unicode letters, marks and digits kept, and
// "", "." and ".." are refused with `invalid` before anything is sent. Every action on a run
// answers the run's new detail.
#include "PennoakCore/Runs/AgentRunUsage.h"
#include "PennoakCore/Client/PennoakClient.h"
#include "PennoakCore/Runs/RunComments.h"
#include "PennoakCore/Runs/RunDetail.h"
#include "PennoakCore/Runs/RunGroup.h"
#include "PennoakCore/Runs/RunProgress.h"
#include "PennoakCore/Runs/RunStatsWindow.h"
#include "PennoakCore/Runs/RunSummary.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace RunEndpoints {

inline constexpr std::chrono::seconds artifactTimeout{120};

std::vector<Pennoak::RunSummary> agentRuns(const PennoakClient& client, bool mine = false);
Pennoak::RunDetail agentRun(const PennoakClient& client, std::string_view run);
// The artifact's bytes, asked for as its content type, waiting up to `artifactTimeout`. Its
// `url` is resolved against `baseURL`. The token goes only to the base's own scheme, host and
// port; another place gets no token and must be https (or http under an http base), else
// `invalid` before anything is sent.
std::string artifact(const PennoakClient& client, const Pennoak::Artifact& artifact);
Pennoak::ArtifactLink artifactLink(const PennoakClient& client, std::string_view run, std::string_view artifact);
Pennoak::RunDetail clearDecision(const PennoakClient& client, std::string_view run, std::string_view decision);
// Always sends a body: `{}` when neither is given.
Pennoak::RunDetail answerDecision(const PennoakClient& client, std::string_view run, std::string_view decision,
                                  const std::optional<std::string>& answer = std::nullopt,
                                  const std::optional<std::string>& note = std::nullopt);
// Without `logs` the whole run goes back.
Pennoak::RunDetail sendBack(const PennoakClient& client, std::string_view run, std::string_view note,
                            const std::optional<std::vector<std::string>>& logs = std::nullopt);
Pennoak::RunDetail approve(const PennoakClient& client, std::string_view run);
Pennoak::RunDetail cancel(const PennoakClient& client, std::string_view run);
Pennoak::RunComment addComment(const PennoakClient& client, std::string_view run, std::string_view body,
                               const std::optional<std::string>& ref = std::nullopt);
// Any 2xx answer is success, whatever its body.
void deleteComment(const PennoakClient& client, std::string_view run, std::string_view comment);
Pennoak::RunDetail setReviewers(const PennoakClient& client, std::string_view run,
                                const std::vector<std::string>& reviewerIds);
// Escalates one log; with neither `repos` nor `confirm` no body is sent.
Pennoak::RunDetail escalate(const PennoakClient& client, std::string_view board, std::int64_t number,
                            const std::optional<std::vector<std::string>>& repos = std::nullopt, bool confirm = false);
// One progress page, continued from `since` when given (0 included).
Pennoak::RunProgress agentRunProgress(const PennoakClient& client, std::string_view run,
                                      std::optional<std::int64_t> since = std::nullopt);
Pennoak::LinkedPreview linkedLogs(const PennoakClient& client, std::string_view board, std::int64_t number);
// Escalates the open logs of `epic`, or else `numbers` as one group.
Pennoak::GroupEscalation escalateGroup(const PennoakClient& client, std::string_view board,
                                       std::optional<std::int64_t> epic, const std::vector<std::int64_t>& numbers,
                                       bool includeLinked = false,
                                       const std::optional<std::vector<std::string>>& repos = std::nullopt,
                                       bool confirm = false);
// The statistics of the span from `since` to `until`, both sent in UTC without fractions.
Pennoak::RunStatsWindow agentRunStats(const PennoakClient& client, Date since, Date until);
// The usage of the runners' agent accounts.
Pennoak::RunnerUsage agentRunUsage(const PennoakClient& client);

}
