/*
 * These tests cover WorktreeSetup: the pending marker, prepare, copyFiles, and the generated shell
 * script. prepare reads .pennoak/quillmarsh.json from the worktree, or a harness when one is
 * given. It copies the listed files from the main checkout right away and picks a port. It returns
 * the environment and a script, or no script when nothing is left to run. The script prints notes,
 * runs each command through a small run helper, stops on the first failure, and removes the marker
 * only on success. The tests run the scripts under dash and bash, compare output exactly, and
 * check each script with shellcheck.
 */
#include "QuillmarshCore/Worktrees/WorktreeSetup.h"

#include "Platform/Text.h"
#include "QuillmarshCore/Git/Git.h"
#include "QuillmarshCore/Harness/WorktreeConfig.h"

#include <gtest/gtest.h>

#include "QuillmarshCore/Git/GitFixtures.h"
#include "QuillmarshCore/ScriptRunner.h"

namespace {

using GitFixtures::Repository;
using ScriptRunner::runScript;
using WorktreeSetup::Copies;
using WorktreeSetup::Failure;
namespace fs = std::filesystem;

// A repository with one linked worktree, marked pending as a new worktree is.
struct NewWorktree {
    // Each fixture owns its own repository, so the worktree and its marker are thrown away with
    // it.
    Repository repo;
    // The worktree "wt" is a sibling of the repository folder, on a new branch "work".
    fs::path worktree = repo.dir().path() / "wt";
    // The config file is written inside the worktree, and then the worktree is marked pending just
    // as a fresh one would be.
    explicit NewWorktree(const std::string& config = "") {
        repo.run("git worktree add -q ../wt -b work");
        if (!config.empty()) TestSupport::writeFile(worktree / ".pennoak/quillmarsh.json", config);
        WorktreeSetup::markPending(worktree);
    }
    fs::path marker() const { return Git::gitDirectory(worktree) / "quillmarsh-setup-pending"; }
    // The main checkout's path is passed as the source for copies, and notes are printed before
    // anything else in the script.
    std::optional<Launch::Setup> prepare(const std::optional<Harness>& harness = std::nullopt,
                                         std::vector<std::string> notes = {}) const {
        return WorktreeSetup::prepare(worktree, repo.path(), harness, std::move(notes));
    }
};

TEST(WorktreeSetupPrepare, CopiesRunsOnceUnderDashAndBashAndKeepsThePort) {
    for (std::string shell : {"dash", "bash"}) {
        // One copy entry exists and one doesn't. The one command prints $PWD to show it runs in
        // the worktree. The port range 3000 to 3009 is exported under APP_PORT.
        NewWorktree place(R"({"copy": [".env", "absent.txt"], "setup": ["printf 'ran %s\\n' \"$PWD\""],)"
                          R"( "port": {"from": 3000, "to": 3009, "env": "APP_PORT"}})");
        place.repo.write(".env", "SECRET=1\n");
        EXPECT_FALSE(place.marker().parent_path().string().starts_with(place.worktree.string()));
        ASSERT_TRUE(fs::exists(place.marker()));

        auto setup = place.prepare();
        ASSERT_TRUE(setup && setup->script);
        auto port = setup->environment.at("APP_PORT");
        // The copy is already done when prepare returns, before the script runs.
        EXPECT_EQ(TestSupport::readFile(place.worktree / ".env"), "SECRET=1\n");
        // The command is wrapped in single quotes, and each quote inside it becomes '\'' so the
        // shell reads the command back unchanged.
        EXPECT_NE(setup->script->find("run 'printf '\\''ran %s\\n'\\'' \"$PWD\"'\n"), std::string::npos)
            << *setup->script;

