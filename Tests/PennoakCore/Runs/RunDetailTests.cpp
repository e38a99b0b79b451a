/*
 * Checks how a RunDetail is read from JSON: the run summary keys plus package, rounds, decisions,
 * artifacts, comments, send-back, totals, repo states and holder. The full sample must read, write
 * and read back equal. Only sendBack is required among the detail keys, so a bare summary with a
 * send-back decodes with every list empty, totals at zero and no holder. Equality compares nested
 * parts, so one changed comment or lease time makes two details differ even with the same id.
 */
#include "PennoakCore/Runs/RunDetail.h"

#include "PennoakCore/ModelCases.h"
#include "RunSamples.h"

#include <gtest/gtest.h>

namespace {

using namespace Pennoak;
using ModelCases::Kind;

TEST(RunDetail, EveryRecordOnceReadWrittenAndReadAgain) {
    auto detail = Json::decode<RunDetail>(RunSamples::detail());
    EXPECT_EQ(detail.id(), "r1");
    EXPECT_EQ(detail.rounds.at(0).reviewer->perLog.size(), 1u);
    EXPECT_EQ(detail.holder->runner, "mac-mini");
    // The written value goes through compact text and is parsed again, so formatting, dates and
    // number writing must all round-trip exactly.
    EXPECT_EQ(Json::decode<RunDetail>(Json::parse(Json::compact(detail.toJson()))), detail);

    // Every list and the package are optional at this level, but sendBack is required, and so are
    // the nested keys, such as a round's startedAt or the totals' turns.
    ModelCases::check<RunDetail>(RunSamples::detail(), {
                                                           {"/id", Kind::required, 1},
                                                           {"/package", Kind::optional, 1},
                                                           {"/package/ci", Kind::required, 1},
                                                           {"/packageRound", Kind::optional, "1"},
                                                           {"/rounds", Kind::optional, 1},
                                                           {"/rounds/0/startedAt", Kind::required, 1},
                                                           {"/decisions", Kind::optional, 1},
                                                           {"/decisions/0/context", Kind::required, 1},
                                                           {"/artifacts", Kind::optional, 1},
                                                           {"/artifacts/0/size", Kind::required, "10"},
                                                           {"/comments", Kind::optional, 1},
                                                           {"/comments/0/mine", Kind::required, 1},
                                                           {"/sendBack", Kind::required, 1},
                                                           {"/failure", Kind::optional, 1},
                                                           {"/approvedBy", Kind::optional, "Ada"},
                                                           {"/approvedAt", Kind::optional, 1},
                                                           {"/cancelledBy", Kind::optional, 1},
                                                           {"/cancelledAt", Kind::optional, 1},
                                                           {"/mergedAt", Kind::optional, 1},
                                                           {"/totals", Kind::optional, 1},
                                                           {"/totals/turns", Kind::required, "5"},
                                                           {"/repoStates", Kind::optional, 1},
                                                           {"/holder", Kind::optional, 1},
                                                       });
}

TEST(RunDetail, SummaryKeysAndSendBackAlone) {
    auto v = RunSamples::bareSummary();
    // Starts from the smallest summary and adds only the required send-back. rounds is set to null
    // to show that a null list decodes as empty.
    v["sendBack"] = RunSamples::sendBack();
    v["rounds"] = nullptr;
    auto detail = Json::decode<RunDetail>(v);
    EXPECT_EQ(detail.package, std::nullopt);
    EXPECT_EQ(detail.packageRound, std::nullopt);
    EXPECT_TRUE(detail.rounds.empty());
    EXPECT_TRUE(detail.decisions.empty());
    EXPECT_TRUE(detail.artifacts.empty());
    EXPECT_TRUE(detail.comments.empty());
    EXPECT_TRUE(detail.repoStates.empty());
    EXPECT_EQ(detail.totals, RunTotals{});
    EXPECT_EQ(detail.holder, std::nullopt);
    // The summary fields sit at the top level beside the detail keys, so the same object decoded
    // as a RunSummary equals `detail.summary`.
    EXPECT_EQ(detail.summary, Json::decode<RunSummary>(RunSamples::bareSummary()));

    // On writing, the empty lists are kept as [] and totals as zeros with costUsd 0.0, while the
    // absent holder is left out.
    auto written = detail.toJson();
    EXPECT_EQ(written["decisions"], Json::Value::array());
    EXPECT_EQ(written["totals"], Json::parse(R"({"durationMs":0,"turns":0,"costUsd":0.0})"));
    EXPECT_FALSE(written.contains("holder"));

    v["packageRound"] = 2;
    EXPECT_EQ(Json::decode<RunDetail>(v).packageRound, 2);
    // A send-back removed through with() fails the decode, and so do totals missing `turns`.
    EXPECT_THROW(Json::decode<RunDetail>(ModelCases::with(v, "/sendBack", std::nullopt)), Json::DecodeError);
    EXPECT_THROW(
        Json::decode<RunDetail>(ModelCases::with(v, "/totals", Json::parse(R"({"durationMs":1,"costUsd":0})"))),
        Json::DecodeError);
}

TEST(RunDetail, DetailsDifferAsSoonAsAnyPartDoes) {
    auto a = Json::decode<RunDetail>(RunSamples::detail());
    auto b = a;
    // Changing one comment body makes the details unequal while id() stays the same, so equality
    // is not by id.
    b.comments[0].body = "Other";
    EXPECT_NE(a, b);
    EXPECT_EQ(a.id(), b.id());
    b = a;
    // Clearing only the holder's lease time is enough to make the details differ.
    b.holder->leaseExpiresAt = std::nullopt;
    EXPECT_NE(a, b);
}

}
