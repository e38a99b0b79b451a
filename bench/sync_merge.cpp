// The store's side of sync at scale, best of five: merging a pulled page of 5,000 entries (half of
// them already held, half new) into stores of 10,000 and 50,000 entries, and building a push body
// from 6,000 dirty entries. The merge is one pass per kind, so its time per thousand records of
// page plus store should stay flat as the store grows.
#include <cstdio>
#include <string>

#include "PennoakCore/Time/Store.h"
#include "Platform/Async/Executor.h"
#include "bench/BenchTiming.h"
#include "bench/SyncEntries.h"

namespace {

using SyncEntries::entry;
using SyncEntries::projectId;

SyncPull page(int from, int count) {
    SyncPull out;
    out.cursor = "c";
    for (int n = from; n < from + count; ++n) out.entries.push_back(entry(n));
    return out;
}

}

int main() {
    auto main = std::make_shared<Async::ManualExecutor>();
    Date now{std::chrono::seconds{1'800'000'000}};
    std::printf("%10s %10s %12s %22s\n", "store", "page", "merge ms", "ms per 1,000 records");
    for (int held : {10000, 50000}) {
        auto store = Store::make(main, std::nullopt, [now] { return now; });
        Project project;
        project.id = projectId;
        store->applyRemote(SyncPull{.cursor = "c", .projects = {project}}, now);
        store->applyRemote(page(0, held), now);
        // Half the page replaces held entries, half is new; later rounds see them all as held.
        auto pulled = page(held - 2500, 5000);
        const double merge = bestMilliseconds(5, [&] { store->applyRemote(pulled, now); });
        std::printf("%10d %10d %12.1f %22.3f\n", held, 5000, merge, merge / ((held + 5000) / 1000.0));
    }

    // A page older than what the store holds marks every entry dirty, to be sent back.
    auto store = Store::make(main, std::nullopt, [now] { return now; });
    auto later = page(0, 6000);
    for (auto& e : later.entries) *e.updatedAt += std::chrono::hours(1);
    store->applyRemote(later, now);
    store->applyRemote(page(0, 6000), now);
    const double payload = bestMilliseconds(5, [&] { store->outboxPayload(5000); });
    std::printf("outboxPayload of %zu dirty entries: %.1f ms\n", store->sync().outbox.entries.size(), payload);
}
