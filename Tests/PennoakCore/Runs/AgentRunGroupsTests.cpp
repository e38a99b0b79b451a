/*
 * Tests the group-run helpers: naming a run from its group, picking one log's criteria, package
 * entry and verdict out of a detail, choosing which logs go back for another round, ordering logs
 * after their blockers, planning an epic's build, and building linked-log previews. The helpers
 * start from the sample JSON and change only the fields a case needs. Expectations therefore lean
 * on the sample's base values, such as the bare summary's own item KEP-12 "Fix login".
 */
#include "PennoakCore/Runs/AgentRunGroups.h"

#include "PennoakCore/ModelSamples.h"
#include "RunSamples.h"

#include <gtest/gtest.h>

namespace {

using namespace Pennoak;
using namespace AgentRunReview;

// Every member gets number 1, the title "Title of <ref>" and a p.example URL. Only the status and
// criteria counts vary between calls.
RunGroup::Member member(const std::string& ref, MemberStatus status = MemberStatus::built,
                        std::optional<CriteriaCounts> criteria = std::nullopt) {
    return {ref, 1, "Title of " + ref, *Url::parse("https://p.example/" + ref), 1, status, std::nullopt, criteria};
}

// Replaces the sample's group with one named "set" holding the given members and optional epic.
RunSummary summaryWith(std::vector<RunGroup::Member> members, std::optional<RunGroup::Epic> epic = std::nullopt) {
    auto summary = Json::decode<RunSummary>(RunSamples::bareSummary());
    summary.group = RunGroup{"set", epic, std::move(members)};
    return summary;
}

// Also replaces the per-log verdicts of the first round's reviewer. The send-back choices read
// those verdicts.
RunDetail detailWith(std::vector<RunGroup::Member> members, std::vector<LogVerdict> perLog = {}) {
    auto detail = Json::decode<RunDetail>(RunSamples::detail());
    detail.summary = summaryWith(std::move(members));
    detail.rounds.at(0).reviewer->perLog = std::move(perLog);
    return detail;
}

// Overwrites the sample item's ref, number, sort order, status, kind and board slug. By default it
// makes a backlog "log" on board "alpha".
Item child(const std::string& ref, std::int64_t number, double sortOrder, Status status = Status::backlog,
           const char* kind = "log", const char* board = "alpha") {
    auto item = Json::decode<Item>(ModelSamples::item());
    item.ref = ref;
    item.number = number;
    item.sortOrder = sortOrder;
    item.status = status;
    item.kind = kind;
    item.project.slug = board;
    return item;
}

std::vector<std::string> refs(const std::vector<Item>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item.ref);
    return out;
}

// With no group, the title is the run's own item. With several members it is the first member plus
// " + N", where N counts the other members: three members give "+ 2".
TEST(AgentRunGroups, NamesAndWaitingLines) {
    auto single = Json::decode<RunSummary>(RunSamples::bareSummary());
    EXPECT_EQ(groupTitle(single), (RunName{"KEP-12", "Fix login"}));
    EXPECT_EQ(memberRefs(single), std::vector<std::string>{"KEP-12"});
    auto three = summaryWith({member("KEP-2"), member("KEP-3"), member("KEP-4")});
    EXPECT_EQ(groupTitle(three), (RunName{"KEP-2", "Title of KEP-2 + 2"}));
    EXPECT_EQ(memberRefs(three), (std::vector<std::string>{"KEP-2", "KEP-3", "KEP-4"}));
    EXPECT_EQ(groupTitle(summaryWith({member("KEP-2")})), (RunName{"KEP-2", "Title of KEP-2"}));
    RunGroup::Epic epic{"KEP-1", 1, "Epic", *Url::parse("https://p.example/e")};
    // An epic names the run only when the group has members. An epic with an empty member list
    // falls back to the run's own item.
    EXPECT_EQ(groupTitle(summaryWith({member("KEP-2")}, epic)), (RunName{"KEP-1", "Epic"}));
    EXPECT_EQ(groupTitle(summaryWith({}, epic)), (RunName{"KEP-12", "Fix login"}));

    // waitingLine appears only for a queued run with a non-empty waitingOn list.
    single.status = RunStatus::queued;
    single.waitingOn = std::vector<std::string>{"KEP-12", "KEP-14"};
    EXPECT_EQ(waitingLine(single), "Waiting for KEP-12, KEP-14");
    single.status = RunStatus::building;
    EXPECT_EQ(waitingLine(single), std::nullopt);
    single.status = RunStatus::queued;
    single.waitingOn = std::vector<std::string>{};
    EXPECT_EQ(waitingLine(single), std::nullopt);
}

