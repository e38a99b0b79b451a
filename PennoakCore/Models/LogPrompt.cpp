/*
 * Builds the log's Markdown prompt as a list of lines that are joined only at the end. `make`
 * writes the fixed head (title line, link, tool hint, facts line) and then hands the same line
 * list to the section helpers in layout order. Each helper appends a blank line and a "## "
 * heading before its body, or appends nothing at all when it has nothing to show. Only the facts
 * line and the notes use the clock and the calendar.
 */
#include "PennoakCore/Models/LogPrompt.h"

#include "PennoakCore/Models/DueDate.h"
#include "Platform/Text.h"

#include <algorithm>
#include <vector>

namespace LogPrompt {

namespace {

using Lines = std::vector<std::string>;

// A titled section, left out when its body is only white space.
void section(std::string_view title, std::string_view body, Lines& lines) {
    // Trimming first means a body of only spaces or line feeds counts as empty, and its heading is
    // dropped with it.
    std::string trimmed = Text::trimmed(body);
    if (trimmed.empty()) return;
    lines.emplace_back();
    lines.push_back("## " + std::string(title));
    lines.push_back(std::move(trimmed));
}

std::string day(Date date, const icu::Calendar& calendar) { return DueDate::string(date, calendar); }

std::string factsLine(const Pennoak::Item& item, Date now, const icu::Calendar& calendar) {
    // Status and priority always appear; each later fact is added only when the log has it, and
    // all parts end up on one line joined by a spaced middle dot.
    std::vector<std::string> facts{"Status: " + label(item.status), "Priority: " + label(item.priority)};
    if (item.isEpic()) facts.push_back("Kind: epic");
    if (item.dueOn) {
        // The due text shown is the stored day unchanged; only the "(overdue)" mark depends on
        // `now` and the calendar.
        bool overdue = DueDate::state(item, now, calendar) == DueDate::State::overdue;
        facts.push_back("Due: " + *item.dueOn + (overdue ? " (overdue)" : ""));
    }
    if (!item.assignees.empty()) {
        std::vector<std::string> names;
        for (const auto& person : item.assignees) names.push_back(person.name);
        facts.push_back("Assignees: " + Text::joined(names, ", "));
    }
    if (!item.labels.empty()) facts.push_back("Labels: " + Text::joined(item.labels, ", "));
    // The epic lives on the same board, so it carries the log's own board prefix.
    if (auto epic = item.epicRef()) facts.push_back("Part of epic: " + *epic);
    return Text::joined(facts, " \u00B7 ");
}

template <class Entry>
void logList(std::string_view heading, const std::optional<std::vector<Entry>>& entries, Lines& lines) {
    // An absent list and an empty list both leave out the heading as well.
    if (!entries || entries->empty()) return;
    lines.emplace_back();
    lines.push_back("## " + std::string(heading));
    // Each entry becomes "- ", ref, title and the status label in lower case, e.g. ref "X-3",
    // title "Fix" and a label "Open" give "- X-3 Fix (open)".
    for (const auto& entry : *entries)
        lines.push_back("- " + entry.ref + " " + entry.title + " (" + Text::lowercased(label(entry.status)) + ")");
}

void notes(const std::vector<Pennoak::Note>& all, const icu::Calendar& calendar, Lines& lines) {
    if (all.empty()) return;
    // Sorts pointers, so the notes themselves are neither copied nor reordered.
    std::vector<const Pennoak::Note*> ordered;
    for (const auto& note : all) ordered.push_back(&note);
    // Oldest first; the stable sort keeps notes with the same time in the order they were given.
    std::stable_sort(ordered.begin(), ordered.end(), [](auto a, auto b) { return a->createdAt < b->createdAt; });
    // E.g. 8 notes: quoted is 5, the heading reads "latest 5 of 8" and the loop runs i = 3..7,
    // oldest of the five first; with 3 notes all are quoted under "Notes".
    size_t quoted = std::min(ordered.size(), recentNotes);
    lines.emplace_back();
    if (quoted < ordered.size())
        lines.push_back("## Recent notes (latest " + std::to_string(quoted) + " of " + std::to_string(ordered.size()) +
                        ")");
    else
        lines.push_back("## Notes");
    for (size_t i = ordered.size() - quoted; i < ordered.size(); ++i) {
        lines.emplace_back();
        lines.push_back("**" + ordered[i]->actor + "**, " + day(ordered[i]->createdAt, calendar) + ":");
        lines.push_back(Text::trimmed(ordered[i]->body));
    }
}

}

std::string make(const Pennoak::ItemDetail& detail, Date now, const icu::Calendar& calendar) {
    const Pennoak::Item& item = detail.item;
    Lines lines;
    lines.push_back("Work on " + item.ref + " from the " + item.project.name + " board in Pennoak: " + item.title);
    lines.emplace_back();
    lines.push_back("Pennoak: " + item.url.text);
    lines.push_back("If you have the Pennoak MCP tools, pull " + item.ref +
                    " first to claim it and get the latest state, and add a note when you finish.");
    lines.emplace_back();
    lines.push_back(factsLine(item, now, calendar));

    section("Problem", detail.problem, lines);
    section("Description", detail.description, lines);
    section("Resolution so far", detail.resolution, lines);

    if (!detail.tasks.empty()) {
        lines.emplace_back();
        lines.push_back("## Tasks");
        for (const auto& task : detail.tasks)
            lines.push_back(std::string("- [") + (task.done ? "x" : " ") + "] " + task.title);
    }
    logList("Logs in this epic", detail.children, lines);
    logList("Related", detail.related, lines);
    if (!detail.links.empty()) {
        lines.emplace_back();
        lines.push_back("## Links");
        for (const auto& link : detail.links) lines.push_back("- " + link.kind + ": " + link.value);
    }
    notes(detail.notes, calendar, lines);
    // Lines are joined with line feeds, and one more is added after the last line.
    return Text::joined(lines, "\n") + "\n";
}

}
