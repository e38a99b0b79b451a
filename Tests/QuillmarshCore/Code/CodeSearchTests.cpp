/*
 * Runs CodeSearch end to end against real git repositories, /usr/bin/rg and fake engines written
 * as shell scripts. It checks the exact command line built for each engine and mode, and how a
 * ripgrep binary is located and accepted by its version. It also checks that both engines find the
 * same lines. Further tests show how run handles empty queries, cancellation, line breaks in the
 * text, a git that refuses Perl regexes, the match cap, and engines that exit badly. Several tests
 * then make sure no child process is left unreaped.
 */
#include "QuillmarshCore/Code/CodeSearch.h"

#include "QuillmarshCore/Git/GitFixtures.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <thread>

using CodeSearch::Engine;
using GitFixtures::Repository;

namespace {

namespace fs = std::filesystem;

// Tests that use ripgrep name the system binary directly instead of locating one.
const Engine ripgrep = Engine::ripgrepAt("/usr/bin/rg");

// A program written as a sh script, executable, at `path`.
void script(const fs::path& path, const std::string& body) {
    TestSupport::writeFile(path, "#!/bin/sh\n" + body + "\n");
    fs::permissions(path, fs::perms(0755));
}

// Runs a query with a fresh token that is never cancelled, and the default cap unless one is
// given.
CodeSearchOutcome search(const CodeSearchQuery& query, const fs::path& in, const Engine& engine,
                         std::int64_t cap = CodeSearch::cap) {
    CodeSearchCancel cancel;
    return CodeSearch::run(query, in, engine, cap, cancel);
}

// Returns the results of an outcome; otherwise it records a test failure, with the failure message
// if there is one, and returns an empty result.
CodeSearchResult resultOf(const CodeSearchOutcome& outcome) {
    auto* results = std::get_if<CodeSearchOutcome::Results>(&outcome.value);
    if (!results) {
        auto* failed = std::get_if<CodeSearchOutcome::Failed>(&outcome.value);
        ADD_FAILURE() << "no results" << (failed ? ": " + failed->message : "");
        return {};
    }
    return results->result;
}

// Files and lines, in path order, as both engines should find them.
std::vector<std::pair<std::string, std::int64_t>> linesOf(const CodeSearchResult& result) {
    std::vector<std::pair<std::string, std::int64_t>> lines;
    for (const auto& file : result.files)
        for (const auto& hit : file.hits) lines.emplace_back(file.path, hit.line);
    // Sorting makes the comparison independent of the order in which each engine reports files and
    // hits.
    std::ranges::sort(lines);
    return lines;
}

struct Fixture {
    Repository repo;
    Fixture() {
        // The files give case variants, a line that looks like an option, a line with a two-byte
        // letter, an ignored file, an untracked file and a binary file holding a NUL byte.
        repo.write("src/main.c", "int main(void) {\n    return needle;\n}\n");
        repo.write("src/util.c", "// Needle and needle\nstatic int x;\n");
        repo.write("docs/guide.md", "use -n to number lines\ncaf\xC3\xA9 needle\n");
        repo.write(".gitignore", "ignored.txt\n");
        repo.write("ignored.txt", "needle\n");
        // Only the files written so far are committed; untracked.txt and bin.dat come after the
        // commit.
        repo.run("git add -A && git commit -q -m files");
        repo.write("untracked.txt", "needle at the end");
        repo.write("bin.dat", std::string("needle\0", 7));
    }
};

}

