/*
 * Checks InvoiceDraft, which gathers a project's entries within a period into one line per local
 * day, with hours, days, amount and the work done. It totals the lines with tax and writes CSV
 * rows ending in CR LF. readBack parses that CSV with Python's csv module, to prove the quoting
 * and formula guards survive a real reader.
 */
#include "PennoakCore/Time/InvoiceDraft.h"

#include "Platform/Json.h"
#include "Support/TestSupport.h"
#include "TimeSamples.h"

#include <gtest/gtest.h>

using TimeSamples::at;
using TimeSamples::inZone;

namespace {

using TimeSamples::projectA;
// march is the billing period. later is the now given to most drafts, after every sample entry
// ends.
const auto march = DateInterval::between(at("2026-03-01T00:00:00Z"), at("2026-04-01T00:00:00Z"));
const Date later = at("2026-05-01T00:00:00Z");

// Dereferences the parse result, so d is only given text that parses.
Decimal d(std::string_view text) { return *Decimal::parse(text); }

// The fields of each row as Python's csv module (RFC 4180) reads the text back.
std::vector<std::vector<std::string>> readBack(const std::string& csv) {
    TestSupport::TempDir dir;
    TestSupport::writeFile(dir / "draft.csv", csv);
    auto result = TestSupport::shell("python3 -c 'import csv, json, sys; print(json.dumps(list(csv.reader(open(sys.argv[1], "
                                     "newline=\"\")))))' " + (dir / "draft.csv").string());
    return Json::decode<std::vector<std::vector<std::string>>>(Json::parse(result.output));
}

}

// 4.5 h + 3 h + a zero-length entry make 7.50 h on one day. With fullUp rounding that bills one
// whole day at 600. Notes are trimmed of surrounding whitespace, the repeated "Planning" appears
// once, and the notes are joined with "; ".
TEST(InvoiceDraft, ExportsTheGbpExampleByteForByte) {
    auto utc = inZone("UTC");
    auto project = TimeSamples::project(projectA, "600", DayRounding::fullUp);
    auto draft =
        InvoiceDraft(project,
                     {TimeSamples::entry(projectA, "2026-03-02T09:00:00Z", "2026-03-02T13:30:00Z", "Planning"),
                      TimeSamples::entry(projectA, "2026-03-02T14:00:00Z", "2026-03-02T17:00:00Z", "  Review\n"),
                      TimeSamples::entry(projectA, "2026-03-02T17:00:00Z", "2026-03-02T17:00:00Z", "Planning")},
                     march, Decimal(), utc, later);
    EXPECT_EQ(draft.csv(utc),
              "Date,Hours,Days,Amount (GBP),Work\r\n2026-03-02,7.50,1,600,Planning; Review\r\nTotal,7.50,1,600,\r\n");
}

