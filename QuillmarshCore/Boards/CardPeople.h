#pragma once
// Who filed a log and who it is assigned to, as its card shows them, and the one sentence that
// says so.
#include "PennoakCore/Models/Item.h"

#include <optional>
#include <string>
#include <vector>

struct CardPeople {
    std::optional<std::string> creator;  // never empty when present
    std::vector<Pennoak::Person> assignees;

    // The creator is trimmed of spaces and tabs (line ends stay); nothing left means none.
    CardPeople(const std::optional<std::string>& creator, std::vector<Pennoak::Person> assignees);
    explicit CardPeople(const Pennoak::Item& item);

    bool unclaimed() const { return assignees.empty(); }
    // The creator is worth showing unless the log's only assignee is the creator.
    bool showsCreator() const;
    // "Unclaimed", "With Ann, Bob", "Filed by Ann, unclaimed" or "Filed by Ann, with Ann".
    std::string sentence() const;

    bool operator==(const CardPeople&) const = default;
};
