#pragma once
// The code side of an unattended run as the service reports it: one pull request of a run
// (`RunPR`), where one repository of the run stands (`RepoState`) and the runner's hold on the
// run (`Holder`). The holder is information only: nothing compares its times with the clock.
// Decoding is strict; an address that does not parse fails its record.
#include "PennoakCore/Client/MergedPR.h"
#include "PennoakCore/Runs/Package.h"
#include "Platform/Iso8601.h"
#include "Platform/JsonFwd.h"
#include "Platform/Url.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Pennoak {

struct RunPR {
    std::string repo;
    Url url;
    std::int64_t number = 0;
    std::optional<std::string> baseBranch = std::nullopt;
    std::optional<std::string> branch = std::nullopt;
    std::optional<std::string> headSha = std::nullopt;
    std::optional<Package::CI> ci = std::nullopt;
    std::optional<Date> ciCheckedAt = std::nullopt;
    std::optional<Date> mergedAt = std::nullopt;  // absent while not merged

    const std::string& id() const { return repo; }
    static RunPR fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const RunPR&) const = default;
};

struct RepoState {
    struct PRRef {
        Url url;
        std::int64_t number = 0;

        static PRRef fromJson(const Json::Value&);
        Json::Value toJson() const;
        bool operator==(const PRRef&) const = default;
    };

    std::string repo;
    std::optional<std::string> baseBranch = std::nullopt;
    std::optional<std::string> branch = std::nullopt;
    std::optional<std::string> headSha = std::nullopt;
    std::optional<PRRef> pr = std::nullopt;
    std::optional<Date> mergedAt = std::nullopt;

    const std::string& id() const { return repo; }
    static RepoState fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const RepoState&) const = default;
};

struct Holder {
    std::string runner;
    std::optional<Date> claimedAt = std::nullopt;
    std::optional<Date> leaseExpiresAt = std::nullopt;

    static Holder fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const Holder&) const = default;
};

}
