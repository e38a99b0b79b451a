#pragma once
// An issued invoice: frozen at issue with its number, period, dates and amounts, so later changes
// to the project's rate or entries leave it as it was.
#include "PennoakCore/Time/Business.h"
#include "PennoakCore/Time/TimeJSON.h"
#include "Platform/Calendar.h"
#include "Platform/Decimal.h"

#include <optional>
#include <string>
#include <vector>

struct Invoice {
    std::string id;      // a UUID, upper case
    std::string number;  // the business's prefix and the sequence number, "INV-0007"
    std::string projectId;
    DateInterval period;
    Date issued;
    Date due;
    double days = 0;
    Decimal subtotal;
    Decimal tax;
    Decimal total;
    std::string currency;
    std::optional<Date> updatedAt;  // set by change tracking only

    // The whole number `number` carries after `prefix` (exactly as written, letter case included):
    // an optional sign and digits, nothing else, within 64 bits. Nothing for any other number.
    std::optional<std::int64_t> sequence(std::string_view prefix) const;
    // Whether it bills `projectId` for part of `range`; touching at one instant is not overlapping.
    bool overlaps(const std::string& projectId, const DateInterval& range) const;

    // Every key but "updatedAt" is required; an amount missing or null fails with "Missing <key>",
    // a period of negative length fails the record.
    static Invoice fromJson(const Json::Value& value);
    Json::Value toJson(TimeJSON::Dates dates = TimeJSON::Dates::store) const;
    bool operator==(const Invoice&) const = default;
};

namespace Invoices {

// The number the next invoice takes: above every number issued under the business's current prefix,
// and never below the business's own next number, so numbers only grow.
std::int64_t nextNumber(const BusinessDetails& business, const std::vector<Invoice>& invoices);
// The issue instant plus the payment terms in calendar days, at the same time of day; the issue
// instant itself when the calendar can't add them.
Date dueDate(Date issued, std::int64_t paymentTermsDays, const Calendar& calendar);

}
