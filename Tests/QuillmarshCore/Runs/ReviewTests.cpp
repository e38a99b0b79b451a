/*
 * Tests the reviewer side of a run. Review::Facts::read gathers the port, the harness folder, the
 * review file and the verdicts from a worktree and an environment. Review::brief renders an item's
 * detail plus those facts as text, checked against golden files. Review::plan turns the same
 * inputs into session files, a command and an environment for the reviewer agent, and
 * Review::overrides lists the variables that session sets.
 */
#include "QuillmarshCore/Runs/Review.h"

#include "PennoakCore/ModelSamples.h"
#include "Platform/Text.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

namespace fs = std::filesystem;
using Environment = std::map<std::string, std::string>;

// QM_FIXTURES is a macro holding the fixtures folder; the goldens sit in its Review subfolder.
const fs::path goldens = fs::path(QM_FIXTURES) / "Review";

// The golden file's text; with QM_WRITE_GOLDENS set the file is written from `actual` first.
std::string golden(const std::string& name, const std::string& actual) {
    // With QM_WRITE_GOLDENS set, the file is rewritten from the current output, so that comparison
    // passes by construction; unset, the output is held to the stored text.
    if (std::getenv("QM_WRITE_GOLDENS")) TestSupport::writeFile(goldens / name, actual);
    return TestSupport::readFile(goldens / name);
}

Pennoak::ItemDetail detail() { return Json::decode<Pennoak::ItemDetail>(ModelSamples::item()); }

Pennoak::Note note(int index, const char* at) {
    // The index gives each note its own id, author and body, so the golden shows which notes
    // appear and in what order.
    return Pennoak::Note{"n" + std::to_string(index), "Person " + std::to_string(index),
                         "\n  Note " + std::to_string(index) + " body.\n", *Iso8601::parse(at)};
}

TEST(ReviewFacts, PortFromJobPort) {
    TestSupport::TempDir worktree;
    // A leading plus is accepted and negatives pass through, but a space or a trailing character
    // rejects the whole value.
    struct Case {
        std::optional<std::string> value;
        std::optional<std::int64_t> port;
    } cases[] = {
        {"5173", 5173},
        {"+5173", 5173},
        {"-2", -2},
        {" 5173", std::nullopt},
        {"5173a", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
        {"99999999999999999999", std::nullopt},  // beyond 64 bits
        {"9223372036854775807", std::nullopt},   // has no next port for the reviewer
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.value_or("<unset>"));
        Environment environment;
        if (c.value) environment["JOB_PORT"] = *c.value;
        // Only JOB_PORT varies here; the worktree is empty and the other arguments are unset.
        EXPECT_EQ(Review::Facts::read(worktree.path(), std::nullopt, std::nullopt, environment, std::nullopt, 0).port,
                  c.port);
    }
}

TEST(ReviewFacts, HarnessFolderReviewFileAndVerdicts) {
    TestSupport::TempDir worktree;
    // Branch, base and the last two arguments are carried into Facts as given.
    auto read = [&] { return Review::Facts::read(worktree.path(), "feat/x", "main", {}, "#12", 2); };
    auto none = read();
    // With no .pennoak/harness folder, both flags are false, the verdicts are empty and the port
    // is unset.
    EXPECT_EQ(none, (Review::Facts{"feat/x", "main", std::nullopt, false, false, {}, "#12", 2}));

    auto harness = worktree / ".pennoak" / "harness";
    fs::create_directories(harness);
    // Verdicts come from review.verdicts in harness.yaml, in file order.
    TestSupport::writeFile(harness / "harness.yaml", "version: 1\nreview:\n  verdicts: [approve, request-changes]\n");
    TestSupport::writeFile(harness / "review.md", "# Checklist\n");
    auto facts = read();
    EXPECT_TRUE(facts.hasHarness);
    EXPECT_TRUE(facts.hasReviewFile);
    EXPECT_EQ(facts.verdicts, (std::vector<std::string>{"approve", "request-changes"}));

    TestSupport::writeFile(harness / "harness.yaml", "version: 7\n");  // unreadable: no verdicts, no failure
    facts = read();
    // The folder's presence alone sets hasHarness, even when harness.yaml can't be read.
    EXPECT_TRUE(facts.hasHarness);
    EXPECT_TRUE(facts.verdicts.empty());
}

