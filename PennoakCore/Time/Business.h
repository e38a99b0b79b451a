#pragma once
// Who bills whom: the person's business as invoices show it, and a project's client with its
// billing cycle and what goes beside its invoices.
#include "PennoakCore/Time/BillingCycle.h"
#include "PennoakCore/Time/TimeJSON.h"
#include "Platform/Decimal.h"

#include <cstdint>
#include <optional>
#include <string>

enum class ReportAttachment { none, hours, amounts };

template <>
struct EnumWords<ReportAttachment> {
    static constexpr std::pair<ReportAttachment, std::string_view> cases[] = {
        {ReportAttachment::none, "none"}, {ReportAttachment::hours, "hours"}, {ReportAttachment::amounts, "amounts"}};
};

namespace ReportAttachments {
inline constexpr std::array allCases{ReportAttachment::none, ReportAttachment::hours, ReportAttachment::amounts};
std::string_view label(ReportAttachment attachment);
}

struct BusinessDetails {
    std::string name;
    std::string address;
    std::string email;
    std::string taxId;
    std::string paymentDetails;
    std::string invoicePrefix = "INV-";
    std::int64_t nextInvoiceNumber = 1;  // the lowest number the next invoice may take
    std::int64_t paymentTermsDays = 30;
    Decimal taxRate;                     // in percent: 20 is 20 %
    std::string taxLabel = "VAT";
    std::optional<Date> updatedAt;

    static const BusinessDetails& blank();

    // The name holds more than spaces and tabs (a line break counts as something).
    bool isComplete() const;
    // The prefix and the number with at least four digits: "INV-0007", "INV-12345".
    std::string formattedNumber(std::int64_t number) const;

    // Every key optional: absent or null keeps the default.
    static BusinessDetails fromJson(const Json::Value& value);
    Json::Value toJson(TimeJSON::Dates dates = TimeJSON::Dates::store) const;
    bool operator==(const BusinessDetails&) const = default;
};

struct ClientDetails {
    std::string name;
    std::string address;
    std::string reference;
    bool chargeTax = true;
    std::optional<BillingCycle> cycle;     // as stored; an unknown word reads as none
    std::optional<Date> cycleStart;        // the anchor of the cycle's periods
    std::optional<ReportAttachment> report;

    BillingCycle billingCycle() const { return cycle.value_or(BillingCycle::month); }
    void setBillingCycle(BillingCycle value) { cycle = value; }
    ReportAttachment reportAttachment() const { return report.value_or(ReportAttachment::hours); }
    void setReportAttachment(ReportAttachment value) { report = value; }

    static ClientDetails fromJson(const Json::Value& value);
    Json::Value toJson(TimeJSON::Dates dates = TimeJSON::Dates::store) const;
    bool operator==(const ClientDetails&) const = default;
};