        auto ran = runScript(shell, *setup->script, place.worktree);
        EXPECT_EQ(ran.status, 0) << ran.output;
        // The expected output order is: the source line, the port, the copies made, the missing
        // copies, each command echoed after "$ " with its output, and the closing line.
        std::string expected = "Quillmarsh: setting up this worktree from .pennoak/quillmarsh.json\n"
                               "APP_PORT=" +
                               port +
                               " is this worktree's port.\n"
                               "Copied .env from the main checkout.\n"
                               "Not in the main checkout, so not copied: absent.txt\n"
                               "\n$ printf 'ran %s\\n' \"$PWD\"\n"
                               "ran " +
                               place.worktree.string() +
                               "\n"
                               "\nSetup finished.\n";
        EXPECT_EQ(ran.output, expected) << shell;
        // The marker is gone after a successful run, so the next prepare only returns the port.
        EXPECT_FALSE(fs::exists(place.marker()));

        // Done once: the next session gets the same port and nothing else.
        EXPECT_EQ(place.prepare(), (Launch::Setup{{{"APP_PORT", port}}, std::nullopt}));
    }
}

// The middle command exits 7. The copied .env file is used later to check what a second
// preparation does.
TEST(WorktreeSetupPrepare, AFailingCommandStopsWithItsStatusAndLeavesTheMarker) {
    NewWorktree place(R"({"copy": [".env"], "setup": ["true", "exit 7", "echo never"]})");
    place.repo.write(".env", "A=1\n");
    auto setup = place.prepare();
    ASSERT_TRUE(setup && setup->script);
    // No port is configured, so no variable is exported.
    EXPECT_TRUE(setup->environment.empty());
    for (std::string shell : {"dash", "bash"}) {
        auto ran = runScript(shell, *setup->script, place.worktree);
        // The script's exit status is the failing command's status.
        EXPECT_EQ(ran.status, 7);
        EXPECT_TRUE(ran.output.ends_with("\n$ exit 7\n\nSetup stopped: that command failed (exit 7). The agent was not "
                                         "started. Choose Work on this again to run setup again.\n"))
            << ran.output;
        // "echo never" comes after the failure and is never run.
        EXPECT_EQ(ran.output.find("never"), std::string::npos);
        // The marker stays, so the next preparation does the setup again.
        EXPECT_TRUE(fs::exists(place.marker()));
    }
    // The next preparation keeps the file already there and runs every command again.
    TestSupport::writeFile(place.worktree / ".env", "edited\n");
    auto again = place.prepare();
    ASSERT_TRUE(again && again->script);
    // .env already exists in the worktree, so it is neither copied over nor reported as copied.
    EXPECT_EQ(again->script->find("Copied"), std::string::npos);
    EXPECT_NE(again->script->find("run 'true'\nrun 'exit 7'\n"), std::string::npos);
    // The edited file keeps its contents, which shows copies never overwrite the destination.
    EXPECT_EQ(TestSupport::readFile(place.worktree / ".env"), "edited\n");
}

TEST(WorktreeSetupPrepare, NothingToDoClearsTheMarkerWithoutAScript) {
    // A port range with a single value and no env name gives PORT=4100. With nothing to run, there
    // is no script and the marker is cleared at once.
    NewWorktree asksNothing(R"({"port": {"from": 4100, "to": 4100}})");
    EXPECT_EQ(asksNothing.prepare(), (Launch::Setup{{{"PORT", "4100"}}, std::nullopt}));
    EXPECT_FALSE(fs::exists(asksNothing.marker()));

    // With no config file at all, the result is empty and the marker is still cleared.
    NewWorktree noFile;
    EXPECT_EQ(noFile.prepare(), std::nullopt);
    EXPECT_FALSE(fs::exists(noFile.marker()));

    // Only missing copies: the script still tells so and finishes.
    NewWorktree onlyMissing(R"({"copy": ["gone.txt"]})");
    auto setup = onlyMissing.prepare();
    ASSERT_TRUE(setup && setup->script);
    // With no commands, the run helper isn't defined in the script.
    EXPECT_EQ(setup->script->find("run()"), std::string::npos);
    auto ran = runScript("dash", *setup->script, onlyMissing.worktree);
    EXPECT_EQ(ran.status, 0);
    EXPECT_NE(ran.output.find("Not in the main checkout, so not copied: gone.txt\n"), std::string::npos);
    EXPECT_TRUE(ran.output.ends_with("\nSetup finished.\n"));
    EXPECT_FALSE(fs::exists(onlyMissing.marker()));

    // An invalid file ends the call even with a harness.
    NewWorktree invalid("[1]");
    EXPECT_THROW(invalid.prepare(Harness{}), WorktreeConfig::Invalid);
}