TEST(ReviewBrief, MatchesTheGoldenFiles) {
    auto busy = detail();
    busy.problem = "  Logging in fails after a password change.\n";
    busy.description = "Users see a blank page.";
    busy.resolution = " \n\t ";
    busy.tasks = {Pennoak::Task{"t1", "Reproduce", true}, Pennoak::Task{"t2", "Fix the redirect", false}};
    busy.links = {Pennoak::Link{"pr", "https://example.com/pr/3"}};
    // Seven notes, two at the same moment (kept in their order), given out of order.
    busy.notes = {note(3, "2026-03-03T09:00:00Z"), note(1, "2026-03-01T09:00:00Z"), note(2, "2026-03-02T09:00:00Z"),
                  note(5, "2026-03-04T09:00:00Z"), note(4, "2026-03-04T09:00:00Z"), note(7, "2026-03-06T09:00:00Z"),
                  note(6, "2026-03-05T09:00:00Z")};
    // A port of 5173 leads the brief to point the reviewer at the next one, 5174, as checked
    // below.
    Review::Facts everything{"feat/login-12", "main", 5173, true, true, {"approve", "request-changes"}, "#31", 2};
    auto text = Review::brief(busy, everything);
    EXPECT_EQ(text, golden("brief-everything.md", text));
    // Seven notes are given, so the heading reports that only the latest five are shown.
    EXPECT_NE(text.find("### Recent notes (latest 5 of 7)"), std::string::npos);
    EXPECT_NE(text.find("use 5174 wherever"), std::string::npos);

    auto quiet = detail();
    quiet.item.labels.clear();
    quiet.item.epic.reset();
    quiet.problem = " \n ";
    quiet.notes = {note(1, "2026-03-01T09:00:00Z")};
    // Default Facts and an item without labels, epic or problem text give the bare golden.
    auto bare = Review::brief(quiet, Review::Facts{});
    EXPECT_EQ(bare, golden("brief-bare.md", bare));
}

TEST(ReviewPlan, CarriesNothingOfTheBuildersSession) {
    TestSupport::TempDir temp;
    const Environment environment{{"HOME", "/home/p"},
                                  {"QUILLMARSH_SETUP", "/s/setup.sh"},
                                  {"PENNOAK_RUN_ID", "run-1"},
                                  {"PENNOAK_RUN_TOKEN", "secret-token"},
                                  {"QUILLMARSH_ROLE", "unattended"},
                                  {"QUILLMARSH_PATH_PREPEND", "/opt/bin"},
                                  {"JOB_PORT", "5173"}};
    Review::Facts facts;
    facts.port = 5173;
    // The session folder holds the brief, events and settings files; the worktree becomes the
    // directory the agent runs in.
    auto plan = Review::plan(detail(), temp / "worktree", temp / "session", environment, "claude", facts);
    EXPECT_EQ(plan.directory, temp / "worktree");
    EXPECT_EQ(plan.briefFile, temp / "session" / "brief.md");
    EXPECT_EQ(plan.eventsFile, temp / "session" / "events.jsonl");
    EXPECT_EQ(plan.settingsFile, temp / "session" / "agent-settings.json");
    EXPECT_EQ(plan.brief, Review::brief(detail(), facts));
    // The reviewer gets no setup script and resumes no earlier agent session.
    EXPECT_EQ(plan.setupFile, std::nullopt);
    EXPECT_EQ(plan.agentSession, std::nullopt);
    // The command prepends QUILLMARSH_PATH_PREPEND to PATH and passes the contents of
    // $PENNOAK_BRIEF as the agent's last argument.
    EXPECT_TRUE(plan.command.starts_with(R"(PATH="$QUILLMARSH_PATH_PREPEND:$PATH" claude )")) << plan.command;
    EXPECT_TRUE(plan.command.ends_with(R"sh( "$(cat "$PENNOAK_BRIEF")")sh")) << plan.command;
    // The builder's setup, run id and run token variables are dropped from the plan's environment.
    for (const char* gone : {"QUILLMARSH_SETUP", "PENNOAK_RUN_ID", "PENNOAK_RUN_TOKEN"})
        EXPECT_FALSE(plan.environment.contains(gone)) << gone;
    // HOME, JOB_PORT and QUILLMARSH_PATH_PREPEND are not listed, while the role changes from
    // unattended to reviewer.
    EXPECT_EQ(Review::overrides(environment, plan),
              (Environment{{"PENNOAK_BRIEF", (temp / "session" / "brief.md").string()},
                           {"PENNOAK_EVENTS", (temp / "session" / "events.jsonl").string()},
                           {"PENNOAK_AGENT_SETTINGS", (temp / "session" / "agent-settings.json").string()},
                           {"QUILLMARSH_ROLE", "reviewer"}}));
}

}
