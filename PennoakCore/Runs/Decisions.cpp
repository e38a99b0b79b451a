/*
 * Decodes and encodes decisions, their answers and the flat answered copy. Every text and the
 * answer time are read with `Json::required`, so one bad field fails the whole value. Only a
 * decision's options and answer are optional.
 */
#include "PennoakCore/Runs/Decisions.h"

#include "Platform/Json.h"

namespace Pennoak {

using Json::optional;
using Json::put;
using Json::required;

// With answer "Yes" and an empty note there is no detail. With an empty answer and note "later"
// there is none either, since the headline already shows the note.
std::optional<std::string> DecisionAnswer::detail() const {
    if (answer.empty() || note.empty()) return std::nullopt;
    return note;
}

DecisionAnswer DecisionAnswer::fromJson(const Json::Value& v) {
    return {required<std::string>(v, "answer"), required<std::string>(v, "note"), required<std::string>(v, "by"),
            required<Date>(v, "at")};
}

Json::Value DecisionAnswer::toJson() const {
    Json::Value out = {{"answer", answer}, {"note", note}, {"by", by}};
    put(out, "at", at);
    return out;
}

Decision Decision::fromJson(const Json::Value& v) {
    // The braces follow `Decision`'s field order: question and context are both texts, so
    // reordering the struct would swap them silently.
    return {required<std::string>(v, "id"), required<std::string>(v, "question"), required<std::string>(v, "context"),
            optional<std::vector<std::string>>(v, "options"), optional<DecisionAnswer>(v, "answer")};
}

Json::Value Decision::toJson() const {
    Json::Value out = {{"id", id}, {"question", question}, {"context", context}};
    put(out, "options", options);
    put(out, "answer", answer);
    return out;
}

AnsweredDecision AnsweredDecision::fromJson(const Json::Value& v) {
    return {required<std::string>(v, "id"), required<std::string>(v, "question"), required<std::string>(v, "answer"),
            required<std::string>(v, "note")};
}

Json::Value AnsweredDecision::toJson() const {
    return {{"id", id}, {"question", question}, {"answer", answer}, {"note", note}};
}

}
