/*
 * Renders the Markdown brief for a batch in one pass: an opening, numbered working rules, one
 * section per log, then the epic. `make` renders the full brief and renders again in thin form
 * only when the full one passes the character limit. Sections are built as vectors of lines and
 * joined with newlines at the end. A map from item number to place in the batch lets related logs
 * show their place and keeps logs in this session out of the epic's other-logs list.
 * `reviewSection` separately builds the reviewer's note from a workspace target.
 */
#include "QuillmarshCore/Batches/BatchBrief.h"

#include "PennoakCore/Models/DueDate.h"
#include "Platform/Text.h"
#include "QuillmarshCore/Batches/Batch.h"

#include <algorithm>
#include <map>

namespace BatchBrief {
namespace {

using Lines = std::vector<std::string>;
using Places = std::map<std::int64_t, std::size_t>;  // item number to its 1-based place in the batch

// Trimmed, and at most `limit` characters: a longer text keeps limit - 1 of them and ends in "…".
std::string clip(std::string_view text, std::size_t limit) {
    auto trimmed = Text::trimmed(text);
    auto characters = Text::characters(trimmed);
    // Counted in grapheme clusters, so an accented letter or a combined emoji is one character.
    // Example: limit 5 on "abcdefg" keeps "abcd" and adds "…", five in all.
    if (characters.size() <= limit) return trimmed;
    std::string out;
    for (std::size_t i = 0; i + 1 < limit; ++i) out += characters[i];
    return out + "…";
}

// An empty text adds nothing, not even its heading, and a text of only white space is empty after
// `clip`; otherwise a blank line separates the heading from what came before.
void block(const std::string& title, const std::string& text, Lines& lines) {
    if (text.empty()) return;
    lines.push_back("");
    lines.push_back("#### " + title);
    lines.push_back(text);
}

// The board's label, lowercased, for use inside the parentheses of the related and other-logs
// lists.
std::string statusWord(Pennoak::Status status) { return Text::lowercased(Pennoak::label(status)); }

// Status and priority always appear; due day, assignees, labels and epic are added only when
// present, all on one line joined by " · ".
std::string facts(const Pennoak::Item& item, Date now, const icu::Calendar& calendar) {
    Lines parts{"Status: " + Pennoak::label(item.status), "Priority: " + Pennoak::label(item.priority)};
    if (item.dueOn)
        parts.push_back("Due: " + *item.dueOn +
                        (DueDate::state(item, now, calendar) == DueDate::State::overdue ? " (overdue)" : ""));
    if (!item.assignees.empty()) {
        Lines names;
        for (const auto& person : item.assignees) names.push_back(person.name);
        parts.push_back("Assignees: " + Text::joined(names, ", "));
    }
    if (!item.labels.empty()) parts.push_back("Labels: " + Text::joined(item.labels, ", "));
    if (auto epic = item.epicRef()) parts.push_back("Part of epic: " + *epic);
    return Text::joined(parts, " · ");
}

// `index` is 0-based while the heading shows it 1-based, so index 0 of 3 prints "(1 of 3)".
Lines section(const Pennoak::ItemDetail& log, std::size_t index, std::size_t count, const Places& places, bool thin,
              Date now, const icu::Calendar& calendar) {
    const auto& item = log.item;
    Lines lines{"### " + item.ref + " (" + std::to_string(index + 1) + " of " + std::to_string(count) +
                    "): " + item.title,
                "", "Pennoak: " + item.url.text, facts(item, now, calendar)};
    // The thin form clips the problem to 600 characters instead of 4000 and stops here, leaving
    // out description, resolution, tasks, related logs, links and notes.
    block("Problem", clip(log.problem, thin ? 600 : 4000), lines);
    if (thin) return lines;
    block("Description", clip(log.description, 6000), lines);
    block("Resolution so far", clip(log.resolution, 2000), lines);
    if (!log.tasks.empty()) {
        lines.insert(lines.end(), {"", "#### Tasks"});
        for (const auto& task : log.tasks) lines.push_back((task.done ? "- [x] " : "- [ ] ") + task.title);
    }
    if (log.related && !log.related->empty()) {
        lines.insert(lines.end(), {"", "#### Related"});
        for (const auto& related : *log.related) {
            std::string place;
            // A related log that is also in this batch gets its 1-based place, such as ", 2 of 3
            // in this session".
            if (auto found = places.find(related.number); found != places.end())
                place = ", " + std::to_string(found->second) + " of " + std::to_string(count) + " in this session";
            lines.push_back("- " + related.ref + " " + related.title + " (" + statusWord(related.status) + place + ")");
        }
    }
    if (!log.links.empty()) {
        lines.insert(lines.end(), {"", "#### Links"});
        for (const auto& link : log.links) lines.push_back("- " + link.kind + ": " + link.value);
    }
    if (!log.notes.empty()) {
        auto notes = log.notes;
        // Sorting a copy leaves the detail unchanged, and the stable sort keeps notes with equal
        // times in their given order.
        std::stable_sort(notes.begin(), notes.end(),
                         [](const Pennoak::Note& a, const Pennoak::Note& b) { return a.createdAt < b.createdAt; });
        // At most the newest three notes are shown, oldest of them first. Example: five notes give
        // the heading "latest 3 of 5" followed by notes 3, 4 and 5 in time order.
        auto kept = std::min<std::size_t>(notes.size(), 3);
        lines.push_back("");
        lines.push_back(notes.size() > 3 ? "#### Recent notes (latest " + std::to_string(kept) + " of " +
                                               std::to_string(notes.size()) + ")"
                                         : "#### Notes");
        for (auto note = notes.end() - kept; note != notes.end(); ++note) {
            lines.push_back("**" + note->actor + "**, " + DueDate::string(note->createdAt, calendar) + ":");
            lines.push_back(clip(note->body, 1500));
        }
    }
    return lines;
}

}

// Renders at most twice. The thin brief is returned whatever its own length, so `briefLimit`
// bounds only the full form.
std::string make(const Batch& batch, bool harness, Date now, const icu::Calendar& calendar) {
    auto full = render(batch, harness, now, calendar, false);
    if (Text::characterCount(full) <= Batch::briefLimit) return full;
    return render(batch, harness, now, calendar, true);
}

std::string render(const Batch& batch, bool harness, Date now, const icu::Calendar& calendar, bool thin) {
    // Without logs the brief is the empty text, with no opening line and no final newline.
    if (batch.logs.empty()) return "";
    const auto& lead = batch.logs.front().item;
    const auto count = batch.logs.size();
    // `several` switches the wording between plural and singular throughout, so a one-log batch
    // reads like an ordinary single brief.
    const bool several = count > 1;
    Lines lines;
    if (several)
        lines.push_back("Work on these " + std::to_string(count) + " logs from the " + lead.project.name +
                        " board in Pennoak, together: one branch, one pull request, one log at a time, in the order "
                        "below.");
    else
        lines.push_back("Work on " + lead.ref + " from the " + lead.project.name +
                        " board in Pennoak: one branch, one pull request.");
    if (batch.epic)
        lines.push_back(std::string(several ? "They are the open logs" : "It is the open log") + " of the epic " +
                        batch.epic->item.ref + ", “" + batch.epic->item.title +
                        "”. The epic is described at the end, for context: build its logs, not the epic itself.");
    lines.insert(lines.end(), {"", "## How to work through them"});

    // The rules are gathered first so their numbers follow from their position; the first rule
    // exists only for several logs, so a single log's list starts with what would otherwise be
    // rule 2.
    Lines rules;
    if (several)
        rules.push_back("Build the logs one at a time, in the order given, so each builds on the ones before it. The "
                        "order is the board's, and the board doesn't say which log depends on which: if one needs a "
                        "later one first, say so and ask before building them in another order.");
    rules.push_back(std::string("Start ") + (several ? "each" : "the") +
                    " log by pulling it in full from the board, if you have the Pennoak MCP tools, and claim it then" +
                    (several ? ", not before: a log you haven't reached stays unclaimed" : "") +
                    ". What is below is each log as it was when this session started.");
    rules.push_back("Make at least one commit per log, every commit message starting with the log's ref and a colon "
                    "(“" +
                    lead.ref + ": …”)" + (several ? ", and never mix two logs in one commit" : "") + ".");
    rules.push_back("One branch and one pull request for all of it. In the pull request's body list every log in build "
                    "order: a “Closes " +
                    lead.ref +
                    "”-style line for each log you built, and for each log left out its ref and why, with no Closes "
                    "line.");
    rules.push_back("A person is at this terminal. If a log is too thin to build, blocked on a question only a person "
                    "can answer, or already done, don't guess: ask them. If they say to leave it out, leave no commits "
                    "of it in the branch and carry on with the others; a log that needed it is left out too unless it "
                    "can be built without it.");
    rules.push_back(
        "When a log is finished, add a note to it on the board, tell the person which log is done and which "
        "commits are its, and go on to the next.");
    // With a harness, repository rules written for one log are mapped onto each log in turn, and
    // any path or command taking one ref uses the lead's ref.
    if (harness)
        rules.push_back("Where this repository's own rules speak of “the log”, they mean each of these logs in turn. "
                        "Where a path or a command of theirs takes one log's ref (an output folder named after the "
                        "log), use " +
                        lead.ref + ", the first.");
    for (std::size_t i = 0; i < rules.size(); ++i) lines.push_back(std::to_string(i + 1) + ". " + rules[i]);

    lines.insert(lines.end(), {"", several ? "## The logs, in build order" : "## The log"});
    // The thin note sits under the logs heading, before the first log section.
    if (thin)
        lines.insert(lines.end(), {"", "There are too many to quote in full here: each log's problem is below, and the "
                                       "rest is on the board. Pull each in full before you build it."});

    Places places;
    // `emplace` keeps the first place for a repeated item number.
    for (std::size_t i = 0; i < count; ++i) places.emplace(batch.logs[i].item.number, i + 1);
    for (std::size_t i = 0; i < count; ++i) {
        lines.push_back("");
        auto logLines = section(batch.logs[i], i, count, places, thin, now, calendar);
        lines.insert(lines.end(), logLines.begin(), logLines.end());
    }

    // The epic gets the same problem clipping as a log, and its description is dropped in the thin
    // form; children already in this batch are left out of its other-logs list, which is omitted
    // when empty.
    if (batch.epic) {
        const auto& epic = *batch.epic;
        lines.insert(lines.end(), {"", "## The epic: " + epic.item.ref + " " + epic.item.title, "",
                                   "Pennoak: " + epic.item.url.text});
        block("Problem", clip(epic.problem, thin ? 600 : 4000), lines);
        if (!thin) block("Description", clip(epic.description, 6000), lines);
        Lines others;
        for (const auto& child : epic.children.value_or(std::vector<Pennoak::Item>{}))
            if (!places.contains(child.number))
                others.push_back("- " + child.ref + " " + child.title + " (" + statusWord(child.status) + ")");
        if (!others.empty()) {
            lines.insert(lines.end(), {"", "#### Its other logs, not part of this session"});
            lines.insert(lines.end(), others.begin(), others.end());
        }
    }
    // The brief always ends with a newline.
    return Text::joined(lines, "\n") + "\n";
}

std::optional<std::string> reviewSection(const Workspace::Target& target) {
    // Only a batch target with two or more logs gets the section.
    if (!target.isBatch() || target.logs.size() < 2) return std::nullopt;
    Lines lines{"", "## This branch carries " + std::to_string(target.logs.size()) + " logs",
                "One agent built these on this branch, in this order, with each commit's message starting with its "
                "log's ref and a colon. The brief above is for the first of them. Review every one: pull each of the "
                "others in full from the board, if you have the Pennoak MCP tools, and judge each against its own "
                "brief and its own criteria, not the batch's. Check that each log's commits carry its ref and that a "
                "log left out has no changes in the branch. Give a verdict per log, and say which log each required "
                "change is for.",
                ""};
    // Logs are numbered from 1, in the target's order.
    for (std::size_t i = 0; i < target.logs.size(); ++i)
        lines.push_back(std::to_string(i + 1) + ". " + target.logs[i].ref + " " + target.logs[i].title);
    if (target.epic)
        lines.insert(lines.end(),
                     {"", "They are logs of the epic " + target.epic->ref + ", “" + target.epic->title + "”."});
    return Text::joined(lines, "\n") + "\n";
}

}
