/*
 * Reads and writes a run's rounds as JSON: the round, the instructions its builder got, the
 * builder's and reviewer's results and the branch heads. Instructions pick their case from the
 * source word and are written back by a visitor with one writer per case. Most fields decode
 * strictly, but instruction texts and the reviewer's lists read missing values as empty through
 * valueOr. The reviewer's perLog is read under a guard, so a bad value there leaves the rest of
 * the reviewer's result standing.
 */
#include "PennoakCore/Runs/Rounds.h"

#include "Platform/Json.h"
#include "Platform/Lenient.h"

#include <exception>

namespace Pennoak {

using Json::optional;
using Json::put;
using Json::required;
using Json::valueOr;

namespace {

using Texts = std::vector<std::string>;

// Has one call operator per variant case, picked by std::visit in toJson. Each writes the source
// word that fromJson dispatches on, so a written value reads back as the same case.
struct InstructionsWriter {
    Json::Value operator()(const Instructions::Reviewer& r) const {
        Json::Value out = {{"source", "reviewer"}};
        put(out, "requiredChanges", r.requiredChanges);
        return out;
    }
    Json::Value operator()(const Instructions::Person& p) const {
        // The by and note keys are always written, even as empty strings, since fromJson turns
        // their absence into empty strings anyway.
        Json::Value out = {{"source", "person"}, {"by", p.by}, {"note", p.note}};
        put(out, "decisions", p.decisions);
        put(out, "comments", p.comments);
        return out;
    }
    // For an unfamiliar case only the source word survives, so any other keys it arrived with are
    // not written back.
    Json::Value operator()(const Instructions::Other& o) const { return {{"source", o.source}}; }
};

}

Instructions Instructions::fromJson(const Json::Value& v) {
    // Source is the one required key here, and the comparisons below are exact, so "Reviewer" with
    // a capital letter becomes Other.
    auto source = required<std::string>(v, "source");
    if (source == "reviewer") return {Reviewer{valueOr<Texts>(v, "requiredChanges", {})}};
    if (source == "person")
        return {Person{valueOr<std::string>(v, "by", ""), valueOr<std::string>(v, "note", ""),
                       valueOr<std::vector<AnsweredDecision>>(v, "decisions", {}),
                       valueOr<std::vector<BundledComment>>(v, "comments", {})}};
    return {Other{std::move(source)}};
}

Json::Value Instructions::toJson() const { return std::visit(InstructionsWriter{}, value); }

BuilderResult BuilderResult::fromJson(const Json::Value& v) {
    return {required<std::int64_t>(v, "durationMs"), required<std::int64_t>(v, "turns"),
            required<std::string>(v, "model"), required<double>(v, "costUsd"), optional<std::string>(v, "summary")};
}

Json::Value BuilderResult::toJson() const {
    Json::Value out = Json::Value::object();
    put(out, "durationMs", durationMs);
    put(out, "turns", turns);
    put(out, "model", model);
    put(out, "costUsd", costUsd);
    put(out, "summary", summary);
    return out;
}

ReviewerResult ReviewerResult::fromJson(const Json::Value& v) {
    // The final {} stands for perLog, which is read separately below so that its failure cannot
    // fail the verdict and summary.
    ReviewerResult r{required<std::int64_t>(v, "durationMs"),  required<std::int64_t>(v, "turns"),
                     required<std::string>(v, "model"),        required<double>(v, "costUsd"),
                     required<Verdict>(v, "verdict"),          required<std::string>(v, "summary"),
                     valueOr<Texts>(v, "requiredChanges", {}), valueOr<Texts>(v, "advice", {}),
                     valueOr<Texts>(v, "unsure", {}),          {}};
    // The per-log verdicts are an addition for group runs: when they cannot be read, the
    // reviewer's result on the whole run still stands.
    try {
        // If reading throws, perLog ends empty rather than half filled, and the durations, verdict
        // and lists already read are kept.
        r.perLog = valueOr<std::vector<LogVerdict>>(v, "perLog", {});
    } catch (const std::exception&) { r.perLog.clear(); }
    return r;
}

Json::Value ReviewerResult::toJson() const {
    Json::Value out = Json::Value::object();
    put(out, "durationMs", durationMs);
    put(out, "turns", turns);
    put(out, "model", model);
    put(out, "costUsd", costUsd);
    put(out, "verdict", verdict);
    put(out, "summary", summary);
    put(out, "requiredChanges", requiredChanges);
    put(out, "advice", advice);
    put(out, "unsure", unsure);
    put(out, "perLog", perLog);
    return out;
}

Round::Head Round::Head::fromJson(const Json::Value& v) {
    return {required<std::string>(v, "repo"), required<std::string>(v, "branch"), required<std::string>(v, "headSha")};
}

Json::Value Round::Head::toJson() const { return {{"repo", repo}, {"branch", branch}, {"headSha", headSha}}; }

Round Round::fromJson(const Json::Value& v) {
    // Only the round number and start time are required; a round still running has no endedAt and
    // may also lack builder, reviewer and heads.
    return {required<std::int64_t>(v, "round"),     required<Date>(v, "startedAt"),
            optional<Date>(v, "endedAt"),           optional<Instructions>(v, "instructions"),
            optional<BuilderResult>(v, "builder"),  optional<ReviewerResult>(v, "reviewer"),
            optional<std::vector<Head>>(v, "heads")};
}

Json::Value Round::toJson() const {
    Json::Value out = Json::Value::object();
    put(out, "round", round);
    put(out, "startedAt", startedAt);
    put(out, "endedAt", endedAt);
    put(out, "instructions", instructions);
    put(out, "builder", builder);
    put(out, "reviewer", reviewer);
    put(out, "heads", heads);
    return out;
}

}