// The harness replaces the config's setup commands and port. The config's copy list is still used.
TEST(WorktreeSetupPrepare, AHarnessTakesOverSetupAndPortFromTheConfigurationFile) {
    NewWorktree place(R"({"copy": [".env"], "setup": ["echo config"], "port": {"from": 3000, "to": 3009}})");
    place.repo.write(".env", "A=1\n");
    Harness harness;
    // The command prints "bash" only when BASH_VERSION is set, which shows which shell runs the
    // harness commands.
    harness.setup = {"echo \"run by ${BASH_VERSION:+bash}\""};
    // This folder doesn't exist, so PATH is not changed and no prepend variable is exported.
    harness.pathPrepend = "/nowhere/bin";
    auto setup = place.prepare(harness, {"origin couldn't be reached, so branches and the base are as they were last "
                                         "fetched."});
    ASSERT_TRUE(setup && setup->script);
    int port = std::stoi(setup->environment.at("JOB_PORT"));
    // Harness ports are even offsets from 4500 up to 4998. For example, 4500 and 4502 pass but
    // 4501 fails, because each port's next number is kept for a reviewer.
    EXPECT_TRUE(port >= 4500 && port <= 4998 && (port - 4500) % 2 == 0) << port;
    // The config's own port settings are ignored, so PORT is absent.
    EXPECT_FALSE(setup->environment.contains("PORT"));
    EXPECT_FALSE(setup->environment.contains("QUILLMARSH_PATH_PREPEND"));
    EXPECT_EQ(setup->script->find("PATH="), std::string::npos);

    // The script runs under dash, yet the output says "run by bash". So harness commands are run
    // with bash whatever shell runs the script.
    auto ran = runScript("dash", *setup->script, place.worktree);
    EXPECT_EQ(ran.status, 0) << ran.output;
    EXPECT_EQ(ran.output,
              "Quillmarsh: setting up this worktree from .pennoak/harness/harness.yaml\n"
              "origin couldn't be reached, so branches and the base are as they were last fetched.\n"
              "JOB_PORT=" +
                  std::to_string(port) + " is this worktree's port; " + std::to_string(port + 1) +
                  " is kept for a reviewer.\n"
                  "toolchain.path_prepend (/nowhere/bin) isn't a folder on this Mac, so PATH is left as it is.\n"
                  "Copied .env from the main checkout.\n"
                  ".pennoak/quillmarsh.json also has \u201Csetup\u201D and \u201Cport\u201D: not used, because this "
                  "repository has a harness (.pennoak/harness/harness.yaml) and setup and the port come from there.\n"
                  "\n$ echo \"run by ${BASH_VERSION:+bash}\"\nrun by bash\n"
                  "\nSetup finished.\n");

    // A folder that exists goes first on PATH, for the script and the agent.
    NewWorktree second;
    // The second repository's folder exists, so it is prepended to PATH.
    harness.pathPrepend = second.repo.dir().path().string();
    harness.setup = {"echo \"$PATH\" | cut -d: -f1"};
    // No notes are passed, so the script's output starts with its source line.
    auto withPath = second.prepare(harness);
    ASSERT_TRUE(withPath && withPath->script);
    // The folder is also exported as QUILLMARSH_PATH_PREPEND, so the agent gets the same PATH.
    EXPECT_EQ(withPath->environment.at("QUILLMARSH_PATH_PREPEND"), second.repo.dir().path().string());
    auto shown = runScript("bash", *withPath->script, second.worktree);
    // The command prints the first PATH entry, which is the prepended folder.
    EXPECT_NE(shown.output.find("\n" + second.repo.dir().path().string() + "\n"), std::string::npos) << shown.output;
}

