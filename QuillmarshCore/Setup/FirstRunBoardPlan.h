#pragma once
// Which board of the service the set-up should use, decided from the signed-in person and the
// board the project is already linked to. Pure.
#include "PennoakCore/Models/Item.h"
#include "PennoakCore/Models/Person.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace FirstRun {

struct BoardPlan {
    struct Linked {  // the project is already linked to this board
        std::string slug;
        bool operator==(const Linked&) const = default;
    };
    struct Adopt {  // the person's one team board
        Pennoak::ProjectRef board;
        bool operator==(const Adopt&) const = default;
    };
    struct Choose {  // two or more team boards, in the service's order
        std::vector<Pennoak::ProjectRef> boards;
        bool operator==(const Choose&) const = default;
    };
    struct Create {  // a team without boards: make one there
        std::string orgId;
        std::string orgName;
        bool operator==(const Create&) const = default;
    };
    struct PersonalOnly {  // no team: the first personal board, when there is one
        std::optional<Pennoak::ProjectRef> board;
        bool operator==(const PersonalOnly&) const = default;
    };
    struct Unknown {  // the person is not known yet
        bool operator==(const Unknown&) const = default;
    };
    std::variant<Linked, Adopt, Choose, Create, PersonalOnly, Unknown> value = Unknown{};

    template <class C>
    const C* as() const {
        return std::get_if<C>(&value);
    }
    bool operator==(const BoardPlan&) const = default;
};

// A given `linked` slug wins, unchecked; otherwise the team boards of `me` decide: one is
// adopted, several are offered, none means creating one in the first team organisation, and
// without a team only the first personal board remains.
BoardPlan boardPlan(const std::optional<Pennoak::Me>& me, const std::optional<std::string>& linked);

}
