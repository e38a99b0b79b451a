/*
 * Exercises HarnessEditDraft and HarnessEdit. A draft is either fresh (a kind and the stop it was
 * made from) or edits a stored entry, and it holds `fields` to compare against its start. From
 * those it derives a validation problem, dirtiness, a patch or new-entry body, and
 * before-and-after core budget figures. HarnessEdit wraps a draft with a phase that decides
 * whether saving is allowed. One test sends bodies through ServiceClient to a loopback server to
 * check what goes over the wire.
 */
#include "QuillmarshCore/Harness/HarnessEdit.h"

#include "HarnessSamples.h"
#include "Platform/CurlHTTPSession.h"
#include "Platform/Json.h"
#include "QuillmarshCore/Account/ServiceClient.h"
#include "Support/LoopbackServer.h"

#include <gtest/gtest.h>

using namespace HarnessSamples;
using Pennoak::HarnessEntry;

namespace {

HarnessEntry stored() {
    // The stored entry is at version 5, on "build" and "review", with tier "lint", 12 characters,
    // and not core.
    HarnessEntry e{.number = 12, .kind = "rule", .title = "Use pnpm", .stages = {"build", "review"}, .tier = "lint"};
    e.version = 5;
    e.body = "Always pnpm.";
    e.chars = 12;
    return e;
}

// ASCII characters, so n bytes are also n UTF-16 units.
std::string units(std::size_t n) { return std::string(n, 'x'); }

}

TEST(HarnessEditDraft, NewDraftsStartWhereTheyWereMade) {
    // Made from "@core", a fresh draft starts core, with tier "judgement" and no stages. It
    // already has a problem, but it is not dirty, since nothing has been typed.
    auto core = HarnessEditDraft::fresh("rule", "@core");
    EXPECT_TRUE(core.isNew());
    EXPECT_EQ(core.fields, (HarnessEditDraft::Fields{"", "", {}, "judgement", true}));
    EXPECT_EQ(core.problem(), "Give it a title.");
    EXPECT_FALSE(core.isDirty());
    auto doc = HarnessEditDraft::fresh("doc", "build");
    // Made from a stage, a doc draft starts on that stage with no tier and not core.
    EXPECT_EQ(doc.fields, (HarnessEditDraft::Fields{"", "", {"build"}, std::nullopt, false}));

    auto edited = HarnessEditDraft::editing(stored());
    EXPECT_EQ(edited.baseVersion, 5);
    // Zero because the stored entry is not core, so it contributes nothing to the starting core
    // total.
    EXPECT_EQ(edited.startCoreChars(), 0);
    EXPECT_EQ(edited.start(), edited.fields);
}

TEST(HarnessEditDraft, ProblemsComeInOrderAndTheBodyIsMeasuredInUtf16) {
    struct Case {
        std::string title, body;
        std::vector<std::string> stages;
        bool core;
        std::optional<std::string> problem;
    };
    // The problems are checked in order: title, body, length, stages. Whitespace-only text counts
    // as empty. The limit is 50,000 UTF-16 units and the emoji takes two, so 49,999 plus it is
    // 50,001 (too long) and 49,998 plus it is exactly 50,000. Ticking Core removes the need for a
    // stage.
    const Case cases[] = {
        {" \n", "b", {"build"}, false, "Give it a title."},
        {"T", " \n\t", {"build"}, false, "Write what the agent should read."},
        {"T", units(50000), {"build"}, false, std::nullopt},
        {"T", units(50001), {"build"}, false, "An entry is at most 50,000 characters."},
        {"T", units(49999) + "\U0001F600", {"build"}, false, "An entry is at most 50,000 characters."},
        {"T", units(49998) + "\U0001F600", {"build"}, false, std::nullopt},
        {"T", "b", {}, false, "Tick a stage it acts on, or Core."},
        {"T", "b", {}, true, std::nullopt},
    };
    for (const auto& c : cases) {
        auto d = HarnessEditDraft::fresh("rule", "build");
        d.fields = {c.title, c.body, c.stages, std::nullopt, c.core};
        EXPECT_EQ(d.problem(), c.problem) << c.title << " " << c.body.size();
    }
}

