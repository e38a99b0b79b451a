#pragma once
// The invoice for one project and one billing period while it is being prepared: a line per
// calendar day with time, the totals, and its CSV text. Built at once from its arguments; never
// stored, synced or failing.
#include "PennoakCore/Time/Billing.h"

#include <string>
#include <vector>

struct InvoiceDraft {
    struct Line {
        Date day;  // the start of the calendar day
        double seconds = 0;
        double days = 0;  // billable days of that day alone
        Decimal amount;   // days times the rate, to 2 places
        std::vector<std::string> detail;  // what was worked on: distinct texts in order of start

        const Date& id() const { return day; }
        bool operator==(const Line&) const = default;
    };

    Project project;
    DateInterval period;
    std::vector<Line> lines;  // by day
    double days = 0;
    double seconds = 0;
    Decimal subtotal;  // from the total days, so it may differ from the lines' sum by a cent or two
    Decimal taxRate;   // in percent
    Decimal tax;
    Decimal total;     // subtotal plus tax, exactly

    // Takes the entries of `project` among `entries` (either kind; running ones count up to `now`),
    // cut into the days of `calendar` within `period`.
    InvoiceDraft(Project project, const std::vector<TimeEntry>& entries, DateInterval period, Decimal taxRate,
                 const Calendar& calendar, Date now);

    bool isEmpty() const { return lines.empty(); }

    // Header, a row per line, and a totals row carrying the subtotal; fields quoted where they hold a
    // comma, a quote or a line break, each row ending in CR LF. Days are written in the calendar's zone.
    std::string csv(const Calendar& calendar) const;

    // At most four decimals and no trailing zeros: 0.0625, 1.2346, 100.
    static std::string plain(double value);
};
