// One commit of the time store (change tracking, encoding, the atomic write) with 1,000, 10,000
// and 50,000 entries, best of five: the time per thousand entries should stay flat as the store
// grows, and encoding plus writing should take no longer than `jq -S .` rewriting the same file.
#include <cstdio>
#include <string>

#include "PennoakCore/Time/Store.h"
#include "Platform/Async/Executor.h"
#include "Platform/Files.h"
#include "Platform/Json.h"
#include "Platform/Process.h"
#include "bench/BenchTiming.h"

namespace {

// Builds the pretty-printed JSON text of a store with one project and `entries` entries, each
// starting an hour after the previous one and lasting 1800 seconds.
std::string storeFile(int entries) {
    Json::Value list = Json::Value::array();
    for (int n = 0; n < entries; ++n) {
        char id[40];
        // The id puts n as eight upper-case hex digits before a fixed tail, so ids stay distinct
        // for n below 2^32; n = 26 gives "0000001A-…". The 36 characters plus terminator fit the
        // 40-byte buffer.
        std::snprintf(id, sizeof id, "%08X-0000-4000-8000-000000000000", n);
        Json::Value entry = {{"id", id},
                             {"projectId", "AAAAAAAA-0000-4000-8000-000000000000"},
                             {"start", Iso8601::format(Date{std::chrono::seconds{1'767'571'200 + n * 3600}})},
                             {"end", Iso8601::format(Date{std::chrono::seconds{1'767'571'200 + n * 3600 + 1800}})},
                             {"note", "Planning and review " + std::to_string(n)},
                             {"updatedAt", "2026-01-05T00:00:00.250Z"},
                             {"activity", {{"apps", {{{"bundleId", "com.example.editor"}, {"name", "Editor"}, {"seconds", 1200.5}}}},
                                           {"awaySeconds", 30}}}};
        // Only every tenth entry (n = 0, 10, 20, …) carries a log link.
        if (n % 10 == 0) entry["log"] = {{"slug", "alpha"}, {"number", n}, {"ref", "ALP-" + std::to_string(n)}, {"title", "Fix it"}};
        list.push_back(std::move(entry));
    }
    Json::Value project = {{"id", "AAAAAAAA-0000-4000-8000-000000000000"}, {"name", "Acme"}, {"dayRate", 612.5}};
    return Json::pretty({{"version", 2}, {"projects", Json::Value::array({project})}, {"entries", std::move(list)}});
}

}

int main() {
    // A folder named by process id keeps concurrent runs from sharing a file; it is removed at the
    // end.
    auto folder = std::filesystem::temp_directory_path() / ("store_commit." + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    auto path = folder / "store.json";
    auto main = std::make_shared<Async::ManualExecutor>();
    std::printf("%10s %12s %16s %10s %10s\n", "entries", "commit ms", "ms per 1,000", "jq -S ms", "file MiB");
    for (int entries : {1000, 10000, 50000}) {
        // Each size rewrites the file first, so the store opens the generated content rather than
        // the previous size's commits.
        Files::writeAtomically(path, storeFile(entries));
        auto store = Store::make(main, path);
        int round = 0;
        const double commit = bestMilliseconds(5, [&] {
            auto project = store->projects().front();
            // The counter gives each round a new name ("Acme 1", "Acme 2", …), so no round repeats
            // the name before it.
            project.name = "Acme " + std::to_string(++round);
            store->updateProject(project);
        });
        Process::Options jq;
        jq.executable = "jq";
        jq.searchPath = true;
        jq.arguments = {"-S", ".", path.string()};
        const double rewrite = bestMilliseconds(5, [&] {
            auto result = Process::run(jq);
            // jq's output goes to a separate file, so the store file whose size is printed is left
            // as the commits wrote it.
            Files::writeAtomically(folder / "jq.json", result.output);
        });
        // The per-thousand figure is commit / (entries / 1000): 40 ms at 50,000 entries prints
        // 0.80.
        std::printf("%10d %12.1f %16.2f %10.1f %10.1f\n", entries, commit, commit / (entries / 1000.0), rewrite,
                    double(std::filesystem::file_size(path)) / (1024.0 * 1024.0));
    }
    std::filesystem::remove_all(folder);
}
