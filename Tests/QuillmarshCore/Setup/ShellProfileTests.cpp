/*
 * Tests how the service key is loaded into login shells. This covers picking the profile file for
 * the user's shell, recognising lines that already set the key variable, adding or removing the
 * one marked line that sources a private key file, and writing that key file. Install and
 * uninstall run end to end in a temporary home and are checked with a real login bash, so the
 * tests show the variable reaches a new shell and that removal restores the profile. The cases the
 * code leaves alone are covered too: a profile that sets the variable itself, and a key file that
 * belongs to another org.
 */
#include "QuillmarshCore/Setup/ShellProfile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <set>

#include "Support/TestSupport.h"

namespace {

using namespace ShellProfile;
using TestSupport::readFile;
using TestSupport::TempDir;
using TestSupport::writeFile;

// Fails the test when stat fails, then returns the permission bits.
mode_t modeOf(const std::filesystem::path& path) {
    struct stat info;
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Key used for installs; the tests look for it in the key file and check it never reaches the
// profile.
const SetupSecret shellKey = *SetupSecret::make("pnok_shellKey42");

TEST(ShellProfileChoice, PicksTheLoginShellsFile) {
    std::filesystem::path home = "/home/me";
    // Builds an existence check that reports only the listed paths, so the choice never depends on
    // the real disk.
    auto only = [](std::set<std::string> present) {
        return [present](const std::filesystem::path& path) { return present.contains(path.string()); };
    };
    // bash with an existing .profile uses it, and with none picks .bash_profile with the second
    // field true.
    EXPECT_EQ(profile("/bin/bash", home, std::nullopt, only({"/home/me/.profile"})),
              (ShellProfile::Target{home / ".profile", false}));
    EXPECT_EQ(profile("/usr/local/bin/bash", home, std::nullopt, only({})), (ShellProfile::Target{home / ".bash_profile", true}));
    // An unknown login shell with an existing .zshrc uses it. zsh uses .zshrc under the given
    // folder only when that folder is absolute, and under home otherwise. sh and fish get no
    // profile.
    EXPECT_EQ(profile(std::nullopt, home, std::nullopt, only({"/home/me/.zshrc"})), (ShellProfile::Target{home / ".zshrc", false}));
    EXPECT_EQ(profile("/bin/zsh", home, "/z/dots", only({})), (ShellProfile::Target{"/z/dots/.zshrc", true}));
    EXPECT_EQ(profile("/bin/zsh", home, "relative", only({})), (ShellProfile::Target{home / ".zshrc", true}));
    EXPECT_EQ(profile("/bin/sh", home, std::nullopt, only({})), std::nullopt);
    EXPECT_EQ(profile("/usr/bin/fish", home, std::nullopt, only({})), std::nullopt);
}

TEST(ShellProfileText, LinesThatSetTheVariable) {
    // Plain assignments, bare exports, and declare or typeset with flags all count, even after
    // leading spaces or when followed by another command.
    for (const char* line : {"export PENNOAK_MCP_KEY=abc", "  declare -gx    PENNOAK_MCP_KEY=abc",
                             "PENNOAK_MCP_KEY=abc", "export PENNOAK_MCP_KEY", "typeset -x PENNOAK_MCP_KEY; echo hi"})
        EXPECT_TRUE(setsVariable(line)) << line;
    // A comment, a longer name, csh-style setenv and the application's own marked source line do
    // not count.
    for (const char* line :
         {"# export PENNOAK_MCP_KEY=abc", "export PENNOAK_MCP_KEYS=abc", "setenv PENNOAK_MCP_KEY abc",
          "if [ -f /k ]; then . /k; fi  # Quillmarsh: Pennoak MCP key"})
        EXPECT_FALSE(setsVariable(line)) << line;
}

TEST(ShellProfileText, AppendsReplacesAndRemovesOneMarkedLine) {
    std::filesystem::path keyFile = "/Users/me/Library/Application Support/Q/pennoak-mcp.env";
    // The path is single-quoted so spaces survive, and the trailing marker comment is how the line
    // is found again.
    auto line = sourceLine(keyFile);
    EXPECT_EQ(line, "if [ -f '/Users/me/Library/Application Support/Q/pennoak-mcp.env' ]; then . "
                    "'/Users/me/Library/Application Support/Q/pennoak-mcp.env'; fi  # Quillmarsh: Pennoak MCP key");

    // An empty profile gets just the line, and a non-empty one gets a blank line and then the
    // line; editing the result again changes nothing.
    EXPECT_EQ(edited("", keyFile), (Edit{Edit::Kind::updated, line + "\n"}));
    auto appended = edited("alias ll='ls -l'", keyFile);
    EXPECT_EQ(appended, (Edit{Edit::Kind::updated, "alias ll='ls -l'\n\n" + line + "\n"}));
    EXPECT_EQ(edited(appended.text, keyFile).kind, Edit::Kind::unchanged);
    // When the marked line ends the profile, the blank line before it goes too; in the middle,
    // only the line goes, and a profile without it gives no result.
    EXPECT_EQ(removed(appended.text), "alias ll='ls -l'\n");

    // A marked line pointing at another file is replaced where it stands.
    auto moved = edited("a\nif [ -f /old ]; then . /old; fi  # Quillmarsh: Pennoak MCP key\nb\n", keyFile);
    EXPECT_EQ(moved, (Edit{Edit::Kind::updated, "a\n" + line + "\nb\n"}));
    EXPECT_EQ(removed("a\n\n" + line + "\nb\n"), "a\n\nb\n");
    EXPECT_EQ(removed("a\nb\n"), std::nullopt);
    // A profile that sets the variable itself is reported as theirs and not edited.
    EXPECT_EQ(edited("export PENNOAK_MCP_KEY=mine\n", keyFile).kind, Edit::Kind::theirs);
}

TEST(ShellProfileKeyFile, WrittenPrivatelyAndComparedInItsWrittenForm) {
    TempDir dir;
    auto keyFile = dir / "new/folder/pennoak-mcp.env";
    // The slash and space in the org id are dropped from the org line it writes; missing parent
    // folders are created.
    writeKeyFile(shellKey, "org_1-é/x y", keyFile);
    EXPECT_EQ(readFile(keyFile), "# Written by Quillmarsh: your Pennoak MCP key, for Codex. Readable by you only.\n"
                                 "# org: org_1-éxy\nexport PENNOAK_MCP_KEY='pnok_shellKey42'\n");
    EXPECT_EQ(modeOf(keyFile), 0600u);
    EXPECT_EQ(modeOf(keyFile.parent_path()), 0700u);
    EXPECT_EQ(keyFileOrg(keyFile), "org_1-éxy");
    // The org line is compared in the form it is written in, so an id with other characters still
    // recognises its own file.
    EXPECT_TRUE(keyFileNames(keyFile, "org_1-é/x y"));
    EXPECT_TRUE(syncKey(*SetupSecret::make("pnok_newer"), "org_1-é/x y", keyFile));
    EXPECT_FALSE(syncKey(shellKey, "other", keyFile));
    EXPECT_FALSE(syncKey(shellKey, "org", dir / "missing"));
    EXPECT_NE(readFile(keyFile).find("pnok_newer"), std::string::npos);
}

// Each test works in a temporary home, with a bash login profile path and a key file in a support
// folder.
struct InstallFixture : ::testing::Test {
    TempDir dir;
    std::filesystem::path home = dir.path();
    std::filesystem::path keyFile = dir / "support/pennoak-mcp.env";
    std::filesystem::path profile = dir / ".bash_profile";

    // What a new login bash sees of the variable.
    std::string loginValue() {
        // env -i empties the environment, so only HOME and whatever the login profile loads decide
        // the printed value.
        auto result =
            TestSupport::shell("env -i HOME='" + home.string() + "' /bin/bash -lc 'printf %s \"$PENNOAK_MCP_KEY\"'");
        return result.output;
    }
};

TEST_F(InstallFixture, InstallReachesALoginShellAndUninstallRestoresTheBytes) {
    // The profile lacks a final line feed so the test can show exactly what uninstall restores.
    std::string original = "export PATH=/opt/bin:$PATH\n# no final line feed next";
    writeFile(profile, original);
    ::chmod(profile.c_str(), 0600);
    auto installed = install(shellKey, "org1", keyFile, profile, false);
    EXPECT_EQ(installed.edit.kind, Edit::Kind::updated);
    EXPECT_EQ(loginValue(), "pnok_shellKey42");
    EXPECT_EQ(readFile(profile).find("pnok_"), std::string::npos);  // only the line, never the key
    // An existing profile keeps its 0600 mode through the install.
    EXPECT_EQ(modeOf(profile), 0600u);
    EXPECT_EQ(modeOf(keyFile), 0600u);
    EXPECT_EQ(result(installed, home), "Open a new terminal: ~/.bash_profile now loads your Pennoak key for Codex.");

    uninstall(keyFile, profile);
    EXPECT_EQ(readFile(profile), original + "\n");  // appending ended the last line
    EXPECT_FALSE(std::filesystem::exists(keyFile));
    EXPECT_EQ(loginValue(), "");
}

TEST_F(InstallFixture, ANewProfileIsMadeReadable) {
    install(shellKey, "org1", keyFile, profile, false);
    // A profile the install creates gets 0644, and uninstall leaves it empty rather than deleting
    // it.
    EXPECT_EQ(modeOf(profile), 0644u);
    uninstall(keyFile, profile);
    EXPECT_EQ(readFile(profile), "");
}

TEST_F(InstallFixture, ALinkedProfileStaysALink) {
    auto real = dir / "dotfiles/bash_profile";
    writeFile(real, "echo hi\n");
    // The profile is a symlink into a dotfiles folder.
    std::filesystem::create_symlink(real, profile);
    auto installed = install(shellKey, "org1", keyFile, profile, false);
    // The line goes into the link's target while the link itself stays, and the result names both
    // paths with home shortened.
    EXPECT_TRUE(isLink(profile));
    EXPECT_EQ(installed.linkedTo, real);
    EXPECT_NE(readFile(real).find(std::string(marker)), std::string::npos);
    EXPECT_EQ(result(installed, home),
              "Open a new terminal: ~/.bash_profile now loads your Pennoak key for Codex. Your "
              "~/.bash_profile points to ~/dotfiles/bash_profile, so the line went there (only "
              "the line that loads the key, never the key).");
    uninstall(keyFile, profile);
    EXPECT_TRUE(isLink(profile));
    EXPECT_EQ(readFile(real), "echo hi\n");
}

TEST_F(InstallFixture, LeavesAProfileThatSetsTheVariableAndAnotherOrgsKey) {
    writeFile(profile, "export PENNOAK_MCP_KEY=mine\n");
    // A profile that sets the variable itself is neither edited nor given a key file.
    auto theirs = install(shellKey, "org1", keyFile, profile, false);
    EXPECT_EQ(theirs.edit.kind, Edit::Kind::theirs);
    EXPECT_FALSE(std::filesystem::exists(keyFile));
    EXPECT_EQ(readFile(profile), "export PENNOAK_MCP_KEY=mine\n");
    EXPECT_EQ(result(theirs, home),
              "~/.bash_profile already sets $PENNOAK_MCP_KEY itself, so Quillmarsh left it as it is.");

    std::filesystem::remove(profile);
    // With no profile but a key file for org2, install writes nothing and reports the other org.
    writeKeyFile(*SetupSecret::make("pnok_other"), "org2", keyFile);
    auto other = install(shellKey, "org1", keyFile, profile, false);
    EXPECT_EQ(other.otherOrg, "org2");
    EXPECT_EQ(other.edit, Edit{});  // nothing written, so nothing reads as updated
    EXPECT_FALSE(std::filesystem::exists(profile));
    EXPECT_NE(readFile(keyFile).find("pnok_other"), std::string::npos);
    EXPECT_EQ(result(other, home),
              "Your shell already loads the Pennoak key of another org. Its variable holds one key, so "
              "Quillmarsh left it as it is. Replace it with this org's key?");

    // Passing true in the last argument replaces the other org's key file with this org's.
    auto replaced = install(shellKey, "org1", keyFile, profile, true);
    EXPECT_EQ(replaced.otherOrg, std::nullopt);
    EXPECT_EQ(keyFileOrg(keyFile), "org1");

    writeFile(keyFile, "export PENNOAK_MCP_KEY='x'\n");  // no org line: another org's, unnamed
    EXPECT_EQ(install(shellKey, "org1", keyFile, profile, false).otherOrg, "");
}

TEST(ShellProfileSentences, ShowsPathsInsideHomeShort) {
    // shown shortens a path under home to ~ only on a whole path component, so /home/meat is not
    // inside /home/me. Home itself is shown in full, and a trailing slash on home is ignored.
    EXPECT_EQ(shown("/home/me", "/home/me"), "/home/me");
    EXPECT_EQ(shown("/home/me/.zshrc", "/home/me/"), "~/.zshrc");
    EXPECT_EQ(shown("/home/meat/.zshrc", "/home/me"), "/home/meat/.zshrc");
    // warning shortens both the key file and the profile path in the same way.
    EXPECT_EQ(
        warning("/home/me/.zshrc", "/home/me/s/pennoak-mcp.env", "/home/me"),
        "Quillmarsh will keep your Pennoak key in ~/s/pennoak-mcp.env, readable by you only, and add one line to "
        "~/.zshrc that loads it, so Codex finds $PENNOAK_MCP_KEY in any terminal. The key itself is never written "
        "into ~/.zshrc. Every program your shell starts can read the variable. You can take it out at any time.");
}

}
