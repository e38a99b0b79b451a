/*
 * Tests how InboxEntry reads a feed event into a kind, headline, action, excerpt, moved-to status
 * and agent owner. It also covers how FeedText::withoutRef rewrites an item reference and how the
 * inbox filter tabs split the kinds between them.
 */
#include "PennoakCore/Inbox/InboxEntry.h"
#include "Tests/PennoakCore/Inbox/InboxSamples.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Pennoak;
using InboxSamples::event;

TEST(InboxEntryTexts, KindHeadlineActionAndExcerptFollowTheEvent) {
    struct Case {
        const char* type;
        const char* message;
        bool isMessage;
        InboxKind kind;
        const char* headline;
        const char* action;
        std::optional<std::string> excerpt;
    };
    // A direct message is kind message whatever the event type, with its text, if any, as the
    // excerpt. Otherwise type and wording decide: a move to done closes the item, and a move
    // target is trimmed and capitalised (" stuck \n" gives Stuck). Quoted text becomes the excerpt
    // only when its quote is closed and it isn't blank.
    const Case cases[] = {
        {"status_changed", "hi there", true, InboxKind::message, "Ann messaged you", "messaged you", "hi there"},
        {"note_added", "", true, InboxKind::message, "Ann messaged you", "messaged you", std::nullopt},
        {"status_changed", "moved KEP-4 from In progress to done", false, InboxKind::closed, "Ann closed it",
         "closed it", std::nullopt},
        {"status_changed", "moved KEP-4 to  stuck \n", false, InboxKind::moved, "Ann moved it to Stuck",
         "moved it to Stuck", std::nullopt},
        {"status_changed", "moved KEP-4 to Review", false, InboxKind::moved, "moved it to Review",
         "moved it to Review", std::nullopt},
        {"note_added", "commented on KEP-1: \" looks good… \"", false, InboxKind::comment, "Ann commented",
         "commented", "looks good…"},
        {"note_added", "said \"   \"", false, InboxKind::comment, "Ann commented", "commented", std::nullopt},
        {"task_assigned", "gave you \"write tests\"", false, InboxKind::task, "Ann assigned you a task",
         "assigned you a task", "write tests"},
        {"task_completed", "checked off \"one", false, InboxKind::taskDone, "Ann checked off a task",
         "checked off a task", std::nullopt},
        {"assigned", "Ann assigned you KEP-2", false, InboxKind::assigned, "Ann assigned you", "assigned you",
         std::nullopt},
        {"assigned", "Ann assigned Bob", false, InboxKind::assigned, "Ann changed who's on it", "changed who's on it",
         std::nullopt},
        {"assigned", "Ann Assigned you", false, InboxKind::assigned, "Ann changed who's on it",
         "changed who's on it", std::nullopt},
        {"due_changed", "changed the due date of your item KEP-12 to Friday", false, InboxKind::due,
         "changed the due date of it to Friday", "changed the due date of it to Friday", std::nullopt},
        {"created", "filed KEP-3", false, InboxKind::created, "Ann logged it", "logged it", std::nullopt},
        {"document_added", "added \"plan.pdf\"", false, InboxKind::file, "Ann attached a file", "attached a file",
         "plan.pdf"},
        {"label_added", "Ann labelled KEP-3", false, InboxKind::other, "Ann labelled KEP-3", "labelled KEP-3",
         std::nullopt},
    };
    for (const auto& c : cases) {
        // Assignments read "assigned you" only with that exact lowercase wording, else "changed
        // who's on it". A move to Review and a due change give a headline without the actor's
        // name, and an unlisted type keeps the message, reference included, after the actor.
        InboxEntry entry{event("e", c.type, c.message, "Ann")};
        // The message flag is changed after construction, and kind and texts still follow it, so
        // they are worked out from the event when asked.
        entry.event.isMessage = c.isMessage;
        EXPECT_EQ(entry.kind(), c.kind) << c.message;
        EXPECT_EQ(entry.headline(), c.headline) << c.message;
        EXPECT_EQ(entry.action(), c.action) << c.message;
        EXPECT_EQ(entry.excerpt(), c.excerpt) << c.message;
    }
}

