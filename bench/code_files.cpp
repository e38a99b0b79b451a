// What the Code tab's file list costs over git's own listing, on a repository of 100,000 files:
// `CodeFiles::read` (three rev-parse questions, the listing, parsing, sorting) beside
// `git ls-files -z` run alone through the git runner.
#include "BenchTiming.h"
#include "QuillmarshCore/Code/CodeFileIndex.h"
#include "QuillmarshCore/Git/Git.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

int main() {
    char folder[] = "/tmp/qm-bench-code-files-XXXXXX";
    if (!mkdtemp(folder)) return 1;
    std::filesystem::path repo(folder);
    // 100 folders of 1,000 files each, made by the shell and added in one commit.
    std::string setup = "cd '" + repo.string() +
                        "' && git init -q -b main && for d in $(seq 1 100); do mkdir -p src/d$d &&"
                        " (cd src/d$d && seq -f 'file%g.txt' 1 1000 | xargs touch); done"
                        " && git add -A && git -c user.name=b -c user.email=b@e commit -q -m files";
    if (std::system(setup.c_str()) != 0) return 1;

    std::size_t count = 0;
    double listing = bestMilliseconds(5, [&] {
        count = Git::runData({"ls-files", "-z", "--cached", "--others", "--exclude-standard"}, repo, std::nullopt, 60)
                    .size();
    });
    double index = bestMilliseconds(5, [&] {
        auto outcome = CodeFiles::read(repo);
        count = std::get<CodeFileIndex>(outcome).paths.size();
    });
    std::printf("files: %zu\n", count);
    std::printf("git ls-files -z alone: %.1f ms\n", listing);
    std::printf("CodeFiles::read:       %.1f ms (%.1f ms over git)\n", index, index - listing);
    std::filesystem::remove_all(repo);
}
