#include "PennoakCore/Runs/RunEndpoints.h"

#include "Platform/Url.h"

using namespace Pennoak;

namespace {

constexpr std::string_view runs = "api/desktop/agent-runs";
constexpr std::string_view boards = "api/desktop/boards/";

// The group escalation's answer: the escalation under its required `group` key.
struct GroupAnswer {
    GroupEscalation group;
    static GroupAnswer fromJson(const Json::Value& v) { return {Json::required<GroupEscalation>(v, "group")}; }
};

}

std::string PennoakClient::runPath(std::string_view run) { return std::string(runs) + "/" + segment(run, "run", true); }

std::vector<RunSummary> PennoakClient::agentRuns(bool mine) const {
    return send<RunList>("GET", std::string(runs) + (mine ? "?mine=1" : "")).runs;
}

RunDetail PennoakClient::agentRun(std::string_view run) const { return send<RunDetail>("GET", runPath(run)); }

std::string PennoakClient::artifact(const Artifact& artifact) const {
    auto address = Url::resolve(baseURL, artifact.url);
    if (!address) throw APIError::invalid("Bad path " + artifact.url);
    // The token belongs to the service alone. A file kept elsewhere is fetched without it, and
    // only over https, or over http when the service itself is reached so.
    auto service = Url::origin(baseURL);
    auto target = Url::origin(*address);
    bool toService = service && target && *service == *target;
    if (!toService) {
        bool reachable =
            target && (target->scheme == "https" || (target->scheme == "http" && service && service->scheme == "http"));
        if (!reachable)
            throw APIError::invalid("\u201C" + artifact.filename +
                                    "\u201D is kept at an address that can't be fetched safely: " + artifact.url);
    }
    Answer answer = exchange("GET", *address, std::nullopt, toService, artifact.contentType, artifactTimeout);
    if (answer.status < 200 || answer.status > 299) throw refusal(answer.status, answer.body);
    return std::move(answer.body);
}

ArtifactLink PennoakClient::artifactLink(std::string_view run, std::string_view artifact) const {
    return send<ArtifactLink>("POST", runPath(run) + "/artifacts/" + segment(artifact, "artifact", true) + "/link");
}

RunDetail PennoakClient::clearDecision(std::string_view run, std::string_view decision) const {
    return send<RunDetail>("DELETE", runPath(run) + "/decisions/" + segment(decision, "decision", true));
}

RunDetail PennoakClient::answerDecision(std::string_view run, std::string_view decision,
                                        const std::optional<std::string>& answer,
                                        const std::optional<std::string>& note) const {
    std::string path = runPath(run) + "/decisions/" + segment(decision, "decision", true);
    Json::Value body = Json::Value::object();
    Json::put(body, "answer", answer);
    Json::put(body, "note", note);
    return send<RunDetail>("PUT", path, body);
}

RunDetail PennoakClient::sendBack(std::string_view run, std::string_view note,
                                  const std::optional<std::vector<std::string>>& logs) const {
    Json::Value body{{"note", std::string(note)}};
    Json::put(body, "logs", logs);
    return send<RunDetail>("POST", runPath(run) + "/send-back", body);
}

RunDetail PennoakClient::approve(std::string_view run) const {
    return send<RunDetail>("POST", runPath(run) + "/approve");
}

RunDetail PennoakClient::cancel(std::string_view run) const {
    return send<RunDetail>("POST", runPath(run) + "/cancel");
}

RunComment PennoakClient::addComment(std::string_view run, std::string_view body,
                                     const std::optional<std::string>& ref) const {
    Json::Value json{{"body", std::string(body)}};
    Json::put(json, "ref", ref);
    return send<RunComment>("POST", runPath(run) + "/comments", json);
}

void PennoakClient::deleteComment(std::string_view run, std::string_view comment) const {
    send<Empty>("DELETE", runPath(run) + "/comments/" + segment(comment, "comment", true));
}

RunDetail PennoakClient::setReviewers(std::string_view run, const std::vector<std::string>& reviewerIds) const {
    Json::Value body = Json::Value::object();
    Json::put(body, "reviewerIds", reviewerIds);
    return send<RunDetail>("PUT", runPath(run) + "/reviewers", body);
}

RunDetail PennoakClient::escalate(std::string_view board, std::int64_t number,
                                  const std::optional<std::vector<std::string>>& repos, bool confirm) const {
    std::string path =
        std::string(boards) + segment(board, "board", true) + "/items/" + std::to_string(number) + "/escalate";
    if (!repos && !confirm) return send<RunDetail>("POST", path);
    Json::Value body = Json::Value::object();
    Json::put(body, "repos", repos);
    if (confirm) body["confirm"] = true;
    return send<RunDetail>("POST", path, body);
}

RunProgress PennoakClient::agentRunProgress(std::string_view run, std::optional<std::int64_t> since) const {
    std::string path = runPath(run) + "/progress";
    if (since) path += "?since=" + std::to_string(*since);
    return send<RunProgress>("GET", path);
}

LinkedPreview PennoakClient::linkedLogs(std::string_view board, std::int64_t number) const {
    return send<LinkedPreview>("GET", std::string(boards) + segment(board, "board", true) + "/items/" +
                                          std::to_string(number) + "/linked");
}

GroupEscalation PennoakClient::escalateGroup(std::string_view board, std::optional<std::int64_t> epic,
                                             const std::vector<std::int64_t>& numbers, bool includeLinked,
                                             const std::optional<std::vector<std::string>>& repos, bool confirm) const {
    Json::Value body = Json::Value::object();
    if (epic) {
        body["epic"] = *epic;
    } else {
        Json::put(body, "numbers", numbers);
        body["group"] = true;
    }
    if (includeLinked) body["includeLinked"] = true;
    Json::put(body, "repos", repos);
    if (confirm) body["confirm"] = true;
    return send<GroupAnswer>("POST", std::string(boards) + segment(board, "board", true) + "/escalate", body).group;
}

RunStatsWindow PennoakClient::agentRunStats(Date since, Date until) const {
    // The formatted dates hold only digits, "-", ":", "T" and "Z", so they go in unescaped.
    return send<RunStatsWindow>("GET", std::string(runs) + "/stats?since=" + Iso8601::format(since) +
                                           "&until=" + Iso8601::format(until));
}

RunnerUsage PennoakClient::agentRunUsage() const { return send<RunnerUsage>("GET", std::string(runs) + "/usage"); }