// copyFiles must not read outside the checkout or write outside the worktree. Paths that pass
// through links are checked, and each case must throw the listed Failure.
TEST(WorktreeSetupCopy, NeverReadsOrWritesOutsideItsTwoFolders) {
    Repository repo;
    repo.run("git worktree add -q ../wt -b work");
    fs::path worktree = repo.dir().path() / "wt";
    fs::path outside = repo.dir().path() / "outside";
    fs::create_directories(outside);
    TestSupport::writeFile(outside / "secret", "outside\n");
    // This link in the checkout points to an absolute path outside it.
    fs::create_symlink("/etc/passwd", repo.path() / "passwd-link");
    repo.write("config/local.json", "{}");
    repo.write("inside.txt", "in\n");
    fs::create_symlink("inside.txt", repo.path() / "inner-link");
    fs::create_directories(repo.path() / "folder");

    // Each case's arrange step runs just before its copy. The cases share one worktree, so each
    // step builds on the one before it.
    struct Case {
        std::string entry;
        std::function<void()> arrange;
        std::optional<Failure> failure;
    };
    // In order, the cases are: a link leaving the checkout; "config" in the worktree being a plain
    // file; "config" replaced by a link to a folder outside; and an entry that is a folder.
    const Case cases[] = {
        {"passwd-link", [] {}, Failure::copyEscapes("passwd-link", "checkout")},
        {"config/local.json", [&] { TestSupport::writeFile(worktree / "config", "a file"); },
         Failure::copyEscapes("config/local.json", "worktree")},
        {"config/local.json",
         [&] {
             // The file from the previous case has to be removed before a link can take the name
             // "config".
             fs::remove(worktree / "config");
             fs::create_directory_symlink(outside, worktree / "config");
         },
         Failure::copyEscapes("config/local.json", "worktree")},
        {"folder", [] {}, Failure::copyNotAFile("folder")},
    };
    // Reaching ADD_FAILURE means the entry was copied even though it should have been refused.
    for (const auto& c : cases) {
        c.arrange();
        try {
            WorktreeSetup::copyFiles({c.entry}, repo.path(), worktree);
            ADD_FAILURE() << c.entry << " was copied";
        } catch (const Failure& failure) { EXPECT_EQ(failure, *c.failure); }
    }
    // Nothing was written through the "config" link into the outside folder.
    EXPECT_FALSE(fs::exists(outside / "local.json"));
    // The failure's message quotes the entry and names the side, checkout or worktree, that the
    // link leaves.
    EXPECT_STREQ(Failure::copyEscapes("passwd-link", "checkout").what(),
                 ".pennoak/quillmarsh.json: \u201Cpasswd-link\u201D leads outside the checkout through a link, so it "
                 "wasn't copied.");

    // A link at the destination is kept, never written through; a link inside the checkout is followed.
    fs::create_symlink(outside / "secret", worktree / "inside.txt");
    // The three lists are: copied, already present at the destination, and missing from the
    // checkout. inside.txt counts as present because a link now sits at its destination.
    EXPECT_EQ(
        WorktreeSetup::copyFiles({"inside.txt", "inner-link", "nothing", "dir/inside.txt"}, repo.path(), worktree),
        (Copies{{"inner-link"}, {"inside.txt"}, {"nothing", "dir/inside.txt"}}));
    EXPECT_EQ(TestSupport::readFile(outside / "secret"), "outside\n");
    // The link inside the checkout is followed, and its target's contents land in the worktree.
    EXPECT_EQ(TestSupport::readFile(worktree / "inner-link"), "in\n");
    // An entry that climbs out with ".." is a config error (Invalid), not a copy Failure.
    EXPECT_THROW(WorktreeSetup::copyFiles({"../x"}, repo.path(), worktree), WorktreeConfig::Invalid);
    // When the checkout and the worktree are the same folder, nothing is copied or reported.
    EXPECT_EQ(WorktreeSetup::copyFiles({"inside.txt"}, repo.path(), repo.path()), Copies{});
}

