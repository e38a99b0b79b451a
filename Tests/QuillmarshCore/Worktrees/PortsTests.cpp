/*
 * Tests Ports::assign, which gives a worktree a port within a range and records it in ports.json
 * under the repository's .git/quillmarsh folder, creating ports.lock beside it. The Registry
 * fixture wraps a GitFixtures Repository, adds sibling worktrees, writes or reads the registry and
 * reports its inode, so a test can tell whether assign rewrote the file. Expected ports come from
 * the local fnv1a hash of the canonical path, which predicts the slot assign tries first.
 */
#include "QuillmarshCore/Worktrees/Ports.h"

#include "Platform/Json.h"
#include "QuillmarshCore/Git/Git.h"
#include "QuillmarshCore/Git/Paths.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "QuillmarshCore/Git/GitFixtures.h"

namespace {

using GitFixtures::Repository;
using Range = WorktreeConfig::PortRange;
namespace fs = std::filesystem;

// Each byte is folded in with xor and then a multiply, starting from a fixed seed and wrapping at
// 64 bits.
std::uint64_t fnv1a(const std::string& text) {
    std::uint64_t value = 14695981039346656037ull;
    for (unsigned char byte : text) value = (value ^ byte) * 1099511628211ull;
    return value;
}

struct Registry {
    Repository repo;
    // The registry lives under the main repository's .git folder, so linked worktrees find the
    // same file.
    fs::path folder = repo.path() / ".git" / "quillmarsh";
    fs::path file = folder / "ports.json";

    fs::path worktree(const std::string& name) const {
        // Each worktree is a sibling of the repository on a new branch of the same name.
        repo.run("git worktree add -q ../" + name + " -b " + name);
        return repo.dir().path() / name;
    }
    // Registry keys are canonical paths, so spellings of one folder share an entry.
    std::string key(const fs::path& path) const { return Paths::canonical(path).string(); }
    void write(const std::string& contents) const {
        fs::create_directories(folder);
        TestSupport::writeFile(file, contents);
    }
    Json::Value read() const { return Json::parse(TestSupport::readFile(file)); }
    ino_t inode() const {
        struct stat info;
        // Returns 0 when the file is missing.
        return ::stat(file.c_str(), &info) == 0 ? info.st_ino : 0;
    }
};

TEST(PortsAssign, GivesAStableSlotPickedByThePathAndWritesOnlyWhenItChanges) {
    Registry r;
    auto one = r.worktree("one");
    const Range range(3000, 3009, "PORT", 1);
    // The range holds ten ports, so the first choice is 3000 plus the hash modulo 10.
    const int expected = 3000 + int(fnv1a(r.key(one)) % 10);
    EXPECT_EQ(Ports::assign(range, one, r.repo.path()), expected);
    EXPECT_TRUE(fs::is_regular_file(r.folder / "ports.lock"));
    // The lock file is left in place with mode 0644.
    EXPECT_EQ(fs::status(r.folder / "ports.lock").permissions(), fs::perms(0644));
    // Exact layout: two-space indent, a trailing newline, and no spans key for a span of 1.
    EXPECT_EQ(TestSupport::readFile(r.file),
              "{\n  \"ports\": {\n    \"" + r.key(one) + "\": " + std::to_string(expected) + "\n  }\n}\n");
    auto written = r.inode();
    // From a linked worktree the registry is the same file.
    EXPECT_EQ(Ports::assign(range, one, one), expected);
    // An unchanged inode shows the call from the linked worktree didn't rewrite the file.
    EXPECT_EQ(r.inode(), written);

    // Span 2: an even offset from the start, with its span recorded.
    auto two = r.worktree("two");
    const Range pairs(4500, 4999, "JOB_PORT", 2);
    auto port = Ports::assign(pairs, two, r.repo.path());
    // Span 2 over 4500..4999 gives 500 / 2 = 250 slots, each at an even offset from 4500.
    EXPECT_EQ(port, 4500 + int(fnv1a(r.key(two)) % 250) * 2);
    // Only spans other than 1 are recorded.
    EXPECT_EQ(r.read()["spans"], (Json::Value{{r.key(two), 2}}));

    // Its old port no longer fits: misaligned, another span, or outside a narrowed range.
    r.write(R"({"ports": {")" + r.key(two) + R"(": 4501}, "spans": {")" + r.key(two) + R"(": 2}})");
    // The stored 4501 is an odd offset, so it is replaced by the hashed slot.
    EXPECT_EQ(Ports::assign(pairs, two, r.repo.path()), port);
    r.write(R"({"ports": {")" + r.key(two) + R"(": )" + std::to_string(port) + "}}");
    // A port with no spans entry counts as another span and is replaced, and the span is recorded
    // again.
    EXPECT_EQ(Ports::assign(pairs, two, r.repo.path()), port);
    EXPECT_EQ(r.read()["spans"][r.key(two)], 2);
    EXPECT_EQ(Ports::assign(Range(6000, 6000, "PORT", 1), two, r.repo.path()), 6000);
    // A one-port range at 6000 leaves the old port outside, and a span of 1 drops the spans key.
    EXPECT_EQ(r.read(), (Json::Value{{"ports", {{r.key(two), 6000}}}}));
}

TEST(PortsAssign, MovesPastTakenSlotsWrappingAroundAndForgetsWorktreesGitNoLongerLists) {
    Registry r;
    // A folder (any folder gets a port) whose first choice of two slots is the last one.
    fs::path me;
    // The search tries names me0, me1 and so on until a hash lands on slot 1, which is 3001,
    // already held by the repository path.
    for (int i = 0; me.empty(); ++i)
        if (auto candidate = r.repo.dir().path() / ("me" + std::to_string(i)); fnv1a(r.key(candidate)) % 2 == 1)
            me = candidate;
    fs::create_directories(me);
    const Range range(3000, 3001, "PORT", 1);
    // The registry also holds an unknown top-level key and entries for paths git doesn't list as
    // worktrees.
    r.write(R"({"other": 1, "ports": {")" + r.key(r.repo.path()) +
            R"(": 3001, "/gone/worktree": 3000, "/gone/other": 3001}, "spans": {"/gone/worktree": 4}})");
    EXPECT_EQ(Ports::assign(range, me, r.repo.path()), 3000);
    // With 3001 taken, the search wraps to 3000. The unknown key, the unlisted paths and their
    // spans are gone, but me, the folder being assigned, is kept.
    EXPECT_EQ(r.read(), (Json::Value{{"ports", {{r.key(r.repo.path()), 3001}, {r.key(me), 3000}}}}));

    // The next write for a listed worktree drops the entry of the folder git doesn't list.
    auto listed = r.worktree("listed");
    // This write is for a listed worktree, so it drops me, which git doesn't list.
    Ports::assign(Range(7000, 7009, "PORT", 1), listed, r.repo.path());
    EXPECT_EQ(r.read()["ports"],
              (Json::Value{{r.key(r.repo.path()), 3001}, {r.key(listed), 7000 + int(fnv1a(r.key(listed)) % 10)}}));
}

