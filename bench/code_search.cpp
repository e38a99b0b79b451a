// What the Code tab's search costs over its engine. Through `CodeSearch::run` beside `rg --json`
// run alone through the process layer, in turn in each of five rounds (so they share the load), the
// best round of each, over generated trees of 5,000 to 320,000 matching lines: the search should
// take little more than ripgrep alone at every size. Then, at 40,000 matches, `git grep` alone and
// through `CodeSearch::run`, and how much sooner a capped search ends than a full one.
#include "BenchTiming.h"
#include "Platform/Process.h"
#include "QuillmarshCore/Code/CodeSearch.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

// `files` files of 200 lines under `folder`; every tenth line holds the word searched for.
void writeFiles(const std::filesystem::path& folder, int files) {
    std::string text;
    for (int line = 1; line <= 200; ++line)
        text += line % 10 == 0 ? "let needle_" + std::to_string(line) + " = value;\n" : std::to_string(line) + "\n";
    for (int file = 0; file < files; ++file) {
        auto at = folder / ("d" + std::to_string(file / 100 + 1));
        std::filesystem::create_directories(at);
        std::ofstream(at / ("f" + std::to_string(file % 100 + 1) + ".rs"), std::ios::binary) << text;
    }
}

const CodeSearchQuery queries[] = {{"needle", false, true}, {"needle_[0-9]+0 ", true, true}};

}

int main() {
    char folder[] = "/tmp/qm-bench-code-search-XXXXXX";
    if (!mkdtemp(folder)) return 1;
    std::filesystem::path repo(folder);
    const int sizes[] = {5'000, 20'000, 80'000, 320'000};
    for (int matches : sizes) writeFiles(repo / ("m" + std::to_string(matches)), matches / 20);
    writeFiles(repo / "grep", 2'000);
    std::string setup = "cd '" + repo.string() +
                        "' && git init -q -b main && git add -A && git -c user.name=b -c user.email=b@e commit -q -m files";
    if (std::system(setup.c_str()) != 0) return 1;

    const auto ripgrep = CodeSearch::Engine::ripgrepAt("/usr/bin/rg");
    const auto git = CodeSearch::Engine::gitGrep();
    for (const CodeSearchQuery& query : queries) {
        std::printf("%s search \"%s\"\n", query.regex ? "regex" : "literal", query.text.c_str());
        std::printf("  %9s %12s %12s %13s %7s\n", "matches", "rg alone", "run (rg)", "run per 1,000", "ratio");
        for (int size : sizes) {
            auto in = repo / ("m" + std::to_string(size));
            std::int64_t found = 0;
            double alone = 1e300, run = 1e300;
            for (int round = 0; round < 5; ++round) {
                alone = std::min(alone, bestMilliseconds(1, [&] {
                                     engineAlone("/usr/bin/rg", CodeSearch::ripgrepArguments(query), in);
                                 }));
                run = std::min(run, bestMilliseconds(1, [&] {
                                   CodeSearchCancel cancel;
                                   found = matchesOf(CodeSearch::run(query, in, ripgrep, 1'000'000, cancel));
                               }));
            }
            std::printf("  %9lld %9.1f ms %9.1f ms %10.2f ms %7.2f\n", static_cast<long long>(found), alone, run,
                        run / (static_cast<double>(found) / 1000.0), run / alone);
        }
        auto in = repo / "grep";
        std::int64_t found = 0;
        auto gitArguments = CodeSearch::gitGrepArguments(query, true);
        gitArguments.insert(gitArguments.begin(), "git");
        double gitAlone = bestMilliseconds(5, [&] { engineAlone("/usr/bin/env", gitArguments, in); });
        double gitRun = bestMilliseconds(5, [&] {
            CodeSearchCancel cancel;
            found = matchesOf(CodeSearch::run(query, in, git, 1'000'000, cancel));
        });
        std::printf("  git grep alone:         %7.1f ms\n  CodeSearch::run (git):  %7.1f ms, %lld matches\n", gitAlone,
                    gitRun, static_cast<long long>(found));
        double capped = bestMilliseconds(5, [&] {
            CodeSearchCancel cancel;
            found = matchesOf(CodeSearch::run(query, in, ripgrep, CodeSearch::cap, cancel));
        });
        std::printf("  capped at %lld (rg):    %7.1f ms\n", static_cast<long long>(found), capped);
    }
    std::filesystem::remove_all(repo);
}
