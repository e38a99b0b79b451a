/*
 * Turns the bundle's information dictionary into an AppVersion and builds the version text the
 * About window shows. read fills each field through small tolerant parsers for trimmed text, loose
 * booleans and strict calendar dates, so a missing or malformed member leaves its field empty or
 * false instead of failing. summary, builtLine and credits then choose their wording from which
 * fields are present. credits ends with either the newer build's line from UpdateCheck or the
 * fixed update instruction.
 */
#include "QuillmarshCore/Account/AppVersion.h"

#include "Platform/LenientFields.h"
#include "Platform/Text.h"
#include "QuillmarshCore/Account/UpdateCheck.h"

#include <array>
#include <chrono>

namespace {

// A text member without white space at either end; nothing when it is missing, no text or blank.
std::optional<std::string> trimmedText(const Json::Value& info, std::string_view key) {
    auto found = JsonFields::text(info, key);
    if (!found) return std::nullopt;
    auto trimmed = Text::trimmed(*found);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

// Reads a loose yes/no value: a boolean as it is, any nonzero number as true, and the strings
// "true", "yes" or "1" in any case; a missing member or any other type is false.
bool flag(const Json::Value& info, std::string_view key) {
    auto found = info.find(std::string(key));
    if (found == info.end()) return false;
    if (found->is_boolean()) return found->get<bool>();
    if (found->is_number()) return found->get<double>() != 0;
    if (found->is_string()) {
        auto word = Text::lowercased(found->get<std::string>());
        return word == "true" || word == "yes" || word == "1";
    }
    return false;
}

// True only for non-empty text made entirely of ASCII digits, so stoi below never sees a sign, a
// space or an empty string.
bool digits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// "YYYY-MM-DD" as midnight UTC of that day.
std::optional<Date> calendarDate(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    auto year = text.substr(0, 4), month = text.substr(5, 2), day = text.substr(8, 2);
    if (!digits(year) || !digits(month) || !digits(day)) return std::nullopt;
    std::chrono::year_month_day date{std::chrono::year(std::stoi(std::string(year))),
                                     std::chrono::month(unsigned(std::stoi(std::string(month)))),
                                     std::chrono::day(unsigned(std::stoi(std::string(day))))};
    // year_month_day accepts any digits, so ok() is what rejects text such as "2025-02-30" or a
    // month of 13.
    if (!date.ok()) return std::nullopt;
    return Date(std::chrono::sys_days(date));
}

std::string dayShown(Date date) {
    static constexpr std::array<std::string_view, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Flooring to days gives the UTC calendar day, so a date parsed from "2025-03-05" shows as "5
    // Mar 2025".
    std::chrono::year_month_day day{std::chrono::floor<std::chrono::days>(date)};
    return std::to_string(unsigned(day.day())) + " " + std::string(months[unsigned(day.month()) - 1]) + " " +
           std::to_string(int(day.year()));
}

}

AppVersion AppVersion::read(const std::optional<Json::Value>& info) {
    const Json::Value empty = Json::Value::object();
    // An absent or non-object dictionary reads as empty and leaves every field unset, but only an
    // absent one marks the build unbundled.
    const Json::Value& entries = info && info->is_object() ? *info : empty;
    AppVersion out;
    out.isUnbundled = !info.has_value();
    out.version = trimmedText(entries, versionKey);
    out.build = trimmedText(entries, buildKey);
    out.commit = trimmedText(entries, commitKey);
    out.isDirty = flag(entries, dirtyKey);
    // A date that does not parse leaves buildDate empty rather than failing the read.
    if (auto date = trimmedText(entries, buildDateKey)) out.buildDate = calendarDate(*date);
    return out;
}

std::string AppVersion::summary() const {
    if (!version) return "development build";
    if (!build) return *version;
    return *version + " (" + *build + ")";
}

std::optional<std::string> AppVersion::builtLine() const {
    if (isUnbundled) return "Development build.";
    // With neither a commit nor a date there is nothing to say.
    if (!buildDate && !commit) return std::nullopt;
    std::string line;
    if (commit) line = "Built from " + *commit + (isDirty ? " with local changes" : "");
    // With a date but no commit the line starts "Built on", giving for example "Built on 5 Mar
    // 2025.".
    if (buildDate) line += (commit ? " on " : "Built on ") + dayShown(*buildDate);
    return line + ".";
}

std::string AppVersion::credits() const { return credits(std::nullopt); }

std::string AppVersion::credits(const std::optional<UpdateCheck::Offer>& newer) const {
    // An unbundled build shows only this line, even when a newer build is offered.
    if (isUnbundled) return "Development build.";
    std::string last = newer ? UpdateCheck::aboutLine(*newer) : std::string(updateLine);
    auto built = builtLine();
    return built ? *built + "\n" + last : last;
}

// Nothing when there is no build text; otherwise whatever Text::wholeNumber makes of it.
std::optional<std::int64_t> AppVersion::buildNumber() const { return build ? Text::wholeNumber(*build) : std::nullopt; }
