#pragma once
// The review package an unattended run hands the person: the summary of the work, the acceptance
// criteria with their states and screenshots, videos, the gates' results, CI with its checks,
// the changed files with their diffs, a merge order and note, and, for a group run, one result
// per log. Screenshots and videos name a run artifact by its `id`.
//
// Decoding is strict: a missing, null or mistyped required value fails the record, the list that
// holds it and the whole package (and with it the run detail); only state words read leniently.
// Optional lists keep absent apart from empty.
#include "PennoakCore/Runs/RunGroup.h"
#include "PennoakCore/Runs/RunStatus.h"
#include "Platform/JsonFwd.h"
#include "Platform/Url.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Pennoak {

struct Package {
    struct Shot {
        std::string artifact;  // the artifact's id
        std::optional<std::string> caption = std::nullopt;

        static Shot fromJson(const Json::Value&);
        Json::Value toJson() const;
        bool operator==(const Shot&) const = default;
    };

    struct Criterion {
        std::string id;
        std::string text;
        CriterionState state = CriterionState::unknown;
        std::optional<std::string> evidence = std::nullopt;
        std::optional<std::vector<Shot>> screenshots = std::nullopt;
        std::optional<std::string> log = std::nullopt;  // in a group run, the ref of its log

        static Criterion fromJson(const Json::Value&);
        Json::Value toJson() const;
        bool operator==(const Criterion&) const = default;
    };

    struct Video {
        std::string artifact;
        std::string title;
        std::optional<std::string> caption = std::nullopt;

        static Video fromJson(const Json::Value&);
        Json::Value toJson() const;
        bool operator==(const Video&) const = default;
    };

    struct Gate {
        std::string name;
        GateState state = GateState::unknown;
        std::optional<std::string> detail = std::nullopt;

        static Gate fromJson(const Json::Value&);
        Json::Value toJson() const;
        bool operator==(const Gate&) const = default;
    };

    struct Check {
        std::string name;
        CheckState state = CheckState::unknown;
        std::optional<Url> url = std::nullopt;

        static Check fromJson(const Json::Value&);
        Json::Value toJson() const;
        bool operator==(const Check&) const = default;
    };

    // Also the CI record of each pull request of a run.
    struct CI {
        CIState state = CIState::unknown;
        std::optional<Url> url = std::nullopt;
        std::optional<std::vector<Check>> checks = std::nullopt;

        static CI fromJson(const Json::Value&);
        Json::Value toJson() const;
        bool operator==(const CI&) const = default;
    };

    struct File {
        std::string path;
        std::int64_t additions = 0;
        std::int64_t deletions = 0;
        std::optional<std::string> repo = std::nullopt;  // as named in the run's repositories

        static File fromJson(const Json::Value&);
        Json::Value toJson() const;
        bool operator==(const File&) const = default;
    };

    struct RepoDiff {
        std::string repo;
        std::string diff;

        static RepoDiff fromJson(const Json::Value&);
        Json::Value toJson() const;
        bool operator==(const RepoDiff&) const = default;
    };

    struct Changes {
        std::vector<File> files;
        std::optional<std::string> diff = std::nullopt;             // the whole change
        std::optional<std::vector<RepoDiff>> diffs = std::nullopt;  // one per repository

        static Changes fromJson(const Json::Value&);
        Json::Value toJson() const;
        bool operator==(const Changes&) const = default;
    };

    std::int64_t version = 0;
    std::string summary;
    std::vector<Criterion> criteria;
    std::vector<Video> videos;
    std::vector<Gate> gates;
    CI ci;
    Changes changes;
    std::optional<std::vector<std::string>> mergeOrder = std::nullopt;
    std::optional<std::string> mergeNote = std::nullopt;
    std::optional<std::vector<PackageLog>> logs = std::nullopt;

    static Package fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const Package&) const = default;
};

}