TEST(PortsAssign, AnExhaustedRangeLeavesTheRegistryAsItWas) {
    Registry r;
    auto one = r.worktree("one");
    const Range single(3000, 3000, "PORT", 1);
    // The repository path takes the only port, 3000.
    EXPECT_EQ(Ports::assign(single, r.repo.path(), r.repo.path()), 3000);
    auto before = TestSupport::readFile(r.file);
    auto inode = r.inode();
    // A span of 1 and a span of 2 each leave one slot at 3000, which is taken.
    for (const auto& range : {single, Range(3000, 3000, "PORT", 2)}) {
        try {
            Ports::assign(range, one, r.repo.path());
            ADD_FAILURE() << "assigned";
        } catch (const Ports::Exhausted& exhausted) {
            EXPECT_EQ(exhausted, Ports::Exhausted(3000, 3000));
            EXPECT_STREQ(exhausted.what(),
                         "Every port from 3000 to 3000 belongs to another worktree of this repository. Remove a "
                         "worktree in Settings, or widen \u201Cport\u201D in .pennoak/quillmarsh.json if the range is "
                         "set there.");
        }
        EXPECT_EQ(TestSupport::readFile(r.file), before);
        // The same bytes and inode show the failed call never wrote.
        EXPECT_EQ(r.inode(), inode);
    }
}

