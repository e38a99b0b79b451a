// What the person reads of a recap as text: the headline, the plain text to copy, and the span and
// money texts the cards share.
#include "PennoakCore/Reports/Recap.h"

#include "PennoakCore/Reports/RecapWords.h"
#include "PennoakCore/Reports/WorkReport.h"
#include "Platform/Text.h"
#include "Platform/TextPhrases.h"

#include <unicode/numberformatter.h>

#include <algorithm>
#include <cmath>

namespace {

// The copied text lists at most 12 closed logs, then "and N more", and at most 6 tags.
constexpr std::size_t listedClosed = 12;
constexpr std::size_t listedTags = 6;

// Accepts exactly three ASCII letters in either case.
bool isCurrencyCode(std::string_view code) {
    return code.size() == 3 && std::ranges::all_of(code, [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

}

std::optional<Recap::Earnings> Recap::mainEarnings() const {
    if (earnings.empty()) return std::nullopt;
    return earnings.front();
}

// Spans of two days or more round to whole days, so 200,000 s reads "2 days". From one hour they
// round to hours, so 5,400 s reads "2 h". Below an hour they round to minutes with a floor of 1,
// so 10 s reads "1 min".
std::string Recap::span(double seconds) {
    if (seconds >= 172'800) return std::to_string(std::lround(seconds / 86'400)) + " days";
    if (seconds >= 3'600) return std::to_string(std::lround(seconds / 3'600)) + " h";
    return std::to_string(std::max(std::lround(seconds / 60), 1L)) + " min";
}

std::string Recap::money(const Decimal& amount, std::string_view currency, const icu::Locale& locale) {
    // The fallback text is the amount's own digits followed by the code as given.
    std::string plain = amount.text() + " " + std::string(currency);
    // ICU takes any three letters as a code; anything else it would refuse or misread.
    if (!isCurrencyCode(currency)) return plain;
    UErrorCode status = U_ZERO_ERROR;
    icu::CurrencyUnit unit(icu::StringPiece(currency.data(), int32_t(currency.size())), status);
    if (U_FAILURE(status)) return plain;
    // Passes the amount's decimal text so ICU rounds the exact digits to whole units rather than a
    // double.
    std::string digits = amount.text();
    auto formatted = icu::number::NumberFormatter::withLocale(locale)
                         .unit(unit)
                         .precision(icu::number::Precision::maxFraction(0))
                         .formatDecimal(icu::StringPiece(digits.data(), int32_t(digits.size())), status);
    if (U_FAILURE(status)) return plain;
    icu::UnicodeString text = formatted.toString(status);
    if (U_FAILURE(status) || text.isEmpty()) return plain;
    std::string out;
    text.toUTF8String(out);
    return out;
}

// Formats money in the process's default locale. A busy period reads like "12.5 hours across 3
// projects, 4 logs closed, …", and one with no time and no closed logs gets the quiet line
// instead.
std::string Recap::headline() const {
    std::string_view scopeWord = RecapWords::scopeWord(scope);
    if (totals.period == 0 && closed.empty())
        return "A quiet " + std::string(scopeWord) + ": nothing tracked or closed" + (isCurrent ? " yet" : "") + ".";
    std::vector<std::string> clauses;
    std::string time = WorkReport::hours(totals.period, 1) + " hours";
    if (shares.size() > 1) time += " across " + std::to_string(shares.size()) + " projects";
    clauses.push_back(time);
    if (!closed.empty()) clauses.push_back(Text::counted(closed.size(), "log", "logs") + " closed");
    if (!earnings.empty() && earnings.front().period > Decimal(0))
        clauses.push_back(money(earnings.front().period, earnings.front().currency, icu::Locale::getDefault()) + " earned");
    return Text::joined(clauses, ", ") + ". " + persona.title + ".";
}

// Writes the title, the headline and a blank line, then one bullet per project share, then the
// tags, then the closed logs.
std::string Recap::plainText(const std::string& title, const Wrapup::ProjectNames& names) const {
    std::vector<std::string> lines{title, headline(), ""};
    for (const auto& share : shares) lines.push_back("• " + names(share.projectId) + ": " + Wrapup::clock(share.seconds));
    if (!tags.empty()) {
        std::vector<std::string> shown;
        for (std::size_t i = 0; i < std::min(listedTags, tags.size()); ++i) {
            const auto& tag = tags[i];
            // A tag shows its closed count when it has one, and its tracked time otherwise.
            shown.push_back(tag.label + " (" +
                            (tag.closed >= 1 ? std::to_string(tag.closed) + " closed" : Wrapup::clock(tag.seconds)) + ")");
        }
        lines.push_back("");
        lines.push_back("Tags: " + Text::joined(shown, ", "));
    }
    if (!closed.empty()) {
        lines.push_back("");
        lines.push_back("Closed:");
        for (std::size_t i = 0; i < std::min(listedClosed, closed.size()); ++i)
            lines.push_back("• " + closed[i].ref + " " + closed[i].title);
        if (closed.size() > listedClosed) lines.push_back("• and " + std::to_string(closed.size() - listedClosed) + " more");
    }
    return Text::joined(lines, "\n");
}
