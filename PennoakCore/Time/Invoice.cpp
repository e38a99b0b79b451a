/*
 * Reads and writes issued invoices as JSON and derives the numbers and dates a new invoice needs.
 * `fromJson` reads every key but "updatedAt" as required, the period through `readPeriod` and the
 * amounts through `requiredAmount`, and rejects a non-finite day count; `toJson` writes the same
 * keys back, adding "updatedAt" only when it is set. `Invoices::nextNumber` relies on
 * `Invoice::sequence` to read the numbers already issued under a prefix, and `dueDate` leaves the
 * day arithmetic to the calendar.
 */
#include "PennoakCore/Time/Invoice.h"

#include "Platform/Json.h"
#include "Platform/Text.h"

#include <cmath>
#include <limits>

namespace {

// Half a million years either way: beyond it a period's length is not a length but a fault, and
// its milliseconds would not fit.
constexpr double longestPeriodSeconds = 1.6e13;

// The period is stored as a start and a length in seconds, rounded to whole milliseconds, so
// 1.0004 seconds reads back as 1000 ms. Errors are rethrown `within("period")`, so their path
// shows that the key sits inside the period.
DateInterval readPeriod(const Json::Value& object) {
    auto value = Json::required<Json::Value>(object, "period");
    try {
        Date start = TimeJSON::requiredDate(value, "start");
        double seconds = Json::required<double>(value, "duration");
        // Written negated so that NaN is rejected as well, since `NaN >= 0` is false.
        if (!(seconds >= 0) || seconds > longestPeriodSeconds)
            throw Json::DecodeError("duration", "a period can't last " + Text::decimal(seconds) + " seconds");
        return {start, std::chrono::round<std::chrono::milliseconds>(std::chrono::duration<double>(seconds))};
    } catch (const Json::DecodeError& e) { throw e.within("period"); }
}

// Fails with "Missing <key>" whenever `decimalIfPresent` finds no amount, keeping the key as
// written in the error.
Decimal requiredAmount(const Json::Value& object, std::string_view key) {
    auto found = Json::decimalIfPresent(object, key);
    if (!found) throw Json::DecodeError(std::string(key), "Missing " + std::string(key), Json::DecodeError::Opening::asWritten);
    return *found;
}

}

std::optional<std::int64_t> Invoice::sequence(std::string_view prefix) const {
    // The prefix must match exactly, letter case included. With prefix "INV-", the number
    // "INV-0007" leaves the tail "0007" for `Text::wholeNumber`.
    if (!number.starts_with(prefix)) return std::nullopt;
    std::string_view tail = std::string_view(number).substr(prefix.size());
    return Text::wholeNumber(tail);
}

bool Invoice::overlaps(const std::string& project, const DateInterval& range) const {
    if (project != projectId) return false;
    // Half-open test: a period ending at 10:00 and a range starting at 10:00 give 10:00 < 10:00,
    // so they don't overlap.
    return std::max(period.start, range.start) < std::min(period.end(), range.end());
}

Invoice Invoice::fromJson(const Json::Value& value) {
    Invoice out;
    out.id = TimeJSON::requiredUuid(value, "id");
    out.number = Json::required<std::string>(value, "number");
    out.projectId = TimeJSON::requiredUuid(value, "projectId");
    out.period = readPeriod(value);
    out.issued = TimeJSON::requiredDate(value, "issued");
    out.due = TimeJSON::requiredDate(value, "due");
    out.days = Json::required<double>(value, "days");
    if (!std::isfinite(out.days)) throw Json::DecodeError("days", "the number isn't finite");
    out.subtotal = requiredAmount(value, "subtotal");
    out.tax = requiredAmount(value, "tax");
    out.total = requiredAmount(value, "total");
    out.currency = Json::required<std::string>(value, "currency");
    out.updatedAt = TimeJSON::dateIfPresent(value, "updatedAt");
    return out;
}

Json::Value Invoice::toJson(TimeJSON::Dates dates) const {
    Json::Value out = {
        {"id", id},
        {"number", number},
        {"projectId", projectId},
        {"period", {{"start", TimeJSON::date(period.start, dates)}, {"duration", period.seconds()}}},
        {"issued", TimeJSON::date(issued, dates)},
        {"due", TimeJSON::date(due, dates)},
        {"days", TimeJSON::number(days, "days")},
        {"subtotal", Json::encode(subtotal)},
        {"tax", Json::encode(tax)},
        {"total", Json::encode(total)},
        {"currency", currency}};
    if (updatedAt) out["updatedAt"] = TimeJSON::stamp(*updatedAt, dates);
    return out;
}

namespace Invoices {

std::int64_t nextNumber(const BusinessDetails& business, const std::vector<Invoice>& invoices) {
    std::int64_t highest = 0;
    for (const auto& invoice : invoices)
        if (auto n = invoice.sequence(business.invoicePrefix)) highest = std::max(highest, *n);
    // Stays at the maximum instead of overflowing. Example: INV-0007 and INV-0012 with
    // nextInvoiceNumber 5 give max(5, 13) = 13.
    std::int64_t above = highest == std::numeric_limits<std::int64_t>::max() ? highest : highest + 1;
    return std::max(business.nextInvoiceNumber, above);
}

Date dueDate(Date issued, std::int64_t paymentTermsDays, const Calendar& calendar) {
    // When the calendar can't add the days, the due date falls back to the issue instant.
    return calendar.adding(Calendar::Unit::day, paymentTermsDays, issued).value_or(issued);
}

}
