/*
 * Tests turning a batch of logs (items with their detail) into a markdown brief for an agent,
 * along with the batch's other operations. Fixture helpers build items from a sample item with
 * fixed ids, refs and URLs, a busy log that fills every section, an epic with children both in and
 * out of the batch, and a three-log batch. Briefs are compared with golden files, which are
 * rewritten when QM_WRITE_GOLDEN is set. Further tests cover clipping, the choice between a full
 * and a thin brief at 180,000 characters, the review section, settle and its sentences, keeping
 * and target, and plan, which adapts the lead log's single launch to the batch.
 */
#include "QuillmarshCore/Batches/Batch.h"
#include "QuillmarshCore/Batches/BatchBrief.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "PennoakCore/ModelSamples.h"
#include "Platform/Text.h"
#include "Support/TestSupport.h"

namespace {

using namespace Pennoak;
using Dropped = Batch::Dropped;

// Dereferences unchecked, so it is only given valid timestamps.
Date at(const char* text) { return *Iso8601::parse(text); }
const Date now = at("2026-03-06T10:00:00Z");

// Starts from the decoded sample item, sets ids "id-N" and refs "KEP-N", and clears the due date,
// epic, labels and assignees, so a brief shows only what a test sets.
Item item(std::int64_t number, std::string title, Status status = Status::inProgress) {
    auto made = Json::decode<Item>(ModelSamples::item());
    made.id = "id-" + std::to_string(number);
    made.ref = "KEP-" + std::to_string(number);
    made.number = number;
    made.title = std::move(title);
    made.status = status;
    made.url = *Url::parse("https://pennoak.example/b/core/" + std::to_string(number));
    made.project.name = "Core";
    made.project.slug = "core";
    made.dueOn.reset();
    made.epic.reset();
    made.labels.clear();
    made.assignees.clear();
    made.priority = Priority::medium;
    return made;
}

// A detail with only its item filled; every other part stays empty.
ItemDetail detail(std::int64_t number, std::string title, Status status = Status::inProgress) {
    ItemDetail made;
    made.item = item(number, std::move(title), status);
    return made;
}

// KEP-3 with every part of a section: due before today, people, labels, an epic, all three texts,
// tasks, a related log, links and four notes out of order.
ItemDetail busyLog() {
    auto log = detail(3, "Sign in with passkeys");
    log.item.priority = Priority::urgent;
    log.item.dueOn = "2026-03-05";
    log.item.assignees = {{"u1", "Ada"}, {"u2", "Bo Chen"}};
    log.item.labels = {"auth", "web"};
    log.item.epic = 7;
    // Padded with blank lines and spaces so the brief's trimming shows.
    log.problem = "\n  People cannot sign in without a password.\n\n";
    log.description = "Support passkeys.\n\n- Safari\n- Chrome";
    log.resolution = "Spiked WebAuthn.";
    log.tasks = {{"t1", "Spike", true, "Ada"}, {"t2", "Ship", false, std::nullopt}};
    log.related =
        std::vector<Related>{{9, "KEP-9", "Sessions", Status::inProgress}, {2, "KEP-2", "Reset", Status::done}};
    log.links = {{"pr", "https://git.example/pull/9"}};
    log.notes = {
        {"n3", "Bo Chen", "Third.", at("2026-03-03T09:00:00Z")},
        {"n1", "Ada", "First.", at("2026-03-01T09:00:00Z")},
        {"n4", "agent", "  Fourth, late in the evening.  \n", at("2026-03-04T23:30:00Z")},  // the 5th in Berlin
        {"n2", "Ada", "Second.", at("2026-03-02T09:00:00Z")},
    };
    return log;
}

// The epic KEP-7 with four children: KEP-3 and KEP-9 are in the three-log batch, KEP-20 and KEP-21 not.
ItemDetail epic() {
    auto made = detail(7, "Accounts");
    made.item.kind = "epic";
    made.problem = "Accounts are old.";
    made.description = "Replace them.";
    // The children are listed out of number order.
    made.children = std::vector<Item>{item(3, "Sign in with passkeys"), item(20, "Audit log", Status::backlog),
                                      item(9, "Sessions"), item(21, "Export", Status::done)};
    return made;
}

Batch threeLogs() {
    // The second log is in the backlog and links back to KEP-3, so the related links run both
    // ways.
    auto second = detail(9, "Sessions", Status::backlog);
    second.problem = "Sessions expire too soon.";
    second.related = std::vector<Related>{{3, "KEP-3", "Sign in with passkeys", Status::inProgress}};
    auto third = detail(11, "Log out everywhere");
    return Batch{{busyLog(), second, third}, epic()};
}

// Owns a Berlin calendar and converts to icu::Calendar& implicitly, so it can be passed wherever a
// calendar is needed for as long as the struct lives.
struct Calendar {
    std::unique_ptr<icu::Calendar> berlin = ModelSamples::calendarIn("Europe/Berlin");
    operator const icu::Calendar&() const { return *berlin; }
};

void expectGolden(const std::string& brief, const char* name) {
    auto path = std::string(QM_FIXTURES) + "/BatchBrief/" + name;
    // With the variable set, the file is written first, so the comparison passes and the golden
    // file is refreshed.
    if (std::getenv("QM_WRITE_GOLDEN")) TestSupport::writeFile(path, brief);
    EXPECT_EQ(brief, TestSupport::readFile(path)) << name;
}

TEST(BatchBrief, GoldenBriefs) {
    Calendar calendar;
    expectGolden(BatchBrief::make(Batch{{busyLog()}, std::nullopt}, false, now, calendar), "one-log.md");
    expectGolden(BatchBrief::make(threeLogs(), true, now, calendar), "three-logs.md");
    // The final true forces the thin form.
    expectGolden(BatchBrief::render(threeLogs(), true, now, calendar, true), "three-logs-thin.md");
    // An empty batch gives an empty brief.
    EXPECT_EQ(BatchBrief::make(Batch{}, true, now, calendar), "");
}

// The problem's block as the brief shows it, from the heading to the next blank line.
std::optional<std::string> problemBlock(const std::string& problem) {
    Calendar calendar;
    auto log = detail(1, "One");
    log.problem = problem;
    auto brief = BatchBrief::render(Batch{{log}, std::nullopt}, false, now, calendar, false);
    auto start = brief.find("#### Problem\n");
    if (start == std::string::npos) return std::nullopt;
    // 13 is the length of "#### Problem\n", so the start lands just after the heading.
    start += 13;
    return brief.substr(start, brief.find('\n', start) - start);
}

TEST(BatchBrief, ClipsInCharactersAfterTrimming) {
    const std::string accented = "e\xCC\x81";  // one character, two scalars, three bytes
    std::string many;
    for (int i = 0; i < 4000; ++i) many += accented;
    // The limit is 4,000 characters counted as user-perceived characters, not bytes, and measured
    // after trimming.
    EXPECT_EQ(problemBlock("\n\n" + many + "\n \n"), many);  // 4,000 characters stay whole
    std::string cut;
    for (int i = 0; i < 3999; ++i) cut += accented;
    // 4,001 characters keep 3,999 plus the ellipsis, so the clipped text is exactly 4,000
    // characters.
    EXPECT_EQ(problemBlock(many + "x"), cut + "…");
    EXPECT_EQ(problemBlock(std::string(4001, 'a')), std::string(3999, 'a') + "…");
    // Whitespace-only text trims to nothing, and then the heading is left out too.
    EXPECT_EQ(problemBlock(" \n\t "), std::nullopt);  // nothing at all, no heading
}

TEST(BatchBrief, OneLogAndSeveralDiffer) {
    Calendar calendar;
    auto one = BatchBrief::make(Batch{{detail(3, "Solo")}, std::nullopt}, false, now, calendar);
    EXPECT_TRUE(one.starts_with("Work on KEP-3 from the Core board in Pennoak: one branch, one pull request.\n"));
    EXPECT_NE(one.find("\n1. Start the log by pulling"), std::string::npos);
    EXPECT_EQ(one.find("never mix two logs"), std::string::npos);
    EXPECT_NE(one.find("\n## The log\n"), std::string::npos);

    // An epic's number is written with the board's own prefix.
    auto other = detail(4, "Elsewhere");
    // The epic is written as ABC-7, taking its prefix from the log's own ref.
    other.item.ref = "ABC-4";
    other.item.epic = 7;
    auto brief = BatchBrief::make(Batch{{other}, std::nullopt}, false, now, calendar);
    EXPECT_NE(brief.find(" · Part of epic: ABC-7\n"), std::string::npos);

    // Seven notes: the newest three, oldest of them first; the epic lists no child when all are in the batch.
    auto noted = detail(5, "Noted");
    // The notes are pushed newest first, days 7 down to 1, so the brief has to sort them.
    for (int day = 7; day >= 1; --day)
        noted.notes.push_back({"n" + std::to_string(day), "Ada", "Note " + std::to_string(day),
                               at(("2026-03-0" + std::to_string(day) + "T09:00:00Z").c_str())});
    auto onlyChild = epic();
    onlyChild.children = std::vector<Item>{item(5, "Noted")};
    brief = BatchBrief::make(Batch{{noted}, onlyChild}, false, now, calendar);
    // Only notes 5, 6 and 7 appear, oldest first, under a heading that counts all seven.
    EXPECT_NE(brief.find("#### Recent notes (latest 3 of 7)\n**Ada**, 2026-03-05:\nNote 5\n**Ada**, 2026-03-06:\nNote "
                         "6\n**Ada**, 2026-03-07:\nNote 7\n"),
              std::string::npos);
    // The epic's only child is in the batch, so there are no other logs to list.
    EXPECT_EQ(brief.find("Its other logs"), std::string::npos);
}

// A log whose unclipped task title brings the full brief to exactly `characters` characters.
Batch briefOfLength(std::size_t characters, const icu::Calendar& calendar) {
    auto log = detail(1, "Long");
    log.tasks = {{"t", "", false, std::nullopt}};
    auto base = Text::characterCount(BatchBrief::render(Batch{{log}, std::nullopt}, false, now, calendar, false));
    std::string title;
    for (std::size_t i = base; i < characters; ++i) title += "e\xCC\x81";
    log.tasks[0].title = title;
    return Batch{{log}, std::nullopt};
}

TEST(BatchBrief, FullUpTo180000CharactersThenThin) {
    Calendar calendar;
    auto fits = briefOfLength(180'000, calendar);
    auto full = BatchBrief::render(fits, false, now, calendar, false);
    // ASSERT stops the test here if the built length is off, since the checks that follow depend
    // on it.
    ASSERT_EQ(Text::characterCount(full), 180'000u);
    // At exactly 180,000 characters the full brief is kept.
    EXPECT_EQ(BatchBrief::make(fits, false, now, calendar), full);

    auto over = briefOfLength(180'001, calendar);
    auto thin = BatchBrief::render(over, false, now, calendar, true);
    // One character over, make switches to the thin form, which has a note saying the logs are too
    // many to quote in full and no Tasks section.
    EXPECT_EQ(BatchBrief::make(over, false, now, calendar), thin);
    EXPECT_NE(thin.find("There are too many to quote in full here"), std::string::npos);
    EXPECT_EQ(thin.find("#### Tasks"), std::string::npos);

    // The launch plan makes the same choice.
    auto plan = over.adapting(LaunchPlan{}, std::nullopt, now, calendar);
    EXPECT_EQ(plan.brief, thin);
}

TEST(BatchBrief, ReviewSection) {
    using Member = Workspace::Target::Member;
    // Each member is a ref, a number and a title, the epic is a member too, and "core" is the
    // project slug.
    auto target = Workspace::Target::batch({{"KEP-3", 3, "Sign in"}, {"KEP-9", 9, "Sessions"}},
                                           Member{"KEP-7", 7, "Accounts"}, "core");
    EXPECT_EQ(BatchBrief::reviewSection(*target),
              "\n## This branch carries 2 logs\nOne agent built these on this branch, in this order, with each "
              "commit's message starting with its log's ref and a colon. The brief above is for the first of them. "
              "Review every one: pull each of the others in full from the board, if you have the Pennoak MCP tools, "
              "and judge each against its own brief and its own criteria, not the batch's. Check that each log's "
              "commits carry its ref and that a log left out has no changes in the branch. Give a verdict per log, "
              "and say which log each required change is for.\n\n1. KEP-3 Sign in\n2. KEP-9 Sessions\n\nThey are "
              "logs of the epic KEP-7, “Accounts”.\n");
    auto single = Workspace::Target::batch({{"KEP-3", 3, "Sign in"}}, std::nullopt, "core");
    // A single-log batch and an epic target get no review section.
    EXPECT_EQ(BatchBrief::reviewSection(*single), std::nullopt);
    EXPECT_EQ(
        BatchBrief::reviewSection(Workspace::Target::make(Workspace::Target::Kind::epic, "KEP-7", "core", 7, "A")),
        std::nullopt);
}

TEST(Batch, SettleAndItsSentences) {
    auto pending = item(6, "Being filed");
    // The pending prefix marks an item still being filed; its fresh detail still counts as
    // finished even though its status is inProgress.
    pending.id = std::string(Item::pendingPrefix) + "0F8FAD5B-D9CB-469F-A165-70867728950E";
    auto freshPending = detail(6, "Being filed");
    freshPending.item.id = pending.id;
    auto freshOne = detail(1, "One, as read now");
    std::vector<Item> chosen{item(1, "One"), item(4, "Four"), item(6, "Being filed"), item(7, "Seven"),
                             item(9, "Nine")};
    std::map<std::string, ItemDetail> fresh{
        {"KEP-1", freshOne}, {"KEP-4", detail(4, "Four", Status::done)}, {"KEP-6", freshPending}};
    // Fresh details are looked up by ref. A fresh detail replaces the chosen item, a done status
    // or a pending id drops the log as finished, and a log with no fresh detail is dropped as
    // unreadable. The dropped list follows the chosen order.
    auto settled = Batch::settle(chosen, fresh);
    EXPECT_EQ(settled.logs, std::vector<ItemDetail>{freshOne});
    EXPECT_EQ(settled.dropped, (std::vector<Dropped>{{"KEP-4", Dropped::Why::finished},
                                                     {"KEP-6", Dropped::Why::finished},
                                                     {"KEP-7", Dropped::Why::unreadable},
                                                     {"KEP-9", Dropped::Why::unreadable}}));
    EXPECT_EQ(Batch::settle({}, fresh), Batch::Settled{});

    // Refs are grouped by reason, joined with commas and a final "and", and the verbs and pronouns
    // follow the number of refs.
    EXPECT_EQ(Batch::sentence({{"KEP-4", Dropped::Why::finished},
                               {"KEP-7", Dropped::Why::unreadable},
                               {"KEP-9", Dropped::Why::unreadable}}),
              "KEP-4 was finished since this list loaded, so it was left out. KEP-7 and KEP-9 couldn't be loaded, so "
              "they were left out.");
    EXPECT_EQ(
        Batch::sentence(
            {{"KEP-1", Dropped::Why::finished}, {"KEP-2", Dropped::Why::finished}, {"KEP-3", Dropped::Why::finished}}),
        "KEP-1, KEP-2 and KEP-3 were finished since this list loaded, so they were left out.");
    EXPECT_EQ(Batch::sentence({}), std::nullopt);

    // An empty extra reason counts as none. When a reason is given, it replaces "Nothing was
    // started." instead of being followed by it.
    EXPECT_EQ(Batch::notStarted({"A note."}, std::nullopt), "A note. Nothing was started.");
    EXPECT_EQ(Batch::notStarted({"A note."}, ""), "A note. Nothing was started.");
    EXPECT_EQ(Batch::notStarted({}, std::nullopt), "Nothing was started.");
    EXPECT_EQ(Batch::notStarted({"A.", "B."}, "No room."), "A. B. No room.");
}

TEST(Batch, KeepingAndTarget) {
    auto batch = Batch{{detail(1, "One"), detail(2, "Two"), detail(3, "Three")}, epic()};
    // Keeps batch order rather than the order asked for, ignores KEP-9, which isn't in the batch,
    // and keeps the epic.
    auto kept = batch.keeping({"KEP-3", "KEP-9", "KEP-1"});
    EXPECT_EQ(kept.refs(), (std::vector<std::string>{"KEP-1", "KEP-3"}));
    EXPECT_EQ(kept.epic, batch.epic);

    using Member = Workspace::Target::Member;
    EXPECT_EQ(kept.target(), Workspace::Target::batch({{"KEP-1", 1, "One"}, {"KEP-3", 3, "Three"}},
                                                      Member{"KEP-7", 7, "Accounts"}, "core"));
    EXPECT_EQ(kept.target()->kind, Workspace::Target::Kind::batch);
    EXPECT_EQ(Batch{}.target(), std::nullopt);
}

TEST(Batch, PlanAdaptsTheLeadLogsLaunch) {
    Calendar calendar;
    TestSupport::TempDir temp;
    Launch::HarnessBrief harness;
    harness.branch = "feat/kep3-epic7-and-kep9-kep11";
    auto batch = threeLogs();
    // The setup's stale PENNOAK_ITEMS is replaced, while its other variables such as JOB_PORT pass
    // through.
    auto plan = batch.plan("https://pennoak.example/", temp / "tree", temp / "session", "claude", std::nullopt,
                           Launch::Setup{{{"PENNOAK_ITEMS", "stale"}, {"JOB_PORT", "4100"}}, std::nullopt}, harness,
                           now, calendar);
    ASSERT_TRUE(plan);
    // The brief is the batch brief followed by the harness section.
    EXPECT_EQ(plan->brief, BatchBrief::make(batch, true, now, calendar) + harness.section());
    EXPECT_EQ(plan->environment.at("PENNOAK_ITEMS"), "KEP-3,KEP-9,KEP-11");
    EXPECT_EQ(plan->environment.at("PENNOAK_EPIC"), "KEP-7");
    EXPECT_EQ(plan->environment.at("PENNOAK_ITEM"), "KEP-3");
    EXPECT_EQ(plan->environment.at("JOB_PORT"), "4100");
    EXPECT_FALSE(plan->cloudAskFile);

    Launch::Request lead;
    lead.detail = batch.logs.front();
    lead.server = "https://pennoak.example/";
    lead.directory = temp / "tree";
    lead.sessionDirectory = temp / "session";
    auto single = Launch::plan(lead, now, calendar);
    // The command and brief file are the same as the lead log's own launch.
    EXPECT_EQ(plan->command, single.command);
    EXPECT_EQ(plan->briefFile, single.briefFile);

    auto one =
        Batch{{detail(1, "One")}, std::nullopt}.plan("https://pennoak.example/", temp / "tree", temp / "s", "codex",
                                                     std::nullopt, std::nullopt, std::nullopt, now, calendar);
    EXPECT_EQ(one->environment.at("PENNOAK_ITEMS"), "KEP-1");
    // Without an epic, PENNOAK_EPIC isn't set.
    EXPECT_FALSE(one->environment.contains("PENNOAK_EPIC"));

    EXPECT_EQ(
        Batch{}.plan("s", temp / "tree", temp / "s", "claude", std::nullopt, std::nullopt, std::nullopt, now, calendar),
        std::nullopt);
    // An empty batch plans nothing, and adapting with it returns the plan unchanged.
    EXPECT_EQ(Batch{}.adapting(single, harness, now, calendar), single);
}

}
