/*
 * Tests `MapLoader`, which gathers map files from a working tree, from a git ref or from a plain
 * folder, and then builds a `LoadedMap` from them. `LoggingGit` runs real git but records every
 * argument list, so tests can assert exactly which git commands ran and in what order. Its
 * optional `shape` hook can also rewrite or measure what git printed. `AnsweringGit` returns a
 * fixed text for any command so that output parsing can be driven directly. `failureOf` turns a
 * thrown `MapLoader::Failure` into a value, and the last two tests check the cat-file parsers
 * against tables of raw output.
 */
#include "QuillmarshCore/Map/MapLoader.h"

#include "QuillmarshCore/Git/Git.h"
#include "QuillmarshCore/Git/GitFixtures.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

namespace fs = std::filesystem;
using GitFixtures::Repository;
using Kind = MapLoadProblem::Kind;

// The real git, with every call written down; `shape` may change what git printed.
class LoggingGit : public MapGitRunning {
public:
    // The arguments are recorded before git runs, so a call is logged even if the live run throws.
    std::string run(const std::vector<std::string>& arguments, const fs::path& in,
                    const std::optional<std::string>& input) const override {
        calls.push_back(arguments);
        auto output = LiveMapGit().run(arguments, in, input);
        // `shape` sees both the arguments and the real output. Without a shape, the output passes
        // through unchanged.
        return shape ? shape(arguments, output) : output;
    }
    // Returns just the first argument of each call, which is the git subcommand, in call order.
    std::vector<std::string> commands() const {
        std::vector<std::string> names;
        for (const auto& call : calls) names.push_back(call.front());
        return names;
    }
    // This is mutable because `run` is const but must still append to the log.
    mutable std::vector<std::vector<std::string>> calls;
    std::function<std::string(const std::vector<std::string>&, std::string)> shape;
};

// A git that answers every command with `output`.
class AnsweringGit : public MapGitRunning {
public:
    // The arguments, folder and input are all ignored. Every command gets the same text.
    explicit AnsweringGit(std::string output) : output_(std::move(output)) {}
    std::string run(const std::vector<std::string>&, const fs::path&, const std::optional<std::string>&) const override {
        return output_;
    }

private:
    std::string output_;
};

// The id is spliced into the JSON without escaping, so it must not contain characters that need
// escaping.
std::string nodeJSON(const std::string& id) {
    return R"({"id":")" + id + R"(","title":"T","kind":"module","band":"core","parent":null,"order":1,)"
           R"("summary":"","description":"","paths":[],"uses":[],"risks":[]})";
}

const std::string manifestJSON = R"({"version":1,"title":"Shop","bands":[],"ignore":[]})";
const std::string flowJSON = R"({"id":"f","title":"F","actor":"a","steps":[]})";

// Writes the smallest full map: the manifest, one node "a" and one flow "f", each at its usual
// path under .pennoak/map.
void writeMap(const Repository& repository) {
    repository.write(".pennoak/map/map.json", manifestJSON);
    repository.write(".pennoak/map/nodes/a.json", nodeJSON("a"));
    repository.write(".pennoak/map/flows/f.json", flowJSON);
}

// Returns the `Failure` the call throws, or nullopt if the call returns normally. Any other
// exception propagates to the test.
template <class Call>
std::optional<MapLoader::Failure> failureOf(Call call) {
    try {
        call();
    } catch (const MapLoader::Failure& failure) { return failure; }
    return std::nullopt;
}

TEST(MapLoader, RefusesAnOptionLikeRefBeforeGitRuns) {
    Repository repository;
    // An empty ref and refs beginning with "-" could be read by git as options, so each must fail
    // as an unknown ref.
    for (std::string ref : {"-h", "", "--output=x"}) {
        LoggingGit git;
        auto failure = failureOf([&] { MapLoader::loadAt(repository.path(), ref, git); });
        ASSERT_TRUE(failure) << ref;
        EXPECT_EQ(*failure, MapLoader::Failure::unknownRef(ref));
        EXPECT_EQ(failure->errorDescription(), "Unknown ref: " + ref);
        // An empty call log proves the ref was refused before any git command ran.
        EXPECT_TRUE(git.calls.empty());
    }
    // A well-formed name that git cannot resolve must fail with the same unknown-ref error, this
    // time after asking git.
    LoggingGit git;
    EXPECT_EQ(failureOf([&] { MapLoader::loadAt(repository.path(), "no-such-branch", git); }),
              MapLoader::Failure::unknownRef("no-such-branch"));
}