TEST(CodeSearchEngine, CommandLinesForEveryFlag) {
    // Each -c setting overrides user configuration that would change git grep's output.
    // --untracked adds untracked files, -I skips binary files and -z separates fields with NUL.
    const std::vector<std::string> gitFront = {"-c", "grep.fullName=false", "-c", "grep.lineNumber=false",
                                               "-c", "grep.column=false",   "-c", "color.grep=never",
                                               "-c", "core.quotePath=false", "grep", "--untracked", "-I",
                                               "-z", "-n", "--column", "--no-color"};
    // --no-config ignores any ripgrep config file, --hidden searches dotfiles, and the glob keeps
    // .git out.
    const std::vector<std::string> rgFront = {"--json", "--no-config", "--hidden", "--glob", "!.git", "--no-messages"};
    struct Case {
        bool regex, matchCase;
        std::vector<std::string> git, rg;
    };
    // Literal queries add -F or --fixed-strings, and folded case adds -i or --ignore-case. ripgrep
    // is told --case-sensitive outright when case matters, and git grep gets -P for a regex.
    const Case cases[] = {
        {false, false, {"-i", "-F"}, {"--ignore-case", "--fixed-strings"}},
        {false, true, {"-F"}, {"--case-sensitive", "--fixed-strings"}},
        {true, false, {"-i", "-P"}, {"--ignore-case"}},
        {true, true, {"-P"}, {"--case-sensitive"}},
    };
    for (const auto& c : cases) {
        CodeSearchQuery query{"-n", c.regex, c.matchCase};
        auto git = gitFront;
        git.insert(git.end(), c.git.begin(), c.git.end());
        // The text follows -e, so a query like -n is read as a pattern rather than an option, and
        // -- ends the options; ripgrep then searches the current folder.
        git.insert(git.end(), {"-e", "-n", "--"});
        auto rg = rgFront;
        rg.insert(rg.end(), c.rg.begin(), c.rg.end());
        rg.insert(rg.end(), {"-e", "-n", "--", "."});
        EXPECT_EQ(CodeSearch::gitGrepArguments(query, true), git) << c.regex << c.matchCase;
        EXPECT_EQ(CodeSearch::ripgrepArguments(query), rg) << c.regex << c.matchCase;
    }
    // gitFront holds 17 arguments, so index 17 is the first mode flag; with false as the second
    // argument, -E takes the place of -P.
    EXPECT_EQ(CodeSearch::gitGrepArguments({"x", true, true}, false)[17], "-E");
    // Raw values are the kind's full name, so "rg" is not one.
    EXPECT_EQ(fromRawValue<Engine::Kind>("ripgrep"), Engine::Kind::ripgrep);
    EXPECT_EQ(fromRawValue<Engine::Kind>("rg"), std::nullopt);
}

TEST(CodeSearchEngine, LocatesAGenuineRipgrepOnce) {
    std::vector<std::string> probed;
    // Only absolute PATH entries are probed, each only once: the empty entry and the relative bin
    // are skipped and the repeated /a is tried once. Fixed install folders and folders under HOME
    // follow.
    auto none = Engine::locate({{"PATH", "/a::bin:/a"}, {"HOME", "/h"}},
                               [&](const std::string& path) {
                                   probed.push_back(path);
                                   return false;
                               });
    // When no candidate passes, locate falls back to git grep.
    EXPECT_EQ(none, Engine::gitGrep());
    EXPECT_EQ(probed, (std::vector<std::string>{"/a/rg", "/opt/homebrew/bin/rg", "/usr/local/bin/rg", "/h/.cargo/bin/rg",
                                                "/h/.local/bin/rg", "/h/bin/rg", "/opt/local/bin/rg"}));

    TestSupport::TempDir dir;
    // The impostor prints a version that does not begin with ripgrep, the silent one never
    // answers, and real links to the system binary.
    script(dir / "impostor/rg", "echo 'rg 1.0'");
    script(dir / "silent/rg", "exec sleep 1000");
    fs::create_directories(dir / "real");
    fs::create_symlink("/usr/bin/rg", dir / "real/rg");
    // A short limit on the version probe lets the silent script time out quickly.
    auto quick = [](const fs::path& program) { return CodeSearch::version(program, 0.5); };
    auto path = (dir / "impostor").string() + ":" + (dir / "silent").string();
    // Neither script is accepted, and HOME holds no candidate.
    EXPECT_EQ(Engine::locate({{"PATH", path}, {"HOME", dir.path().string()}}, {}, quick), Engine::gitGrep());
    // The first genuine ripgrep on PATH is returned at the path where it was found, not the target
    // of its link.
    EXPECT_EQ(Engine::locate({{"PATH", path + ":" + (dir / "real").string()}, {"HOME", "/nowhere"}}, {}, quick),
              Engine::ripgrepAt(dir / "real/rg"));
    EXPECT_TRUE(CodeSearch::version("/usr/bin/rg", 3)->starts_with("ripgrep "));
    EXPECT_EQ(CodeSearch::version(dir / "missing", 3), std::nullopt);
    // The timed-out version probe must have been killed and reaped.
    EXPECT_EQ(TestSupport::zombieChildren(), 0);
}