TEST(AgentRunGroups, OneLogsShareOfTheDetail) {
    auto detail = Json::decode<RunDetail>(RunSamples::detail());
    auto& criteria = detail.package->criteria;
    // Only c1 and c3 name KEP-13 as their log, so criteria keeps those two in package order.
    criteria = {{"c1", "A", CriterionState::met, std::nullopt, std::nullopt, "KEP-13"},
                {"c2", "B", CriterionState::met},
                {"c3", "C", CriterionState::notMet, std::nullopt, std::nullopt, "KEP-13"}};
    detail.package->logs = std::vector<PackageLog>{{"KEP-13", MemberStatus::built}, {"KEP-13", MemberStatus::skipped}};
    auto mine = AgentRunReview::criteria("KEP-13", detail);
    ASSERT_EQ(mine.size(), 2u);
    EXPECT_EQ(mine[1].id, "c3");
    // Two package entries share KEP-13, and the first one, built, is returned. Without a package,
    // both lookups come back empty.
    EXPECT_EQ(packageLog("KEP-13", detail)->state, MemberStatus::built);
    EXPECT_EQ(packageLog("KEP-99", detail), std::nullopt);
    EXPECT_EQ(logVerdict("KEP-13", detail), (LogReview{1, {"KEP-13", Verdict::pass, {}}}));
    EXPECT_EQ(logVerdict("KEP-99", detail), std::nullopt);
    detail.package.reset();
    EXPECT_TRUE(AgentRunReview::criteria("KEP-13", detail).empty());
    EXPECT_EQ(packageLog("KEP-13", detail), std::nullopt);
}

// A has a pass verdict and is left out. B has counts {1,1,0,2} rather than the clean case's
// {2,0,0,2} and is ticked. C has changes requested, and D and E are still pending or need a
// person, so they are ticked too.
TEST(AgentRunGroups, SendBackChoices) {
    auto changes = LogVerdict{"C", Verdict::changesRequested, {"Fix"}};
    auto detail = detailWith({member("A"), member("B", MemberStatus::built, CriteriaCounts{1, 1, 0, 2}), member("C"),
                              member("D", MemberStatus::pending), member("E", MemberStatus::needsPerson)},
                             {{"A", Verdict::pass, {}}, changes});
    EXPECT_EQ(defaultSendBackLogs(detail), (std::set<std::string>{"B", "C", "D", "E"}));
    auto clean = detailWith({member("A"), member("B", MemberStatus::built, CriteriaCounts{2, 0, 0, 2})},
                            {{"A", Verdict::pass, {}}});
    // When no member qualifies, every member is ticked instead of none.
    EXPECT_EQ(defaultSendBackLogs(clean), (std::set<std::string>{"A", "B"})) << "none picked: all ticked";
    auto single = Json::decode<RunDetail>(RunSamples::detail());
    single.summary.group.reset();
    EXPECT_TRUE(defaultSendBackLogs(single).empty());

    auto three = detailWith({member("A"), member("B"), member("C")});
    struct Case {
        std::set<std::string> ticked;
        std::optional<std::vector<std::string>> logs;
        bool blocked;
    };
    // Ticking every member, with any unknown refs ignored, gives nullopt, meaning the whole group
    // goes back. A subset comes back in member order, so {"C", "A"} gives A, C. Ticking no member
    // gives an empty list plus the blocker message. A run without a group never blocks.
    const Case cases[] = {
        {{"A", "B", "C"}, std::nullopt, false},
        {{"C", "A", "B", "Z"}, std::nullopt, false},
        {{"C", "A"}, std::vector<std::string>{"A", "C"}, false},
        {{"Z"}, std::vector<std::string>{}, true},
        {{}, std::vector<std::string>{}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sendBackLogs(c.ticked, three), c.logs);
        EXPECT_EQ(sendBackLogsBlocker(c.ticked, three),
                  c.blocked ? std::optional<std::string>("Tick at least one log for the next round.") : std::nullopt);
    }
    EXPECT_EQ(sendBackLogs({}, single), std::nullopt);
    EXPECT_EQ(sendBackLogsBlocker({}, single), std::nullopt);
}