TEST(MapLoader, FindsTheTopFolder) {
    TestSupport::TempDir outside;
    auto failure = failureOf([&] { MapLoader::loadWorkingTree(outside.path(), LiveMapGit()); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->errorDescription(), "Not a git repository: " + outside.path().string());
    // Output that is only a newline leaves an empty path, which counts as not a repository.
    EXPECT_EQ(failureOf([&] { MapLoader::toplevel("/somewhere", AnsweringGit("\n")); }),
              MapLoader::Failure::notARepository("/somewhere"));
    EXPECT_EQ(MapLoader::toplevel("/x", AnsweringGit("/work/repo\n")), fs::path("/work/repo"));
    // Only one trailing newline is stripped. With "/work/repo\n\n", one newline remains in the
    // path.
    EXPECT_EQ(MapLoader::toplevel("/x", AnsweringGit("/work/repo\n\n")), fs::path("/work/repo\n"));

    Repository repository;
    fs::create_directories(repository.path() / "deep/er");
    // Asking from two folders down still yields the top folder. The expected path is canonical
    // because git prints the resolved path.
    EXPECT_EQ(MapLoader::toplevel(repository.path() / "deep/er", LiveMapGit()), fs::canonical(repository.path()));
}

// The fixture mixes a deleted tracked file (gone), an untracked file (new), an ignored file, a
// nested node (sub/x) and a non-JSON file (x.txt), so one load checks each listing rule.
TEST(MapLoader, ReadsTheWorkingTreeAsGitListsIt) {
    Repository repository;
    writeMap(repository);
    repository.write(".pennoak/map/nodes/gone.json", nodeJSON("gone"));
    repository.write(".pennoak/map/nodes/sub/x.json", nodeJSON("x"));
    repository.write(".pennoak/map/nodes/x.txt", nodeJSON("x"));
    repository.write(".gitignore", "ignored.json\n");
    repository.run("git add -A && git commit -q -m map && rm .pennoak/map/nodes/gone.json");
    repository.write(".pennoak/map/nodes/new.json", nodeJSON("new"));          // untracked
    repository.write(".pennoak/map/nodes/ignored.json", nodeJSON("ignored"));  // ignored
    LoggingGit git;
    // Doubling the ls-files output lists every path twice. The sorted file list below still has
    // each path once, so the loader must drop duplicates.
    git.shape = [](const auto& arguments, std::string output) {
        return arguments.front() == "ls-files" ? output + output : output;  // every path listed twice
    };
    // Starting inside .pennoak shows the loader climbs to the repository root through rev-parse.
    auto load = MapLoader::loadWorkingTree(repository.path() / ".pennoak", git);
    EXPECT_EQ(load.root, fs::canonical(repository.path()));
    EXPECT_EQ(load.ref, std::nullopt);
    EXPECT_EQ(git.commands(), (std::vector<std::string>{"rev-parse", "ls-files"}));
    // The listing covers tracked and untracked files but honors ignore rules, and -z separates
    // names with NUL bytes.
    EXPECT_EQ(git.calls[1], (std::vector<std::string>{"ls-files", "-z", "--cached", "--others", "--exclude-standard"}));
    auto files = load.input.files;
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{".gitignore", ".pennoak/map/flows/f.json", ".pennoak/map/map.json",
                                               ".pennoak/map/nodes/a.json", ".pennoak/map/nodes/new.json",
                                               ".pennoak/map/nodes/sub/x.json", ".pennoak/map/nodes/x.txt"}));
    EXPECT_EQ(load.input.manifest, manifestJSON);
    // Only a.json and new.json load as nodes. gone.json no longer exists, sub/x.json is nested,
    // x.txt is not JSON, and ignored.json was never listed.
    ASSERT_EQ(load.input.nodes.size(), 2u);
    EXPECT_EQ(load.input.nodes[0], (MapCheck::File{"a.json", nodeJSON("a")}));
    EXPECT_EQ(load.input.nodes[1].name, "new.json");
    // The loaded map must equal one built directly from the same input, so the loader adds no data
    // of its own.
    EXPECT_EQ(load.map, LoadedMap(load.input));
    EXPECT_TRUE(load.map.problems.empty());
    EXPECT_EQ(load.map.nodes.size(), 2u);
    EXPECT_EQ(load.map.flows.size(), 1u);
    auto other = load.asOther();
    EXPECT_EQ(other.label, load.root.string());
    EXPECT_EQ(other.nodes, load.input.nodes);
}

