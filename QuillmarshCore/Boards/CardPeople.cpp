/*
 * Holds the filer and assignees shown on a log's card. The constructor trims the creator once, so
 * the other methods can treat a present creator as a non-empty name.
 */
#include "QuillmarshCore/Boards/CardPeople.h"

#include "Platform/Text.h"

CardPeople::CardPeople(const std::optional<std::string>& creator, std::vector<Pennoak::Person> assignees)
    : assignees(std::move(assignees)) {
    if (!creator) return;
    std::string name = Text::trimmedSpaces(*creator);
    if (!name.empty()) this->creator = std::move(name);
}

CardPeople::CardPeople(const Pennoak::Item& item) : CardPeople(item.createdBy, item.assignees) {}

bool CardPeople::showsCreator() const {
    // Names are compared exactly, so "Ann" and "ann" count as different people.
    return creator && !(assignees.size() == 1 && assignees.front().name == *creator);
}

std::string CardPeople::sentence() const {
    std::vector<std::string> names;
    for (const auto& person : assignees) names.push_back(person.name);
    if (creator)
        return "Filed by " + *creator + ", " + (unclaimed() ? "unclaimed" : "with " + Text::joined(names, ", "));
    return unclaimed() ? "Unclaimed" : "With " + Text::joined(names, ", ");
}
