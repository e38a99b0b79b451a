// A first sync at scale: N new entries pulled onto an empty store (kept in memory, so the file's
// rewrite does not hide the merge), once in pages of 5,000 as the sync engine pulls them and once
// as a single page. Each page should cost in proportion to its own records, so the time per entry
// should stay flat as N grows and the paged pull should take about as long as the single page.
#include <cstdio>
#include <string>

#include "PennoakCore/Time/Store.h"
#include "Platform/Async/Executor.h"
#include "bench/BenchTiming.h"
#include "bench/SyncEntries.h"

namespace {

using SyncEntries::entry;
using SyncEntries::projectId;

constexpr int pageSize = 5000;

std::vector<SyncPull> pages(int total, int size) {
    std::vector<SyncPull> out;
    Project project;
    project.id = projectId;
    for (int from = 0; from < total; from += size) {
        SyncPull page;
        page.cursor = "c" + std::to_string(from);
        if (from == 0) page.projects = {project};
        for (int n = from; n < std::min(total, from + size); ++n) page.entries.push_back(entry(n));
        out.push_back(std::move(page));
    }
    return out;
}

}

int main() {
    auto main = std::make_shared<Async::ManualExecutor>();
    Date now{std::chrono::seconds{1'800'000'000}};
    auto pull = [&](const std::vector<SyncPull>& pulled, int total) {
        auto store = Store::make(main, std::nullopt, [now] { return now; });
        for (const auto& page : pulled) store->applyRemote(page, now);
        if (store->entries().size() != std::size_t(total)) std::printf("the store holds %zu entries\n", store->entries().size());
    };
    std::printf("%10s %12s %14s %12s %14s %10s\n", "entries", "paged ms", "paged µs/entry", "one page ms",
                "one µs/entry", "paged/one");
    for (int total : {10000, 40000, 160000}) {
        auto paged = pages(total, pageSize);
        auto single = pages(total, total);
        int rounds = total > 50000 ? 1 : 3;
        const double pagedMs = bestMilliseconds(rounds, [&] { pull(paged, total); });
        const double singleMs = bestMilliseconds(rounds, [&] { pull(single, total); });
        std::printf("%10d %12.1f %14.2f %12.1f %14.2f %10.2f\n", total, pagedMs, pagedMs * 1000 / total, singleMs,
                    singleMs * 1000 / total, pagedMs / singleMs);
    }
}
