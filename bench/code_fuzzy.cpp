// Quick open's cost per keystroke: `CodeFuzzy::rank` over 200,000 generated paths for one- to
// six-letter queries, beside `fzf --filter` on the same list (fzf's time includes its start and
// reading the list from a pipe, so it is a peer's order of magnitude, not a like-for-like figure).
#include "BenchTiming.h"
#include "CodePaths.h"
#include "Platform/Process.h"
#include "QuillmarshCore/Code/CodeFuzzy.h"

#include <cstdio>
#include <string>
#include <vector>

int main() {
    auto paths = generatedPaths(200'000);
    std::string list;
    for (const auto& path : paths) list += path + "\n";
    auto noBoost = [](const std::string&) -> std::int64_t { return 0; };
    auto never = [] { return false; };
    std::printf("%zu paths\n", paths.size());
    for (std::string query : {"s", "se", "ses", "sesv", "sesvw", "sesvwc"}) {
        std::int64_t total = 0;
        double ours = bestMilliseconds(5, [&] {
            total = CodeFuzzy::rank(CodeFuzzy::Query(query), paths, 200, false, noBoost, never).total;
        });
        double strict = bestMilliseconds(5, [&] {
            CodeFuzzy::rank(CodeFuzzy::Query(query), paths, 200, true, noBoost, never);
        });
        double fzf = bestMilliseconds(3, [&] {
            Process::Options options;
            options.executable = "/usr/bin/fzf";
            options.arguments = {"--filter", query};
            options.standardInput = Process::Stream::pipe;
            options.input = list;
            Process::run(options);
        });
        std::printf("  %-7s rank %7.1f ms (strict %7.1f ms), %7lld matches; fzf --filter %7.1f ms\n", query.c_str(), ours,
                    strict, static_cast<long long>(total), fzf);
    }
}
