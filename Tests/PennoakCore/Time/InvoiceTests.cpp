/*
 * Checks Invoice and Invoices: reading the sequence out of an invoice number, choosing the next
 * number, computing a due date, testing period overlap, and the JSON round trip with its decode
 * errors. numbered builds one fixed two-week invoice that differs only in its number. withMember
 * edits a single member of that invoice's JSON, and failure returns the decode message for it.
 */
#include "PennoakCore/Time/Invoice.h"

#include "Platform/Json.h"
#include "TimeSamples.h"

#include <gtest/gtest.h>

using TimeSamples::at;

namespace {

Invoice numbered(std::string number) {
    Invoice out;
    out.id = "11111111-0000-4000-8000-000000000000";
    out.number = std::move(number);
    out.projectId = "AAAAAAAA-0000-4000-8000-000000000000";
    out.period = DateInterval::between(at("2026-01-05T00:00:00Z"), at("2026-01-19T00:00:00Z"));
    out.issued = at("2026-01-21T10:00:00Z");
    out.due = at("2026-02-20T10:00:00Z");
    out.days = 9.5;
    out.subtotal = *Decimal::parse("4275");
    out.tax = *Decimal::parse("855");
    out.total = *Decimal::parse("5130");
    out.currency = "GBP";
    return out;
}

// A null replacement erases the key. Anything else replaces the member with the parsed JSON.
std::string withMember(const std::string& key, const char* replacement) {
    auto json = numbered("INV-0001").toJson();
    if (replacement)
        json[key] = Json::parse(replacement);
    else
        json.erase(key);
    return Json::compact(json);
}

// Returns the empty string when decoding succeeds.
std::string failure(const std::string& json) {
    try {
        Invoice::fromJson(Json::parse(json));
    } catch (const Json::DecodeError& e) { return e.what(); }
    return "";
}

}