// A field holding a comma, a quote or CR LF is quoted, with inner quotes doubled. A field starting
// with =, +, - or @ gets a leading apostrophe, so a spreadsheet reads it as text. The header's
// currency is quoted the same way.
TEST(InvoiceDraft, QuotesFieldsAndDisarmsFormulasSoTheyReadBackWhole) {
    auto utc = inZone("UTC");
    auto project = TimeSamples::project(projectA, "600");
    project.currency = "GBP, sterling";
    struct Case {
        const char* note;
        const char* field;  // as a spreadsheet reads it back
        const char* written;
    } cases[] = {
        {"Review, fixes", "Review, fixes", "\"Review, fixes\""},
        {"Say \"hi\"", "Say \"hi\"", "\"Say \"\"hi\"\"\""},
        {"=HYPERLINK(\"http://x\",\"y\")", "'=HYPERLINK(\"http://x\",\"y\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
        {"+1 call", "'+1 call", "'+1 call"},
        {"-rm", "'-rm", "'-rm"},
        {"@sum", "'@sum", "'@sum"},
        {"Planning; Review", "Planning; Review", "Planning; Review"},
        {"a\r\nb", "a\r\nb", "\"a\r\nb\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        auto draft = InvoiceDraft(
            project, {TimeSamples::entry(projectA, "2026-03-02T09:00:00Z", "2026-03-02T17:00:00Z", c.note)}, march,
            Decimal(), utc, later);
        auto csv = draft.csv(utc);
        EXPECT_NE(csv.find("\r\n2026-03-02,8.00,1,600," + std::string(c.written) + "\r\n"), std::string::npos) << csv;
        EXPECT_EQ(readBack(csv), (std::vector<std::vector<std::string>>{{"Date", "Hours", "Days", "Amount (GBP, sterling)", "Work"},
                                                                        {"2026-03-02", "8.00", "1", "600", c.field},
                                                                        {"Total", "8.00", "1", "600", ""}}));
        EXPECT_TRUE(csv.starts_with("Date,Hours,Days,\"Amount (GBP, sterling)\",Work\r\n"));
    }
}

// The only entry belongs to another project, so the draft has just the header and a zero total
// row. A tax of 20 on nothing stays zero.
TEST(InvoiceDraft, AnEmptyDraftHasAHeaderAndZeroTotals) {
    auto utc = inZone("UTC");
    auto draft = InvoiceDraft(
        TimeSamples::project(projectA, "600"),
        {TimeSamples::entry("BBBBBBBB-0000-4000-8000-000000000000", "2026-03-02T09:00:00Z", "2026-03-02T17:00:00Z")},
        march, d("20"), utc, later);
    EXPECT_TRUE(draft.isEmpty());
    EXPECT_EQ(draft.csv(utc), "Date,Hours,Days,Amount (GBP),Work\r\nTotal,0.00,0,0,\r\n");
    EXPECT_EQ(draft.total, Decimal());
}

// Three days of 9,600 s total 28,800 s, which is 8.00 hours and one day. At a rate of 100 each
// line shows 33.33. The subtotal is 100.00, taken from the total days rather than the sum of the
// lines, which would be 99.99. Taxed, 99.99 at 20 gives 19.998, rounded to 20.00, for a total of
// 119.99.
TEST(InvoiceDraft, TotalsComeFromTheTotalDays) {
    auto utc = inZone("UTC");
    std::vector<TimeEntry> entries;
    for (const char* day : {"2026-03-02", "2026-03-03", "2026-03-04"})
        entries.push_back(
            TimeSamples::entry(projectA, std::string(day) + "T09:00:00Z", std::string(day) + "T11:40:00Z"));  // 9,600 s
    auto draft = InvoiceDraft(TimeSamples::project(projectA, "100"), entries, march, Decimal(), utc, later);
    ASSERT_EQ(draft.lines.size(), 3u);
    for (const auto& line : draft.lines) EXPECT_EQ(line.amount.text(), "33.33");
    EXPECT_EQ(draft.days, 1);
    EXPECT_EQ(draft.subtotal.fixed(2), "100.00");
    EXPECT_TRUE(draft.csv(utc).ends_with("\r\nTotal,8.00,1,100,\r\n"));

    auto taxed = InvoiceDraft(TimeSamples::project(projectA, "99.99"),
                              {TimeSamples::entry(projectA, "2026-03-02T09:00:00Z", "2026-03-02T17:00:00Z")}, march,
                              d("20"), utc, later);
    EXPECT_EQ(taxed.subtotal, d("99.99"));
    EXPECT_EQ(taxed.tax, d("20.00"));
    EXPECT_EQ(taxed.total, d("119.99"));
}

TEST(InvoiceDraft, DetailsFollowTheEntriesThatTouchEachDay) {
    // Tokyo is UTC+9, so the overnight entry runs from 23:00 on the 2nd to 01:00 on the 3rd. It
    // shows on both days, giving each day 3600 s. On the 2nd, details follow start time. A log
    // link stands in for the note, and a link without a title shows its key alone. The blank note
    // adds nothing. The running entry counts from 10:00 to now, 11:00 local.
    auto tokyo = inZone("Asia/Tokyo");  // east of Greenwich: a day starts the evening before in UTC
    auto overnight =
        TimeSamples::entry(projectA, "2026-03-02T14:00:00Z", "2026-03-02T16:00:00Z", "Overnight");  // 23:00 to 01:00
    auto logged = TimeSamples::entry(projectA, "2026-03-02T13:00:00Z", "2026-03-02T13:30:00Z", "ignored");
    logged.log = LogLink{"alpha", 3, "ALP-3", "Fix login"};
    auto untitled = TimeSamples::entry(projectA, "2026-03-02T12:00:00Z", "2026-03-02T12:30:00Z");
    untitled.log = LogLink{"alpha", 4, "ALP-4", ""};
    auto blank = TimeSamples::entry(projectA, "2026-03-02T11:00:00Z", "2026-03-02T11:30:00Z", "   ");
    auto running = TimeSamples::entry(projectA, "2026-03-03T01:00:00Z", std::nullopt, "Still going");
    auto draft = InvoiceDraft(TimeSamples::project(projectA, "800"), {overnight, logged, untitled, blank, running}, march,
                              Decimal(), tokyo, at("2026-03-03T02:00:00Z"));
    ASSERT_EQ(draft.lines.size(), 2u);
    EXPECT_EQ(draft.lines[0].detail, (std::vector<std::string>{"ALP-4", "ALP-3 Fix login", "Overnight"}));
    EXPECT_EQ(draft.lines[1].detail, (std::vector<std::string>{"Overnight", "Still going"}));
    EXPECT_EQ(draft.lines[1].seconds, 3600 + 3600);
    auto csv = draft.csv(tokyo);
    EXPECT_NE(csv.find("\r\n2026-03-02,"), std::string::npos);
    EXPECT_NE(csv.find("\r\n2026-03-03,"), std::string::npos);
}

// plain rounds to four decimals and drops trailing zeros. For example, 1.23456 gives 1.2346 and
// 1/3 gives 0.3333.
TEST(InvoiceDraft, PlainWritesAtMostFourDecimals) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {{0.5, "0.5"}, {1, "1"}, {0.0625, "0.0625"}, {1.23456, "1.2346"}, {100, "100"}, {0, "0"}, {1.0 / 3, "0.3333"}};
    for (const auto& c : cases) EXPECT_EQ(InvoiceDraft::plain(c.value), c.text) << c.value;
}
