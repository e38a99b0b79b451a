#pragma once
// How the acceptance criteria of an unattended run stand, as a run summary and a group member
// carry them (`RunSummary::Counts`). The four numbers are held as sent: nothing ties `total` to
// the other three. Every key is required.
#include "Platform/JsonFwd.h"

#include <cstdint>

namespace Pennoak {

struct CriteriaCounts {
    std::int64_t met = 0;
    std::int64_t notMet = 0;
    std::int64_t disputed = 0;
    std::int64_t total = 0;

    static CriteriaCounts fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const CriteriaCounts&) const = default;
};

}
