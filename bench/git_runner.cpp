// How much the git runner costs over spawning git directly, and how long branch choice takes on a
// repository with 5,000 branches.
#include "Platform/Process.h"
#include "QuillmarshCore/Git/Git.h"
#include "QuillmarshCore/Git/LogBranch.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// Declared for `posix_spawn`, so the directly spawned git gets this process's environment.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Average milliseconds per call, e.g. 400 calls that took 800 ms in total give 2.0.
double millisecondsPer(int count, Clock::duration total) {
    return std::chrono::duration<double, std::milli>(total).count() / count;
}

template <class Body>
double timed(int count, Body body) {
    // The warm-up call runs before the clock starts, so `timed(20, ...)` runs the body 21 times
    // but divides only the last 20.
    body();  // warm up
    auto start = Clock::now();
    for (int i = 0; i < count; ++i) body();
    return millisecondsPer(count, Clock::now() - start);
}

// The least a caller can do: posix_spawn git itself, read its output, wait for it.
std::string spawnGitDirectly(const std::string& git, const std::filesystem::path& in) {
    int fds[2];
    if (pipe(fds) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the pipe's write end; the read end is closed in the
    // child so that only the parent holds it.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // Git runs with the repository as its working directory, as `Process::run` does with
    // `options.directory`.
    posix_spawn_file_actions_addchdir_np(&actions, in.c_str());
    const char* argv[] = {git.c_str(), "rev-parse", "HEAD", nullptr};
    pid_t pid;
    if (posix_spawn(&pid, git.c_str(), &actions, nullptr, const_cast<char**>(argv), environ) != 0) std::abort();
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its own write end, or `read` below would never see end of file while a
    // writer stayed open.
    close(fds[1]);
    std::string out;
    char buffer[4096];
    ssize_t count;
    while ((count = read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(count));
    close(fds[0]);
    int status;
    // Reaps the child; its exit status is not examined.
    waitpid(pid, &status, 0);
    return out;
}

// Runs `line` through the shell inside `in`; any non-zero exit stops the whole benchmark.
void sh(const std::filesystem::path& in, const std::string& line) {
    std::string command = "cd '" + in.string() + "' && " + line;
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", line.c_str());
        std::exit(1);
    }
}

}

int main() {
    char pattern[] = "/tmp/qm-bench-XXXXXX";
    std::filesystem::path top = mkdtemp(pattern);
    auto repo = top / "repo";
    std::filesystem::create_directories(repo);
    // An empty commit gives HEAD a commit, which `rev-parse HEAD` and the branch refs below need.
    sh(repo, "git init -q -b main && git -c user.name=B -c user.email=b@example.com commit -q --allow-empty -m start");
    std::string git = "/usr/bin/git";

    // The three ways take turns, so that a change in the machine's load falls on all of them alike.
    const int calls = 400;
    Clock::duration direct{}, layer{}, runner{};
    Process::Options options;
    options.executable = git;
    options.arguments = {"rev-parse", "HEAD"};
    options.directory = repo;
    // Runs `calls` + 1 iterations and throws away the first, so each total holds exactly `calls`
    // timed calls, as `millisecondsPer(calls, ...)` assumes.
    for (int i = 0; i <= calls; ++i) {
        auto t0 = Clock::now();
        spawnGitDirectly(git, repo);
        auto t1 = Clock::now();
        Process::run(options);
        auto t2 = Clock::now();
        Git::run({"rev-parse", "HEAD"}, repo);
        auto t3 = Clock::now();
        if (i == 0) continue;  // warm-up
        direct += t1 - t0;
        layer += t2 - t1;
        runner += t3 - t2;
    }
    double d = millisecondsPer(calls, direct), l = millisecondsPer(calls, layer), r = millisecondsPer(calls, runner);
    std::printf("git rev-parse HEAD, %d calls each (ms per call)\n", calls);
    std::printf("  posix_spawn of git, output read, waitpid: %.3f\n", d);
    std::printf("  Process::run of git:                      %.3f (%+.3f)\n", l, l - d);
    std::printf("  Git::run:                                 %.3f (%+.3f)\n", r, r - d);

    // 5,000 branches in folders and batches; one of them belongs to KEP-2500.
    {
        std::ofstream refs(top / "refs");
        for (int i = 0; i < 5000; ++i) {
            // A cycle of three name shapes, e.g. i = 3 gives feat/kep-10003-some-work, i = 4
            // user/abc4-fix-things and i = 5 kep-20005-and-kep-30005.
            std::string name = i % 3 == 0 ? "feat/kep-" + std::to_string(i + 10000) + "-some-work"
                               : i % 3 == 1
                                   ? "user/abc" + std::to_string(i) + "-fix-things"
                                   : "kep-" + std::to_string(i + 20000) + "-and-kep-" + std::to_string(i + 30000);
            // 2500 % 3 is 1, so this replaces what would have been user/abc2500-fix-things.
            if (i == 2500) name = "fix/kep-2500-the-one";
            refs << "create refs/heads/" << name << " HEAD\n";
        }
    }
    // sed puts the commit id in place of each line's trailing HEAD, then `update-ref --stdin`
    // creates all 5,000 refs in a single git run.
    sh(repo, "sed -i \"s/ HEAD$/ $(git rev-parse HEAD)/\" ../refs && git update-ref --stdin < ../refs");
    LogBranch::Log log{"KEP-2500", "Fix the login page on Safari and Firefox", {"bug"}};
    // No generated branch holds kep-9999, because the generated numbers start at 10000, so this
    // log has no existing branch.
    LogBranch::Log fresh{"KEP-9999", "Größe der Übersicht anpassen", {}};
    // Branches are read once here, so the `choose` timings below leave out git's own runs.
    auto found = LogBranch::branches(repo);
    std::printf("\n%zu local branches (ms per call)\n", found.local.size());
    std::printf("  branches (two git runs):          %.3f\n", timed(20, [&] { LogBranch::branches(repo); }));
    std::printf("  candidates:                       %.4f\n", timed(2000, [&] { LogBranch::candidates(fresh); }));
    std::printf("  choose, existing branch:          %.3f\n",
                timed(50, [&] { LogBranch::choose(log, std::nullopt, found.local, found.origin, found.worktrees); }));
    std::printf("  choose, new name with a pattern:  %.3f\n", timed(50, [&] {
                    LogBranch::choose(fresh, "^(feat|fix)/", found.local, found.origin, found.worktrees);
                }));
    std::printf("  resolve (branches + choose):      %.3f\n",
                timed(20, [&] { LogBranch::resolve(log, "^(feat|fix)/", repo); }));
    std::filesystem::remove_all(top);
}