TEST(HarnessEditDraft, StagesCountAsASetAndToggleKeepsTheBoardsOrder) {
    auto d = HarnessEditDraft::editing(stored());
    // Reordered and duplicated stages are still the same set as at the start, so the draft is
    // neither dirty nor patchable.
    d.fields.stages = {"review", "build", "review"};
    EXPECT_FALSE(d.isDirty());
    EXPECT_TRUE(d.patch().isEmpty());

    const std::vector<std::string> order{"plan", "design", "build", "review"};
    auto onTwo = stored();
    onTwo.stages = {"review", "qa"};  // "qa" is not in the order
    auto t = HarnessEditDraft::editing(onTwo);
    // "design" goes in by the board order, ahead of "review". "qa" is not in the order and stays
    // after the known stages.
    t.toggle("design", order);
    EXPECT_EQ(t.fields.stages, (std::vector<std::string>{"design", "review", "qa"}));
    t.toggle("design", order);
    EXPECT_EQ(t.fields.stages, (std::vector<std::string>{"review", "qa"}));
    // Toggling twice returns to the stored set, so the draft is clean again.
    EXPECT_FALSE(t.isDirty());
}

TEST(HarnessEditDraft, BodiesCarryOnlyWhatChangedAndAreSentAsTheyRead) {
    auto untouched = HarnessEditDraft::editing(stored());
    auto coreOnly = untouched;
    coreOnly.fields.core = true;
    auto spaced = untouched;
    spaced.fields.title = "Use pnpm  ";
    auto noTier = untouched;
    noTier.fields.tier.reset();
    auto doc = HarnessEditDraft::fresh("doc", "build");
    doc.fields = {" Guide ", "Body ", {"build"}, "lint", false};

    struct Case {
        std::string name;
        Json::Value body;
        std::string json;
    };
    // Patches carry `expectedVersion` plus only the changed fields, and `patch("why")` adds the
    // note. The spaced title is sent trimmed. A removed tier is sent as "judgement", not dropped.
    // A new doc trims its title but not its body, and omits the tier it was given. The expected
    // strings list keys alphabetically, matching compact output.
    const Case cases[] = {
        {"only core", coreOnly.patch("why").toJson(), R"({"core":true,"expectedVersion":5,"note":"why"})"},
        {"trailing spaces", spaced.patch().toJson(), R"({"expectedVersion":5,"title":"Use pnpm"})"},
        {"tier removed", noTier.patch().toJson(), R"({"expectedVersion":5,"tier":"judgement"})"},
        {"new doc", doc.newEntry().toJson(),
         R"({"body":"Body ","core":false,"kind":"doc","stages":["build"],"title":"Guide"})"},
    };
    TestSupport::LoopbackServer server;
    ServiceClient api(PennoakClient(server.url(), "tok", std::make_shared<CurlHTTPSession>()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Compared as compact text, so key order and spacing are part of the check.
        EXPECT_EQ(Json::compact(c.body), c.json);
    }

    // Removing a rule's tier saves Guidance, which is what the view showed.
    HarnessEntry judged = stored();
    judged.tier = "judgement";
    judged.version = 6;
    // The reply is a version-6 entry with tier "judgement", standing for what the service saved.
    server.answer(TestSupport::Reply{200, Json::compact({{"entry", judged.toJson()}})});
    auto write = api.editHarnessEntry("b", 12, noTier.patch());
    // Parsed before comparing, so only the content of the request body matters, not its key order.
    EXPECT_EQ(Json::parse(server.requests().at(0).body), Json::parse(R"({"expectedVersion":5,"tier":"judgement"})"));
    auto after = BoardHarness({stage("build")}, {write.entry});
    EXPECT_EQ(after.groups("build").at(0).group, HarnessGroup::guidance);

    server.answer(TestSupport::Reply{201, Json::compact({{"entry", stored().toJson()}})});
    api.createHarnessEntry("b", doc.newEntry());
    // `requests().at(1)` is the second request this server received, the create after the edit.
    EXPECT_EQ(Json::parse(server.requests().at(1).body),
              Json::parse(R"({"body":"Body ","core":false,"kind":"doc","stages":["build"],"title":"Guide"})"));
}

TEST(HarnessEdit, NothingThatCanBeSavedSendsAnEmptyPatch) {
    auto base = HarnessEditDraft::editing(stored());
    HarnessEntry judged = stored();
    judged.tier = "judgement";
    auto judgedNoTier = HarnessEditDraft::editing(judged);
    // A removed tier would be sent as "judgement", the tier it already has, so there is nothing to
    // save.
    judgedNoTier.fields.tier.reset();  // dirty, but Guidance either way
    auto reordered = base;
    reordered.fields.stages = {"review", "build"};
    auto retitled = base;
    retitled.fields.title = "Use pnpm, always";
    auto invalid = base;
    invalid.fields.body = "";
    struct Case {
        std::string name;
        HarnessEditDraft draft;
        bool canSave;
    };
    // Saving needs a valid draft with a real change. Reordered stages and a tier that resolves to
    // its old value do not count as a change.
    const Case cases[] = {
        {"untouched", base, false},
        {"judgement removed", judgedNoTier, false},
        {"reordered", reordered, false},
        {"retitled", retitled, true},
        {"invalid", invalid, false},
        {"new and valid",
         [] {
             auto d = HarnessEditDraft::fresh("doc", "build");
             d.fields.title = "T";
             d.fields.body = "B";
             return d;
         }(),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HarnessEdit edit(c.draft);
        EXPECT_EQ(edit.canSave(), c.canSave);
        // An existing draft that can be saved must also produce a non-empty patch; a new draft
        // sends `newEntry` instead.
        if (edit.canSave() && !c.draft.isNew()) {
            EXPECT_FALSE(c.draft.patch().isEmpty());
        }
    }

    HarnessEdit edit(retitled);
    // A conflict and a save in flight both block saving, while a failure allows a retry.
    edit.phase = HarnessEditConflict{7};
    EXPECT_FALSE(edit.canSave());
    edit.phase = HarnessEdit::Failed{"Couldn't save."};
    EXPECT_TRUE(edit.canSave());
    edit.phase = HarnessEdit::Saving{};
    EXPECT_FALSE(edit.canSave());

    HarnessEdit clean(base);
    clean.phase = HarnessEdit::Saving{};
    // `holdsEntry` is true while saving even for an unchanged draft, and false once the save has
    // failed.
    EXPECT_TRUE(clean.holdsEntry());
    clean.phase = HarnessEdit::Failed{"x"};
    EXPECT_FALSE(clean.holdsEntry());
}

TEST(HarnessEditDraft, CoreFiguresReplaceTheEntrysSizeByItsNewBody) {
    HarnessEntry big{.number = 1, .core = true, .chars = 6000, .body = units(6000)};
    big.title = "Big";
    BoardHarness harness({}, {big, core(2, 1500)});
    // 6000 from the edited entry plus 1500 from entry 2.
    ASSERT_EQ(harness.coreChars(), 7500);

    auto d = HarnessEditDraft::editing(big);
    // Core figures pair the board total before the edit with the total after it.
    EXPECT_EQ(d.core(harness), (HarnessEditDraft::Core{7500, 7500}));
    d.fields.body = units(7000);
    // After the edit: 7500 − 6000 + 7000 = 8500, which is 500 over the 8000 budget.
    EXPECT_EQ(d.core(harness), (HarnessEditDraft::Core{7500, 8500}));
    EXPECT_EQ(d.overBudget(harness), 500);
    d.fields.core = false;
    // Unticking Core removes the entry's 6000, leaving 1500.
    EXPECT_EQ(d.core(harness), (HarnessEditDraft::Core{7500, 1500}));
    EXPECT_EQ(d.overBudget(harness), 0);

    // The service counts "héllo" (an accent apart) as 5 characters, the editor as 6 units: untouched, no change.
    HarnessEntry accented{.number = 3, .core = true, .chars = 5, .body = "he\u0301llo"};
    BoardHarness small({}, {accented});
    auto untouched = HarnessEditDraft::editing(accented);
    EXPECT_EQ(untouched.core(small), (HarnessEditDraft::Core{5, 5}));
    HarnessEntry notCore = accented;
    notCore.core = false;
    auto ticked = HarnessEditDraft::editing(notCore);
    ticked.fields.core = true;
    // Newly ticking an unchanged body adds the stored 5 characters, not its 6 units, to an empty
    // board.
    EXPECT_EQ(ticked.core(BoardHarness{}), (HarnessEditDraft::Core{0, 5}));
}
