#include "QuillmarshCore/RepoLink/RepoCloneDestination.h"

#include <gtest/gtest.h>

#include "QuillmarshCore/Git/GitFixtures.h"

namespace {

namespace fs = std::filesystem;
using RepoClone::Place;
using RepoClone::Source;

TEST(RepoCloneDestination, DefaultFolderAndShownPaths) {
    const fs::path home = "/Users/me";
    EXPECT_EQ(RepoClone::defaultParent(home), "/Users/me/code");
    EXPECT_EQ(RepoClone::destination(*Source::fromSlug("o/app"), RepoClone::defaultParent(home)), "/Users/me/code/app");
    const std::pair<fs::path, std::string> shown[] = {
        {"/Users/me", "~"},
        {"/Users/me/", "~"},
        {"/Users/me/code/app", "~/code/app"},
        {"/Users/me/code/../work/./app", "~/work/app"},
        {"/Volumes/work/app", "/Volumes/work/app"},
        {"/Users/meadow/app", "/Users/meadow/app"},
    };
    for (const auto& [path, text] : shown) EXPECT_EQ(RepoClone::shown(path, home), text) << path;
    EXPECT_EQ(RepoClone::takenSentence("/Users/me/code/app", home),
              "~/code/app already exists. Choose another folder, or use it if it's this repository.");
    EXPECT_EQ(RepoClone::beingClonedSentence("/Users/me/code/app", std::nullopt, home),
              "~/code/app is being cloned right now. Choose another folder.");
    EXPECT_EQ(RepoClone::beingClonedSentence("/Users/me/code/app", "Web \"shop\"", home),
              "~/code/app is being cloned for the project Web \"shop\" right now. Choose another folder.");
}

TEST(RepoCloneDestination, PlaceOfWhatIsThere) {
    TestSupport::TempDir dir;
    const auto source = *Source::fromSlug("owner/name");
    fs::create_directories(dir / "empty");
    fs::create_directories(dir / "hidden");
    TestSupport::writeFile(dir / "hidden" / ".DS_Store", "");
    TestSupport::writeFile(dir / "file", "x");
    fs::create_symlink(dir / "empty", dir / "link");
    const std::pair<fs::path, Place> cases[] = {
        {dir / "missing", Place::free()},    {dir / "empty", Place::free()}, {dir / "hidden", Place::taken(false)},
        {dir / "file", Place::taken(false)}, {dir / "link", Place::free()},
    };
    for (const auto& [path, place] : cases) EXPECT_EQ(RepoClone::place(path, source), place) << path;
    // Destinations the caller names as in use match however they are spelled.
    EXPECT_EQ(RepoClone::place(dir / "link", source, {dir / "x" / ".." / "empty"}), Place::beingCloned());
    EXPECT_EQ(RepoClone::place(dir / "new", source, {dir / "link" / ".." / "new"}), Place::beingCloned());
    EXPECT_EQ(RepoClone::place(dir / "new", source, {dir / "other"}), Place::free());
}

TEST(RepoCloneDestination, SameRepositoryOnlyAtTheTopOfItsOwnWorkTree) {
    GitFixtures::Repository repo;
    const auto github = *Source::fromSlug("owner/name");
    const auto elsewhere = *RepoClone::source("https://git.example.com/team/app.git");

    repo.run("git remote add origin git@GitHub.com:OWNER/Name.git");
    EXPECT_EQ(RepoClone::place(repo.path(), github), Place::taken(true));
    EXPECT_EQ(RepoClone::place(repo.path(), elsewhere), Place::taken(false));

    repo.run("git remote set-url origin https://git.example.com/team/app.git");
    EXPECT_EQ(RepoClone::place(repo.path(), elsewhere), Place::taken(true));
    EXPECT_FALSE(RepoClone::isClone(*RepoClone::source("https://git.example.com/team/app"), repo.path()));

    // A folder inside the work tree is not a clone of its own, whatever the top's origin is.
    repo.write("inner/file", "x");
    EXPECT_EQ(RepoClone::place(repo.path() / "inner", elsewhere), Place::taken(false));

    repo.run("git remote remove origin");
    EXPECT_EQ(RepoClone::place(repo.path(), elsewhere), Place::taken(false));
}

}
