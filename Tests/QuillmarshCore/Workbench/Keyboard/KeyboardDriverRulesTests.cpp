/*
 * Checks the rules behind the keyboard driver. cause works out why the keyboard holder changed
 * from a set of facts, and seesToolRequests and indistinct describe targets. endsTheReaffirm
 * decides whether a delivered input spends a pending click hit in KeyboardHitTest.
 * PersonTurnTracker counts nested dispatches, menus and owed hops.
 */
#include "QuillmarshCore/Workbench/Keyboard/KeyboardDriverRules.h"
#include "QuillmarshCore/Workbench/Keyboard/KeyboardHitTest.h"
#include "QuillmarshCore/Workbench/Keyboard/PersonTurnTracker.h"

#include "KeyboardSamples.h"

#include <gtest/gtest.h>

namespace {

using T = KeyboardTarget;
using I = KeyboardIntent::Input;
using Cause = KeyboardIntent::Cause;
using Kind = Cause::Kind;
using Reason = KeyboardIntent::Reason;

using KeyboardSamples::p;
using KeyboardSamples::q;
const T field = T::field(T::FieldID::findBar("P"));

TEST(KeyboardDriverRules, TheFirstRuleThatAppliesNamesTheCause) {
    struct Case {
        const char* name;
        T holder;
        KeyboardChangeFacts facts;
        Cause cause;
    };
    // The cases follow cause's order: our own call first, then a write aimed at this holder, both
    // carrying their token. Dropped comes before the person, and the person before a tool request
    // or assistive use. A tool request for this holder means assistive; for another holder it
    // means background. Assistive alone gives unknownWhileAssistive for a foreign holder or a
    // field, legacy for p with legacy set, and background for the window, the editor, or when
    // nothing is set.
    const Case cases[] = {
        {"our call beats the person", p, {.ourCall = 7, .personTurn = true}, Cause::driver(7)},
        {"a write for this holder", field, {.writeTarget = field, .writeToken = 9, .dropped = true}, Cause::driver(9)},
        {"a write for another holder", p, {.writeTarget = field, .writeToken = 9}, Cause::of(Kind::background)},
        {"dropped beats the person", p, {.dropped = true, .personTurn = true}, Cause::of(Kind::dropped)},
        {"the person", p, {.personTurn = true, .toolRequest = p, .assistive = true}, Cause::of(Kind::person)},
        {"the tool asked for it", field, {.toolRequest = field, .assistive = true}, Cause::of(Kind::assistive)},
        {"the tool asked for another", p, {.toolRequest = q}, Cause::of(Kind::background)},
        {"a foreign holder while assistive", T::foreign(), {.assistive = true}, Cause::of(Kind::unknownWhileAssistive)},
        {"a field while assistive", field, {.assistive = true, .legacy = true}, Cause::of(Kind::unknownWhileAssistive)},
        {"the window while assistive", T::window(), {.assistive = true}, Cause::of(Kind::background)},
        {"a terminal while assistive, legacy", p, {.assistive = true, .legacy = true}, Cause::of(Kind::legacy)},
        {"the editor while assistive", T::editor(), {.assistive = true}, Cause::of(Kind::background)},
        {"nothing at all", T::canvas(T::CanvasID::map), {}, Cause::of(Kind::background)},
    };
    for (const auto& c : cases) {
        Cause cause = KeyboardDriverRules::cause(c.holder, c.facts);
        EXPECT_EQ(cause, c.cause) << c.name;
        // The token is compared as well, so a driver cause must carry the number from ourCall or
        // writeToken.
        EXPECT_EQ(cause.token, c.cause.token) << c.name;
    }
}

TEST(KeyboardDriverRules, WhatEachTargetSees) {
    struct Row {
        T target;
        bool seesToolRequests, indistinct;
    };
    const Row rows[] = {
        {p, true, false},
        {field, false, true},
        {T::list(T::ListID::reviewOrder), false, true},
        {T::overlay(T::OverlayID::setup), false, true},
        {T::canvas(T::CanvasID::harness), true, false},
        {T::editor(), true, false},
        {T::window(), false, false},
        {T::foreign(), false, true},
    };
    // indistinct holds only when its flag is true; with false, every target here is distinct.
    for (const auto& r : rows) {
        EXPECT_EQ(KeyboardDriverRules::seesToolRequests(r.target), r.seesToolRequests) << r.target.description();
        EXPECT_EQ(KeyboardDriverRules::indistinct(r.target, true), r.indistinct) << r.target.description();
        EXPECT_FALSE(KeyboardDriverRules::indistinct(r.target, false)) << r.target.description();
    }
}

// One input of each case, with whether it decides the keyboard itself.
const std::pair<I, bool> inputs[] = {
    {I::command(p, Reason::select), true},
    {I::commandKeeping({p}, q, Reason::pick), true},
    {I::commandIfOwner({p}, q, Reason::editor), true},
    {I::overlayOpened(T::OverlayID::batch, 1), true},
    {I::overlayClosed(T::OverlayID::batch, 1), true},
    {I::settled({p}), false},
    {I::changed(p, Cause::of(Kind::person), 0), false},
    {I::reaffirmed(p), false},
    {I::focusFailed(1), false},
};

TEST(KeyboardHitTest, AClickDecidesTheKeyboardUnlessAnInputAlreadyDid) {
    auto yes = [](const std::string&) { return true; };
    auto no = [](const std::string&) { return false; };
    // Each input is delivered once before any hit test and once after one.
    for (const auto& [input, ends] : inputs) {
        EXPECT_EQ(KeyboardDriverRules::endsTheReaffirm(input), ends) << input.value.index();
        KeyboardHitTest<std::string> hits;
        hits.delivered(input);  // nothing recorded: never spent
        EXPECT_FALSE(hits.spent());
        hits.hitTested("cell");
        hits.delivered(input);
        EXPECT_EQ(hits.spent(), ends) << input.value.index();
        // A hit the input did not spend is handed back when the holder leaves. dispatchEnded then
        // finds nothing, because handing it back cleared the hit.
        EXPECT_EQ(hits.holderLeaving(yes), ends ? std::nullopt : std::optional<std::string>("cell"));
        EXPECT_EQ(hits.dispatchEnded(yes), std::nullopt);  // handed back once at most
        EXPECT_EQ(hits.hit(), std::nullopt);
        EXPECT_FALSE(hits.spent());
    }

    KeyboardHitTest<std::string> hits;
    hits.hitTested("cell");
    // When the predicate refuses, holderLeaving returns nothing but keeps the hit.
    EXPECT_EQ(hits.holderLeaving(no), std::nullopt);
    EXPECT_EQ(hits.hit(), "cell");  // kept for the dispatch's end
    // dispatchEnded clears the hit even when the predicate refuses it.
    EXPECT_EQ(hits.dispatchEnded(no), std::nullopt);
    EXPECT_EQ(hits.hit(), std::nullopt);
    hits.hitTested("cell");
    // A kept hit is returned once the dispatch ends and the predicate accepts it; a nullopt hit
    // returns nothing.
    EXPECT_EQ(hits.dispatchEnded(yes), "cell");
    hits.hitTested(std::nullopt);
    EXPECT_EQ(hits.dispatchEnded(yes), std::nullopt);
}

TEST(PersonTurnTracker, MenusOweAHopAndUnmatchedEndsAreCounted) {
    PersonTurnTracker turn;
    EXPECT_FALSE(turn.active());
    // A menu end with no begin counts as unmatched and still owes a hop, which keeps the turn
    // active.
    turn.menuEnded();
    EXPECT_EQ(turn.unmatched(), 1);
    EXPECT_EQ(turn.menuHopsOwed(), 1);
    EXPECT_TRUE(turn.active());
    turn.hopped();
    EXPECT_FALSE(turn.active());
    // A hop with none owed is the second unmatched call.
    turn.hopped();
    EXPECT_EQ(turn.unmatched(), 2);
    EXPECT_FALSE(turn.active());

    // Two dispatches deep with a menu open; closing both dispatches leaves the turn active.
    turn.dispatchBegan();
    turn.dispatchBegan();
    turn.menuBegan();
    turn.dispatchEnded();
    turn.dispatchEnded();
    EXPECT_TRUE(turn.active());  // the menu is still open
    turn.menuEnded();
    EXPECT_TRUE(turn.active());  // and its hop is owed
    turn.hopped();
    EXPECT_FALSE(turn.active());
    // A third dispatch end at depth 0 keeps the depth at 0 and counts as the third unmatched call.
    turn.dispatchEnded();
    EXPECT_EQ(turn.dispatchDepth(), 0);
    EXPECT_EQ(turn.unmatched(), 3);
}

}