TEST(AgentRunGroups, BlockerOrder) {
    struct Case {
        std::vector<std::string> refs;
        Blockers blockers;
        std::vector<std::string> order;
    };
    // Each key waits for the refs it maps to. A waiting on C moves A after C, and a chain A→B→C
    // reverses to C, B, A. A blocker outside the list (X) is ignored. The two-way A↔C cycle still
    // yields every ref once: B, then A and C in input order.
    const Case cases[] = {
        {{"A", "B", "C"}, {{"A", {"C"}}}, {"B", "C", "A"}},
        {{"A", "B", "C"}, {{"A", {"C"}}, {"C", {"A"}}}, {"B", "A", "C"}},
        {{"A", "B"}, {{"A", {"X"}}}, {"A", "B"}},
        {{"A", "B", "C"}, {{"A", {"B"}}, {"B", {"C"}}}, {"C", "B", "A"}},
        {{}, {}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(orderAfterBlockers(c.refs, c.blockers), c.order);
}

TEST(AgentRunGroups, EpicPlans) {
    auto epic = child("KEP-1", 1, 0, Status::backlog, "epic");
    auto held = summaryWith({member("KEP-3"), member("KEP-4")});
    held.id = "r7";
    held.status = RunStatus::awaitingReview;
    auto merged = summaryWith({member("KEP-5")});
    merged.status = RunStatus::merged;
    auto otherBoard = summaryWith({member("KEP-6")});
    otherBoard.board.slug = "beta";
    otherBoard.status = RunStatus::approved;

    std::vector<Item> children{child("KEP-6", 6, 2), child("KEP-2", 2, 1, Status::done),
                               child("KEP-3", 3, 1), child("KEP-9", 9, 0, Status::backlog, "epic"),
                               child("KEP-5", 5, 1), child("KEP-4", 4, 3)};
    // KEP-5 sorts before KEP-6 (1 against 2) but waits on it, so KEP-6 is built first. KEP-2 is
    // done. KEP-3 and KEP-4 sit in the awaiting-review run r7 and are skipped with that run's id.
    // The nested epic KEP-9 appears in neither list. The merged run and the approved run on board
    // "beta" hold nothing back.
    auto plan = epicPlan(epic, children, {merged, held, otherBoard}, {{"KEP-5", {"KEP-6"}}});
    EXPECT_EQ(refs(plan.build), (std::vector<std::string>{"KEP-6", "KEP-5"}));
    EXPECT_EQ(plan.skipped, (std::vector<GroupSkip>{{"KEP-2", "done"},
                                                    {"KEP-3", "already in an active run (awaiting you)", "r7"},
                                                    {"KEP-4", "already in an active run (awaiting you)", "r7"}}));
    EXPECT_EQ(plan.problem, std::nullopt);

    // Zero or one open log is a problem. Nine logs keep all nine in build but report the limit of
    // 8, and dropping one clears the problem.
    EXPECT_EQ(epicPlan(epic, {}, {}, {}).problem, "KEP-1 has no open logs to build.");
    EXPECT_EQ(epicPlan(epic, {child("KEP-7", 7, 0)}, {}, {}).problem,
              "KEP-1 has only one open log to build; send KEP-7 on its own instead.");
    std::vector<Item> many;
    for (int n = 1; n <= 9; ++n) many.push_back(child("KEP-" + std::to_string(100 + n), 100 + n, 0));
    auto nine = epicPlan(epic, many, {}, {});
    EXPECT_EQ(nine.build.size(), 9u);
    EXPECT_EQ(nine.problem, "A group run builds at most 8 logs (this would be 9). Split it into smaller groups.");
    many.pop_back();
    EXPECT_EQ(epicPlan(epic, many, {}, {}).problem, std::nullopt);
    // All nine share sort order 0, so KEP-101, the lowest number, comes first.
    EXPECT_EQ(refs(epicPlan(epic, many, {}, {}).build).front(), "KEP-101") << "equal sort orders go by number";
}

TEST(AgentRunGroups, LinkedLogs) {
    auto linked = [](const char* ref, std::int64_t number, LinkRelation relation, std::optional<std::string> run = {}) {
        return LinkedLog{ref, number, "T", relation, "KEP-5", "backlog", run};
    };
    LinkedPreview preview{"KEP-5",
                          {linked("KEP-6", 6, LinkRelation::blockedBy), linked("KEP-7", 7, LinkRelation::related),
                           linked("KEP-8", 8, LinkRelation::blockedBy, "r1"), linked("KEP-9", 9, LinkRelation::unknown),
                           linked("KEP-10", 10, LinkRelation::blockedBy), linked("KEP-5", 5, LinkRelation::blocks)}};
    // Only blockedBy logs not already in a run are pre-ticked. KEP-8 is in run r1, so it stays
    // unticked.
    EXPECT_EQ(linkedTicks(preview), (std::set<std::string>{"KEP-6", "KEP-10"}));
    auto sections = linkedSections(preview);
    std::vector<LinkRelation> relations;
    for (const auto& s : sections) relations.push_back(s.relation);
    // Sections follow this fixed relation order whatever the input order, and relations with no
    // logs get no section.
    EXPECT_EQ(relations, (std::vector<LinkRelation>{LinkRelation::blockedBy, LinkRelation::blocks,
                                                    LinkRelation::related, LinkRelation::unknown}));
    // KEP-8 still appears in the blockedBy section; being in a run only keeps it unticked.
    EXPECT_EQ(sections[0].logs.size(), 3u);
    EXPECT_EQ(linkedSections(LinkedPreview{"KEP-5", {linked("KEP-7", 7, LinkRelation::related)}}).size(), 1u);

    // The run's own number 5 comes first and appears once even though KEP-5 is also ticked. KEP-8,
    // which is in a run, is left out, which leaves 5, 6, 10.
    EXPECT_EQ(togetherNumbers(5, {"KEP-6", "KEP-8", "KEP-5", "KEP-10"}, preview),
              (std::vector<std::int64_t>{5, 6, 10}));
    EXPECT_EQ(togetherNumbers(5, {}, preview), std::vector<std::int64_t>{5});
}

}
