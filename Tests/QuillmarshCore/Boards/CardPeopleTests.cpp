/*
 * Checks CardPeople, which turns a log's creator and assignees into a one-line sentence and
 * decides whether the card shows the creator on its own. A table of creator and assignee
 * combinations pins both outputs plus the unclaimed flag. A second test checks trimming, and that
 * building from an Item gives the same result as building from its fields.
 */
#include "QuillmarshCore/Boards/CardPeople.h"

#include <gtest/gtest.h>

namespace {

using Pennoak::Person;

TEST(CardPeople, SentenceAndCreatorShown) {
    const Person ann = Person::make("u1", "Ann"), bob = Person::make("u2", "Bob");
    struct Case {
        std::optional<std::string> creator;
        std::vector<Person> assignees;
        const char* sentence;
        bool showsCreator;
    };
    // A blank creator counts as none. The creator is hidden on the card only when they are the
    // sole assignee, compared after trimming; any other assignee makes the creator show.
    const Case cases[] = {
        {"  \t ", {}, "Unclaimed", false},
        {std::nullopt, {}, "Unclaimed", false},
        {"Ann", {}, "Filed by Ann, unclaimed", true},
        {std::nullopt, {ann, bob}, "With Ann, Bob", false},
        {" Ann ", {ann}, "Filed by Ann, with Ann", false},  // hidden on the card, still in the sentence
        {"Ann", {ann, bob}, "Filed by Ann, with Ann, Bob", true},
        {"Ann", {bob}, "Filed by Ann, with Bob", true},
    };
    for (const auto& c : cases) {
        const CardPeople people(c.creator, c.assignees);
        EXPECT_EQ(people.sentence(), c.sentence) << c.sentence;
        EXPECT_EQ(people.showsCreator(), c.showsCreator) << c.sentence;
        EXPECT_EQ(people.unclaimed(), c.assignees.empty());
    }
}

TEST(CardPeople, TrimsSpacesButKeepsALineEnd) {
    // A no-break space and ordinary spaces are trimmed, but the trailing newline stays in the
    // name.
    EXPECT_EQ(CardPeople(std::optional<std::string>("\u00A0Ann\n "), {}).creator, "Ann\n");
    Pennoak::Item item;
    item.createdBy = " Cy ";
    item.assignees = {Person::make("u3", "Cy")};
    // The Item constructor trims createdBy the same way before comparing.
    EXPECT_EQ(CardPeople(item), CardPeople(std::optional<std::string>("Cy"), item.assignees));
}

}
