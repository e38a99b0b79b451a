/*
 * Implements the run calls as thin wrappers over `PennoakClient`. Each builds a path under the
 * agent-runs or boards prefix, passing every id through `PennoakClient::segment`, and adds a JSON
 * body where the call takes one. It then decodes the answer with `client.send<T>`. `artifact`
 * alone calls `client.exchange` directly, so that it can decide per request whether the token goes
 * along, and it checks the status itself.
 */
#include "PennoakCore/Runs/RunEndpoints.h"

#include "Platform/Url.h"

using namespace Pennoak;

namespace {

// `runs` has no trailing slash, so "/…" and "?…" are appended to it. `boards` ends in one, so a
// board segment follows it directly.
constexpr std::string_view runs = "api/desktop/agent-runs";
constexpr std::string_view boards = "api/desktop/boards/";

// The group escalation's answer: the escalation under its required `group` key.
struct GroupAnswer {
    GroupEscalation group;
    // Used only to unwrap the answer of `escalateGroup`; a missing `group` key fails the call.
    static GroupAnswer fromJson(const Json::Value& v) { return {Json::required<GroupEscalation>(v, "group")}; }
};

// "api/desktop/agent-runs/" and `run` as one segment.
std::string runPath(std::string_view run) { return std::string(runs) + "/" + PennoakClient::segment(run, "run", true); }
}