// The arguments are, in order: commands, notes, marker path, source name, the shell for commands,
// and an optional folder to prepend to PATH. Every value, including paths with quotes and spaces,
// has to come out quoted.
TEST(WorktreeSetupScript, QuotesEveryValueAndPassesShellcheck) {
    auto text = WorktreeSetup::script({"echo 'hi'", "npm ci"}, {"it's noted"}, "/tmp/o'dd/quillmarsh-setup-pending",
                                      ".pennoak/quillmarsh.json", "/bin/sh", "/opt/my tools");
    EXPECT_NE(text.find("\nrun 'echo '\\''hi'\\'''\nrun 'npm ci'\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nprintf '%s\\n' 'it'\\''s noted'\n"), std::string::npos);
    EXPECT_NE(text.find("\nPATH='/opt/my tools':\"$PATH\"\nexport PATH\n"), std::string::npos);
    // The run helper passes each command as one argument to the chosen shell's -c.
    EXPECT_NE(text.find("\n  /bin/sh -c \"$1\"\n"), std::string::npos);
    // The marker removal and the closing message are the last two lines, so both come only after
    // every command has passed.
    EXPECT_TRUE(
        text.ends_with("\nrm -f '/tmp/o'\\''dd/quillmarsh-setup-pending'\nprintf '\\n%s\\n' 'Setup finished.'\n"));
    // An empty string from shellcheck means it found nothing.
    EXPECT_EQ(ScriptRunner::shellcheck(text), "");
    // The smallest script, with no commands, notes or PATH, must also pass shellcheck.
    EXPECT_EQ(ScriptRunner::shellcheck(WorktreeSetup::script({}, {}, "/m", "s", "bash", std::nullopt)), "");
}

// A line break in any value would end its line of the script and run the rest as a command; each
// value stays on its one line, and the shell still gets it whole.
TEST(WorktreeSetupScript, LineBreaksInValuesStayOnTheirLine) {
    TestSupport::TempDir dir;
    // Each kind of line break is tried in turn. Each value is given one break followed by a touch
    // command that must never run.
    const std::string breaks[] = {"\n", "\r", "\r\n"};
    for (const auto& lineBreak : breaks)
        for (const auto* shell : {"dash", "bash"}) {
            SCOPED_TRACE(std::string(shell) + " " + Text::escapedControls(lineBreak));
            fs::remove_all(dir / "out");
            // The marker's file name itself contains the break, so deleting it tests the quoting
            // of the rm line.
            auto marker = dir / ("m" + lineBreak + "touch pwned-marker");
            TestSupport::writeFile(marker, "");
            // The command has two lines, and the note, source and PATH folder each carry a break
            // and a touch command.
            auto text = WorktreeSetup::script({"printf x > out" + lineBreak + "printf y >> out" + lineBreak},
                                              {"note" + lineBreak + "touch pwned-note"}, marker,
                                              "s" + lineBreak + "touch pwned-source", "/bin/sh",
                                              "/opt" + lineBreak + "touch pwned-path");
            // The plain script with the same shape gives the baseline line count.
            auto plain = WorktreeSetup::script({"printf x > out"}, {"note"}, dir / "m", "s", "/bin/sh", "/opt");
            auto lines = [](const std::string& script) { return std::count(script.begin(), script.end(), '\n'); };
            EXPECT_LE(lines(text), lines(plain) + 2) << text;  // at most the two line-break constants
            // No raw carriage return is left in the script text.
            EXPECT_EQ(text.find('\r'), std::string::npos);
            EXPECT_EQ(ScriptRunner::shellcheck(text), "");

            auto ran = runScript(shell, text, dir.path());
            EXPECT_EQ(ran.status, 0) << ran.output;
            // The note is printed with its break intact, so the value reaches the shell whole.
            EXPECT_NE(ran.output.find("\nnote" + lineBreak + "touch pwned-note\n"), std::string::npos) << ran.output;
            // The "xy" output is only checked for "\n", the one break the shell reads as
            // separating the two printf commands.
            if (lineBreak == "\n") {
                EXPECT_EQ(TestSupport::readFile(dir / "out"), "xy");
            }
            // The marker is removed despite its odd name.
            EXPECT_FALSE(fs::exists(marker));
            // None of the touch commands hidden in the values ran.
            for (const auto* name : {"pwned-marker", "pwned-note", "pwned-source", "pwned-path"})
                EXPECT_FALSE(fs::exists(dir / name)) << name;
        }
}

}
