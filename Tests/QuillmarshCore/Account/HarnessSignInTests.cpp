/*
 * Checks the helpers that put a lost sign-in into words: which change happened, the notice listing
 * unsaved edits, stage edits and retirements that were cut short, whether an error leaves a
 * write's outcome unknown, the sentence for a single write already on its way, and the order in
 * which a board notice and a sign-in notice are shown. The builders in the anonymous namespace
 * make edits, retirements and stage edits in a chosen phase. Each test compares the helpers'
 * output with whole expected sentences, so any change to the helpers' wording has to be made here
 * as well.
 */
#include "QuillmarshCore/Account/HarnessSignIn.h"

#include "PennoakCore/Client/PennoakClient.h"

#include <gtest/gtest.h>

using namespace HarnessSignInChange;

namespace {

// Gives a fresh draft of the given kind a title, so it differs from an untouched draft; the notice
// then calls it "your new <kind>".
HarnessEdit dirtyNew(std::string kind) {
    auto draft = HarnessEditDraft::fresh(kind, "build");
    draft.fields.title = "T";
    return HarnessEdit(draft);
}

// Starts from an existing entry numbered 3 and changes its body, so the notice names it by its
// title, as in "your changes to ‘Old’".
HarnessEdit dirtyExisting(std::string title) {
    auto draft = HarnessEditDraft::editing({.number = 3, .title = title, .body = "B"});
    draft.fields.body = "Changed";
    return HarnessEdit(draft);
}

// Builds a retirement of entry 1 and forces its phase. The phase decides the wording: Retired and
// UndoFailed go into "stays retired", while Retiring and Undoing are asked to be read again.
HarnessRetiring retirement(std::string title, HarnessRetiring::Phase phase) {
    HarnessRetiring r({.number = 1, .title = title}, 1);
    r.phase = phase;
    return r;
}

// Builds an edit of an existing custom stage attached to build and forces its phase. Removing is
// the phase the notice reports as cut short.
HarnessStageEdit stageEdit(std::string name, HarnessStageEdit::Phase phase) {
    HarnessStageEdit e(HarnessStageDraft::editing({.key = name, .name = name, .kind = "custom", .attachesTo = {"build"}}));
    e.phase = phase;
    return e;
}

}

// of() picks the change. Being signed in again wins over the cause. Otherwise a sign-out by the
// person gives signedOut, and a refusal or no known cause gives wasSignedOut.
TEST(HarnessSignInChange, NoticeOfWhatWasLost) {
    EXPECT_EQ(of(false, TarnAccount::SignedOutBy::person), Change::signedOut);
    EXPECT_EQ(of(false, TarnAccount::SignedOutBy::refused), Change::wasSignedOut);
    EXPECT_EQ(of(false, std::nullopt), Change::wasSignedOut);
    EXPECT_EQ(of(true, TarnAccount::SignedOutBy::person), Change::signedInAgain);

    EXPECT_EQ(notice({{"Acme", dirtyNew("rule")}}, {}, {}, Change::signedOut),
              "You signed out, so nothing was sent: your new rule on Acme wasn't saved.");
    // With nothing unsaved or cut short, there is no notice at all.
    EXPECT_EQ(notice({}, {}, {}, Change::signedOut), std::nullopt);

    auto saving = dirtyNew("doc");
    saving.phase = HarnessEdit::Saving{};
    auto failed = dirtyExisting("Old");
    failed.phase = HarnessEdit::Failed{"x"};
    auto stageSaving = stageEdit("QA", HarnessStageEdit::Saving{});
    stageSaving.draft.name = "Q";
    // Only the failed edit of an existing entry is reported as unsaved; the new doc and the stage
    // edit, both in Saving, do not appear. The single retired entry on another board adds the undo
    // sentence with "it".
    EXPECT_EQ(notice({{"Acme", saving}, {"Acme", failed}}, {{"Acme", stageSaving}},
                     {{"Kite", retirement("Tabs", HarnessRetiring::Retired{})}}, Change::wasSignedOut),
              "You were signed out, so nothing was sent: your changes to \u2018Old\u2019 on Acme weren't saved. Undo "
              "is gone: \u2018Tabs\u2019 on Kite stays retired, and Retired can bring it back.");

    auto newStage = HarnessStageEdit(HarnessStageDraft::newIn("plan"));
    newStage.draft.name = "Triage";
    // The unsaved kinds join with "and", and a new stage "wasn't added" rather than "saved". The
    // undo sentence groups every retirement that stays retired and switches to "them". The
    // retirement still Undoing gets its own sentence.
    EXPECT_EQ(notice({{"Acme", dirtyNew("skill")}}, {{"Kite", newStage}},
                     {{"Acme", retirement("A", HarnessRetiring::UndoFailed{"no"})},
                      {"Acme", retirement("B", HarnessRetiring::Retired{})},
                      {"Acme", retirement("C", HarnessRetiring::Undoing{})}},
                     Change::signedInAgain),
              "You signed in again, so nothing was sent: your new skill on Acme wasn't saved and your new stage on "
              "Kite wasn't added. Undo is gone: \u2018A\u2019 on Acme and \u2018B\u2019 on Acme stay retired, and "
              "Retired can bring them back. Pennoak hadn't answered for \u2018C\u2019 on Acme: read the harness "
              "again to see whether it is retired.");

    // When only an unanswered retirement is left, the opening becomes "before … answered" instead
    // of "so nothing was sent".
    EXPECT_EQ(notice({}, {}, {{"Acme", retirement("Old rule", HarnessRetiring::Retiring{})}}, Change::signedOut),
              "You signed out before Pennoak answered for \u2018Old rule\u2019 on Acme: read the harness again to see "
              "whether it is retired.");

    // Three removals are listed with commas and a final "and".
    EXPECT_EQ(notice({}, {{"A", stageEdit("X", HarnessStageEdit::Removing{})}, {"B", stageEdit("Y", HarnessStageEdit::Removing{})},
                          {"C", stageEdit("Z", HarnessStageEdit::Removing{})}},
                     {}, Change::signedOut),
              "You signed out, so removing the stage \u2018X\u2019 on A, the stage \u2018Y\u2019 on B and the stage "
              "\u2018Z\u2019 on C was cut short: any entries already moved out of them stay moved.");
}

