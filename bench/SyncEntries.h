#pragma once
// Time entries as a sync page brings them, numbered so each has its own id and hour, all of one
// project; the sync benches pull them in whatever pages they measure.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "PennoakCore/Time/Store.h"

namespace SyncEntries {

inline const std::string projectId = "AAAAAAAA-0000-4000-8000-000000000000";

inline TimeEntry entry(int n) {
    char id[40];
    std::snprintf(id, sizeof id, "%08X-0000-4000-8000-000000000000", n);
    TimeEntry out;
    out.id = id;
    out.projectId = projectId;
    out.start = Date{std::chrono::seconds{1'767'571'200 + std::int64_t(n) * 3600}};
    out.end = out.start + std::chrono::minutes(30);
    out.note = "Planning and review " + std::to_string(n);
    out.updatedAt = Date{std::chrono::seconds{1'767'571'200}};
    return out;
}

}  // namespace SyncEntries