TEST(PortsAssign, MovesAnUnreadableRegistryAsideBeforeWritingANewOne) {
    Registry r;
    auto one = r.worktree("one");
    // Bad JSON, a port given as a string, a missing ports object, and an array at the top level.
    const std::string unreadable[] = {"{not json", R"({"ports": {"/a": "3000"}})", R"({"spans": {}})", "[]"};
    for (const auto& contents : unreadable) {
        r.write(contents);
        auto port = Ports::assign(Range(3000, 3009, "PORT", 1), one, r.repo.path());
        // The new registry holds only this worktree.
        EXPECT_EQ(r.read(), (Json::Value{{"ports", {{r.key(one), port}}}}));
        std::vector<fs::path> aside;
        for (const auto& entry : fs::directory_iterator(r.folder))
            if (entry.path().filename().string().starts_with("ports.json.unreadable-")) aside.push_back(entry.path());
        ASSERT_EQ(aside.size(), 1u) << contents;
        // Exactly one aside file exists, and it holds the old bytes unchanged.
        EXPECT_EQ(TestSupport::readFile(aside[0]), contents);
        fs::remove(aside[0]);
    }
}

TEST(PortsAssign, MovesWhatIsNoRegularFileAsideAtOnce) {
    Registry r;
    for (auto stranger : TestSupport::strangers) {
        SCOPED_TRACE(TestSupport::describe(stranger));
        TestSupport::place(stranger, r.file);
        // Each stranger at the registry path is moved aside before the new file is written.
        auto port = Ports::assign(Range(3000, 3009, "PORT", 1), r.repo.path(), r.repo.path());
        EXPECT_EQ(r.read(), (Json::Value{{"ports", {{r.key(r.repo.path()), port}}}}));
        std::vector<fs::path> aside;
        for (const auto& entry : fs::directory_iterator(r.folder))
            if (entry.path().filename().string().starts_with("ports.json.unreadable-")) aside.push_back(entry.path());
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_TRUE(TestSupport::isStranger(stranger, aside[0]));
        fs::remove_all(aside[0]);
    }
}

TEST(PortsAssign, ALockThatCannotBeTakenIsAnErrorAndNothingIsWritten) {
    Registry r;
    fs::create_directories(r.folder / "ports.lock");  // a folder can't be opened for writing
    try {
        Ports::assign(Range(3000, 3009, "PORT", 1), r.repo.path(), r.repo.path());
        ADD_FAILURE() << "assigned without the lock";
    } catch (const Ports::LockFailure& failure) {
        // The message ends with the system error text for opening a directory.
        EXPECT_EQ(std::string(failure.what()), "The port registry's lock " + (r.folder / "ports.lock").string() +
                                                   " couldn't be taken: Is a directory.");
    }
    // The registry is never created.
    EXPECT_FALSE(fs::exists(r.file));
    TestSupport::TempDir notARepository;
    // A folder outside any repository fails in git before any port is picked.
    EXPECT_THROW(Ports::assign(Range(3000, 3009, "PORT", 1), notARepository.path(), notARepository.path()),
                 Git::Failure);
}

TEST(PortsAssign, TwentyProcessesAtOnceGetTwentyDistinctPorts) {
    Registry r;
    constexpr int count = 20;
    std::string line;
    for (int i = 0; i < count; ++i)
        line += (i ? " && " : "") + std::string("git worktree add -q ../w") + std::to_string(i) + " -b w" +
                std::to_string(i);
    // All twenty worktrees are created in one shell command.
    r.repo.run(line);
    // start is a barrier and results carries each child's port back to the parent.
    int start[2], results[2];
    ASSERT_EQ(::pipe(start), 0);
    ASSERT_EQ(::pipe(results), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < count; ++i) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(start[1]);
            char byte;
            while (::read(start[0], &byte, 1) > 0) {}  // everyone starts when the parent closes its end
            // Any failure is reported as -1, which would show up as the lowest port in the set.
            int port = -1;
            try {
                port = Ports::assign(Range(5000, 5000 + count - 1, "PORT", 1),
                                     r.repo.dir().path() / ("w" + std::to_string(i)), r.repo.path());
            } catch (...) {}
            (void)!::write(results[1], &port, sizeof port);
            ::_exit(0);
        }
        children.push_back(pid);
    }
    ::close(start[0]);
    ::close(start[1]);
    ::close(results[1]);
    std::set<int> ports;
    int port;
    while (::read(results[0], &port, sizeof port) == sizeof port) ports.insert(port);
    ::close(results[0]);
    for (auto pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Twenty distinct ports in a twenty-port range must fill 5000..5019 exactly.
    EXPECT_EQ(ports.size(), std::size_t(count));
    EXPECT_EQ(*ports.begin(), 5000);
    EXPECT_EQ(*ports.rbegin(), 5000 + count - 1);
    // The registry keeps all twenty entries, with none lost to concurrent writes.
    EXPECT_EQ(r.read()["ports"].size(), std::size_t(count));
}

}
