/*
 * Tests WindowLife, which decides whose close a window close was and what happens when the last
 * window goes. A close asked at or within three seconds after a hand-back brings the window back,
 * a person's close quits unless lastWindowClosed is passed true, and quits overrides both. Each
 * closes() call uses up the pending question. Bringing back is limited to three times in any ten
 * seconds, and to one at a time until the window is shown or looked at again.
 */
#include "QuillmarshCore/Account/WindowLife.h"

#include <gtest/gtest.h>

namespace {

using Whose = WindowLife::Whose;
using BringBack = WindowLife::BringBack;
using Then = WindowLife::Then;

TEST(WindowLife, ACloseAskedWithinTheGraceAfterAHandBackIsNotThePersons) {
    // With a hand-back at 10, closes asked at 10 and 12.9 fall in the grace, while 13 and 9.5
    // count as the person's.
    struct Case {
        double handedBack;
        double asked;
        Whose whose;
    };
    const Case cases[] = {
        {10, 12.9, Whose::atHandBack},
        {10, 10, Whose::atHandBack},
        {10, 13, Whose::persons},   // the grace is strict
        {10, 9.5, Whose::persons},  // asked before the hand-back
    };
    for (const auto& c : cases) {
        WindowLife life;
        life.handsBack(c.handedBack);
        life.personCloses(c.asked);
        auto whose = life.closes();
        EXPECT_EQ(whose, c.whose) << c.asked;
        EXPECT_EQ(WindowLife::comesBack(whose), c.whose == Whose::atHandBack);
        EXPECT_EQ(life.lastWindowClosed(false), c.whose == Whose::persons ? Then::quit : Then::bringBack);
    }
}

TEST(WindowLife, QuittingWinsAndEachCloseConsumesItsQuestion) {
    WindowLife life;
    life.handsBack(0);
    life.personCloses(1);
    EXPECT_EQ(life.closes(), Whose::atHandBack);
    EXPECT_EQ(life.closes(), Whose::nobodys);  // no new should-close answer
    life.personCloses(20);
    // After quits, closes reports quits, bringsBack answers quitting, and shown() clears the
    // closed flags but not quitting.
    life.quits();
    EXPECT_EQ(life.closes(), Whose::quits);
    EXPECT_EQ(life.lastWindowClosed(false), Then::quit);
    EXPECT_EQ(life.lastWindowClosed(true), Then::stay);
    EXPECT_EQ(life.bringsBack(30), BringBack::quitting);
    life.shown();
    EXPECT_FALSE(life.closed() || life.personClosed());
    EXPECT_TRUE(life.quitting());
    EXPECT_EQ(rawValue(Whose::nobodys), "nothing asked windowShouldClose, so it is nobody's here");
    EXPECT_EQ(rawValue(BringBack::tooOften), "too often");
}

TEST(WindowLife, BringsBackAtMostThreeTimesInAnyTenSecondsAndOneAtATime) {
    WindowLife life;
    struct Step {
        double at;
        BringBack answer;
    };
    // After 0, 1 and 2, a fourth is refused until 10, when 0 drops out; 10.5 is refused because 1,
    // 2 and 10 are all within ten seconds.
    const Step steps[] = {{0, BringBack::now},        {1, BringBack::now},         {2, BringBack::now},
                          {3, BringBack::tooOften},   {9.99, BringBack::tooOften}, {10, BringBack::now},
                          {10.5, BringBack::tooOften}};
    for (const auto& s : steps) {
        // Clears the one-at-a-time guard, so only the rate limit decides each step.
        life.lookedAgain(false);
        EXPECT_EQ(life.bringsBack(s.at), s.answer) << s.at;
    }
    EXPECT_EQ(life.bringsBack(25), BringBack::now);
    EXPECT_EQ(life.bringsBack(26), BringBack::alreadyAsked);  // not shown or looked at since the last one
    life.shown();
    EXPECT_EQ(life.bringsBack(27), BringBack::now);
}

TEST(WindowLife, ThePersonsCloseQuitsUnlessHeadlessAndShowingStartsAfresh) {
    WindowLife life;
    life.personCloses(5);
    EXPECT_EQ(life.closes(), Whose::persons);
    EXPECT_TRUE(life.closed() && life.personClosed());
    EXPECT_EQ(life.lastWindowClosed(true), Then::stay);
    EXPECT_EQ(life.lastWindowClosed(false), Then::quit);
    // Looking again without true keeps the person's close; with true it clears it, so the last
    // window closing brings it back.
    life.lookedAgain(false);
    EXPECT_TRUE(life.personClosed());
    life.lookedAgain(true);
    EXPECT_FALSE(life.personClosed() || life.closed());
    EXPECT_EQ(life.closes(), Whose::nobodys);
    EXPECT_EQ(life.lastWindowClosed(false), Then::bringBack);
}

}
