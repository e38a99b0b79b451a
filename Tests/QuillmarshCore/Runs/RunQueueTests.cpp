/*
 * Tests RunQueue, which filters runs to a board and splits them into sections, each with its own
 * order. It keeps the twelve latest ended runs and counts the rest, and it gives queue positions.
 * It also provides row texts (the ask line and a progress fraction) and a run's web address.
 * `made` builds runs through MadeRuns with created, updated and optional finished times taken
 * through `at`.
 */
#include "QuillmarshCore/Runs/RunQueue.h"

#include "PennoakCore/Runs/MadeRuns.h"

#include <gtest/gtest.h>

namespace {

using MadeRuns::at;
using Pennoak::RunStatus;
using Pennoak::RunSummary;
using Ids = std::vector<std::string>;

// Comparing id lists checks both membership and order.
Ids ids(const std::vector<RunSummary>& runs) {
    Ids out;
    for (const auto& r : runs) out.push_back(r.id);
    return out;
}

RunSummary made(std::string id, RunStatus status, std::int64_t created, std::int64_t updated,
                std::optional<std::int64_t> finished = std::nullopt) {
    auto r = MadeRuns::run(std::move(id), status);
    r.createdAt = at(created);
    r.updatedAt = at(updated);
    if (finished) r.finishedAt = at(*finished);
    return r;
}

TEST(RunQueue, SectionsInTheirOrders) {
    const Date now = at(100'000);
    std::vector<RunSummary> runs{
        made("ask-2", RunStatus::awaitingReview, 50, 50),  made("ask-1", RunStatus::awaitingReview, 10, 90),
        made("build-new", RunStatus::building, 300, 300),  made("review-old", RunStatus::reviewing, 100, 900),
        made("queue-b", RunStatus::queued, 200, 200),      made("queue-a", RunStatus::queued, 200, 100),
        made("queue-first", RunStatus::queued, 150, 999),  made("approved-old", RunStatus::approved, 0, 100),
        made("approved-new", RunStatus::approved, 0, 500), made("approved-tie", RunStatus::approved, 0, 500),
        made("archived", RunStatus::merged, 0, 0, 13'000),
    };
    // Thirteen ended runs: the twelve that ended last stay, one ended run at equal time kept in order.
    for (int i = 0; i < 13; ++i)
        runs.push_back(made("end-" + std::to_string(i), i % 2 ? RunStatus::failed : RunStatus::merged, 0, 99'000,
                            i == 12 ? std::optional<std::int64_t>{} : std::optional<std::int64_t>(20'000 + i * 1000)));
    auto other = made("other-board", RunStatus::queued, 0, 0);
    other.board.slug = "api";
    runs.push_back(other);

    // With board "web", other-board (slug api) is left out. The run named archived finished well
    // before the ended runs that are kept and isn't counted at all, so 14 ended runs give 12 kept
    // and moreFinished 1.
    const RunQueue queue(runs, std::string("web"), now);
    EXPECT_EQ(ids(queue.needsYou), (Ids{"ask-2", "ask-1"}));
    EXPECT_EQ(ids(queue.building), (Ids{"review-old", "build-new"}));
    // Queued runs go oldest created first; queue-a and queue-b tie at 200 and are ordered by
    // earlier update, not input order.
    EXPECT_EQ(ids(queue.queued), (Ids{"queue-first", "queue-a", "queue-b"}));
    // Approved runs go latest update first; approved-new and approved-tie tie at 500 and keep
    // their input order.
    EXPECT_EQ(ids(queue.approved), (Ids{"approved-new", "approved-tie", "approved-old"}));
    // end-12 has no finish time and ended when last updated, the latest of all.
    EXPECT_EQ(ids(queue.finished), (Ids{"end-12", "end-11", "end-10", "end-9", "end-8", "end-7", "end-6", "end-5",
                                        "end-4", "end-3", "end-2", "end-1"}));
    EXPECT_EQ(queue.moreFinished, 1);
    // 2 + 2 + 3 + 3 + 12 = 22 runs in the sections; the one counted in moreFinished is not
    // included.
    EXPECT_EQ(queue.count(), 22);
    EXPECT_EQ(queue.all().size(), 22u);
    EXPECT_EQ(queue.all().front().id, "ask-2");
    EXPECT_EQ(queue.all().back().id, "end-1");
    // Positions are 1-based within the queued section: runs[6] is queue-first and runs[4] is
    // queue-b. runs[2] is building, so it has no position.
    EXPECT_EQ(queue.position(runs[6]), 1);
    EXPECT_EQ(queue.position(runs[4]), 3);
    EXPECT_EQ(queue.position(runs[2]), std::nullopt);
    EXPECT_EQ(ids(queue.section(RunQueue::Section::approved)), ids(queue.approved));

    // Without a board every board mixes in; twelve ended runs all stay.
    runs.erase(runs.begin() + 11);  // end-0
    const RunQueue everything(runs, std::nullopt, now);
    EXPECT_EQ(everything.finished.size(), 12u);
    EXPECT_EQ(everything.moreFinished, 0);
    // Without a board filter, other-board was created at 0, earlier than any other queued run, so
    // it comes first.
    EXPECT_EQ(everything.position(other), 1);
    EXPECT_TRUE(RunQueue({made("archived", RunStatus::failed, 0, 0)}, std::nullopt, now).isEmpty());
    EXPECT_TRUE(RunQueue().isEmpty());
    for (auto s : RunQueue::allSections) EXPECT_EQ(fromRawValue<RunQueue::Section>(rawValue(s)), s);
    // Raw values are matched exactly, so the capitalised word is not one of them.
    EXPECT_EQ(fromRawValue<RunQueue::Section>("Queued"), std::nullopt);
    EXPECT_EQ(RunQueue::title(RunQueue::Section::building), "Building now");
}

TEST(RunQueue, RowTexts) {
    struct Ask {
        std::optional<std::string> outcome;
        std::string_view text;
    };
    // Only needs_person and merge_failed have their own text; any other outcome, or none, reads as
    // ready for review.
    for (const auto& [outcome, text] : {Ask{"needs_person", "A question"}, Ask{"merge_failed", "Couldn't merge"},
                                        Ask{"other", "Ready for review"}, Ask{std::nullopt, "Ready for review"}}) {
        auto r = made("r", RunStatus::awaitingReview, 0, 0);
        r.outcome = outcome;
        EXPECT_EQ(RunQueue::ask(r), text);
    }

    struct Row {
        RunStatus status;
        std::optional<std::optional<std::string>> phase;  // the progress line, with its phase word
        std::optional<double> fraction;
    };
    // Phase words are matched exactly, so "Checking" and an unknown or missing word give nullopt,
    // as does a summary with no progress line.
    const Row rows[] = {
        {RunStatus::building, std::optional<std::string>("checking"), 0.375},
        {RunStatus::queued, std::optional<std::string>("setup"), 0.0},
        {RunStatus::reviewing, std::optional<std::string>("ready"), 1.0},
        {RunStatus::reviewing, std::optional<std::string>("needs_person"), std::nullopt},
        {RunStatus::building, std::optional<std::string>("Checking"), std::nullopt},
        {RunStatus::building, std::optional<std::string>(), std::nullopt},
        {RunStatus::building, std::nullopt, std::nullopt},
        {RunStatus::awaitingReview, std::optional<std::string>("pr"), std::nullopt},
    };
    for (const auto& row : rows) {
        auto r = made("r", row.status, 0, 0);
        if (row.phase) r.progress = RunSummary::ProgressLine{*row.phase, std::nullopt, at(0)};
        EXPECT_EQ(RunQueue::fraction(r), row.fraction) << ::rawValue(row.status);
    }

    using Pennoak::PhaseState;
    struct Progress {
        std::vector<PhaseState> states;
        std::optional<double> fraction;
    };
    // Skipped phases alone, like no phases, give nullopt, and all-done gives 1.0.
    const Progress pages[] = {
        {{PhaseState::skipped, PhaseState::skipped}, std::nullopt},
        {{}, std::nullopt},
        {{PhaseState::done, PhaseState::active, PhaseState::pending, PhaseState::failed, PhaseState::skipped}, 0.375},
        {{PhaseState::active, PhaseState::active}, 0.25},
        {{PhaseState::done, PhaseState::done}, 1.0},
    };
    for (const auto& page : pages) {
        Pennoak::RunProgress progress;
        for (auto state : page.states) {
            Pennoak::RunProgress::Phase phase;
            phase.state = state;
            progress.phases.push_back(phase);
        }
        EXPECT_EQ(RunQueue::fraction(progress), page.fraction) << page.states.size();
    }
}

TEST(RunQueue, WebAddressOfARun) {
    struct Case {
        std::string_view id, service, address;
    };
    // Ids are percent-encoded, slash and space included, while - . _ ~ are kept. A literal % is
    // encoded too, so "..%2F" can't become a path step. A trailing slash on the service isn't
    // doubled, and an empty id, "." or ".." returns the service address as given.
    const Case cases[] = {
        {"run 7/a", "https://h/x", "https://h/x/agent-runs/run%207%2Fa"},
        {"run 7/a", "https://h/x/", "https://h/x/agent-runs/run%207%2Fa"},
        {"r1", "https://h", "https://h/agent-runs/r1"},
        {"r-1._~", "https://h:8443/p/q", "https://h:8443/p/q/agent-runs/r-1._~"},
        {"é?#", "https://h/", "https://h/agent-runs/%C3%A9%3F%23"},
        {"..%2F", "https://h/x/", "https://h/x/agent-runs/..%252F"},
        // Ids that would point at the runs' folder or above it give the service's own address.
        {"", "https://h/x", "https://h/x"},
        {".", "https://h/x/", "https://h/x/"},
        {"..", "https://h/x", "https://h/x"},
        {"\xff/..", "https://h/x", "https://h/x/agent-runs/%FF%2F.."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RunQueue::webURL(c.id, *Url::parse(c.service)).text, c.address) << c.id << " " << c.service;
}

}
