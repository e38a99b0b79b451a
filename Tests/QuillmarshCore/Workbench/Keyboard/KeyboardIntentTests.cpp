/*
 * Checks KeyboardIntent, a model of who should hold the keyboard. handle takes commands, overlay
 * opens and closes, settled layouts, holder changes and failed focus calls. It updates a stack of
 * levels, a base owner with overlay frames above it, and returns effects to carry out. reconcile
 * compares a window snapshot with the top owner and asks for focus once per attempt. An epoch
 * counts owner choices and tags each focus request, a setter tracks a pending request that can be
 * withdrawn, and a valve gives way to a target that grabs the keyboard repeatedly.
 */
#include "QuillmarshCore/Workbench/Keyboard/KeyboardIntent.h"

#include "KeyboardSamples.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>

// Readable failures: effects and targets by name.
inline void PrintTo(const KeyboardIntent::Effect& effect, std::ostream* os) { *os << effect.description(); }
// gtest uses these overloads to print effects and targets by description when an expectation
// fails.
inline void PrintTo(const KeyboardTarget& target, std::ostream* os) { *os << target.description(); }

namespace {

using K = KeyboardIntent;
using T = KeyboardTarget;
using E = KeyboardIntent::Effect;
using I = KeyboardIntent::Input;
using Cause = KeyboardIntent::Cause;
using Effects = std::vector<E>;
using Overlay = T::OverlayID;

using KeyboardSamples::p;
using KeyboardSamples::q;
const T search = T::field(T::FieldID::Kind::codeSearch);
const T batch = T::overlay(Overlay::batch);
const T clone = T::overlay(Overlay::clone);

// Every present target gets the value 0 in inWindow; a test changes that value to show the target
// was redrawn.
K::Snapshot snapshot(std::vector<T> present, T actual) {
    K::Snapshot s;
    for (const auto& t : present) s.inWindow.emplace(t, 0);
    s.actual = std::move(actual);
    return s;
}

// Owners from the bottom level up: the base first, then each frame.
std::vector<T> owners(const K& model) {
    std::vector<T> out;
    for (const auto& level : model.levels()) out.push_back(level.owner);
    return out;
}

TEST(KeyboardIntent, ANewModelIsHandsOff) {
    K model;
    EXPECT_TRUE(model.effective().isHandsOff());
    EXPECT_EQ(model.reconcile(snapshot({p}, T::window())), Effects{});
    // With no change ever seen, goesBack is false for any time.
    for (double t : {-1e300, 0.0, 1e300}) EXPECT_FALSE(model.goesBack(t));
    EXPECT_EQ(model.epoch(), 0u);
}

TEST(KeyboardIntent, AsksForItsOwnerOnceAndRestoresTheCaretOnlyAfterItHeld) {
    K model;
    EXPECT_EQ(model.handle(I::command(p, K::Reason::select)), Effects{});
    EXPECT_EQ(model.epoch(), 1u);
    EXPECT_EQ(model.effective(), K::Owner{p});

    // The first focus request carries epoch 1 and false as its last value; once the owner has held
    // the keyboard, the same request carries true.
    EXPECT_EQ(model.reconcile(snapshot({p}, T::window())), Effects{E::focus(p, 1, false)});
    EXPECT_EQ(model.reconcile(snapshot({p}, T::window())), Effects{});  // the same attempt is not made twice
    // Seeing the owner hold the keyboard marks the base held.
    EXPECT_EQ(model.reconcile(snapshot({p}, p)), Effects{});
    EXPECT_TRUE(model.base().held);

    // A dropped change is not a choice: p stays the owner and the next reconcile asks for it
    // again.
    EXPECT_EQ(model.handle(I::changed(T::window(), Cause::of(Cause::Kind::dropped), 1)), Effects{});
    EXPECT_EQ(model.effective(), K::Owner{p});
    EXPECT_EQ(model.reconcile(snapshot({p}, T::window())), Effects{E::focus(p, 1, true)});

    // A failed request is not repeated until something it depends on changes.
    EXPECT_EQ(model.handle(I::focusFailed(1)), Effects{});
    // After focusFailed for epoch 1, the same snapshot asks nothing. Redrawn p, with value 2
    // instead of 0, counts as a change, so the request is made again.
    EXPECT_EQ(model.reconcile(snapshot({p}, T::window())), Effects{});
    K::Snapshot redrawn = snapshot({}, T::window());
    redrawn.inWindow.emplace(p, 2);
    EXPECT_EQ(model.reconcile(redrawn), Effects{E::focus(p, 1, true)});
    // Absent from the window: nothing to ask.
    EXPECT_EQ(model.reconcile(snapshot({q}, T::foreign())), Effects{});
}

TEST(KeyboardIntent, APendingSetterIsWithdrawnOnceWhenItsTargetStopsOwning) {
    K model;
    model.handle(I::command(search, K::Reason::find));
    // A focus request for the search field records a setter with that target and token.
    EXPECT_EQ(model.reconcile(snapshot({search, p}, p)), Effects{E::focus(search, 1, false)});
    EXPECT_EQ(model.setter(), (K::Setter{search, 1}));
    // When p replaces the owner, the search field's pending request is withdrawn once and the
    // setter cleared.
    EXPECT_EQ(model.handle(I::command(p, K::Reason::findClosed)), Effects{E::withdraw(search, 1)});
    EXPECT_EQ(model.setter(), std::nullopt);
    // The command to q is epoch 3, after the find and find-closed commands.
    EXPECT_EQ(model.handle(I::command(q, K::Reason::select)), Effects{});

    // A direct call records no setter; a setter's change landing clears it.
    EXPECT_EQ(model.reconcile(snapshot({q}, p)), Effects{E::focus(q, 3, false)});
    EXPECT_EQ(model.setter(), std::nullopt);
    model.handle(I::command(search, K::Reason::find));
    model.reconcile(snapshot({search}, q));
    ASSERT_TRUE(model.setter());
    // A driver change landing on the setter's target clears the setter and marks the top level
    // held, whatever its token.
    EXPECT_EQ(model.handle(I::changed(search, Cause::driver(99), 5)), Effects{});
    EXPECT_EQ(model.setter(), std::nullopt);
    EXPECT_TRUE(model.levels().back().held);
}

TEST(KeyboardIntent, OverlayFramesOpenCloseAndDismissTopFirst) {
    K model;
    model.handle(I::command(p, K::Reason::select));
    // A second open of the same overlay does not stack: the frame stays single and takes the newer
    // opening number.
    EXPECT_EQ(model.handle(I::overlayOpened(Overlay::batch, 4)), Effects{});
    EXPECT_EQ(model.handle(I::overlayOpened(Overlay::batch, 5)), Effects{});
    ASSERT_EQ(model.frames().size(), 1u);
    EXPECT_EQ(model.frames()[0].opening, 5u);
    EXPECT_EQ(model.effective(), K::Owner{batch});

    std::uint64_t epoch = model.epoch();
    // A close carrying a stale opening number is ignored and leaves the epoch alone.
    EXPECT_EQ(model.handle(I::overlayClosed(Overlay::batch, 4)), Effects{});
    EXPECT_EQ(model.epoch(), epoch);
    EXPECT_EQ(model.handle(I::overlayClosed(Overlay::batch, 5)), Effects{E::dismissOverlay(Overlay::batch, 5)});
    EXPECT_TRUE(model.frames().empty());

    model.handle(I::overlayOpened(Overlay::batch, 1));
    model.handle(I::overlayOpened(Overlay::clone, 2));
    // Closing a lower frame dismisses every frame above it too, top first.
    EXPECT_EQ(model.handle(I::overlayClosed(Overlay::batch, 1)),
              (Effects{E::dismissOverlay(Overlay::clone, 2), E::dismissOverlay(Overlay::batch, 1)}));
    EXPECT_EQ(owners(model), std::vector<T>{p});

    // A settled layout drops what is not drawn, frames and a concrete base alike.
    model.handle(I::overlayOpened(Overlay::batch, 3));
    model.handle(I::overlayOpened(Overlay::clone, 4));
    // The batch frame is not drawn, so it goes along with the clone frame above it, even though
    // clone is drawn.
    EXPECT_EQ(model.handle(I::settled({p, clone})),
              (Effects{E::dismissOverlay(Overlay::clone, 4), E::dismissOverlay(Overlay::batch, 3)}));
    EXPECT_EQ(owners(model), std::vector<T>{p});
    epoch = model.epoch();
    // An empty layout drops even the base, leaving hands off, and counts as a new epoch.
    EXPECT_EQ(model.handle(I::settled({})), Effects{});
    EXPECT_TRUE(model.effective().isHandsOff());
    EXPECT_EQ(model.epoch(), epoch + 1);
}

TEST(KeyboardIntent, CommandsThatKeepOrOnlyReplaceSomeOwners) {
    K model;
    model.handle(I::command(p, K::Reason::select));
    model.handle(I::overlayOpened(Overlay::batch, 1));

    std::uint64_t epoch = model.epoch();
    // batch is among the owners kept, so the stack stays {p, batch} and q is not placed, yet the
    // epoch still advances.
    EXPECT_EQ(model.handle(I::commandKeeping({batch}, q, K::Reason::pick)), Effects{});
    EXPECT_EQ(owners(model), (std::vector<T>{p, batch}));
    EXPECT_EQ(model.epoch(), epoch + 1);

    // Changes the base under the frames only when the base is one of the owners named.
    EXPECT_EQ(model.handle(I::commandIfOwner({q}, search, K::Reason::filter)), Effects{});
    EXPECT_EQ(model.epoch(), epoch + 1);
    EXPECT_EQ(model.handle(I::commandIfOwner({p}, q, K::Reason::showPanel)), Effects{});
    EXPECT_EQ(owners(model), (std::vector<T>{q, batch}));
    EXPECT_EQ(model.epoch(), epoch + 2);

    // Neither the base q nor batch is kept, so the frame is dismissed and search becomes the only
    // owner.
    EXPECT_EQ(model.handle(I::commandKeeping({p}, search, K::Reason::write)),
              Effects{E::dismissOverlay(Overlay::batch, 1)});
    EXPECT_EQ(owners(model), std::vector<T>{search});
}

TEST(KeyboardIntent, ChangesByTheirCause) {
    using Kind = Cause::Kind;
    struct Case {
        Cause cause;
        T holder;
        Effects effects;
        std::vector<T> owners;
    };
    // Base p with the clone overlay above it and the batch overlay on top.
    const Effects both{E::dismissOverlay(Overlay::batch, 2), E::dismissOverlay(Overlay::clone, 1)};
    auto then = [&](E effect) {
        Effects out = both;
        out.push_back(std::move(effect));
        return out;
    };
    // A choosing cause on an unowned target dismisses every frame and adopts that target. A
    // foreign holder is the exception: it becomes owner with no adopted effect. Dropped,
    // background and driver causes change nothing.
    const Case cases[] = {
        {Cause::of(Kind::person), q, then(E::adopted(q)), {q}},
        {Cause::of(Kind::legacy), q, then(E::adopted(q)), {q}},
        {Cause::of(Kind::assistive), q, then(E::adopted(q)), {q}},
        {Cause::of(Kind::unknownWhileAssistive), q, then(E::adopted(q)), {q}},
        {Cause::of(Kind::person), T::foreign(), both, {T::foreign()}},
        // A target a lower frame holds: only the frames above it go, and nothing is adopted.
        {Cause::of(Kind::person), clone, {E::dismissOverlay(Overlay::batch, 2)}, {p, clone}},
        {Cause::of(Kind::person), batch, {}, {p, clone, batch}},
        {Cause::of(Kind::dropped), q, {}, {p, clone, batch}},
        {Cause::of(Kind::background), q, {}, {p, clone, batch}},
        {Cause::driver(7), q, {}, {p, clone, batch}},
    };
    for (const auto& c : cases) {
        K model;
        model.handle(I::command(p, K::Reason::select));
        model.handle(I::overlayOpened(Overlay::clone, 1));
        model.handle(I::overlayOpened(Overlay::batch, 2));
        std::uint64_t epoch = model.epoch();
        EXPECT_EQ(model.handle(I::changed(c.holder, c.cause, 3)), c.effects) << int(c.cause.kind);
        EXPECT_EQ(owners(model), c.owners) << int(c.cause.kind);
        // The top level is held exactly when its owner is the new holder.
        EXPECT_EQ(model.levels().back().held, model.levels().back().owner == c.holder) << int(c.cause.kind);
        // Every cause but dropped, background and driver counts as a choice and adds one to the
        // epoch.
        bool chose = c.cause.kind != Kind::dropped && c.cause.kind != Kind::background && c.cause.kind != Kind::driver;
        EXPECT_EQ(model.epoch(), epoch + (chose ? 1 : 0)) << int(c.cause.kind);
        EXPECT_EQ(model.latest(), 3);
        // latest becomes 3, the change's time, so 2.5 is earlier and goesBack is true.
        EXPECT_TRUE(model.goesBack(2.5));
    }

    // A driver change on another target changes nothing: the next reconcile asks again.
    K model;
    model.handle(I::command(p, K::Reason::select));
    EXPECT_EQ(model.reconcile(snapshot({p}, T::window())), Effects{E::focus(p, 1, false)});
    model.handle(I::changed(q, Cause::driver(1), 1));
    // The driver change landed on q, not p, so p is still not held and the same request is
    // repeated.
    EXPECT_EQ(model.reconcile(snapshot({p}, q)), Effects{E::focus(p, 1, false)});
    // A reaffirmed owner starts a new epoch, so the same attempt may be made again.
    model.handle(I::reaffirmed(p));
    EXPECT_EQ(model.epoch(), 2u);
    EXPECT_TRUE(model.base().held);
}

TEST(KeyboardIntent, TheValveTripsOnTheThirdGrabWithinTheWindow) {
    struct Case {
        std::vector<double> times;
        bool trips;
    };
    // Three background grabs by q within a span of 9 trip the valve, but a span of 10 does not.
    // Two grabs never do, and grabs given out of time order still count.
    const Case cases[] = {{{0, 5, 9}, true}, {{0, 5, 10}, false}, {{0, 1}, false}, {{9, 5, 0}, true}};
    for (const auto& c : cases) {
        K model;
        model.handle(I::command(p, K::Reason::select));
        Effects last;
        for (double t : c.times) last = model.handle(I::changed(q, Cause::of(Cause::Kind::background), t));
        // Tripping hands the keyboard to the grabber; otherwise p stays.
        EXPECT_EQ(model.effective(), K::Owner{c.trips ? q : p}) << c.times.back();
        EXPECT_EQ(last, (c.trips ? Effects{E::valveTripped(q), E::adopted(q)} : Effects{})) << c.times.back();
    }

    // The effects of one call in order: the valve, the dismissals top first, the adoption, the withdrawal.
    K model;
    model.handle(I::command(p, K::Reason::select));
    model.handle(I::overlayOpened(Overlay::clone, 1));
    model.handle(I::overlayOpened(Overlay::batch, 2));
    // The epoch is 3 here because the command and each overlay open add one.
    ASSERT_EQ(model.reconcile(snapshot({batch}, p)), Effects{E::focus(batch, 3, false)});
    model.handle(I::changed(q, Cause::of(Cause::Kind::background), 0));
    model.handle(I::changed(q, Cause::of(Cause::Kind::background), 5));
    EXPECT_EQ(model.grabTimes(), (std::vector<double>{0, 5}));
    EXPECT_EQ(model.handle(I::changed(q, Cause::of(Cause::Kind::background), 9)),
              (Effects{E::valveTripped(q), E::dismissOverlay(Overlay::batch, 2), E::dismissOverlay(Overlay::clone, 1),
                       E::adopted(q), E::withdraw(batch, 3)}));
    // The grabs stay counted: another one while two are inside the window trips again at once.
    EXPECT_EQ(model.grabTimes(), (std::vector<double>{0, 5, 9}));
    // At 12 the grabs at 5 and 9 are still within the window, so one more grab trips the valve
    // again, now toward p.
    EXPECT_EQ(model.handle(I::changed(p, Cause::of(Cause::Kind::background), 12)),
              (Effects{E::valveTripped(p), E::adopted(p)}));

    // Hands off, grabs are not counted.
    K idle;
    // With no owner there is nothing to grab from, so the time is not recorded.
    idle.handle(I::changed(q, Cause::of(Cause::Kind::background), 1));
    EXPECT_TRUE(idle.grabTimes().empty());
    EXPECT_TRUE(idle.effective().isHandsOff());
}

TEST(KeyboardIntent, RandomInputsKeepTheStackWhole) {
    const std::vector<T> targets{p,           q,           search, batch, clone, T::list(T::ListID::explorerTree),
                                 T::window(), T::foreign()};
    const std::vector<Overlay> overlays{Overlay::batch, Overlay::clone, Overlay::setup};
    // A fixed seed replays the same 20 runs of 300 random inputs every time.
    std::mt19937 random(2024);
    auto pick = [&](const auto& list) { return list[random() % list.size()]; };
    auto some = [&] {
        std::set<T> out;
        for (const auto& t : targets)
            if (random() % 2) out.insert(t);
        return out;
    };
    for (int run = 0; run < 20; ++run) {
        K model;
        std::uint64_t epoch = 0;
        for (int step = 0; step < 300; ++step) {
            Effects effects;
            // The cause kind is cast straight from a number below 7, with the current epoch as its
            // token.
            auto cause = Cause{Cause::Kind(random() % 7), model.epoch()};
            switch (random() % 10) {
            case 0: effects = model.handle(I::command(pick(targets), K::Reason::select)); break;
            case 1: effects = model.handle(I::commandKeeping(some(), pick(targets), K::Reason::pick)); break;
            case 2: effects = model.handle(I::commandIfOwner(some(), pick(targets), K::Reason::editor)); break;
            // Opening numbers 0 to 3 repeat often, which exercises duplicate opens and stale
            // closes.
            case 3: effects = model.handle(I::overlayOpened(pick(overlays), random() % 4)); break;
            case 4: effects = model.handle(I::overlayClosed(pick(overlays), random() % 4)); break;
            case 5: effects = model.handle(I::settled(some())); break;
            case 6: effects = model.handle(I::changed(pick(targets), cause, double(random() % 40))); break;
            case 7: effects = model.handle(I::reaffirmed(pick(targets))); break;
            case 8: effects = model.handle(I::focusFailed(model.epoch())); break;
            default: {
                K::Snapshot s = snapshot({}, pick(targets));
                for (const auto& t : some()) s.inWindow.emplace(t, random() % 2);
                effects = model.reconcile(s);
                // reconcile asks for focus at most once per call.
                EXPECT_LE(effects.size(), 1u);
            }
            }
            // After any input the stack keeps a base with opening 0 and frames only for overlays.
            // The epoch never falls, a setter exists only for the top owner, and focus requests
            // are tagged with the current epoch.
            ASSERT_FALSE(model.levels().empty());
            EXPECT_EQ(model.base().opening, 0u);
            for (const auto& frame : model.frames()) EXPECT_EQ(frame.owner.kind(), T::Kind::overlay);
            EXPECT_GE(model.epoch(), epoch);
            epoch = model.epoch();
            if (model.setter()) { EXPECT_EQ(model.setter()->target, model.levels().back().owner); }
            for (const auto& e : effects)
                if (const auto* focus = std::get_if<E::Focus>(&e.value)) { EXPECT_EQ(focus->token, model.epoch()); }
        }
    }
}

}
