/*
 * Checks RunProgress, the live progress page of a run. Some keys must always be present yet may be
 * null. Events are held sorted by seq. Merging a newer page into a held one keeps held events
 * where they overlap, caps the list at eventLimit and never lowers nextSeq. The remaining checks
 * cover which phases count as settled, how raw phase words become labels and ids, and elapsed time
 * that keeps counting while the run is live. Small helpers build pages of synthetic events, using
 * each event's seq as its timestamp.
 */
#include "PennoakCore/Runs/RunProgress.h"

#include "PennoakCore/ModelCases.h"
#include "RunSamples.h"

#include <gtest/gtest.h>

namespace {

using namespace Pennoak;
using ModelCases::Kind;

// Always sent, possibly null: missing fails, null reads as absent.
void expectNullable(const Json::Value& page, const std::string& pointer) {
    // Removes the key entirely, which must fail, while a null in its place, checked after the try
    // block, must decode.
    auto missing = ModelCases::with(page, pointer, std::nullopt);
    try {
        Json::decode<RunProgress>(missing);
        ADD_FAILURE() << pointer << " missing was read";
    } catch (const Json::DecodeError& e) {
        // The key is the last pointer segment, for example "startedAt" from "/phases/0/startedAt";
        // the error text must name it.
        auto key = pointer.substr(pointer.rfind('/') + 1);
        EXPECT_NE(std::string(e.what()).find(key + " is always sent, possibly null"), std::string::npos) << e.what();
    }
    EXPECT_NO_THROW(Json::decode<RunProgress>(ModelCases::with(page, pointer, nullptr))) << pointer;
}

// The seq doubles as a millisecond timestamp. Round is always 1 and kind is always "log", so only
// seq and text vary.
RunProgress::Event event(std::int64_t seq, const char* text = "e") {
    return {seq, 1, Date{std::chrono::milliseconds(seq)}, "log", text};
}

// Fills only events and nextSeq; every other field keeps its default, which the merging test
// depends on.
RunProgress page(std::vector<std::int64_t> seqs, std::int64_t nextSeq, const char* text = "e") {
    RunProgress p;
    for (auto s : seqs) p.events.push_back(event(s, text));
    p.nextSeq = nextSeq;
    return p;
}

std::vector<std::int64_t> seqs(const RunProgress& p) {
    std::vector<std::int64_t> out;
    for (const auto& e : p.events) out.push_back(e.seq);
    return out;
}

TEST(RunProgress, KeyCases) {
    auto v = RunSamples::progress();
    ModelCases::check<RunProgress>(v, {
                                          {"/round", Kind::required, "2"},
                                          {"/phases", Kind::required, 1},
                                          {"/phases/0/key", Kind::lenient, 1},
                                          {"/phases/0/label", Kind::required, 1},
                                          {"/phases/0/state", Kind::lenient, 1},
                                          {"/now/text", Kind::required, 1},
                                          {"/now/at", Kind::required, "now"},
                                          {"/gates", Kind::required, 1},
                                          {"/gates/0/name", Kind::required, 1},
                                          {"/gates/0/result", Kind::lenient, 1},
                                          {"/gates/0/at", Kind::required, 1},
                                          {"/repos", Kind::required, 1},
                                          {"/repos/0/repo", Kind::required, 1},
                                          {"/repos/0/pr/url", Kind::required, ""},
                                          {"/repos/0/pr/number", Kind::required, "4"},
                                          {"/totals/elapsedMs", Kind::required, "1"},
                                          {"/totals/turns", Kind::required, 1.5},
                                          {"/totals/costUsd", Kind::required, "0"},
                                          {"/totals/at", Kind::required, 1},
                                          {"/criteria", Kind::required, 1},
                                          {"/criteria/0/text", Kind::required, 1},
                                          {"/events", Kind::required, 1},
                                          {"/events/0/seq", Kind::required, "1"},
                                          {"/events/0/kind", Kind::required, 1},
                                          {"/nextSeq", Kind::required, "2"},
                                          {"/logs", Kind::optional, 1},
                                          {"/logs/0/state", Kind::lenient, 1},
                                      });
    // Each of these keys carries a value in the sample, so expectNullable can both remove it and
    // set it to null.
    for (auto pointer : {"/phase", "/now", "/totals", "/updatedAt", "/phases/0/startedAt", "/phases/0/endedAt",
                         "/gates/0/repo", "/gates/0/durationMs", "/repos/0/branch", "/repos/0/pr", "/repos/0/ci",
                         "/totals/account", "/totals/accountLabel", "/totals/startedAt"})
        expectNullable(v, pointer);

    // Logs is optional, and a missing key reads as an empty list.
    auto noLogs = Json::decode<RunProgress>(ModelCases::with(v, "/logs", std::nullopt));
    EXPECT_TRUE(noLogs.logs.empty());
    // An unrecognised phase word decodes to PhaseKey::unknown rather than failing, although
    // fromRawValue gives nullopt for the same word.
    EXPECT_EQ(Json::decode<RunProgress>(ModelCases::with(v, "/phase", "merge_queue")).phase, PhaseKey::unknown);
}

TEST(RunProgress, EventsAreHeldInSequence) {
    auto v = RunSamples::progress();
    v["events"] = Json::Value::array();
    // Events go in as 5, 3, 4 and must come out sorted as 3, 4, 5.
    for (int seq : {5, 3, 4}) v["events"].push_back(event(seq).toJson());
    EXPECT_EQ(seqs(Json::decode<RunProgress>(v)), (std::vector<std::int64_t>{3, 4, 5}));
}

TEST(RunProgress, Merging) {
    // Held covers seqs 1 to 4 and newer covers 3 to 6, so 3 and 4 overlap. The merge keeps the
    // held copies of 3 and 4, which sit at indexes 2 and 3. The events from newer start at 5,
    // index 4. nextSeq, round and phase are taken from newer.
    auto held = page({1, 2, 3, 4}, 5, "held");
    auto newer = page({3, 4, 5, 6}, 7, "newer");
    newer.round = 3;
    newer.phase = PhaseKey::ci;
    auto merged = held.merging(newer);
    EXPECT_EQ(seqs(merged), (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(merged.events[2].text, "held");
    EXPECT_EQ(merged.events[3].text, "held");
    EXPECT_EQ(merged.events[4].text, "newer");
    EXPECT_EQ(merged.nextSeq, 7);
    EXPECT_EQ(merged.round, 3);
    EXPECT_EQ(merged.phase, PhaseKey::ci);

    held.now = RunProgress::Now{"Working", Date{}};
    // Fields outside the event list come from the newer page, so a newer page without now leaves
    // none.
    EXPECT_EQ(held.merging(newer).now, std::nullopt) << "a newer page without `now` clears it";

    std::vector<std::int64_t> many;
    for (int seq = 1; seq <= 190; ++seq) many.push_back(seq);
    std::vector<std::int64_t> more;
    for (int seq = 191; seq <= 220; ++seq) more.push_back(seq);
    // 190 held events plus 30 new ones make 220. The merge keeps the newest eventLimit, and with
    // seq 21 first and 220 last that is 200 events.
    auto capped = page(many, 191).merging(page(more, 221));
    ASSERT_EQ(capped.events.size(), RunProgress::eventLimit);
    EXPECT_EQ(capped.events.front().seq, 21);
    EXPECT_EQ(capped.events.back().seq, 220);

    // A newer page with a lower nextSeq (35) does not pull it back below the held 40.
    EXPECT_EQ(page({}, 40).merging(page({}, 35)).nextSeq, 40);
}

TEST(RunProgress, SettledLabelsAndIds) {
    struct Case {
        std::optional<PhaseKey> phase;
        bool settled;
    };
    // Only ready and needsPerson count as settled; no phase at all, unknown and ci do not.
    const Case cases[] = {{std::nullopt, false},
                          {PhaseKey::unknown, false},
                          {PhaseKey::ci, false},
                          {PhaseKey::ready, true},
                          {PhaseKey::needsPerson, true}};
    for (const auto& c : cases) {
        RunProgress p;
        p.phase = c.phase;
        EXPECT_EQ(p.isSettled(), c.settled);
    }

    struct Word {
        const char* word;
        const char* label;
    };
    // Words split on underscores and each part is capitalised, with the rest lower-cased, as in
    // "BUILDING" to "Building". Capitalisation also works beyond ASCII, giving "Élan".
    // needs_person and pr have their own wording, and an empty word stays empty.
    const Word words[] = {{"code_review", "Code Review"},
                          {"merge_queue", "Merge Queue"},
                          {"unknown", "Unknown"},
                          {"needs_person", "Needs a person"},
                          {"pr", "PR opened"},
                          {"BUILDING", "Building"},
                          {"", ""},
                          {"élan_vital", "Élan Vital"}};
    for (const auto& w : words) EXPECT_EQ(phaseLabel(w.word), w.label) << w.word;
    // The enum's unknown case is labelled "Working", while the raw word "unknown" gets "Unknown"
    // from phaseLabel.
    EXPECT_EQ(label(PhaseKey::unknown), "Working");
    EXPECT_EQ(fromRawValue<PhaseKey>("merge_queue"), std::nullopt);
    EXPECT_EQ(fromRawValue<PhaseKey>("unknown"), PhaseKey::unknown);
    EXPECT_EQ(allPhaseKeys.back(), PhaseKey::unknown);

    // With no label given, the label comes from the key. The id joins the key word and the label
    // with "-".
    auto phase = RunProgress::Phase::make(PhaseKey::pr, std::nullopt, PhaseState::active);
    EXPECT_EQ(phase.label, "PR opened");
    EXPECT_EQ(phase.id(), "pr-PR opened");
    EXPECT_EQ(phase.title(), "PR opened");
    // With no repo, a gate's id is just "/" followed by its name.
    EXPECT_EQ((RunProgress::Gate{"unit", std::nullopt, GateResult::pass, std::nullopt, Date{}}.id()), "/unit");
}

TEST(RunProgress, LiveElapsedTime) {
    // The totals report 5000 ms as of time 10 s. A live run adds the time since then, so 2500 ms
    // later gives 7500. A settled run stays at 5000, and a time earlier than "at" never subtracts.
    Date at{std::chrono::milliseconds(10'000)};
    RunProgress::Totals totals{5000, 1, 0, std::nullopt, std::nullopt, std::nullopt, at};
    EXPECT_EQ(totals.elapsedMsAt(at + std::chrono::milliseconds(2500), false), 5000);
    EXPECT_EQ(totals.elapsedMsAt(at + std::chrono::milliseconds(2500), true), 7500);
    EXPECT_EQ(totals.elapsedMsAt(at - std::chrono::milliseconds(2500), true), 5000);
}

}