TEST(MapLoader, ReadsAReferenceThroughOneBatch) {
    Repository repository;
    writeMap(repository);
    repository.write(".pennoak/map/nodes/big.json", std::string(MapLoader::largestFile + 1, ' '));
    repository.run("git add -A && git commit -q -m map && git branch base && git rm -q -r .pennoak && git commit -q -m gone");
    LoggingGit git;
    auto load = MapLoader::loadAt(repository.path(), "base", git);
    // A ref costs four git calls however many files there are. These are rev-parse, ls-tree, one
    // size check for all blobs and one content fetch for all blobs.
    EXPECT_EQ(git.commands(), (std::vector<std::string>{"rev-parse", "ls-tree", "cat-file", "cat-file"}));
    EXPECT_EQ(git.calls[2], (std::vector<std::string>{"cat-file", "--batch-check"}));
    EXPECT_EQ(git.calls[3], (std::vector<std::string>{"cat-file", "--batch"}));
    EXPECT_EQ(load.ref, "base");
    EXPECT_EQ(load.map.title(), "Shop");
    EXPECT_TRUE(load.map.nodes.contains("a"));
    EXPECT_EQ(load.map.flows.size(), 1u);
    // The oversize file reads as empty text.
    EXPECT_EQ(load.map.problems, (std::vector<MapLoadProblem>{{Kind::invalidJSON, "nodes/big.json", "invalid JSON: unexpected end of input at byte 0"}}));

    LoggingGit bare;
    // Where ls-tree finds no map files, neither cat-file call runs and the result is only a
    // missing-manifest problem.
    auto empty = MapLoader::loadAt(repository.path(), "main", bare);
    EXPECT_EQ(bare.commands(), (std::vector<std::string>{"rev-parse", "ls-tree"}));
    EXPECT_EQ(empty.map.problems, (std::vector<MapLoadProblem>{{Kind::missingManifest, "map.json", "no .pennoak/map/map.json"}}));
}

// However well a huge map file compresses in git, its bytes are never fetched.
TEST(MapLoader, NeverFetchesABlobOverTheLimit) {
    Repository repository;
    writeMap(repository);
    // This manifest is 32 times the limit but only spaces, so it compresses well in git. The test
    // then measures what git actually printed.
    repository.write(".pennoak/map/map.json", std::string(32 * MapLoader::largestFile, ' '));
    repository.run("git add -A && git commit -q -m huge");
    LoggingGit git;
    std::size_t fetched = 0;
    // The counter adds up the output of every git call, including the size check, so it must stay
    // under one file's limit.
    git.shape = [&](const auto&, std::string output) {
        fetched += output.size();
        return output;
    };
    auto load = MapLoader::loadAt(repository.path(), "HEAD", git);
    EXPECT_LT(fetched, MapLoader::largestFile);
    EXPECT_EQ(load.input.manifest, "");  // over the limit, so read as empty
    EXPECT_TRUE(load.map.nodes.contains("a"));
    EXPECT_EQ(load.map.flows.size(), 1u);

    // With nothing small enough left to read, no contents are asked for at all.
    repository.run("git rm -q -r .pennoak/map/nodes .pennoak/map/flows && git commit -q -m alone");
    // With only the oversized manifest left, the size check still runs but the content fetch is
    // skipped.
    LoggingGit alone;
    EXPECT_EQ(MapLoader::loadAt(repository.path(), "HEAD", alone).input.manifest, "");
    EXPECT_EQ(alone.commands(), (std::vector<std::string>{"rev-parse", "ls-tree", "cat-file"}));
}