// sequence strips exactly the prefix, matching case, and reads the rest as a signed 64-bit integer
// with at most one sign. An empty rest, extra characters, a space or overflow give no sequence. An
// empty prefix reads the whole number.
TEST(Invoice, ReadsTheSequenceItsNumberCarries) {
    struct Case {
        const char* number;
        const char* prefix;
        std::optional<std::int64_t> sequence;
    } cases[] = {
        {"INV-0007", "INV-", 7},      {"INV-12345", "INV-", 12345}, {"INV-+7", "INV-", 7},
        {"INV--7", "INV-", -7},       {"INV-", "INV-", {}},         {"INV-7a", "INV-", {}},
        {"INV- 7", "INV-", {}},       {"INV-2026-0001", "INV-", {}}, {"inv-0007", "INV-", {}},
        {"INV-+-7", "INV-", {}},      {"INV-99999999999999999999", "INV-", {}},
        {"0042", "", 42},             {"INV-0007", "", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(numbered(c.number).sequence(c.prefix), c.sequence) << c.number;
}

// nextNumber takes the larger of nextInvoiceNumber and one past the highest sequence among
// invoices with the current prefix. Five invoices numbered 1 to 5 with next 3 give 6, and next 10
// gives 10. With prefix OLD-, OLD-0100 gives 101 and INV-0007 is ignored. At INT64_MAX the result
// stays INT64_MAX instead of overflowing.
TEST(Invoice, NumbersOnlyGrow) {
    BusinessDetails business;
    EXPECT_EQ(Invoices::nextNumber(business, {}), 1);
    std::vector<Invoice> five;
    for (int n = 1; n <= 5; ++n) five.push_back(numbered(business.formattedNumber(n)));
    business.nextInvoiceNumber = 3;
    EXPECT_EQ(Invoices::nextNumber(business, five), 6);
    business.nextInvoiceNumber = 10;
    EXPECT_EQ(Invoices::nextNumber(business, five), 10);
    business.nextInvoiceNumber = 1;
    EXPECT_EQ(Invoices::nextNumber(business, {numbered("INV-0007"), numbered("OLD-0100")}), 8);
    business.invoicePrefix = "OLD-";
    EXPECT_EQ(Invoices::nextNumber(business, {numbered("INV-0007"), numbered("OLD-0100")}), 101);
    business.invoicePrefix = "NEW-";
    EXPECT_EQ(Invoices::nextNumber(business, five), 1);
    business.invoicePrefix = "INV-";
    EXPECT_EQ(Invoices::nextNumber(business, {numbered("INV-9223372036854775807")}), INT64_MAX);
}

// Terms add calendar days in the zone and keep the local clock time. 30 January plus 30 days is 1
// March, and 31 January is 2 March. After London's late-March change to UTC+1, 10:00 local is
// 09:00Z.
TEST(Invoice, FallsDueAfterTheTermsInCalendarDays) {
    auto london = TimeSamples::inZone("Europe/London");
    EXPECT_EQ(Invoices::dueDate(at("2026-01-30T10:00:00Z"), 30, london), at("2026-03-01T10:00:00Z"));
    EXPECT_EQ(Invoices::dueDate(at("2026-01-31T10:00:00Z"), 30, london), at("2026-03-02T10:00:00Z"));
    EXPECT_EQ(Invoices::dueDate(at("2026-01-30T10:00:00Z"), 0, london), at("2026-01-30T10:00:00Z"));
    // 10:00 local on both sides of the spring change.
    EXPECT_EQ(Invoices::dueDate(at("2026-03-20T10:00:00Z"), 30, london), at("2026-04-19T09:00:00Z"));
}

// Periods are half-open. before ends exactly where the invoice's period starts, so the two do not
// overlap. Another project never overlaps.
TEST(Invoice, OverlapsOnlyPeriodsItShares) {
    auto invoice = numbered("INV-0001");
    auto before = DateInterval::between(at("2026-01-01T00:00:00Z"), at("2026-01-05T00:00:00Z"));
    auto inside = DateInterval::between(at("2026-01-18T00:00:00Z"), at("2026-02-01T00:00:00Z"));
    EXPECT_FALSE(invoice.overlaps(invoice.projectId, before));  // touching at one instant
    EXPECT_TRUE(invoice.overlaps(invoice.projectId, inside));
    EXPECT_FALSE(invoice.overlaps("BBBBBBBB-0000-4000-8000-000000000000", inside));
}

// toJson writes period as a start plus a duration in seconds, and omits updatedAt while it is
// unset. Millisecond times survive the round trip, and wire dates always carry milliseconds.
// Decimal members also accept strings. Each decode error names its member's path, and a negative
// or huge duration is rejected.
TEST(Invoice, ReadsAndWritesItsJson) {
    auto invoice = numbered("INV-0001");
    auto written = invoice.toJson();
    EXPECT_FALSE(written.contains("updatedAt"));
    EXPECT_EQ(Json::compact(written["period"]), R"({"duration":1209600.0,"start":"2026-01-05T00:00:00Z"})");
    EXPECT_EQ(Invoice::fromJson(Json::parse(Json::pretty(written))), invoice);
    invoice.updatedAt = at("2026-01-21T10:00:00.501Z");
    EXPECT_EQ(Invoice::fromJson(Json::parse(Json::pretty(invoice.toJson()))), invoice);
    EXPECT_EQ(invoice.toJson(TimeJSON::Dates::wire)["issued"], "2026-01-21T10:00:00.000Z");

    EXPECT_EQ(Invoice::fromJson(Json::parse(withMember("subtotal", R"("120.50")"))).subtotal, *Decimal::parse("120.5"));
    struct Case {
        const char* key;
        const char* value;  // null: the key left out
        const char* failure;
    } cases[] = {
        {"subtotal", "null", "Missing subtotal at \u201Csubtotal\u201D."},
        {"total", nullptr, "Missing total at \u201Ctotal\u201D."},
        {"tax", R"("ten")", "Not a number: ten at \u201Ctax\u201D."},
        {"period", R"({"start":"2026-01-05T00:00:00Z","duration":-1})", "A period can't last -1.0 seconds at \u201Cperiod.duration\u201D."},
        {"period", R"({"start":"2026-01-05T00:00:00Z","duration":1e300})", "A period can't last 1e+300 seconds at \u201Cperiod.duration\u201D."},
        {"period", R"({"start":"2026-01-05T00:00:00Z"})", "No value at \u201Cperiod.duration\u201D."},
        {"number", nullptr, "No value at \u201Cnumber\u201D."},
        {"days", R"("9.5")", "Expected a number but found a string at \u201Cdays\u201D."},
        {"currency", "null", "No value at \u201Ccurrency\u201D."},
    };
    for (const auto& c : cases) EXPECT_EQ(failure(withMember(c.key, c.value)), c.failure) << c.key;
}
