/*
 * Records which front app held each stretch of an entry's time and how long the person was away.
 * `ActivityRecorder` remembers when it last credited time. Each event first credits the time since
 * then, to the app in front or to away time, and only then changes state, so no stretch is
 * credited twice. `drain` hands over the gathered totals and starts fresh. `EntryActivity` sums,
 * merges, ranks and converts those totals to and from JSON.
 */
#include "PennoakCore/Time/EntryActivity.h"

#include "PennoakCore/Time/TimeJSON.h"
#include "Platform/Json.h"

#include <algorithm>
#include <cmath>

double EntryActivity::activeSeconds() const {
    double sum = 0;
    for (const auto& app : apps) sum += app.seconds;
    return sum;
}

bool EntryActivity::isFinite() const {
    // Returns false when the away time or any app's seconds are NaN or infinite.
    return std::isfinite(awaySeconds) && std::ranges::all_of(apps, [](const App& app) { return std::isfinite(app.seconds); });
}

std::vector<EntryActivity::App> EntryActivity::ranked() const {
    auto out = apps;
    // Most seconds come first; the sort is stable, so apps with equal time keep their order in
    // `apps`.
    std::stable_sort(out.begin(), out.end(), [](const App& a, const App& b) { return a.seconds > b.seconds; });
    return out;
}

void EntryActivity::add(const std::string& bundleId, const std::string& name, double seconds) {
    // This also drops NaN, because every comparison with NaN is false.
    if (!(seconds > 0)) return;
    // Apps are matched by bundle id alone; a later name for the same id is not stored.
    auto found = std::find_if(apps.begin(), apps.end(), [&](const App& app) { return app.bundleId == bundleId; });
    if (found != apps.end())
        found->seconds += seconds;
    else
        apps.push_back({bundleId, name, seconds});
}

void EntryActivity::merge(const EntryActivity& other) {
    for (const auto& app : other.apps) add(app.bundleId, app.name, app.seconds);
    awaySeconds += other.awaySeconds;
}

EntryActivity EntryActivity::fromJson(const Json::Value& value) {
    EntryActivity out;
    auto apps = Json::required<Json::Value>(value, "apps");
    try {
        if (!apps.is_array()) Json::typeMismatch(apps, "an array");
        for (size_t i = 0; i < apps.size(); ++i) {
            // An error inside an app is tagged with its index, then with "apps" by the outer
            // catch, so a bad value in the third app is reported under apps and [2].
            try {
                out.apps.push_back({Json::required<std::string>(apps[i], "bundleId"),
                                    Json::required<std::string>(apps[i], "name"),
                                    Json::required<double>(apps[i], "seconds")});
            } catch (const Json::DecodeError& e) { throw e.within("[" + std::to_string(i) + "]"); }
        }
    } catch (const Json::DecodeError& e) { throw e.within("apps"); }
    out.awaySeconds = Json::required<double>(value, "awaySeconds");
    return out;
}

Json::Value EntryActivity::toJson() const {
    Json::Value list = Json::Value::array();
    for (const auto& app : apps)
        list.push_back({{"bundleId", app.bundleId}, {"name", app.name}, {"seconds", TimeJSON::number(app.seconds, "seconds")}});
    return {{"apps", std::move(list)}, {"awaySeconds", TimeJSON::number(awaySeconds, "awaySeconds")}};
}

ActivityRecorder::ActivityRecorder(std::optional<FrontApp> front, Date at) : front_(std::move(front)), since_(at) {}

void ActivityRecorder::creditUntil(Date at) {
    double elapsed = std::chrono::duration<double>(at - since_).count();
    // A time at or before the last credit adds nothing and does not move the mark, so events out
    // of order never credit negative time.
    if (!(elapsed > 0)) return;
    if (awaySince_)
        pending_.awaySeconds += elapsed;
    else if (front_)
        pending_.add(front_->bundleId, front_->name, elapsed);
    since_ = at;
}

void ActivityRecorder::appActivated(FrontApp app, Date at) {
    creditUntil(at);
    front_ = std::move(app);
}

void ActivityRecorder::awayBegan(Date at) {
    if (awaySince_) return;
    // Clamped to the last credit, so away time never begins before time already given to an app.
    Date t = std::max(since_, at);
    creditUntil(t);
    awaySince_ = t;
}

std::optional<DateInterval> ActivityRecorder::awayEnded(Date at) {
    if (!awaySince_) return std::nullopt;
    Date start = *awaySince_;
    // Clamped so that the returned interval never ends before it starts.
    Date t = std::max(start, at);
    creditUntil(t);
    awaySince_.reset();
    return DateInterval::between(start, t);
}

EntryActivity ActivityRecorder::drain(Date at) {
    creditUntil(at);
    // Empty totals are left behind, so the next drain counts only time after `at`.
    return std::exchange(pending_, {});
}