// 3000 node files go through live git at HEAD, and every one must load with no problems.
TEST(MapLoader, ReadsThousandsOfFilesAtAReference) {
    Repository repository;
    repository.write(".pennoak/map/map.json", manifestJSON);
    for (int i = 0; i < 3000; ++i) {
        auto id = "n" + std::to_string(i);
        repository.write(".pennoak/map/nodes/" + id + ".json", nodeJSON(id));
    }
    repository.run("git add -A && git commit -q -m many");
    auto load = MapLoader::loadAt(repository.path(), "HEAD", LiveMapGit());
    EXPECT_EQ(load.map.nodes.size(), 3000u);
    EXPECT_TRUE(load.map.problems.empty());
}

TEST(MapLoader, ShowsTheBaseWhenTheWorkingTreeHasNoMap) {
    Repository repository;
    writeMap(repository);
    // At "base" the map was whole. In the working tree the manifest and node are then removed, but
    // the flow stays.
    repository.run("git add -A && git commit -q -m map && git tag base && git rm -q .pennoak/map/map.json .pennoak/map/nodes/a.json");
    // With no manifest in the working tree, the loader falls back to the base and reports the
    // base's name as where the map was shown.
    auto [shown, shownAt] = MapLoader::loadWorkingTreeOrBase(repository.path(), "base", LiveMapGit());
    EXPECT_EQ(shownAt, "base");
    EXPECT_EQ(shown.ref, "base");
    EXPECT_TRUE(shown.map.nodes.contains("a"));

    // A base git cannot resolve does not throw. The working tree is returned as it is, still
    // holding the flow, and no base is reported.
    auto [tree, noBase] = MapLoader::loadWorkingTreeOrBase(repository.path(), "unknown", LiveMapGit());
    EXPECT_EQ(noBase, std::nullopt);
    EXPECT_EQ(tree.ref, std::nullopt);
    EXPECT_EQ(tree.input.flows.size(), 1u);

    // Restoring .pennoak from base gives the working tree its own map, so no fallback happens.
    repository.run("git checkout -q base -- .pennoak");
    auto [own, none] = MapLoader::loadWorkingTreeOrBase(repository.path(), "base", LiveMapGit());
    EXPECT_EQ(none, std::nullopt);
    EXPECT_EQ(own.ref, std::nullopt);
}

// A cloned repository can put anything where a map file should be; none of it is read.
TEST(MapLoader, ReadsOnlySmallRegularFiles) {
    Repository repository;
    writeMap(repository);
    // This file holds valid node JSON, so a link that was followed would load a node instead of
    // reporting a problem.
    TestSupport::writeFile(repository.dir().path() / "secret.json", nodeJSON("link"));
    // Each file is first committed as "{}" so that git lists it, and only then is it replaced on
    // disk by the special file.
    for (auto name : {"link", "fifo", "zero", "huge"}) repository.write(".pennoak/map/nodes/" + std::string(name) + ".json", "{}");
    repository.run("git add -A && git commit -q -m map");
    auto nodes = repository.path() / ".pennoak/map/nodes";
    fs::remove(nodes / "link.json");
    fs::create_symlink(repository.dir().path() / "secret.json", nodes / "link.json");
    TestSupport::place(TestSupport::Stranger::fifo, nodes / "fifo.json");
    TestSupport::place(TestSupport::Stranger::linkToDevZero, nodes / "zero.json");
    TestSupport::place(TestSupport::Stranger::hugeSparseFile, nodes / "huge.json");
    // Every special file is read as empty text, and the problems are listed in file name order.
    const std::vector<MapLoadProblem> expected{
        {Kind::invalidJSON, "nodes/fifo.json", "invalid JSON: unexpected end of input at byte 0"},
        {Kind::invalidJSON, "nodes/huge.json", "invalid JSON: unexpected end of input at byte 0"},
        {Kind::invalidJSON, "nodes/link.json", "invalid JSON: unexpected end of input at byte 0"},
        {Kind::invalidJSON, "nodes/zero.json", "invalid JSON: unexpected end of input at byte 0"},
    };
    // The git-listed working-tree loader and the plain folder loader must report the same
    // problems.
    EXPECT_EQ(MapLoader::loadWorkingTree(repository.path(), LiveMapGit()).map.problems, expected);
    EXPECT_EQ(MapLoader::load(repository.path() / ".pennoak/map").problems, expected);
}