// Only gateway errors 502 and 504 and network failures leave the outcome unknown. A 500, an
// invalid reply or an exception that is not an API error does not.
TEST(HarnessSignInChange, OutcomeUnknownOnlyWithoutAnAnswer) {
    EXPECT_TRUE(outcomeUnknown(APIError::server(504, "Gateway Timeout")));
    EXPECT_TRUE(outcomeUnknown(APIError::server(502, "Bad Gateway")));
    EXPECT_TRUE(outcomeUnknown(APIError::network("timed out")));
    EXPECT_FALSE(outcomeUnknown(APIError::server(500, "Server Error")));
    EXPECT_FALSE(outcomeUnknown(APIError::invalid("bad")));
    EXPECT_FALSE(outcomeUnknown(std::runtime_error("other")));
}

TEST(HarnessSignInChange, OneWriteOnItsWay) {
    // The reason is trimmed and given a period, so " Forbidden " becomes "Forbidden.". With the
    // last argument false, the sentence says the entry stays active.
    EXPECT_EQ(failed(Retire{"Old rule"}, "Acme", Change::signedOut, " Forbidden ", false),
              "Retiring \u2018Old rule\u2019 on Acme was already on its way when you signed out, and failed: "
              "Forbidden. It stays active and wasn't sent again.");
    // With the last argument true, the wording becomes "no answer came" and asks to read again. A
    // reason already ending in "?" gets no extra period, and Restore names its version as v2.
    EXPECT_EQ(failed(Restore{"R", 2}, "Acme", Change::wasSignedOut, "Why?", true),
              "Restoring v2 of \u2018R\u2019 on Acme was already on its way when you were signed out, and no answer "
              "came: Why? It may not have gone through, and it wasn't sent again: read the harness again to see.");

    auto blank = HarnessEditDraft::fresh("doc", "plan");
    blank.fields.title = "   ";
    // An empty reason leaves "failed: " followed by the separating space, so two spaces appear.
    auto moveStage = failed(MoveStage{"QA"}, "B", Change::signedInAgain, "", false);
    EXPECT_EQ(moveStage, "Moving the stage \u2018QA\u2019 on B was already on its way when you signed in again, and "
                         "failed:  It stays where it was and wasn't sent again.");
    // A new draft with a blank title is named by its kind, not its title.
    EXPECT_TRUE(failed(Save{blank}, "B", Change::signedOut, "No!", false)
                    .starts_with("Adding your new doc on B was already on its way when you signed out, and failed: No!."));
    auto stage = HarnessStageDraft::newIn("plan");
    stage.name = " Triage ";
    // The stage name is trimmed before it is quoted.
    EXPECT_TRUE(failed(Stage{stage}, "B", Change::signedOut, "x.", false).starts_with("Adding the stage \u2018Triage\u2019 on B"));
}

TEST(HarnessNoticeOrder, BoardFirstThenSignIn) {
    HarnessNoticeOrder order{"board", "sign-in"};
    // The board notice is shown first, and waiting() reports that the sign-in notice is still
    // behind it. Dismissing it shows the sign-in notice, and dismissing that leaves an empty
    // order.
    EXPECT_EQ(order.shown(), (HarnessNoticeOrder::Shown{"board", HarnessNoticeOrder::Source::board}));
    EXPECT_TRUE(order.waiting());
    order = order.dismissing();
    EXPECT_EQ(order.shown(), (HarnessNoticeOrder::Shown{"sign-in", HarnessNoticeOrder::Source::signIn}));
    EXPECT_FALSE(order.waiting());
    EXPECT_EQ(order.dismissing(), HarnessNoticeOrder{});

    // signInNotice joins the lost-work notice and the per-write sentences with single spaces, and
    // gives nothing when both are empty.
    EXPECT_EQ(HarnessNoticeOrder::signInNotice(std::nullopt, {}), std::nullopt);
    EXPECT_EQ(HarnessNoticeOrder::signInNotice(std::nullopt, {"A.", "B."}), "A. B.");
    EXPECT_EQ(HarnessNoticeOrder::signInNotice("Lost.", {"A."}), "Lost. A.");
}
