#pragma once
// The questions an unattended run leaves for a person: a decision with its answer, if any, and
// the flat copy of an answered decision that travels with a send-back and with a person's round.
// A decision is open exactly while `answer` is absent. Decoding is strict throughout: one bad
// decision fails the list, and the run detail, that holds it.
#include "Platform/Iso8601.h"
#include "Platform/JsonFwd.h"

#include <optional>
#include <string>
#include <vector>

namespace Pennoak {

struct DecisionAnswer {
    std::string answer;  // one of the options or the person's own words; may be empty
    std::string note;    // may be empty
    std::string by;      // as the service names the person
    Date at;

    // The line standing for the answer: `answer`, or `note` when `answer` is empty. Nothing is
    // trimmed: a text of blanks is not empty.
    const std::string& headline() const { return answer.empty() ? note : answer; }
    // The line under the headline: `note`, when both texts hold something.
    std::optional<std::string> detail() const;

    static DecisionAnswer fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const DecisionAnswer&) const = default;
};

struct Decision {
    std::string id;
    std::string question;
    std::string context;                                             // may be empty, never absent
    std::optional<std::vector<std::string>> options = std::nullopt;  // absent is not the empty list
    std::optional<DecisionAnswer> answer = std::nullopt;

    bool isOpen() const { return !answer; }

    static Decision fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const Decision&) const = default;
};

struct AnsweredDecision {
    std::string id;
    std::string question;
    std::string answer;
    std::string note;

    static AnsweredDecision fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const AnsweredDecision&) const = default;
};

}
