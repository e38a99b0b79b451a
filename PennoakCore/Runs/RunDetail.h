#pragma once
// One unattended run in full, as reading a run and every action on it answer: its summary, read
// from the same object, beside the package on show, rounds, decisions, stored files, comments,
// send-back rules, who approved or cancelled it, running totals, repository states and holder.
// Decoding is strict: any failure, of the summary or of one list element, fails the detail.
// Missing lists read as empty and missing totals as zero; `sendBack` is required.
#include "PennoakCore/Runs/Decisions.h"
#include "PennoakCore/Models/Item.h"
#include "PennoakCore/Runs/Package.h"
#include "PennoakCore/Runs/Rounds.h"
#include "PennoakCore/Runs/RunComments.h"
#include "PennoakCore/Runs/RunPR.h"
#include "PennoakCore/Runs/RunSummary.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Pennoak {

struct RunTotals {
    std::int64_t durationMs = 0;
    std::int64_t turns = 0;
    double costUsd = 0;

    static RunTotals fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const RunTotals&) const = default;
};

struct RunDetail {
    RunSummary summary;
    std::optional<Package> package = std::nullopt;
    std::optional<std::int64_t> packageRound = std::nullopt;  // the round that produced the package
    std::vector<Round> rounds;
    std::vector<Decision> decisions;
    std::vector<Artifact> artifacts;
    std::vector<RunComment> comments;
    SendBack sendBack;
    std::optional<std::string> failure = std::nullopt;
    std::optional<Person> approvedBy = std::nullopt;
    std::optional<Date> approvedAt = std::nullopt;
    std::optional<Person> cancelledBy = std::nullopt;
    std::optional<Date> cancelledAt = std::nullopt;
    std::optional<Date> mergedAt = std::nullopt;
    RunTotals totals;
    std::vector<RepoState> repoStates;
    std::optional<Holder> holder = std::nullopt;

    const std::string& id() const { return summary.id; }

    static RunDetail fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const RunDetail&) const = default;
};

}
