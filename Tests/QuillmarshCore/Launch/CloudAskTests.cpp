/*
 * Tests the hand-over to a cloud session from both ends: the shell script an agent runs to ask,
 * and the CloudAsk functions that read the request, answer it and mark a session as starting.
 * HandOver builds a git checkout on branch feat, pushed to a bare origin, and writes the script
 * into a session folder; the script runs under dash and bash from that checkout. The script writes
 * cloud-request, waits, and prints cloud-answer once CloudAsk::answer writes it. So a test that
 * starts it waiting must answer before draining and closing the pipe. The file tests pin how
 * pending, read and started treat age, markers, links and odd files, and the text of answers and
 * hand-over notes.
 */
#include "QuillmarshCore/Launch/CloudAsk.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>

#include "../Cloud/CloudFixtures.h"
#include "../Git/GitFixtures.h"
#include "Platform/Files.h"
#include "Support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using GitFixtures::Repository;
using TestSupport::shell;

// Tests pass only valid timestamps; a failed parse would dereference an empty optional.
Date at(const char* text) { return *Iso8601::parse(text); }

// Sets both access and modification times to the given instant, split from milliseconds into
// seconds and nanoseconds: 1,500 ms becomes 1 s and 500,000,000 ns.
void setModified(const fs::path& file, Date when) {
    auto milliseconds = when.time_since_epoch().count();
    const struct timespec times[2] = {{milliseconds / 1000, (milliseconds % 1000) * 1'000'000},
                                      {milliseconds / 1000, (milliseconds % 1000) * 1'000'000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// A repository on branch feat pushed to a bare origin, and the agent's session folder with the script.
struct HandOver {
    Repository repo;
    // Declared after repo, so it is initialised once the repository exists and can use its folder.
    fs::path session = repo.dir().path() / "session";
    // Leaves the checkout clean, on a branch with an upstream and level with origin, which the
    // script's checks require before it asks.
    HandOver() {
        repo.addBareOrigin();
        repo.run("git checkout -q -b feat && git commit -q --allow-empty -m work && git push -q -u origin feat");
        fs::create_directories(session);
        Files::writeAtomically(CloudAsk::scriptFile(session), CloudAsk::script);
    }
    // Starts the script asking and reads its first line: the request is in place once it is printed.
    FILE* startAsking(const std::string& shellPath, const std::string& arguments) const {
        // Paths are single-quoted here but the arguments go in raw, so callers quote them for the
        // shell themselves. stderr is merged so refusals are read too.
        FILE* script = ::popen(("cd '" + repo.path().string() + "' && " + shellPath + " '" +
                                CloudAsk::scriptFile(session).string() + "' " + arguments + " 2>&1")
                                   .c_str(),
                               "r");
        char line[512];
        // The pipe stays open on return: the script is still waiting, and the caller has to
        // answer, read to the end and pclose it.
        if (!script || !std::fgets(line, sizeof line, script)) ADD_FAILURE() << "the script printed nothing";
        else EXPECT_STREQ(line, "Asked. The person answers in Quillmarsh; waiting for them.\n");
        return script;
    }
    // Runs the script to completion, so it suits only refusals and --status, which end without
    // waiting.
    TestSupport::ShellResult ask(const std::string& shellPath, const std::string& arguments) const {
        return shell("cd '" + repo.path().string() + "' && " + shellPath + " '" +
                     CloudAsk::scriptFile(session).string() + "' " + arguments + " 2>&1");
    }
};

TEST(CloudAskScript, RefusesWhatACloudSessionCouldNotContinueAndWritesNothing) {
    // Each shell runs the same cases: a missing argument exits 2 and each refusal about the
    // repository exits 1.
    for (std::string sh : {"/bin/dash", "/bin/bash"}) {
        SCOPED_TRACE(sh);
        struct Case {
            std::string name, setup, arguments;
            int status;
            std::string printed;
        };
        const Case cases[] = {
            {"no argument", "", "", 2,
             "Say why: one argument, a few sentences on why this Mac can't finish the work and where it stands. "
             "Nothing was asked.\n"},
            {"a modified tracked file", "echo x > tracked && git add tracked && git commit -qm t && git push -q && "
                                        "echo y > tracked",
             "'disk full'", 1,
             "Commit your work first: a cloud session sees only what is on GitHub, and git status shows changes that "
             "aren't committed. Then push, and ask again. Nothing was asked.\n"},
            {"behind origin's copy", "git commit -q --allow-empty -m more && git push -q && git reset -q --hard HEAD~1",
             "'disk full'", 1,
             "Push first: a cloud session sees only what is on GitHub, and origin doesn't have this branch as it is "
             "here. Run: git push -u origin feat   Then ask again. Nothing was asked.\n"},
            {"not on a branch", "git checkout -q --detach", "'disk full'", 1,
             "This folder isn't on a branch of a git repository, so there is nothing a cloud session could continue. "
             "Nothing was asked.\n"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            HandOver handOver;
            // The behind case pushes a commit and then resets the local branch before it. The
            // branch then differs from origin's without having anything unpushed, and the script
            // still refuses.
            if (!c.setup.empty()) handOver.repo.run(c.setup);
            auto result = handOver.ask(sh, c.arguments);
            EXPECT_EQ(result.status, c.status);
            EXPECT_EQ(result.output, c.printed);
            // No refusal leaves the request or its temporary file behind.
            EXPECT_FALSE(fs::exists(handOver.session / "cloud-request"));
            EXPECT_FALSE(fs::exists(handOver.session / "cloud-request.tmp"));
        }
    }
}

TEST(CloudAskScript, PrintsTheAnswerGivenWhileItWaitsAndRepeatsItOnStatus) {
    for (std::string sh : {"/bin/dash", "/bin/bash"}) {
        SCOPED_TRACE(sh);
        HandOver handOver;
        // An answer left from an earlier ask must not be printed as the reply to this one.
        Files::writeAtomically(handOver.session / "cloud-answer", "an old answer\n");
        FILE* script = handOver.startAsking(sh, "'Out of disk.'");
        ASSERT_NE(script, nullptr);
        char line[512];
        // The old answer went before the request came.
        EXPECT_FALSE(fs::exists(handOver.session / "cloud-answer"));
        auto request = CloudAsk::read(handOver.session);
        ASSERT_TRUE(request);
        // The shell removed the single quotes, and the note arrives as the bare text.
        EXPECT_EQ(request->note, "Out of disk.");

        CloudAsk::answer(handOver.session, CloudAsk::Answer::declined());
        std::string rest;
        while (std::fgets(line, sizeof line, script)) rest += line;
        EXPECT_EQ(::pclose(script), 0);
        const std::string declined = CloudAsk::Answer::declined().text() + "\n";
        EXPECT_EQ(rest, declined);
        // The request is removed once answered, while the answer stays for --status.
        EXPECT_FALSE(fs::exists(handOver.session / "cloud-request"));

        auto again = handOver.ask(sh, "--status");
        EXPECT_EQ(again.status, 0);
        EXPECT_EQ(again.output, declined);
    }
}

TEST(CloudAskScript, StatusWithNothingAskedSaysSo) {
    HandOver handOver;
    auto result = handOver.ask("/bin/sh", "--status");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "Nothing is being asked.\n");
}

TEST(CloudAskScript, KeepsTheFirst4000BytesAndReadRepairsACutCharacter) {
    HandOver handOver;
    // 3999 bytes, then "é" cut in two by the limit, then more.
    const std::string reason = std::string(3999, 'a') + "\xC3\xA9" + std::string(999, 'b');
    handOver.repo.write("reason", reason);
    // Command substitution inside double quotes hands the script one argument.
    FILE* script = handOver.startAsking("/bin/sh", "\"$(cat reason)\"");
    ASSERT_NE(script, nullptr);
    // The script cuts by bytes, leaving the lone first byte of "é" on disk.
    EXPECT_EQ(TestSupport::readFile(handOver.session / "cloud-request"), reason.substr(0, 4000));
    auto request = CloudAsk::read(handOver.session);
    ASSERT_TRUE(request);
    // read replaces the cut sequence with one U+FFFD.
    EXPECT_EQ(request->note, std::string(3999, 'a') + "\uFFFD");
    CloudAsk::answer(handOver.session, CloudAsk::Answer::declined());  // lets the waiting script end
    char line[512];
    // Draining to end of file lets pclose report the script's exit status.
    while (std::fgets(line, sizeof line, script)) {
    }
    EXPECT_EQ(::pclose(script), 0);
}

TEST(CloudAskScript, PassesShellcheck) {
    TestSupport::TempDir temp;
    TestSupport::writeFile(temp / "to-cloud.sh", std::string(CloudAsk::script));
    // Shellcheck checks the script as POSIX sh, reporting warnings and errors only.
    auto result = shell("shellcheck --severity=warning -s sh '" + (temp / "to-cloud.sh").string() + "' 2>&1");
    EXPECT_EQ(result.status, 0) << result.output;
}

TEST(CloudAskFiles, PendingKeepsADayOldRequestAndDropsAnOlderOneUnlessItIsStarting) {
    const Date now = at("2026-03-06T10:00:00Z");
    struct Case {
        std::string name;
        std::chrono::seconds age;
        std::optional<std::string> marker;
        bool pending;
    };
    // A request exactly a day old is kept, and one a second older is deleted unless cloud-started
    // holds a UUID. The upper-case UUID with a line feed counts; a plain word does not.
    const Case cases[] = {
        {"exactly a day", std::chrono::seconds(86'400), std::nullopt, true},
        {"a second more", std::chrono::seconds(86'401), std::nullopt, false},
        {"a second more, starting", std::chrono::seconds(86'401), "0E1F2A3B-4C5D-4E6F-8A9B-0C1D2E3F4A5B\n", true},
        {"a second more, a marker of no UUID", std::chrono::seconds(86'401), "pane", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::TempDir folder;
        TestSupport::writeFile(folder / "cloud-request", "  No memory left.\n");
        setModified(folder / "cloud-request", now - c.age);
        if (c.marker) TestSupport::writeFile(folder / "cloud-started", *c.marker);
        // The note comes back trimmed of surrounding spaces and line feeds, dated by the file's
        // modification time.
        auto request = CloudAsk::pending(folder.path(), now);
        EXPECT_EQ(request.has_value(), c.pending);
        // A stale request is removed from disk, not just ignored.
        EXPECT_EQ(fs::exists(folder / "cloud-request"), c.pending);
        if (request) {
            EXPECT_EQ(*request, (CloudAsk::Request{"No memory left.", now - c.age}));
        }
    }
}

TEST(CloudAskFiles, ReadsNothingFromWhatIsNoRegularFileOfItsOwn) {
    TestSupport::TempDir folder;
    TestSupport::writeFile(folder / "secret", "the person's own file");
    // Both names are symlinks to a regular file, and neither is followed.
    fs::create_symlink(folder / "secret", folder / "cloud-request");
    fs::create_symlink(folder / "secret", folder / "cloud-started");
    EXPECT_EQ(CloudAsk::read(folder.path()), std::nullopt);
    EXPECT_EQ(CloudAsk::started(folder.path()), std::nullopt);

    for (auto stranger : TestSupport::strangers) {
        // A huge regular file is no stranger to `read`, which takes only its first bytes; the
        // marker, which is never that long, refuses it.
        if (stranger == TestSupport::Stranger::hugeSparseFile) continue;
        SCOPED_TRACE(TestSupport::describe(stranger));
        // Each stranger replaces whatever the previous one left in both places.
        TestSupport::place(stranger, folder / "cloud-request");
        TestSupport::place(stranger, folder / "cloud-started");
        EXPECT_EQ(CloudAsk::pending(folder.path(), Iso8601::now()), std::nullopt);
        EXPECT_EQ(CloudAsk::started(folder.path()), std::nullopt);
    }

    TestSupport::writeFile(folder / "blank", " \n\n ");
    // Whatever the last stranger left is removed before the blank request takes its place.
    fs::remove_all(folder / "cloud-request");
    fs::rename(folder / "blank", folder / "cloud-request");
    // A request of only whitespace asks nothing, and is left in place.
    EXPECT_EQ(CloudAsk::pending(folder.path(), Iso8601::now()), std::nullopt);
    EXPECT_TRUE(fs::exists(folder / "cloud-request"));  // nothing asked, nothing removed
}

TEST(CloudAskFiles, MarksTheStartingPaneAndAnswersEvenWithoutARequest) {
    TestSupport::TempDir folder;
    // The marker is written in upper case without a line feed, whatever case the UUID was given
    // in.
    CloudAsk::markStarted(folder.path(), "0e1f2a3b-4c5d-4e6f-8a9b-0c1d2e3f4a5b");
    EXPECT_EQ(TestSupport::readFile(folder / "cloud-started"), "0E1F2A3B-4C5D-4E6F-8A9B-0C1D2E3F4A5B");
    EXPECT_EQ(CloudAsk::started(folder.path()), "0E1F2A3B-4C5D-4E6F-8A9B-0C1D2E3F4A5B");

    CloudAsk::answer(folder.path(),
                     CloudAsk::Answer::started(*Url::parse("https://claude.ai/code/session_ab"), "feat/kep-12", 12));
    // Answering that a session started clears the starting marker.
    EXPECT_FALSE(fs::exists(folder / "cloud-started"));
    const auto answer = TestSupport::readFile(folder / "cloud-answer");
    // The answer is checked against the stored golden file and against the literal text below.
    EXPECT_EQ(answer, CloudFixtures::golden("answer-started.txt", answer));
    EXPECT_EQ(answer,
              "Started: a Claude Code cloud session is continuing this log on the branch `feat/kep-12`, from what you "
              "pushed.\nIts page: https://claude.ai/code/session_ab\nFrom now on that branch is the cloud session's. "
              "Don't commit to it or push it from here unless the person asks; tell the person it was handed over, "
              "with that link, and stop.\nTo tell the cloud session something, use Pennoak's send_message with to: "
              "\"me\" and item: 12. It reads the message on its next Pennoak call, and can answer the same way.\n");
    // A failure answer embeds the given reason between fixed sentences.
    EXPECT_EQ(CloudAsk::Answer::failed("No GitHub.").text(),
              "The cloud session couldn't be started. No GitHub. Nothing was handed over: tell the person, and carry "
              "on here if you can.");
}

TEST(CloudAskFiles, HandoverQuotesEveryLineOfTheNote) {
    auto section = CloudAsk::handover("a\n\nb", 7);
    EXPECT_EQ(section, CloudFixtures::golden("handover.md", section));
    // The blank line in the note becomes "> ", so the quote isn't broken by it.
    EXPECT_NE(section.find("\n\n> a\n> \n> b\n\n"), std::string::npos) << section;
    EXPECT_TRUE(section.starts_with("\n## Handed over from the person's Mac\n"));
    EXPECT_TRUE(section.ends_with("item: 7; it reads the message on its next Pennoak call.\n"));
}

// A carriage return ends a line in Markdown too: what follows one must stay inside the quote.
TEST(CloudAskFiles, HandoverQuotesLinesEndedByCarriageReturns) {
    // Each CR, each LF and each CR LF pair ends one line. LF then CR is two breaks and leaves an
    // empty quoted line, and a trailing CR leaves one at the end.
    struct Case {
        std::string note, quoted;
    };
    const Case cases[] = {
        {"a\rb", "> a\n> b"},
        {"a\r\nb", "> a\n> b"},
        {"a\r\rb", "> a\n> \n> b"},
        {"a\n\rb", "> a\n> \n> b"},
        {"a\r\n\r\nb\r", "> a\n> \n> b\n> "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        auto section = CloudAsk::handover(c.note, 7);
        EXPECT_NE(section.find("\n\n" + c.quoted + "\n\n"), std::string::npos) << section;
        // No carriage return is left anywhere in the section.
        EXPECT_EQ(section.find('\r'), std::string::npos);
    }
}

}
