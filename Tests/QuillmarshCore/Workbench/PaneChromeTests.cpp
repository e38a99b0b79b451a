/*
 * Checks two static decisions of PaneChrome against tables. make turns a pane's four flags
 * (waiting, selected, titled, maximised) into its dimming, frame kind, top rule and needs-you word
 * or strip. waitingOpacity turns two flags into the waiting frame's opacity. No state is shared,
 * so each row stands alone.
 */
#include "QuillmarshCore/Workbench/PaneChrome.h"

#include <gtest/gtest.h>

namespace {

// The table follows these rules: a waiting pane always gets the waiting frame, with the needs-you
// word when titled and the strip when untitled. A pane that is not waiting is dimmed only when it
// is titled and unselected. The top rule and the keyboard frame appear only on a selected, titled,
// unmaximised pane.
TEST(PaneChrome, FollowsThePanesState) {
    using F = PaneChrome::Frame;
    struct Row {
        bool waiting, selected, titled, maximised;
        PaneChrome chrome;  // dimmed, frame, topRule, needsYouWord, needsYouStrip
    };
    // Every combination; maximised matters only for a selected, titled pane.
    const Row rows[] = {
        {false, true, true, false, {false, F::keyboard, true, false, false}},
        {false, true, true, true, {false, F::none, false, false, false}},
        {false, true, false, false, {false, F::none, false, false, false}},
        {false, true, false, true, {false, F::none, false, false, false}},
        {false, false, true, false, {true, F::none, false, false, false}},
        {false, false, true, true, {true, F::none, false, false, false}},
        {false, false, false, false, {false, F::none, false, false, false}},
        {false, false, false, true, {false, F::none, false, false, false}},
        {true, true, true, false, {false, F::waiting, true, true, false}},
        {true, true, true, true, {false, F::waiting, false, true, false}},
        {true, true, false, false, {false, F::waiting, false, false, true}},
        {true, true, false, true, {false, F::waiting, false, false, true}},
        {true, false, false, false, {false, F::waiting, false, false, true}},
        {true, false, false, true, {false, F::waiting, false, false, true}},
        {true, false, true, false, {false, F::waiting, false, true, false}},
        {true, false, true, true, {false, F::waiting, false, true, false}},
    };
    // The streamed flags label a failing row. For example, 1010 means waiting, unselected, titled
    // and not maximised.
    for (const auto& r : rows)
        EXPECT_EQ(PaneChrome::make(r.waiting, r.selected, r.titled, r.maximised), r.chrome)
            << r.waiting << r.selected << r.titled << r.maximised;
}

TEST(PaneChrome, TheWaitingFrameIsFullyOpaqueOnlyWhileArriving) {
    // The opacity is 1.0 only with both arguments false; either one set gives 0.85. Exact equality
    // is fine because both sides are plain double literals.
    EXPECT_EQ(PaneChrome::waitingOpacity(false, false), 1.0);
    EXPECT_EQ(PaneChrome::waitingOpacity(true, false), 0.85);
    EXPECT_EQ(PaneChrome::waitingOpacity(false, true), 0.85);
    EXPECT_EQ(PaneChrome::waitingOpacity(true, true), 0.85);
}

}