TEST(InboxEntryTexts, AnEpicAssignmentSaysSoAndMovedToReadsOnlyStatusChanges) {
    InboxEntry epic{event("e", "assigned", "Ann assigned you KEP-2", "Ann")};
    // Giving the event an epic item turns the assignment headline into "assigned you an epic".
    epic.event.item = FeedEvent::ItemLite{2, "web#2", "Epic", "epic"};
    EXPECT_EQ(epic.headline(), "Ann assigned you an epic");
    // movedTo reads only status_changed events; the same words in a note give nothing.
    EXPECT_EQ((InboxEntry{event("e", "status_changed", "moved KEP-4 to In Progress")}).movedTo(), Status::inProgress);
    EXPECT_EQ((InboxEntry{event("e", "note_added", "moved KEP-4 to done")}).movedTo(), std::nullopt);
    // An excerpt counts as shortened when it ends in an ellipsis.
    EXPECT_TRUE((InboxEntry{event("e", "note_added", "said \"so…\"")}).excerptIsShortened());
    EXPECT_FALSE((InboxEntry{event("e", "note_added", "said \"so.\"")}).excerptIsShortened());
}

TEST(InboxEntryTexts, WithoutRefSaysItAndDropsAKeyBeforeAColon) {
    // The first reference becomes "it", or is dropped when a colon follows it; later references
    // stay, and whitespace around them is collapsed or trimmed.
    EXPECT_EQ(FeedText::withoutRef("Due date set on KEP-7"), "Due date set on it");
    EXPECT_EQ(FeedText::withoutRef("KEP-7: due tomorrow"), ": due tomorrow");
    EXPECT_EQ(FeedText::withoutRef("KEP-7 and KEP-8  moved"), "it and KEP-8 moved");
    EXPECT_EQ(FeedText::withoutRef("a   b"), "a  b");
    EXPECT_EQ(FeedText::withoutRef("\tdue\u00a0KEP-\u0663 soon"), "due it soon");  // Unicode \s and \d
}

TEST(InboxEntryTexts, AnAgentIsAToolNameWithItsOwnerInParentheses) {
    struct Case {
        const char* actor;
        std::optional<std::string> owner;
    };
    // An agent name is a single run of letters, digits, dots, dashes or underscores that doesn't
    // start with a digit, followed by an owner in parentheses with none nested. A space in the
    // name or a leading digit makes it a plain person.
    const Case cases[] = {
        {"builder-bot (Ann Lee)", "Ann Lee"}, {"Ann Lee", std::nullopt},
        {"builder bot (Ann)", std::nullopt},  {"builder-bot (Ann (Lee))", std::nullopt},
        {"bot.v2_x (Bo)", "Bo"},              {"1bot (Ann)", std::nullopt},
    };
    for (const auto& c : cases) {
        InboxEntry entry{event("e", "note_added", "", c.actor)};
        // byAgent holds exactly when an owner is found.
        EXPECT_EQ(entry.byAgent(), c.owner.has_value()) << c.actor;
        EXPECT_EQ(entry.agentOwner(), c.owner) << c.actor;
    }
}

TEST(InboxFilters, EachTabShowsItsKinds) {
    const std::pair<InboxFilter, std::vector<InboxKind>> table[] = {
        {InboxFilter::comments, {InboxKind::comment}},
        {InboxFilter::assigned, {InboxKind::assigned, InboxKind::task}},
        {InboxFilter::status, {InboxKind::taskDone, InboxKind::moved, InboxKind::closed}},
        {InboxFilter::messages, {InboxKind::message}},
        {InboxFilter::other, {InboxKind::created, InboxKind::due, InboxKind::file, InboxKind::other}},
    };
    // Every kind shows under the all tab and under exactly one other tab.
    for (auto kind : allInboxKinds) {
        EXPECT_TRUE(includes(InboxFilter::all, kind));
        int shownUnder = 0;
        for (const auto& [filter, kinds] : table) {
            bool listed = std::ranges::find(kinds, kind) != kinds.end();
            EXPECT_EQ(includes(filter, kind), listed) << title(filter) << " " << label(kind);
            shownUnder += listed;
        }
        EXPECT_EQ(shownUnder, 1) << label(kind);
    }
    // fromRawValue takes the case's name, and the other kind is labelled Update.
    EXPECT_EQ(fromRawValue<InboxKind>("taskDone"), InboxKind::taskDone);
    EXPECT_EQ(label(InboxKind::other), "Update");
}