TEST(CodeSearchRun, BothEnginesFindTheSameLines) {
    Fixture f;
    // The queries cover folded case, matched case, a text that looks like an option, and a regex.
    for (const auto& query : {CodeSearchQuery{"needle", false, false}, CodeSearchQuery{"Needle", false, true},
                              CodeSearchQuery{"-n", false, false}, CodeSearchQuery{"ne+dle;", true, true}}) {
        auto byGit = resultOf(search(query, f.repo.path(), Engine::gitGrep()));
        auto byRipgrep = resultOf(search(query, f.repo.path(), ripgrep));
        EXPECT_EQ(byGit.engine, Engine::Kind::gitGrep);
        EXPECT_EQ(byRipgrep.engine, Engine::Kind::ripgrep);
        // Once sorted, both engines must agree on every file and line.
        EXPECT_EQ(linesOf(byGit), linesOf(byRipgrep)) << query.text;
        EXPECT_FALSE(byGit.files.empty()) << query.text;
        EXPECT_FALSE(byGit.partial);
    }
    auto found = resultOf(search({"-n", false, true}, f.repo.path(), Engine::gitGrep()));
    ASSERT_EQ(found.files.size(), 1u);
    EXPECT_EQ(found.files[0].path, "docs/guide.md");
    // With case matched, -n occurs only in docs/guide.md, at 1-based column 5 after "use ".
    EXPECT_EQ(found.files[0].hits[0].column, 5);

    // From a subfolder, paths are relative to it.
    auto inSrc = resultOf(search({"needle", false, false}, f.repo.path() / "src", ripgrep));
    // ripgrep searches "." from src, so no src/ prefix appears.
    EXPECT_EQ(linesOf(inSrc), (std::vector<std::pair<std::string, std::int64_t>>{{"main.c", 2}, {"util.c", 1}}));
    EXPECT_EQ(TestSupport::zombieChildren(), 0);
}

TEST(CodeSearchRun, EndsBeforeStartingWhenThereIsNothingToDo) {
    TestSupport::TempDir plain;
    // An empty query yields an empty result for the chosen engine, even in a folder that is not a
    // repository.
    auto empty = resultOf(search({"", false, false}, plain.path(), ripgrep));
    EXPECT_TRUE(empty.files.empty());
    EXPECT_EQ(empty.engine, Engine::Kind::ripgrep);
    CodeSearchCancel cancelled;
    cancelled.cancel();
    // A cancelled token turns a non-empty query into the cancelled outcome, yet an empty query
    // still returns results.
    EXPECT_EQ(CodeSearch::run({" ", false, false}, plain.path(), Engine::gitGrep(), 10, cancelled),
              CodeSearchOutcome::cancelled());
    EXPECT_TRUE(std::holds_alternative<CodeSearchOutcome::Results>(
        CodeSearch::run({"", false, false}, plain.path(), Engine::gitGrep(), 10, cancelled).value));
    // Outside a git repository both engines report notRepository, ripgrep included.
    for (const auto& engine : {Engine::gitGrep(), ripgrep})
        EXPECT_EQ(search({"x", false, false}, plain.path(), engine), CodeSearchOutcome::notRepository());
}

