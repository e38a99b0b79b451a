#include "QuillmarshCore/Git/LogBranch.h"

#include <gtest/gtest.h>

#include "GitFixtures.h"
#include "QuillmarshCore/Git/Git.h"

namespace LogBranch {
void PrintTo(const Choice& choice, std::ostream* out) {
    if (auto existing = std::get_if<Choice::Existing>(&choice.value))
        *out << "existing " << existing->name << " remote " << existing->remote.value_or("-");
    else
        *out << "new " << choice.name();
}
}

namespace {

using GitFixtures::Repository;
using LogBranch::Choice;
using LogBranch::Found;
using LogBranch::Log;

const Log safari{"KEP-12", "Fix login bug on the Safari page", {"Bug"}};
const Log plain{"KEP-12", "Fix login bug on the Safari page", {}};

TEST(LogBranchLog, PartsAndType) {
    struct Case {
        const char* ref;
        std::optional<LogBranch::Parts> parts;
    };
    const Case cases[] = {
        {"KEP-12", LogBranch::Parts{"kep", "12"}},
        {"KEP-007", LogBranch::Parts{"kep", "7"}},
        {"Ab-3c-45", LogBranch::Parts{"abc", "45"}},
        {"12", LogBranch::Parts{"log", "12"}},
        {"KEP-000", LogBranch::Parts{"kep", "0"}},
        {"KEP", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ((Log{c.ref, "", {}}.parts()), c.parts) << c.ref;
    EXPECT_EQ(safari.type(), "fix");
    EXPECT_EQ((Log{"A-1", "", {"enhancement", "REGRESSION"}}.type()), "fix");
    EXPECT_EQ(plain.type(), "feat");
}

TEST(LogBranchCandidates, FoldersIdentifiersAndSlugsInOrder) {
    EXPECT_EQ(LogBranch::candidates(safari),
              (std::vector<std::string>{"fix/kep12-fix-login-bug-on-the-safari", "fix/kep12-fix-login-bug",
                                        "fix/kep-12-fix-login-bug-on-the-safari", "fix/kep-12-fix-login-bug",
                                        "fix/KEP-12-fix-login-bug-on-the-safari", "fix/KEP-12-fix-login-bug",
                                        "feat/kep12-fix-login-bug-on-the-safari", "feat/kep12-fix-login-bug",
                                        "feat/kep-12-fix-login-bug-on-the-safari", "feat/kep-12-fix-login-bug",
                                        "feat/KEP-12-fix-login-bug-on-the-safari", "feat/KEP-12-fix-login-bug",
                                        "kep12-fix-login-bug-on-the-safari", "kep12-fix-login-bug",
                                        "kep-12-fix-login-bug-on-the-safari", "kep-12-fix-login-bug"}));
    EXPECT_EQ(LogBranch::candidates(Log{"X-1", "!!! ???", {}}),
              (std::vector<std::string>{"feat/x1-work", "feat/x-1-work", "feat/X-1-work", "fix/x1-work", "fix/x-1-work",
                                        "fix/X-1-work", "x1-work", "x-1-work"}));
    EXPECT_EQ(LogBranch::candidates(Log{"X-1", "Größe café", {}}).front(), "feat/x1-grosse-cafe");
    EXPECT_TRUE(LogBranch::candidates(Log{"KEP", "title", {}}).empty());
    // A title of one long word: every name leaves room for git's ".lock" beside the branch's last
    // piece, and its folder name stays within a file name's 255 bytes.
    for (const auto& name : LogBranch::candidates(Log{"KEP-12", std::string(300, 'a'), {}})) {
        auto last = name.substr(name.rfind('/') + 1);
        EXPECT_LE(last.size(), 250u) << name;
        EXPECT_LE(name.size(), 255u) << name;
        EXPECT_GE(name.size(), 250u) << name;
    }
    EXPECT_EQ(LogBranch::words("a\r\nb-c_d e\xCC\x81z 9"), (std::vector<std::string>{"a", "b", "c", "d", "z", "9"}));
}

// Every rule of choosing, against a real repository: local branches are made in it, origin-only
// branches are pushed to its bare origin and deleted locally, and `resolve` reads them back.
TEST(LogBranchResolve, ChoosesOrRefusesAgainstARealRepository) {
    using Several = LogBranch::Failure::Several;
    using None = LogBranch::Failure::NoNameMatches;
    using Answer = std::variant<Choice, LogBranch::Failure::Reason>;
    const std::string slow = "user/kep-12-" + std::string(30, 'a') + "b";
    struct Case {
        const char* title;
        Log log;
        std::optional<std::string> pattern;
        std::vector<std::string> local, originOnly, both;
        Answer answer;
    };
    const std::vector<Case> cases = {
        {"local branch", plain, {}, {"feat/kep-12-login"}, {}, {}, Choice::existing("feat/kep-12-login")},
        {"only on origin",
         plain,
         {},
         {},
         {"feat/kep-12-login"},
         {},
         Choice::existing("feat/kep-12-login", "origin/feat/kep-12-login")},
        {"local and on origin counts once", plain, {}, {}, {}, {"kep-12-login"}, Choice::existing("kep-12-login")},
        {"several",
         plain,
         {},
         {"kep-12-a"},
         {"feat/kep-12-c"},
         {"fix/KEP_012-b"},
         Several{"KEP-12",
                 {Found{"feat/kep-12-c", false, true, {}}, Found{"fix/KEP_012-b", true, true, {}},
                  Found{"kep-12-a", true, false, {}}}}},
        {"kep-120 is another log's",
         plain,
         {},
         {"kep-120", "kep12x/y"},
         {},
         {},
         Choice::makeNew("kep-12-fix-login-bug-on-the-safari")},
        {"trailing text after the number", plain, {}, {"KEP12x"}, {}, {}, Choice::existing("KEP12x")},
        {"batch branch belongs through its lead",
         plain,
         {},
         {"feat/kep-10-and-kep-12-kep-13"},
         {},
         {},
         Choice::existing("feat/kep-10-and-kep-12-kep-13")},
        {"batch branch not carrying the log",
         plain,
         {},
         {"feat/kep-10-and-kep-11"},
         {},
         {},
         Choice::makeNew("kep-12-fix-login-bug-on-the-safari")},
        {"pattern skips the log's own type",
         safari,
         "^feat/",
         {},
         {},
         {},
         Choice::makeNew("feat/kep12-fix-login-bug-on-the-safari")},
        {"no candidate fits",
         safari,
         "^release/",
         {},
         {},
         {},
         None{"KEP-12",
              "^release/",
              {"fix/kep12-fix-login-bug-on-the-safari", "fix/kep12-fix-login-bug",
               "fix/kep-12-fix-login-bug-on-the-safari", "fix/kep-12-fix-login-bug"}}},
        {"pattern does not compile", plain, "(", {"feat/kep-12"}, {}, {}, Choice::existing("feat/kep-12")},
        {"pattern does not compile, nothing found",
         plain,
         "(",
         {},
         {},
         {},
         None{"KEP-12",
              "(",
              {"feat/kep12-fix-login-bug-on-the-safari", "feat/kep12-fix-login-bug",
               "feat/kep-12-fix-login-bug-on-the-safari", "feat/kep-12-fix-login-bug"}}},
        {"deeper folders belong only through the pattern",
         plain,
         {},
         {"user/kep-12", "a/b/kep-12"},
         {},
         {},
         Choice::makeNew("kep-12-fix-login-bug-on-the-safari")},
        {"user folder through the pattern", plain, "^user/", {"user/kep-12"}, {}, {}, Choice::existing("user/kep-12")},
        {"pattern that runs out of time fits nothing",
         plain,
         "-(a+)+$",
         {slow},
         {},
         {},
         None{"KEP-12",
              "-(a+)+$",
              {"feat/kep12-fix-login-bug-on-the-safari", "feat/kep12-fix-login-bug",
               "feat/kep-12-fix-login-bug-on-the-safari", "feat/kep-12-fix-login-bug"}}},
        {"no digits, with a pattern",
         Log{"KEP", "Fix login", {}},
         "^feat/",
         {"feat/kep-login"},
         {},
         {},
         None{"KEP", "^feat/", {}}},
        {"no digits, no pattern", Log{"KEP", "Fix login", {}}, {}, {}, {}, {}, Choice::makeNew("kep-fix-login")},
        {"punctuation title", Log{"KEP-12", "?!", {}}, "^feat/", {}, {}, {}, Choice::makeNew("feat/kep12-work")},
    };
    for (const auto& c : cases) {
        Repository repo;
        repo.addBareOrigin();
        for (const auto& name : c.local) repo.run("git branch '" + name + "'");
        for (const auto& name : c.both) repo.run("git branch '" + name + "' && git push -q origin '" + name + "'");
        for (const auto& name : c.originOnly)
            repo.run("git branch '" + name + "' && git push -q origin '" + name + "' && git branch -D -q '" + name +
                     "'");
        try {
            auto choice = LogBranch::resolve(c.log, c.pattern, repo.path());
            EXPECT_EQ(Answer(choice), c.answer) << c.title;
        } catch (const LogBranch::Failure& failure) {
            EXPECT_EQ(Answer(failure.reason()), c.answer) << c.title << ": " << failure.what();
        }
    }
}

TEST(LogBranchFailure, SentencesAreExact) {
    LogBranch::Failure several(
        LogBranch::Failure::Several{"KEP-12",
                                    {Found{"kep-12-login", true, true, "/work/kep-12-login"},
                                     Found{"kep-12-old", true, false, {}}, Found{"feat/kep-12", false, true, {}}}});
    EXPECT_STREQ(several.what(),
                 "KEP-12 already has more than one branch: kep-12-login (checked out at /work/kep-12-login and on "
                 "origin), kep-12-old (local), feat/kep-12 (on origin only). Quillmarsh won't choose between them. "
                 "Delete or rename the ones that aren't this log's work, then choose Work on this again. Nothing was "
                 "created.");
    LogBranch::Failure none(LogBranch::Failure::NoNameMatches{"KEP-12", "^release/", {"a", "b"}});
    EXPECT_STREQ(none.what(),
                 "This repository's harness only accepts branch names matching ^release/, and none of the names "
                 "Quillmarsh can make for KEP-12 does (it tried a, b). No branch was created. Make one by hand that "
                 "matches and has kep12 in its name, then choose Work on this again and it will be used.");
    // The name asked for must belong to the log: where the reference without dashes would not, its
    // letters and number are asked for instead.
    struct Asked {
        const char* ref;
        const char* text;
    };
    const Asked asked[] = {{"KEP-007", "kep007"}, {"KEP_12", "kep_12"}, {"Ab-3c-45", "abc45"},
                           {"12", "log12"},       {"KEP.12", "kep12"},  {"KEP 12", "kep12"}};
    for (const auto& a : asked) {
        std::string sentence = LogBranch::Failure(LogBranch::Failure::NoNameMatches{a.ref, "^x/", {"x"}}).what();
        EXPECT_NE(sentence.find(std::string(" has ") + a.text + " in its name"), std::string::npos) << sentence;
        EXPECT_TRUE(LogBranch::isFor(Log{a.ref, "", {}}, a.text, std::nullopt)) << a.ref;
    }
    LogBranch::Failure noDigits(LogBranch::Failure::NoNameMatches{"KEP", "^feat/", {}});
    EXPECT_STREQ(noDigits.what(),
                 "This repository's harness only accepts branch names matching ^feat/, and Quillmarsh can't make a "
                 "branch name for KEP because its reference doesn't end in a number. No branch was created.");
}

TEST(LogBranchBranches, ListsLocalOriginAndCheckedOutBranches) {
    Repository repo;
    repo.addBareOrigin();
    repo.run("git branch b-local && git branch shared && git push -q origin shared"
             " && git worktree add -q ../one shared && git worktree add -q -f ../two shared"
             " && git worktree add -q --detach ../loose");
    auto found = LogBranch::branches(repo.path());
    EXPECT_EQ(found.local, (std::vector<std::string>{"b-local", "main", "shared"}));
    EXPECT_EQ(found.origin, (std::vector<std::string>{"main", "shared"}));  // origin/HEAD left out
    EXPECT_EQ(found.worktrees, (std::map<std::string, std::string>{{"main", repo.path().string()},
                                                                   {"shared", (repo.dir().path() / "two").string()}}));

    auto bare = LogBranch::branches(repo.dir().path() / "origin.git");
    EXPECT_EQ(bare.local, (std::vector<std::string>{"main", "shared"}));
    EXPECT_TRUE(bare.worktrees.empty());  // a bare repository's own entry never counts
    TestSupport::TempDir outside;
    EXPECT_THROW(LogBranch::branches(outside.path()), Git::Failure);
}

// Every name the system makes must be one git accepts as a branch name.
TEST(LogBranchNames, PassGitsOwnCheck) {
    const Log logs[] = {
        safari,
        {"KEP-12", "Größe: über ~^:?*[\\ 東京 .lock ..", {}},
        {"A.B-7", "@{ -leading dash / slash. dot.", {"fix"}},
        {"Ab-3c-45", "emoji 🚀 and cafe\xCC\x81", {}},
        {"PROJ-0001", "", {}},
        {"-", "-", {}},
        {"Проект-5", "Исправить вход", {}},
    };
    std::string names;
    for (const auto& log : logs) {
        for (const auto& name : LogBranch::candidates(log)) names += name + "\n";
        names += LogBranch::choose(log, std::nullopt, {}, {}, {}).name() + "\n";
    }
    TestSupport::TempDir dir;
    TestSupport::writeFile(dir / "names", names);
    auto bad = GitFixtures::sh(dir.path(), "while IFS= read -r n; do git check-ref-format --branch \"$n\" >/dev/null "
                                           "2>&1 || echo \"$n\"; done < names");
    EXPECT_EQ(bad, "");
}

}