// A map's nodes/ or flows/ folder that is a link is never followed out of the map, whichever loader reads it.
TEST(MapLoader, NoLoaderFollowsALinkedMapFolder) {
    Repository repository;
    writeMap(repository);
    auto outside = repository.dir().path() / "outside";
    TestSupport::writeFile(outside / "nodes/a.json", nodeJSON("secret"));
    TestSupport::writeFile(outside / "flows/f.json", R"({"id":"secret","title":"S","actor":"a","steps":[]})");
    repository.run("git add -A && git commit -q -m map");
    auto map = repository.path() / ".pennoak/map";
    // The committed folders are swapped on disk for links to a sibling folder whose files contain
    // "secret".
    for (auto folder : {"nodes", "flows"}) {
        fs::remove_all(map / folder);
        fs::create_symlink(outside / folder, map / folder);
    }
    // This is true if any node or flow text, including a flow's id, contains "secret".
    auto readsOutside = [](const MapCheck::Input& input) {
        for (const auto* files : {&input.nodes, &input.flows})
            for (const auto& file : *files)
                if (file.text.find("secret") != std::string::npos) return true;
        return false;
    };
    // git's index still lists the files that were there before the links.
    auto listed = MapLoader::loadWorkingTree(repository.path(), LiveMapGit());
    EXPECT_EQ(listed.input.nodes.size(), 1u);
    EXPECT_FALSE(readsOutside(listed.input));

    // Once committed, git records the folders as links, so neither the working tree nor HEAD
    // yields any node file.
    repository.run("git add -A && git commit -q -m linked");
    for (const auto& load : {MapLoader::loadWorkingTree(repository.path(), LiveMapGit()),
                             MapLoader::loadAt(repository.path(), "HEAD", LiveMapGit())}) {
        EXPECT_FALSE(readsOutside(load.input));
        EXPECT_TRUE(load.input.nodes.empty());
    }
    // The plain loader still reads the manifest beside the linked folders but takes nothing
    // through them.
    auto plain = MapLoader::load(map);
    EXPECT_EQ(plain.title(), "Shop");
    EXPECT_TRUE(plain.nodes.empty());
    EXPECT_TRUE(plain.flows.empty());
}

// A folder named like a JSON file and a .txt file are both skipped. A folder with no manifest
// yields a missing-manifest problem but still loads its nodes.
TEST(MapLoader, ReadsAPlainFolder) {
    TestSupport::TempDir dir;
    TestSupport::writeFile(dir / "nodes/a.json", nodeJSON("a"));
    TestSupport::writeFile(dir / "nodes/notes.txt", "x");
    fs::create_directories(dir / "nodes/folder.json");
    auto map = MapLoader::load(dir.path());
    EXPECT_EQ(map.problems, (std::vector<MapLoadProblem>{{Kind::missingManifest, "map.json", "no .pennoak/map/map.json"}}));
    EXPECT_EQ(map.nodes.size(), 1u);
    // A folder that does not exist gives an empty map instead of throwing.
    EXPECT_EQ(MapLoader::load(dir / "nowhere").nodes.size(), 0u);
}