// git grep would read a line feed as two patterns and ripgrep refuses it: both refuse it the same way.
TEST(CodeSearchRun, BothEnginesRefuseATextHoldingALineFeed) {
    Fixture f;
    auto failure = [](const CodeSearchOutcome& outcome) {
        auto* failed = std::get_if<CodeSearchOutcome::Failed>(&outcome.value);
        return failed ? std::optional(failed->message) : std::nullopt;
    };
    // A line feed anywhere in the text, after a CR or on its own, in literal or regex mode, fails
    // with the same message for both engines.
    for (const auto& query : {CodeSearchQuery{"needle\nstatic", false, false}, CodeSearchQuery{"ne+dle\n", true, true},
                              CodeSearchQuery{"return needle;\r\n", false, true}, CodeSearchQuery{"\n", false, false}})
        for (const auto& engine : {Engine::gitGrep(), ripgrep})
            EXPECT_EQ(failure(search(query, f.repo.path(), engine)),
                      "A search looks at one line at a time, so its text can't hold a line break.")
                << query.text;
    // A carriage return alone is searched for as it is.
    f.repo.write("src/cr.c", "one\rtwo\n");
    // The file is written after the fixture's commit, so git grep finds it as untracked.
    CodeSearchQuery withReturn{"one\rtwo", false, true};
    EXPECT_EQ(linesOf(resultOf(search(withReturn, f.repo.path(), Engine::gitGrep()))),
              (std::vector<std::pair<std::string, std::int64_t>>{{"src/cr.c", 1}}));
    EXPECT_EQ(linesOf(resultOf(search(withReturn, f.repo.path(), ripgrep))),
              (std::vector<std::pair<std::string, std::int64_t>>{{"src/cr.c", 1}}));
}

TEST(CodeSearchRun, RetriesWithExtendedExpressionsWhenGitRefusesPerl) {
    Fixture f;
    TestSupport::TempDir log;
    // The fake git exits with status 128 and git's PCRE message whenever -P is among its
    // arguments. Otherwise it logs the arguments and runs the real git.
    GitFixtures::FakeGit fake("for a; do [ \"$a\" = -P ] && { echo 'fatal: cannot use Perl-compatible regexes when not"
                              " compiled with USE_LIBPCRE' >&2; exit 128; }; done\n"
                              "echo \"$*\" >> '" + (log / "calls").string() + "'\nexec /usr/bin/git \"$@\"");
    auto found = resultOf(search({"ne+dle", true, false}, f.repo.path(), Engine::gitGrep()));
    EXPECT_FALSE(found.files.empty());
    // The logged grep shows -E in place of -P, ahead of the pattern.
    EXPECT_NE(TestSupport::readFile(log / "calls").find(" -E -e ne+dle --"), std::string::npos);
    // A literal search never asks for Perl-compatible expressions, so it runs once.
    auto literal = resultOf(search({"ne+dle", false, false}, f.repo.path(), Engine::gitGrep()));
    EXPECT_TRUE(literal.files.empty());
    auto calls = TestSupport::readFile(log / "calls");
    // The refused -P call exits before reaching the logging line, so it adds nothing to the count.
    EXPECT_EQ(std::ranges::count(calls, '\n'), 4);  // each search: rev-parse, then one grep that ran
}

TEST(CodeSearchRun, TheCapStopsAnEngineThatWouldGoOn) {
    Fixture f;
    TestSupport::TempDir dir;
    // Two matches on one line, then an engine that never ends by itself.
    script(dir / "rg", R"(printf '%s\n' '{"type":"match","data":{"path":{"text":"./a.c"},"lines":{"text":"ab ab\n"},)"
                       R"("line_number":1,"submatches":[{"start":0,"end":2},{"start":3,"end":5}]}}'
exec sleep 1000)");
    auto capped = resultOf(search({"ab", false, false}, f.repo.path(), Engine::ripgrepAt(dir / "rg"), 1));
    ASSERT_EQ(capped.files.size(), 1u);
    EXPECT_EQ(capped.files[0].hits.size(), 1u);
    // The cap cut the second match on the same line, so the hit counts 1.
    EXPECT_EQ(capped.files[0].hits[0].count, 1);
    EXPECT_TRUE(capped.capped);
    EXPECT_EQ(TestSupport::zombieChildren(), 0);
}

