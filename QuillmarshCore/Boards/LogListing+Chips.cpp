/*
 * Turns a filter into what the person sees: chips, phrases, menu counts and the reason for an
 * empty list. Each view starts from on(board), so a narrowing the board cannot satisfy vanishes
 * from chips and phrases alike, and both walk the narrowings in the same order. The menus clear
 * their own narrowing before counting, so each entry shows what choosing it would keep. emptiness
 * compares the fitted filter with the same filter stripped of chips to tell logs the chips hide
 * from an unmatched search or an empty board.
 */
#include "QuillmarshCore/Boards/LogListing+Chips.h"

#include "Platform/Text.h"
#include "Platform/TextPhrases.h"

#include <algorithm>

namespace LogListing {

namespace {

using Kind = Who::Kind;
using ChipCase = Chip::Kind::Case;

// The first word of a name split at single spaces; a name with no word is used whole.
std::string first(const std::string& name) {
    std::size_t at = name.find_first_not_of(' ');
    if (at == std::string::npos) return name;
    // With no later space, find returns npos, and npos - at still reaches past the end, so substr
    // takes the rest. "  Ada Lovelace" gives "Ada", and "Ada" gives "Ada".
    return name.substr(at, name.find(' ', at) - at);
}

std::optional<Pennoak::Person> person(const Pennoak::Board& board, const std::string& id) {
    // people() lists board members before assignees and keeps the first record of each id.
    for (auto& each : people(board))
        if (each.id == id) return each;
    return std::nullopt;
}

// One entry for every name the open logs carry (`namesOf`) and every name already chosen, each
// once, counting the open logs that `fitted` keeps and that carry the name.
template <class NamesOf>
std::vector<Choice> menu(const std::vector<Pennoak::Item>& open, const Filter& fitted,
                         const std::vector<std::string>& chosen, NamesOf namesOf) {
    std::vector<std::string> names;
    auto add = [&](const std::string& name) {
        // The linear search keeps first-seen order: names in open-log order, then any chosen names
        // not yet seen.
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    };
    for (const auto& log : open)
        for (const auto& name : namesOf(log)) add(name);
    // A chosen name is added even when no open log carries it, so the current choice stays in the
    // menu with a count of 0.
    for (const auto& name : chosen) add(name);
    std::vector<Choice> choices;
    for (const auto& name : names) {
        int count = 0;
        for (const auto& log : open) {
            auto carried = namesOf(log);
            // namesOf runs again for every name, so the work grows with the number of names times
            // the number of logs.
            if (fitted.matches(log) && std::find(carried.begin(), carried.end(), name) != carried.end()) ++count;
        }
        choices.push_back({name, count});
    }
    return choices;
}

std::vector<Choice> sortedChoices(std::vector<Choice> choices, const std::optional<std::string>& first) {
    std::stable_sort(choices.begin(), choices.end(), [&](const Choice& a, const Choice& b) {
        bool aFirst = first && a.name == *first, bFirst = first && b.name == *first;
        // The pinned name beats every count. The rest sort by count descending, then plain byte
        // order, and stable_sort keeps menu order for exact ties.
        if (aFirst != bFirst) return aFirst;
        if (a.open != b.open) return a.open > b.open;
        return a.name < b.name;
    });
    return choices;
}

}

std::string Chip::id() const {
    switch (kind.which) {
    case ChipCase::who: return "who";
    case ChipCase::priority: return "priority";
    // Embeds the label, so each label chip has its own id; removing() takes the same kind and
    // drops just that label.
    case ChipCase::label: return "label:" + kind.label;
    case ChipCase::age: return "age";
    case ChipCase::creator: return "creator";
    case ChipCase::run: return "run";
    }
    return "who";
}

std::vector<Chip> Filter::chips(const Pennoak::Board& board) const {
    auto fitted = on(board);
    std::vector<Chip> chips;
    // Switches on the fitted who: a member who is the person has already become mine, and an
    // unknown member has been reset.
    switch (fitted.who.kind) {
    case Kind::anyone: break;
    case Kind::mine:
        // Without me, mine narrows nothing (see narrowsPeople), so it gets no chip.
        if (fitted.me) chips.emplace_back(Chip::Kind{ChipCase::who, {}}, "Mine", "Only what is assigned to you");
        break;
    case Kind::unclaimed:
        chips.emplace_back(Chip::Kind{ChipCase::who, {}}, "Unclaimed", "Only what nobody has claimed");
        break;
    case Kind::assignedRecently:
        if (fitted.me)
            chips.emplace_back(Chip::Kind{ChipCase::who, {}}, "Assigned recently",
                               "Only logs someone assigned you in the last week");
        break;
    case Kind::member:
        if (auto found = person(board, fitted.who.member))
            chips.emplace_back(Chip::Kind{ChipCase::who, {}}, first(found->name) + "'s",
                               "Only what is assigned to " + found->name);
        break;
    }
    if (fitted.priority) {
        // on() drops low, so the floor here is medium or above; urgent is the top rank and gets no
        // "+".
        if (*fitted.priority == Pennoak::Priority::urgent) {
            chips.emplace_back(Chip::Kind{ChipCase::priority, {}}, "Urgent", "Only urgent logs");
        } else {
            std::string word(::rawValue(*fitted.priority));
            chips.emplace_back(Chip::Kind{ChipCase::priority, {}}, Pennoak::label(*fitted.priority) + "+",
                               "Only " + word + " priority and above");
        }
    }
    for (const auto& label : fitted.labels)  // a set: ascending string order
        chips.emplace_back(Chip::Kind{ChipCase::label, label}, label, "Only logs labelled " + label);
    if (fitted.age) {
        // The last branch covers olderThanMonth, the one Age value left.
        std::string help = *fitted.age == Age::newerThanWeek   ? "Only logs filed in the last week"
                           : *fitted.age == Age::olderThanWeek ? "Only logs filed more than a week ago"
                                                               : "Only logs filed more than a month ago";
        chips.emplace_back(Chip::Kind{ChipCase::age, {}}, std::string(chip(*fitted.age)), help);
    }
    if (fitted.creator) {
        // "By me" appears only when myName is known and equals the chosen filer name.
        if (fitted.myName && *fitted.creator == *fitted.myName)
            chips.emplace_back(Chip::Kind{ChipCase::creator, {}}, "By me", "Only logs you filed");
        else
            chips.emplace_back(Chip::Kind{ChipCase::creator, {}}, "By " + first(*fitted.creator),
                               "Only logs " + *fitted.creator + " filed");
    }
    // on() resets run to any when runs are not offered, so this chip appears only where run
    // narrowing is available.
    if (fitted.run != RunNarrow::any)
        chips.emplace_back(Chip::Kind{ChipCase::run, {}}, std::string(title(fitted.run)),
                           std::string(help(fitted.run)));
    return chips;
}

int Filter::chipCount() const {
    // Counts the unfitted filter, unlike chips(), so a label unknown to the board still counts
    // here. Low priority is skipped, to match on(), which drops it.
    int count = narrowsPeople() ? 1 : 0;
    if (priority && *priority != Pennoak::Priority::low) ++count;
    count += static_cast<int>(labels.size());
    if (age) ++count;
    if (creator) ++count;
    if (run != RunNarrow::any) ++count;
    return count;
}

// Returns a changed copy; the label case removes only the label the chip names and leaves the
// others.
Filter Filter::removing(const Chip::Kind& kind) const {
    Filter out = *this;
    switch (kind.which) {
    case ChipCase::who: out.who = {}; break;
    case ChipCase::priority: out.priority.reset(); break;
    case ChipCase::label: out.labels.erase(kind.label); break;
    case ChipCase::age: out.age.reset(); break;
    case ChipCase::creator: out.creator.reset(); break;
    case ChipCase::run: out.run = RunNarrow::any; break;
    }
    return out;
}

Filter Filter::withoutChips() const {
    // Query, epic, sort, me and myName survive, since none of them is a chip.
    Filter out = *this;
    out.who = {};
    out.priority.reset();
    out.labels.clear();
    out.age.reset();
    out.creator.reset();
    out.run = RunNarrow::any;
    return out;
}

Filter Filter::cleared() const {
    // Goes further than withoutChips by also clearing the search text and the epic.
    Filter out = withoutChips();
    out.query.clear();
    out.epic.reset();
    return out;
}

std::vector<std::string> Filter::phrases(const Pennoak::Board& board) const {
    auto fitted = on(board);
    std::vector<std::string> phrases;
    switch (fitted.who.kind) {
    case Kind::anyone: break;
    case Kind::mine:
        if (fitted.me) phrases.push_back("yours");
        break;
    case Kind::assignedRecently:
        if (fitted.me) phrases.push_back("assigned to you in the last week");
        break;
    case Kind::unclaimed: phrases.push_back("unclaimed"); break;
    case Kind::member:
        if (auto found = person(board, fitted.who.member)) phrases.push_back("assigned to " + found->name);
        break;
    }
    if (fitted.priority) {
        auto floor = *fitted.priority;
        // Worded from the floor: urgent alone, high as "high or urgent", and any other floor as
        // its raw word plus "or higher".
        phrases.push_back(floor == Pennoak::Priority::urgent ? "urgent"
                          : floor == Pennoak::Priority::high ? "high or urgent"
                                                             : std::string(::rawValue(floor)) + " or higher");
    }
    if (!fitted.labels.empty())
        phrases.push_back("labelled " + list({fitted.labels.begin(), fitted.labels.end()}, true));
    if (fitted.age) phrases.emplace_back(phrase(*fitted.age));
    if (fitted.creator)
        phrases.push_back(fitted.myName && *fitted.creator == *fitted.myName ? "filed by you"
                                                                             : "filed by " + *fitted.creator);
    switch (fitted.run) {
    case RunNarrow::any: break;
    case RunNarrow::ready: phrases.push_back("ready for your review"); break;
    case RunNarrow::inTollgrave: phrases.push_back("in Tollgrave"); break;
    case RunNarrow::notStarted: phrases.push_back("outside Tollgrave"); break;
    }
    return phrases;
}

// orJoin joins with "or" through Text::listed; otherwise Text::listedSerially joins the items, as
// for emptiness's title.
std::string Filter::list(const std::vector<std::string>& items, bool orJoin) {
    return orJoin ? Text::listed(items, "or") : Text::listedSerially(items);
}

std::vector<Choice> labelChoices(const Pennoak::Board& board, const Filter& filter) {
    auto fitted = filter.on(board);
    // Taken from the fitted filter, so labels unknown to the board are not offered back as chosen.
    std::vector<std::string> chosen(fitted.labels.begin(), fitted.labels.end());
    // Clearing the labels before counting keeps each label's count from being narrowed by the
    // labels already chosen.
    fitted.labels.clear();
    auto choices = menu(openLogs(board), fitted, chosen, [](const Pennoak::Item& log) { return log.labels; });
    return sortedChoices(std::move(choices), std::nullopt);
}

std::vector<Choice> creatorChoices(const Pennoak::Board& board, const Filter& filter) {
    auto fitted = filter.on(board);
    std::vector<std::string> chosen;
    if (fitted.creator) chosen.push_back(*fitted.creator);
    // Likewise, each filer's count ignores the current filer choice.
    fitted.creator.reset();
    auto choices = menu(openLogs(board), fitted, chosen, [](const Pennoak::Item& log) {
        return log.createdBy ? std::vector<std::string>{*log.createdBy} : std::vector<std::string>{};
    });
    // filter.myName pins the person's own name first, ahead of larger counts.
    return sortedChoices(std::move(choices), filter.myName);
}

std::optional<Emptiness> emptiness(const Pennoak::Board& board, const Filter& filter) {
    auto fitted = filter.on(board);
    if (!logs(board, fitted).empty()) return std::nullopt;
    // Refit after stripping the chips; query and epic still apply. Since the fitted list is empty,
    // every open log this looser filter keeps is one the chips hide.
    auto looser = fitted.withoutChips().on(board);
    int hidden = 0;
    for (const auto& log : openLogs(board))
        if (looser.matches(log)) ++hidden;
    int chips = fitted.chipCount();
    // With 2 chips and 4 hidden logs the detail reads "2 filters are hiding 4 open logs."; with 1
    // and 1 it reads "1 filter is hiding 1 open log.". Chips that hide nothing fall through to the
    // search or nothing-open cases.
    if (chips > 0 && hidden > 0) {
        auto title = "Nothing open is " + Filter::list(fitted.phrases(board), false);
        auto detail = std::to_string(chips) + " filter" + (chips == 1 ? " is" : "s are") + " hiding " +
                      std::to_string(hidden) + " open log" + (hidden == 1 ? "" : "s") + ".";
        return Emptiness{Emptiness::Hidden{std::move(title), std::move(detail)}};
    }
    auto text = Text::trimmedSpaces(fitted.query);
    // Trimmed only, so the search text keeps its case here, unlike the lowercased query used for
    // matching.
    if (!text.empty()) return Emptiness{Emptiness::NoMatch{std::move(text)}};
    return Emptiness{Emptiness::NothingOpen{}};
}

}
