/*
 * Gives the billing records their labels, defaults and JSON form. `BusinessDetails` reads over a
 * copy of `blank()`, so each absent key keeps its default, and it writes every field back, with
 * `updatedAt` only when set. `ClientDetails` writes its cycle, anchor and report only when set, so
 * after a round trip an unset one still falls back to the `billingCycle()` and
 * `reportAttachment()` defaults.
 */
#include "PennoakCore/Time/Business.h"

#include "Platform/Json.h"
#include "Platform/Text.h"

#include <cstdio>

std::string_view ReportAttachments::label(ReportAttachment attachment) {
    switch (attachment) {
    case ReportAttachment::none: return "Invoice only";
    case ReportAttachment::hours: return "Work report beside it, no amounts";
    case ReportAttachment::amounts: return "Work report with amounts, invoice as its last page";
    }
    // Reached only for a value outside the three named cases.
    return "";
}

const BusinessDetails& BusinessDetails::blank() {
    // The value is a function-local static, built on the first call and shared by every caller
    // after it.
    static const BusinessDetails value;
    return value;
}

bool BusinessDetails::isComplete() const { return !Text::trimmedSpaces(name).empty(); }

std::string BusinessDetails::formattedNumber(std::int64_t number) const {
    char buffer[32];
    // "%04lld" pads with zeros to four characters: 7 gives "0007", 12345 stays "12345", and -7
    // gives "-007" because the sign counts in the width. 32 bytes hold any long long.
    int length = std::snprintf(buffer, sizeof buffer, "%04lld", static_cast<long long>(number));
    return invoicePrefix + std::string(buffer, std::size_t(length));
}

BusinessDetails BusinessDetails::fromJson(const Json::Value& value) {
    BusinessDetails out = blank();
    out.name = Json::valueOr(value, "name", out.name);
    out.address = Json::valueOr(value, "address", out.address);
    out.email = Json::valueOr(value, "email", out.email);
    out.taxId = Json::valueOr(value, "taxId", out.taxId);
    out.paymentDetails = Json::valueOr(value, "paymentDetails", out.paymentDetails);
    out.invoicePrefix = Json::valueOr(value, "invoicePrefix", out.invoicePrefix);
    out.nextInvoiceNumber = Json::valueOr(value, "nextInvoiceNumber", out.nextInvoiceNumber);
    out.paymentTermsDays = Json::valueOr(value, "paymentTermsDays", out.paymentTermsDays);
    out.taxRate = Json::decimalIfPresent(value, "taxRate").value_or(out.taxRate);
    out.taxLabel = Json::valueOr(value, "taxLabel", out.taxLabel);
    // Unlike the other fields, this one does not keep the value from `blank()`: an absent stamp
    // leaves it empty.
    out.updatedAt = TimeJSON::dateIfPresent(value, "updatedAt");
    return out;
}

Json::Value BusinessDetails::toJson(TimeJSON::Dates dates) const {
    Json::Value out = {{"name", name},
                       {"address", address},
                       {"email", email},
                       {"taxId", taxId},
                       {"paymentDetails", paymentDetails},
                       {"invoicePrefix", invoicePrefix},
                       {"nextInvoiceNumber", nextInvoiceNumber},
                       {"paymentTermsDays", paymentTermsDays},
                       {"taxRate", Json::encode(taxRate)},
                       {"taxLabel", taxLabel}};
    if (updatedAt) out["updatedAt"] = TimeJSON::stamp(*updatedAt, dates);
    return out;
}

ClientDetails ClientDetails::fromJson(const Json::Value& value) {
    ClientDetails out;
    out.name = Json::valueOr<std::string>(value, "name", "");
    out.address = Json::valueOr<std::string>(value, "address", "");
    out.reference = Json::valueOr<std::string>(value, "reference", "");
    // A missing `chargeTax` means tax is charged.
    out.chargeTax = Json::valueOr(value, "chargeTax", true);
    out.cycle = TimeJSON::wordIfPresent<BillingCycle>(value, "cycle", true);
    out.cycleStart = TimeJSON::dateIfPresent(value, "cycleStart");
    out.report = TimeJSON::wordIfPresent<ReportAttachment>(value, "report", true);
    return out;
}

Json::Value ClientDetails::toJson(TimeJSON::Dates dates) const {
    Json::Value out = {{"name", name}, {"address", address}, {"reference", reference}, {"chargeTax", chargeTax}};
    if (cycle) out["cycle"] = rawValue(*cycle);
    if (cycleStart) out["cycleStart"] = TimeJSON::date(*cycleStart, dates);
    if (report) out["report"] = rawValue(*report);
    return out;
}