// A Linux file name that is not UTF-8 is still read; only its shown name is repaired.
TEST(MapLoader, ReadsFilesWhoseNamesAreNotUtf8) {
    Repository repository;
    repository.write(".pennoak/map/map.json", manifestJSON);
    repository.write(".pennoak/map/nodes/\xFF.json", nodeJSON("\xEF\xBF\xBD"));
    repository.run("git add -A && git commit -q -m map");
    for (const auto& load : {MapLoader::loadWorkingTree(repository.path(), LiveMapGit()),
                             MapLoader::loadAt(repository.path(), "HEAD", LiveMapGit())}) {
        EXPECT_TRUE(load.map.problems.empty());
        EXPECT_TRUE(load.map.nodes.contains("\xEF\xBF\xBD"));
    }
}

// Here `count` is how many objects the caller asked for. A "missing" object yields an empty
// string, and a header whose size is not a plain number that fits is refused. For example, "a blob
// 3\nxyz\nb missing\nc blob 0\n\n" with count 3 gives ["xyz", "", ""].
TEST(MapLoaderBatch, ParsesCatFileOutput) {
    struct Case {
        std::string output;
        std::size_t count;
        std::variant<std::vector<std::string>, std::string> result;
    };
    const Case cases[] = {
        {"a blob 3\nxyz\n", 1, std::vector<std::string>{"xyz"}},
        {"a blob 3\nxyz\n", 2, "cat-file --batch: output ended early"},
        {"a missing\n", 1, std::vector<std::string>{""}},
        {"a blob 3\nxyz\nb missing\nc blob 0\n\n", 3, std::vector<std::string>{"xyz", "", ""}},
        {"a blob x\nxyz\n", 1, "cat-file --batch: unexpected header"},
        {"a blob -1\n", 1, "cat-file --batch: unexpected header"},
        {"a blob 99999999999999999999\nx\n", 1, "cat-file --batch: unexpected header"},
        {"a blob 4\nxyz", 1, "cat-file --batch: unexpected header"},
        {"a blob 3", 1, "cat-file --batch: output ended early"},
        {"", 1, "cat-file --batch: output ended early"},
        {"", 0, std::vector<std::string>{}},
        {"nonsense\n", 1, "cat-file --batch: unexpected header"},
    };
    // Every failure must be of git kind. Its message is then compared through the same variant as
    // a success.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        std::variant<std::vector<std::string>, std::string> result;
        try {
            result = MapLoader::parseBatch(c.output, c.count);
        } catch (const MapLoader::Failure& failure) {
            EXPECT_EQ(failure.kind, MapLoader::Failure::Kind::git);
            result = failure.errorDescription();
        }
        EXPECT_EQ(result, c.result);
    }
}

// The size check is parsed without contents. A missing object gives nullopt, a size is read into
// 64 bits, and a negative size or an unknown status is refused.
TEST(MapLoaderBatch, ParsesCatFileSizes) {
    using Sizes = std::vector<std::optional<std::uint64_t>>;
    struct Case {
        std::string output;
        std::size_t count;
        std::variant<Sizes, std::string> result;
    };
    const Case cases[] = {
        {"a blob 3\nb missing\nc blob 268435456\n", 3, Sizes{3, std::nullopt, 268435456}},
        {"a blob 3\n", 2, "cat-file --batch-check: output ended early"},
        {"a blob 3", 1, "cat-file --batch-check: output ended early"},
        {"a blob -1\n", 1, "cat-file --batch-check: unexpected header"},
        {"a ambiguous\n", 1, "cat-file --batch-check: unexpected header"},
        {"", 0, Sizes{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        std::variant<Sizes, std::string> result;
        try {
            result = MapLoader::parseBatchCheck(c.output, c.count);
        } catch (const MapLoader::Failure& failure) {
            EXPECT_EQ(failure.kind, MapLoader::Failure::Kind::git);
            result = failure.errorDescription();
        }
        EXPECT_EQ(result, c.result);
    }
}

}