namespace RunEndpoints {

std::vector<RunSummary> agentRuns(const PennoakClient& client, bool mine) {
    // The answer is decoded as a `RunList`, and only its `runs` are returned. `mine` adds
    // "?mine=1"; without it no query is sent.
    return client.send<RunList>("GET", std::string(runs) + (mine ? "?mine=1" : "")).runs;
}

RunDetail agentRun(const PennoakClient& client, std::string_view run) {
    return client.send<RunDetail>("GET", runPath(run));
}

std::string artifact(const PennoakClient& client, const Artifact& artifact) {
    auto address = Url::resolve(client.baseURL, artifact.url);
    // If the artifact's url can't be resolved against the base, the call fails with `invalid` and
    // no request is made.
    if (!address) throw APIError::invalid("Bad path " + artifact.url);
    // The token belongs to the service alone. A file kept elsewhere is fetched without it, and
    // only over https, or over http when the service itself is reached so.
    auto service = Url::origin(client.baseURL);
    auto target = Url::origin(*address);
    bool toService = service && target && *service == *target;
    if (!toService) {
        bool reachable =
            target && (target->scheme == "https" || (target->scheme == "http" && service && service->scheme == "http"));
        if (!reachable)
            throw APIError::invalid("\u201C" + artifact.filename +
                                    "\u201D is kept at an address that can't be fetched safely: " + artifact.url);
    }
    PennoakClient::Answer answer =
        client.exchange("GET", *address, std::nullopt, toService, artifact.contentType, artifactTimeout);
    // Any status outside 200–299, such as 404, becomes the client's refusal error, carrying the
    // answer's body.
    if (answer.status < 200 || answer.status > 299) throw PennoakClient::refusal(answer.status, answer.body);
    return std::move(answer.body);
}

ArtifactLink artifactLink(const PennoakClient& client, std::string_view run, std::string_view artifact) {
    // A POST with no body; the service answers with the link to stream the artifact from.
    return client.send<ArtifactLink>("POST", runPath(run) + "/artifacts/" +
                                                 PennoakClient::segment(artifact, "artifact", true) + "/link");
}

RunDetail clearDecision(const PennoakClient& client, std::string_view run, std::string_view decision) {
    return client.send<RunDetail>("DELETE",
                                  runPath(run) + "/decisions/" + PennoakClient::segment(decision, "decision", true));
}

RunDetail answerDecision(const PennoakClient& client, std::string_view run, std::string_view decision,
                         const std::optional<std::string>& answer, const std::optional<std::string>& note) {
    std::string path = runPath(run) + "/decisions/" + PennoakClient::segment(decision, "decision", true);
    Json::Value body = Json::Value::object();
    // An empty optional adds no key here, which is why the body can be `{}`.
    Json::put(body, "answer", answer);
    Json::put(body, "note", note);
    return client.send<RunDetail>("PUT", path, body);
}

RunDetail sendBack(const PennoakClient& client, std::string_view run, std::string_view note,
                   const std::optional<std::vector<std::string>>& logs) {
    // `note` is always sent, even when empty; `logs` is added only when given.
    Json::Value body{{"note", std::string(note)}};
    Json::put(body, "logs", logs);
    return client.send<RunDetail>("POST", runPath(run) + "/send-back", body);
}

RunDetail approve(const PennoakClient& client, std::string_view run) {
    return client.send<RunDetail>("POST", runPath(run) + "/approve");
}

RunDetail cancel(const PennoakClient& client, std::string_view run) {
    return client.send<RunDetail>("POST", runPath(run) + "/cancel");
}

RunComment addComment(const PennoakClient& client, std::string_view run, std::string_view body,
                      const std::optional<std::string>& ref) {
    Json::Value json{{"body", std::string(body)}};
    Json::put(json, "ref", ref);
    return client.send<RunComment>("POST", runPath(run) + "/comments", json);
}

void deleteComment(const PennoakClient& client, std::string_view run, std::string_view comment) {
    // The answer is decoded as `Empty` and dropped, so the call returns only when it succeeds.
    client.send<PennoakClient::Empty>("DELETE",
                                      runPath(run) + "/comments/" + PennoakClient::segment(comment, "comment", true));
}

RunDetail setReviewers(const PennoakClient& client, std::string_view run, const std::vector<std::string>& reviewerIds) {
    Json::Value body = Json::Value::object();
    // The body starts as an object, so it stays an object even when the list has no ids.
    Json::put(body, "reviewerIds", reviewerIds);
    return client.send<RunDetail>("PUT", runPath(run) + "/reviewers", body);
}

RunDetail escalate(const PennoakClient& client, std::string_view board, std::int64_t number,
                   const std::optional<std::vector<std::string>>& repos, bool confirm) {
    std::string path = std::string(boards) + PennoakClient::segment(board, "board", true) + "/items/" +
                       std::to_string(number) + "/escalate";
    // When neither `repos` nor `confirm` is set, the POST goes out with no body. Otherwise
    // `confirm` is added only when true; false is never sent.
    if (!repos && !confirm) return client.send<RunDetail>("POST", path);
    Json::Value body = Json::Value::object();
    Json::put(body, "repos", repos);
    if (confirm) body["confirm"] = true;
    return client.send<RunDetail>("POST", path, body);
}

RunProgress agentRunProgress(const PennoakClient& client, std::string_view run, std::optional<std::int64_t> since) {
    std::string path = runPath(run) + "/progress";
    // The test is on presence, so a `since` of 0 still adds "?since=0".
    if (since) path += "?since=" + std::to_string(*since);
    return client.send<RunProgress>("GET", path);
}

LinkedPreview linkedLogs(const PennoakClient& client, std::string_view board, std::int64_t number) {
    return client.send<LinkedPreview>("GET", std::string(boards) + PennoakClient::segment(board, "board", true) +
                                                 "/items/" + std::to_string(number) + "/linked");
}

GroupEscalation escalateGroup(const PennoakClient& client, std::string_view board, std::optional<std::int64_t> epic,
                              const std::vector<std::int64_t>& numbers, bool includeLinked,
                              const std::optional<std::vector<std::string>>& repos, bool confirm) {
    Json::Value body = Json::Value::object();
    // A given `epic` wins, and `numbers` is then ignored entirely. Without one, the numbers are
    // sent with `group` set to true.
    if (epic) {
        body["epic"] = *epic;
    } else {
        Json::put(body, "numbers", numbers);
        body["group"] = true;
    }
    // `includeLinked` and `confirm` are sent only when true; `repos` only when given.
    if (includeLinked) body["includeLinked"] = true;
    Json::put(body, "repos", repos);
    if (confirm) body["confirm"] = true;
    return client
        .send<GroupAnswer>("POST", std::string(boards) + PennoakClient::segment(board, "board", true) + "/escalate",
                           body)
        .group;
}

RunStatsWindow agentRunStats(const PennoakClient& client, Date since, Date until) {
    // The formatted dates hold only digits, "-", ":", "T" and "Z", so they go in unescaped.
    return client.send<RunStatsWindow>("GET", std::string(runs) + "/stats?since=" + Iso8601::format(since) +
                                                  "&until=" + Iso8601::format(until));
}

RunnerUsage agentRunUsage(const PennoakClient& client) {
    // A plain GET with no query; the answer is decoded as `RunnerUsage`.
    return client.send<RunnerUsage>("GET", std::string(runs) + "/usage");
}

}
