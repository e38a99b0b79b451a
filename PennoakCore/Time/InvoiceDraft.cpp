/*
 * Prepares an invoice for one project over one period. The constructor keeps only that project's
 * entries and has `Billing::secondsByDay` split them into calendar days. Each day with positive
 * time becomes a line with billable days, an amount and the distinct work texts of the entries
 * touching it. The totals are summed from those lines, with tax applied to the subtotal. `csv`
 * writes the lines as spreadsheet text, quoting fields and guarding the Work field against
 * formulas.
 */
#include "PennoakCore/Time/InvoiceDraft.h"

#include "Platform/NumberText.h"
#include "Platform/Text.h"

#include <algorithm>
#include <cstdio>

namespace {

// An entry touches the day when it starts before the day ends and ends, or has run until `now`,
// after the day starts. If the calendar can't add a day, `dayEnd` falls back to `day`. The stable
// sort keeps input order for entries with equal starts.
std::vector<std::string> detailOf(Date day, const std::vector<const TimeEntry*>& entries, const Calendar& calendar,
                                  Date now) {
    Date dayEnd = calendar.adding(Calendar::Unit::day, 1, day).value_or(day);
    std::vector<const TimeEntry*> touching;
    for (const auto* entry : entries)
        if (entry->start < dayEnd && entry->end.value_or(now) > day) touching.push_back(entry);
    std::stable_sort(touching.begin(), touching.end(),
                     [](const TimeEntry* a, const TimeEntry* b) { return a->start < b->start; });
    std::vector<std::string> out;
    for (const auto* entry : touching) {
        // A linked log gives "ref title" and otherwise the note is used. Blank texts and texts
        // already listed are dropped.
        std::string text = Text::trimmed(entry->log ? entry->log->ref + " " + entry->log->title : entry->note);
        if (!text.empty() && std::find(out.begin(), out.end(), text) == out.end()) out.push_back(std::move(text));
    }
    return out;
}

// A field that a spreadsheet would take for a formula (the Work field carries other people's log
// titles) is kept as text by a leading apostrophe.
std::string withoutFormula(const std::string& field) {
    // An empty field, or one not starting with = + - @ tab or CR, is returned unchanged;
    // "=SUM(A1)" becomes "'=SUM(A1)".
    if (field.empty() || std::string_view("=+-@\t\r").find(field.front()) == std::string_view::npos) return field;
    std::string out(1, '\'');
    return out.append(field);
}

std::string quoted(const std::string& field) {
    // Inner quotes are doubled inside the surrounding quotes: a"b is written as "a""b".
    if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
    std::string out = "\"";
    for (char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string row(const std::vector<std::string>& fields) {
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out += ',';
        out += quoted(fields[i]);
    }
    return out + "\r\n";
}

}

InvoiceDraft::InvoiceDraft(Project project_, const std::vector<TimeEntry>& entries, DateInterval period_,
                           Decimal taxRate_, const Calendar& calendar, Date now)
    : project(std::move(project_)), period(period_), taxRate(std::move(taxRate_)) {
    // All pointers are taken only after `selected` is fully built, since a push_back that grows
    // the vector would leave earlier pointers dangling.
    std::vector<TimeEntry> selected;
    std::vector<const TimeEntry*> selectedEntries;
    for (const auto& entry : entries)
        if (entry.projectId == project.id) selected.push_back(entry);
    for (const auto& entry : selected) selectedEntries.push_back(&entry);
    for (const auto& [day, daySeconds] : Billing::secondsByDay(selected, period, calendar, now)) {
        // Written negated so that zero, negative and NaN days all get no line.
        if (!(daySeconds > 0)) continue;
        double dayDays = Billing::billableDays(daySeconds, project);
        lines.push_back({day, daySeconds, dayDays, Billing::amount(dayDays, project),
                         detailOf(day, selectedEntries, calendar, now)});
        days += dayDays;
        seconds += daySeconds;
    }
    // Priced from the summed days rather than the sum of line amounts, so rounding per line
    // doesn't add up.
    subtotal = Billing::amount(days, project);
    // The rate is in percent and the result is rounded to cents: a subtotal of 1000 at 20 gives
    // 200.00.
    tax = (subtotal * taxRate / Decimal(100)).rounded(2);
    total = subtotal + tax;
}

std::string InvoiceDraft::csv(const Calendar& calendar) const {
    std::string out = row({"Date", "Hours", "Days", "Amount (" + project.currency + ")", "Work"});
    for (const auto& line : lines) {
        std::string date;
        // A day the calendar can't resolve gets an empty Date field.
        if (auto day = calendar.day(line.day)) {
            char buffer[64];
            int length = std::snprintf(buffer, sizeof buffer, "%04lld-%02lld-%02lld", static_cast<long long>(day->year),
                                       static_cast<long long>(day->month), static_cast<long long>(day->day));
            date.assign(buffer, std::size_t(length));
        }
        out += row({date, Text::fixed(line.seconds / 3600, 2), plain(line.days), line.amount.text(),
                    withoutFormula(Text::joined(line.detail, "; "))});
    }
    // The totals row carries the subtotal only, with an empty Work field.
    return out + row({"Total", Text::fixed(seconds / 3600, 2), plain(days), subtotal.text(), ""});
}

std::string InvoiceDraft::plain(double value) {
    // 1.25 is written as "1.2500" and trimmed to "1.25"; 100 becomes "100.0000", then "100.", then
    // "100".
    std::string text = Text::fixed(value, 4);
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}
