#pragma once
// The terms a person is shown before consenting to unattended builds in a project: short
// sentences in five fixed groups saying what a build does without asking, what holds it, what
// still asks, which of its limits are only guards, and what the terms leave out; then the
// widenings the person's own settings add and a closing sentence about taking over. Built here;
// the application only shows them. Pure: nothing is read, nothing fails.
#include "Platform/EnumWords.h"
#include "QuillmarshCore/Unattended/Unattended.h"

#include <optional>
#include <string>
#include <vector>

namespace Unattended {

struct Terms {
    struct Group {
        enum class Kind { does, held, asks, guarded, outside };  // raw values are the names
        Kind kind;
        std::string title;
        std::vector<std::string> lines;  // one sentence each
        bool operator==(const Group&) const = default;
    };

    std::vector<Group> groups;           // always the five kinds, in their order
    std::vector<std::string> widenings;  // sandboxed: the sentences passed in; full access: none
    std::string takingOver;

    bool operator==(const Terms&) const = default;

    // The first group of that kind.
    const Group* group(Group::Kind kind) const;
};

}

template <>
struct EnumWords<Unattended::Terms::Group::Kind> {
    using Kind = Unattended::Terms::Group::Kind;
    static constexpr std::pair<Kind, std::string_view> cases[] = {{Kind::does, "does"},
                                                                  {Kind::held, "held"},
                                                                  {Kind::asks, "asks"},
                                                                  {Kind::guarded, "guarded"},
                                                                  {Kind::outside, "outside"}};
};

namespace Unattended {

inline constexpr std::string_view takingOver =
    "You can type into it at any time and take over. What it may do without asking stays the same until the "
    "session ends: what you ask it for then runs unasked too, inside the same sandbox. For a session that asks "
    "first, close this one and choose Work on this.";
inline constexpr std::string_view takingOverFull =
    "You can type into it at any time and take over. What it may do without asking stays the same until the "
    "session ends: what you ask it for then runs unasked too, as you. For a session that asks first, close this "
    "one and choose Work on this.";

// The terms for the person's choices, the repository's base branch and origin, the widenings of
// their settings and the servers listening now (as `Listeners::read` words them). With full access
// the result is `fullTerms`, and localServers, widenings and listeners play no part.
Terms terms(bool publishes, bool localServers, Access access, const std::optional<std::string>& base,
            const Remote& remote, const std::vector<std::string>& widenings, const std::vector<std::string>& listeners);
Terms fullTerms(bool publishes, const std::optional<std::string>& base, const Remote& remote);

}
