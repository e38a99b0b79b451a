// What the Code tab's search costs over its engine: a literal and a regular-expression search over
// a generated tree of 2,000 files through `CodeSearch::run`, beside `rg --json` and `git grep`
// run alone through the process layer; and how much sooner a capped search ends than a full one.
#include "BenchTiming.h"
#include "Platform/Process.h"
#include "QuillmarshCore/Code/CodeSearch.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

std::size_t engineAlone(const std::filesystem::path& program, std::vector<std::string> arguments,
                        const std::filesystem::path& in) {
    Process::Options options;
    options.executable = program;
    options.arguments = std::move(arguments);
    options.directory = in;
    return Process::run(options).output.size();
}

std::int64_t matchesOf(const CodeSearchOutcome& outcome) {
    auto* results = std::get_if<CodeSearchOutcome::Results>(&outcome.value);
    return results ? results->result.matches() : -1;
}

}

int main() {
    char folder[] = "/tmp/qm-bench-code-search-XXXXXX";
    if (!mkdtemp(folder)) return 1;
    std::filesystem::path repo(folder);
    // 2,000 files of 200 lines each; every tenth line holds the word searched for.
    std::string setup = "cd '" + repo.string() +
                        "' && git init -q -b main && for d in $(seq 1 20); do mkdir -p src/d$d; for f in $(seq 1 100);"
                        " do seq 1 200 | sed 's/^\\(.*0\\)$/let needle_\\1 = value;/' > src/d$d/f$f.rs; done; done"
                        " && git add -A && git -c user.name=b -c user.email=b@e commit -q -m files";
    if (std::system(setup.c_str()) != 0) return 1;

    const auto ripgrep = CodeSearch::Engine::ripgrepAt("/usr/bin/rg");
    const auto git = CodeSearch::Engine::gitGrep();
    for (const CodeSearchQuery& query : {CodeSearchQuery{"needle", false, true}, CodeSearchQuery{"needle_[0-9]+0 ", true, true}}) {
        std::printf("%s search \"%s\"\n", query.regex ? "regex" : "literal", query.text.c_str());
        std::int64_t found = 0;
        double rgAlone = bestMilliseconds(5, [&] { engineAlone("/usr/bin/rg", CodeSearch::ripgrepArguments(query), repo); });
        double rgRun = bestMilliseconds(5, [&] {
            CodeSearchCancel cancel;
            found = matchesOf(CodeSearch::run(query, repo, ripgrep, 1'000'000, cancel));
        });
        std::printf("  rg --json alone:        %7.1f ms\n  CodeSearch::run (rg):   %7.1f ms, %lld matches\n", rgAlone,
                    rgRun, static_cast<long long>(found));
        auto gitArguments = CodeSearch::gitGrepArguments(query, true);
        gitArguments.insert(gitArguments.begin(), "git");
        double gitAlone = bestMilliseconds(5, [&] { engineAlone("/usr/bin/env", gitArguments, repo); });
        double gitRun = bestMilliseconds(5, [&] {
            CodeSearchCancel cancel;
            found = matchesOf(CodeSearch::run(query, repo, git, 1'000'000, cancel));
        });
        std::printf("  git grep alone:         %7.1f ms\n  CodeSearch::run (git):  %7.1f ms, %lld matches\n", gitAlone,
                    gitRun, static_cast<long long>(found));
        double capped = bestMilliseconds(5, [&] {
            CodeSearchCancel cancel;
            found = matchesOf(CodeSearch::run(query, repo, ripgrep, CodeSearch::cap, cancel));
        });
        std::printf("  capped at %lld (rg):    %7.1f ms\n", static_cast<long long>(found), capped);
    }
    std::filesystem::remove_all(repo);
}
