/*
 * Builds the user-facing strings of the harness view from counts, dates and the board's stages.
 * Most functions are single formatters. firstLine and its helper preview turn a Markdown body into
 * a one-line summary: they skip headings, comments, fences and rules, strip quote, list, bold and
 * code marks, and cut at the first blank marker. Dates all pass through date, so readAgo, offline
 * and refused share one format.
 */
#include "QuillmarshCore/Harness/HarnessText.h"

#include "PennoakCore/Models/DueDate.h"
#include "Platform/Text.h"
#include "Platform/TextPhrases.h"

#include <chrono>
#include <vector>

namespace {

std::string trimmedSpacesAndTabs(std::string_view text) {
    auto first = text.find_first_not_of(" \t");
    // An all-blank line gives "" rather than a substring computed from npos.
    if (first == std::string_view::npos) return "";
    return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

void removeAll(std::string& text, std::string_view part) {
    // erase leaves at on the text that followed, so adjacent copies are all removed: "a****b"
    // becomes "ab".
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at)) text.erase(at, part.size());
}

// A line's preview, or "" when the line gives none.
std::string preview(std::string_view raw) {
    std::string line = trimmedSpacesAndTabs(raw);
    // These checks come after trimming, so an indented heading, HTML comment, fence or rule gives
    // no preview at all.
    for (auto skipped : {"#", "<!--", "```", "---"})
        if (line.starts_with(skipped)) return "";
    // Leading quote and list marks are peeled one at a time along with the white space after them.
    // "> - **Use** `tabs`" ends as "Use tabs": this loop eats the leading "**", and removeAll
    // takes the closing pair and the backticks.
    while (!line.empty() && std::string_view("#>-*+").find(line.front()) != std::string_view::npos)
        line = trimmedSpacesAndTabs(std::string_view(line).substr(1));
    removeAll(line, "**");
    removeAll(line, "`");
    // Text from the blank marker on is dropped, so a line that starts with a blank gives no
    // preview.
    if (auto blank = line.find(HarnessBlanks::marker); blank != std::string::npos)
        line = trimmedSpacesAndTabs(std::string_view(line).substr(0, blank));
    return line;
}

}

std::string HarnessText::plural(std::int64_t count, std::string_view word, std::optional<std::string_view> many) {
    // Only exactly 1 takes the singular; 0 and negative counts take the plural, as in "0 rules".
    if (count == 1) return "1 " + std::string(word);
    return std::to_string(count) + " " + (many ? std::string(*many) : std::string(word) + "s");
}

std::string HarnessText::counts(const HarnessCounts& c) {
    std::vector<std::string> parts;
    // Zero counts are left out, and the rest appear in the fixed order rules, docs, skills, other.
    if (c.rules) parts.push_back(plural(c.rules, "rule"));
    if (c.docs) parts.push_back(plural(c.docs, "doc"));
    if (c.skills) parts.push_back(plural(c.skills, "skill"));
    if (c.other) parts.push_back(plural(c.other, "other"));
    if (parts.empty()) return std::string(nothingYet);
    return Text::joined(parts, " · ");
}

std::string HarnessText::toFill(std::int64_t count) { return std::to_string(count) + " to fill"; }

std::string HarnessText::blanks(std::int64_t count) { return plural(count, "blank"); }

std::string HarnessText::budget(std::int64_t used, std::int64_t of) { return Text::grouped(used) + "/" + Text::grouped(of); }

std::string HarnessText::overBudget(std::int64_t excess) {
    return "Core is " + Text::grouped(excess) + " over. Move an entry to a stage.";
}

std::string HarnessText::building(std::string_view name) {
    return "An agent is building your harness in " + std::string(name) + ".";
}

std::string HarnessText::date(Date date, const icu::Calendar& calendar) {
    return DueDate::formatted(date, "d MMM, HH:mm", calendar);
}

std::string HarnessText::readAgo(Date read, Date now, const icu::Calendar& calendar) {
    // A now earlier than read gives negative seconds, shown as "Read just now". Division
    // truncates, so 119 s reads "1 min" and 7199 s reads "1 h"; from a full day on, the date is
    // shown.
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - read).count();
    if (seconds < 60) return "Read just now";
    if (seconds < 3600) return "Read " + std::to_string(seconds / 60) + " min ago";
    if (seconds < 86400) return "Read " + std::to_string(seconds / 3600) + " h ago";
    return "Read " + date(read, calendar);
}

std::string HarnessText::offline(Date copy, const icu::Calendar& calendar) {
    return "Offline. Showing the harness as of " + date(copy, calendar) + ".";
}

std::string HarnessText::refused(Date copy, const icu::Calendar& calendar) {
    return "Pennoak didn't answer. Showing the copy from " + date(copy, calendar) + ".";
}

std::string HarnessText::runsWith(std::string_view stop, const BoardHarness& harness) {
    // Core and retired stops are matched by key before any stage lookup; an unknown stop gives "".
    if (stop == harnessCoreKey) return "every session";
    if (stop == harnessRetiredKey) return "out of every session; restore one to bring it back";
    auto stage = harness.stage(stop);
    if (!stage) return "";
    // Custom stages name their hosts by display name; default stages list the skills that load
    // them.
    if (stage->isCustom()) {
        if (stage->attachesTo.empty()) return "custom stage";
        std::vector<std::string> names;
        for (const auto& key : stage->attachesTo) names.push_back(harness.name(key));
        return "attached to " + Text::joined(names, ", ");
    }
    if (stage->skills.empty()) return "loaded by no skill yet";
    return "runs with " + Text::joined(stage->skills, ", ");
}

std::string HarnessText::firstLine(const std::optional<std::string>& body) {
    if (!body) return "";
    for (const auto& line : Text::lines(*body)) {
        if (line.empty()) continue;
        auto shown = preview(line);
        if (shown.empty()) continue;
        // The limit counts characters, not bytes: up to 140 is returned whole, and anything longer
        // is cut to 139 plus "…", 140 in all.
        if (Text::characterCount(shown) < 141) return shown;
        return Text::firstCharacters(shown, 139) + "…";
    }
    return "";
}

std::string HarnessText::accessibility(const BoardHarness& harness, const std::optional<std::string>& stop) {
    // The stage count is one fewer than the length of order().
    std::string out = "Harness loop, " + plural(std::int64_t(harness.order().size()) - 1, "stage");
    if (!stop) return out;
    out += ", " + harness.name(*stop) + " selected";
    auto c = harness.counts(*stop);
    if (c.total() == 0) return out + ", nothing yet";
    auto spoken = counts(c);
    // The visual separator " · " becomes ", " in the spoken text.
    for (auto at = spoken.find(" · "); at != std::string::npos; at = spoken.find(" · ", at))
        spoken.replace(at, std::string_view(" · ").size(), ", ");
    return out + ", " + spoken;
}

HarnessText::PersonalWithoutBoard HarnessText::personalWithoutBoard(bool signedIn, bool meRead, bool unreachable) {
    // The checks take precedence in order: signed out, then a read of the person that found no
    // board, then unreachable. With none of these, the board is still loading.
    if (!signedIn) return {PersonalWithoutBoard::SignedOut{}};
    if (meRead) return {PersonalWithoutBoard::Failed{std::string(noPersonalBoard)}};
    if (unreachable) return {PersonalWithoutBoard::Failed{std::string(personalUnreachable)}};
    return {PersonalWithoutBoard::Loading{}};
}
