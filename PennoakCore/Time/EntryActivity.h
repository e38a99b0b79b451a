#pragma once
// Where a time entry's time went: seconds per application in front, and seconds away.
//
// `EntryActivity` is the record kept on an entry; it never leaves the machine. `ActivityRecorder`
// folds front-application switches and away periods into a pending activity. Neither reads a
// clock: every operation is given the moment it refers to.
#include "Platform/DateInterval.h"
#include "Platform/JsonFwd.h"

#include <optional>
#include <string>
#include <vector>

struct EntryActivity {
    struct App {
        std::string bundleId;  // tells apps apart
        std::string name;      // as given when it first got time
        double seconds = 0;
        bool operator==(const App&) const = default;
    };

    std::vector<App> apps;  // in the order each first got time
    double awaySeconds = 0;

    bool isEmpty() const { return apps.empty() && awaySeconds == 0; }
    double activeSeconds() const;
    // Every number is one JSON can carry.
    bool isFinite() const;
    // Most seconds first; apps with equal seconds keep their order.
    std::vector<App> ranked() const;

    // Credits positive `seconds` to the app with `bundleId` (its name stays as first given), or
    // appends it.
    void add(const std::string& bundleId, const std::string& name, double seconds);
    // Adds the other's apps (those with positive seconds) and its away time as it is.
    void merge(const EntryActivity& other);

    // Every key is required. Writing throws `TimeJSON::NotFinite` for a number JSON can't carry.
    static EntryActivity fromJson(const Json::Value& value);
    Json::Value toJson() const;
    bool operator==(const EntryActivity&) const = default;
};

class ActivityRecorder {
public:
    struct FrontApp {
        std::string bundleId;
        std::string name;
        bool operator==(const FrontApp&) const = default;
    };

    ActivityRecorder(std::optional<FrontApp> front, Date at);

    bool isAway() const { return awaySince_.has_value(); }
    std::optional<Date> awayStart() const { return awaySince_; }

    // Credits the time so far to the previous front app (or to away time), then switches, even
    // when `at` is not after the time already credited.
    void appActivated(FrontApp app, Date at);
    // Opens an away period at the later of `at` and the time already credited; nothing while away.
    void awayBegan(Date at);
    // Closes the away period and answers it (from its start to the later of its start and `at`);
    // nothing while present.
    std::optional<DateInterval> awayEnded(Date at);
    // Everything credited since the last drain, up to `at`; the front app and an open away period
    // stay.
    EntryActivity drain(Date at);

private:
    void creditUntil(Date at);

    std::optional<FrontApp> front_;
    Date since_;
    std::optional<Date> awaySince_;
    EntryActivity pending_;
};
