#pragma once
// The statistics the service keeps for one unattended run. Read leniently: each key that is
// missing, null or of another type counts 0 (a `sentBack` that is no object counts 0 for both);
// only a value that is no object fails.
#include "Platform/JsonFwd.h"

#include <cstdint>

namespace Pennoak {

struct RunStats {
    struct SentBack {
        std::int64_t reviewer = 0;  // by the reviewer agent
        std::int64_t person = 0;    // by a person

        static SentBack fromJson(const Json::Value&);
        Json::Value toJson() const;
        bool operator==(const SentBack&) const = default;
    };

    std::int64_t rounds = 0;
    SentBack sentBack;
    double costUsd = 0;
    std::int64_t turns = 0;
    double durationMs = 0;

    double duration() const { return durationMs / 1000; }  // in seconds
    // Both send-back counts together; a sum beyond the 64-bit range stops at its end.
    std::int64_t sentBackTotal() const;

    static RunStats fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const RunStats&) const = default;
};

}
