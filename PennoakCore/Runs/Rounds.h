#pragma once
// The rounds of an unattended run: in each a builder agent works and a reviewer agent then
// reviews. `Round` holds its number, times, the `Instructions` it started from, both agents'
// results and the branch heads it left. Decoding is strict except where a key says otherwise:
// a reviewer's `perLog` that cannot be read at all is an empty list, and an unfamiliar
// instructions `source` is `Instructions::Other`.
#include "PennoakCore/Runs/Decisions.h"
#include "PennoakCore/Runs/RunComments.h"
#include "PennoakCore/Runs/RunGroup.h"
#include "PennoakCore/Runs/RunStatus.h"
#include "Platform/Iso8601.h"
#include "Platform/JsonFwd.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace Pennoak {

// What the builder was asked to do in a round, told apart by the exact `source` word.
struct Instructions {
    struct Reviewer {  // "reviewer": the reviewer's required changes
        std::vector<std::string> requiredChanges;
        bool operator==(const Reviewer&) const = default;
    };
    struct Person {  // "person": a person's note with the decisions they answered and their comments
        std::string by;
        std::string note;
        std::vector<AnsweredDecision> decisions;
        std::vector<BundledComment> comments;
        bool operator==(const Person&) const = default;
    };
    struct Other {  // any other source, held as its word
        std::string source;
        bool operator==(const Other&) const = default;
    };

    std::variant<Reviewer, Person, Other> value;

    // Missing texts and lists of a case read as empty, and are always written.
    static Instructions fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const Instructions&) const = default;
};

struct BuilderResult {
    std::int64_t durationMs = 0;
    std::int64_t turns = 0;
    std::string model;
    double costUsd = 0;
    std::optional<std::string> summary = std::nullopt;

    static BuilderResult fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const BuilderResult&) const = default;
};

struct ReviewerResult {
    std::int64_t durationMs = 0;
    std::int64_t turns = 0;
    std::string model;
    double costUsd = 0;
    Verdict verdict = Verdict::unknown;
    std::string summary;
    std::vector<std::string> requiredChanges;  // the lists read missing or null as empty
    std::vector<std::string> advice;
    std::vector<std::string> unsure;
    std::vector<LogVerdict> perLog;  // also empty when it cannot be read at all

    static ReviewerResult fromJson(const Json::Value&);
    Json::Value toJson() const;  // every list written, empty ones too
    bool operator==(const ReviewerResult&) const = default;
};

struct Round {
    struct Head {
        std::string repo;
        std::string branch;
        std::string headSha;

        static Head fromJson(const Json::Value&);
        Json::Value toJson() const;
        bool operator==(const Head&) const = default;
    };

    std::int64_t round = 0;
    Date startedAt;
    std::optional<Date> endedAt = std::nullopt;  // absent while the round runs
    std::optional<Instructions> instructions = std::nullopt;
    std::optional<BuilderResult> builder = std::nullopt;
    std::optional<ReviewerResult> reviewer = std::nullopt;
    std::optional<std::vector<Head>> heads = std::nullopt;  // absent is not the empty list

    std::int64_t id() const { return round; }
    static Round fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const Round&) const = default;
};

}
