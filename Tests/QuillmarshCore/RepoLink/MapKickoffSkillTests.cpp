/*
 * Covers how MapKickoff finds the Pennoak plugin's map skill. skillSearchRoots orders the plugin
 * folders for an account. skillFile looks through each root's cache/pennoak/pennoak copies for
 * skills/map/SKILL.md and picks one, isMapSkill reads a file's front matter, and semanticVersion
 * parses copy names. The skillFile test builds copies in a temporary home and changes their times,
 * modes and owner to steer the choice.
 */
#include "QuillmarshCore/RepoLink/MapKickoff.h"

#include <gtest/gtest.h>

#include "Support/TestSupport.h"

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Paths = std::vector<fs::path>;

// The smallest front matter isMapSkill accepts.
const std::string skillText = "---\nname: map\ndescription: Writes the map\n---\n# Map\n";

// Names the account after the CLI's raw word and leaves the last field empty.
AgentAccount account(AgentCLI cli, std::optional<std::string> configDir = std::nullopt) {
    return AgentAccount{cli, std::string(cli.rawValue()), std::move(configDir), std::nullopt};
}

// Places a plugin copy named `copy` under `root` and gives its SKILL.md's path.
fs::path placeCopy(const fs::path& root, const std::string& copy, const std::string& text = skillText) {
    auto file = root / "cache" / "pennoak" / "pennoak" / copy / "skills" / "map" / "SKILL.md";
    TestSupport::writeFile(file, text);
    // The mode is set outright, with no group or other write bit, because a group-writable copy is
    // passed over.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read);
    return file;
}

// Copies whose names are not versions are ranked by modification time, so backdating one makes it
// lose to a fresher one.
void age(const fs::path& file, int hours) {
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(hours));
}

// The account's own config folder comes first, then the CLI's default folder, then the other
// defaults, each listed once. Claude with no folder of its own does not repeat ~/.claude.
TEST(MapKickoffSkillSearchRoots, OwnFolderFirstThenTheDefaultsOnce) {
    const fs::path home = "/home/me";
    EXPECT_EQ(MapKickoff::skillSearchRoots(account(AgentCLI::claude), home),
              (Paths{"/home/me/.claude/plugins", "/home/me/.codex/plugins"}));
    EXPECT_EQ(MapKickoff::skillSearchRoots(account(AgentCLI::claude, "/home/me/.claude-work"), home),
              (Paths{"/home/me/.claude-work/plugins", "/home/me/.claude/plugins", "/home/me/.codex/plugins"}));
    EXPECT_EQ(MapKickoff::skillSearchRoots(account(AgentCLI::codex), home),
              (Paths{"/home/me/.codex/plugins", "/home/me/.claude/plugins"}));
    EXPECT_EQ(MapKickoff::skillSearchRoots(account(AgentCLI::gemini), home),
              (Paths{"/home/me/.gemini/plugins", "/home/me/.claude/plugins", "/home/me/.codex/plugins"}));
}

// A copy in an earlier root wins even with a lower version, so 0.1.0 beats 0.9.10, but a root
// holding only non-skill copies is passed over. Within a root a version beats any dated copy, and
// 0.9.10 beats 0.9.2 numerically. Neither its prerelease nor the non-version .tmp-0.9.30 outranks
// it.
TEST(MapKickoffSkillFile, VersionsBeatDatesAndEarlierRootsBeatLaterOnes) {
    TestSupport::TempDir home;
    auto first = home.path() / "first", second = home.path() / "second";
    EXPECT_EQ(MapKickoff::skillFile({first, second}), std::nullopt);

    auto dev = placeCopy(second, "dev");
    auto older = placeCopy(second, "nightly");
    age(older, 2);
    EXPECT_EQ(MapKickoff::skillFile({first, second}), dev);

    auto low = placeCopy(second, "0.9.2");
    age(low, 5);
    EXPECT_EQ(MapKickoff::skillFile({first, second}), low);  // a version beats a newer dated copy
    auto high = placeCopy(second, "0.9.10");
    placeCopy(second, ".tmp-0.9.30");
    placeCopy(second, "0.9.10-beta.1");
    EXPECT_EQ(MapKickoff::skillFile({first, second}), high);

    // Not the map skill: passed over, so the next copy or root answers.
    placeCopy(second, "0.9.20", "---\nname: mapper\n---\n");
    placeCopy(second, "0.9.21", "---\ndescription: x\n---\nname: map\n");
    auto writable = placeCopy(second, "0.9.22");
    fs::permissions(writable, fs::perms::group_write, fs::perm_options::add);
    auto foreign = placeCopy(second, "0.9.23");
    // A copy owned by another user is passed over, like the group-writable one.
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    EXPECT_EQ(MapKickoff::skillFile({first, second}), high);

    placeCopy(first, "not-the-skill", "---\nname: other\n---\n");
    EXPECT_EQ(MapKickoff::skillFile({first, second}), high);
    auto early = placeCopy(first, "0.1.0");
    EXPECT_EQ(MapKickoff::skillFile({first, second}), early);
}

// The file must open with a "---" line, and a trailing space is allowed. The name may be indented,
// and its value is trimmed and may be double-quoted but not single-quoted. It counts only before
// the closing "---", or anywhere if the front matter never closes, but only the first bytes are
// read. Missing files and folders give false.
TEST(MapKickoffIsMapSkill, ReadsTheFrontMatter) {
    TestSupport::TempDir folder;
    struct Case {
        std::string text;
        bool expected;
    };
    const Case cases[] = {
        {skillText, true},
        {"---\n  \tname: map \nversion: 1\n", true},  // indented, and the front matter never closes
        {"--- \nname: \"map\"\n---\n", true},
        {"---\nname: mapper\n---\n", false},
        {"---\nname: 'map'\n---\n", false},
        {"---\ntitle: x\n---\nname: map\n", false},
        {"# Map\n---\nname: map\n---\n", false},
        {"", false},
        {"---\n" + std::string(4090, 'x') + "\nname: map\n", false},  // past the bytes read
    };
    for (const auto& item : cases) {
        auto file = folder.path() / "SKILL.md";
        TestSupport::writeFile(file, item.text);
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(MapKickoff::isMapSkill(file), item.expected) << item.text.substr(0, 40);
    }
    EXPECT_FALSE(MapKickoff::isMapSkill(folder.path() / "missing.md"));
    EXPECT_FALSE(MapKickoff::isMapSkill(folder.path()));
}

// A version is two or three dot-separated numbers with no empty piece, prefix or letters,
// optionally followed by a -prerelease or +build suffix. A prerelease orders below its release.
TEST(MapKickoffSemanticVersion, TwoOrThreeNumericPiecesBeforeAnySuffix) {
    for (std::string_view name : {"0.9.2", "1.4", "2.0.1-beta.1", "1.2+build"})
        EXPECT_TRUE(MapKickoff::semanticVersion(name)) << name;
    for (std::string_view name : {"latest", "1", "1.2.3.4", "1..2", "stable-1.2", "v1.2", "1.2a", ""})
        EXPECT_FALSE(MapKickoff::semanticVersion(name)) << name;
    EXPECT_LT(*MapKickoff::semanticVersion("0.9.2"), *MapKickoff::semanticVersion("0.9.10"));
    EXPECT_LT(*MapKickoff::semanticVersion("0.9.10-rc.1"), *MapKickoff::semanticVersion("0.9.10"));
}

}