TEST(CodeSearchRun, ACancelFromAnotherThreadEndsTheEngine) {
    Fixture f;
    TestSupport::TempDir dir;
    // Opening a FIFO blocks until its other end is opened, which ties the canceller's timing to
    // the engine.
    ASSERT_EQ(::mkfifo((dir / "gate").c_str(), 0600), 0);
    // The engine reports a match, then waits on the gate, which the test opens once it is there.
    script(dir / "rg", R"(echo '{"type":"match","data":{"path":{"text":"a.c"},"lines":{"text":"ab"},"line_number":1}}'
cat ')" + (dir / "gate").string() + "' >/dev/null\nexec sleep 1000");
    CodeSearchCancel cancel;
    std::thread canceller([&] {
        int gate = ::open((dir / "gate").c_str(), O_WRONLY | O_CLOEXEC);  // returns once the engine is waiting
        cancel.cancel();
        ::close(gate);
    });
    // run reads the match, then the cancel arrives while the engine waits, and the outcome is
    // cancelled rather than partial results.
    auto outcome = CodeSearch::run({"ab", false, false}, f.repo.path(), Engine::ripgrepAt(dir / "rg"), 100, cancel);
    canceller.join();
    EXPECT_EQ(outcome, CodeSearchOutcome::cancelled());
    EXPECT_EQ(TestSupport::zombieChildren(), 0);
}

TEST(CodeSearchRun, AnEngineThatEndsBadlyKeepsWhatItFound) {
    Fixture f;
    TestSupport::TempDir dir;
    const std::string match = R"(echo '{"type":"match","data":{"path":{"text":"a.c"},"lines":{"text":"ab"},"line_number":1}}')";
    struct Case {
        const char* name;
        std::string body;
        CodeSearchOutcome expected;
    };
    // The expected partial result: the one match read before the engine failed, flagged as
    // partial.
    CodeSearchResult partial;
    partial.query = {"ab", false, false};
    partial.engine = Engine::Kind::ripgrep;
    partial.files = {{"a.c", {{1, 1, 2, "ab", {{0, 2}}, 1}}}};
    partial.partial = true;
    auto withMessage = [&](std::string message) {
        auto result = partial;
        result.message = std::move(message);
        return CodeSearchOutcome::results(result);
    };
    // A nonzero exit after matches keeps them with a message. The stderr line, with its rg: prefix
    // stripped and its first letter capitalised, takes the place of the status text. A kill by
    // signal 9 reports 128 + 9 = 137. With no matches the run fails instead, giving the status or
    // the stderr message.
    const Case cases[] = {
        {"status 2", match + "\nexit 2", withMessage("The search ended with status 2, so some results may be missing.")},
        {"killed", match + "\nkill -9 $$", withMessage("The search ended with status 137, so some results may be missing.")},
        {"with a message", match + "\necho 'rg: some/dir: Permission denied' >&2\nexit 2",
         withMessage("Some/dir: Permission denied")},
        {"nothing found", "exit 2", CodeSearchOutcome::failed("The search stopped (2).")},
        {"a message", "echo 'rg: regex parse error' >&2\nexit 2", CodeSearchOutcome::failed("Regex parse error")},
    };
    for (const auto& c : cases) {
        script(dir / "rg", c.body);
        EXPECT_EQ(search({"ab", false, false}, f.repo.path(), Engine::ripgrepAt(dir / "rg")), c.expected) << c.name;
    }
    // plain strips the fatal: prefix and capitalises the first letter, a two-byte letter included.
    EXPECT_EQ(CodeSearch::plain("fatal: not a git repository"), "Not a git repository");
    EXPECT_EQ(CodeSearch::plain("\xC3\xA9t\xC3\xA9"), "\xC3\x89t\xC3\xA9");
}
