#pragma once
// Keeps one `Store` in step with the service on its own: one pass at a time (pull from the saved
// cursor, push the outbox in batches, pull again), a first sync that uploads everything and claims
// the store for the account, passes every 60 s, at once after a timer starts or stops and 2 s after
// other edits, a growing wait after failures (5 s doubling to 300 s), a quiet 600 s when the service
// offers no sync, and the person's choice when the store holds another account's data.
//
// Used on the main executor only, like every model. Transport calls run off main through a shared
// transport that owns its own client; the timers wait on the injected monotonic clock and hold the
// engine weakly, as does its listener on the store, which ends with the engine. The waits after a
// failure and after the probe are timed on that clock too, so a wall clock set back holds no pass
// back; the wall clock only dates what the person is shown.
//
// A setting the settings store can't write (a choice, a cursor) stays in its memory for this run,
// and the engine throws nothing for it: the sentence goes to `lastError`.
#include "PennoakCore/Time/Store.h"
#include "PennoakCore/Time/SyncWire.h"
#include "Platform/Async/Clock.h"
#include "Platform/Async/Model.h"
#include "Platform/Refusal.h"
#include "Platform/SettingsStore.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

enum class SyncEngineProperty { status, lastSynced, lastError };

class SyncEngine : public Async::Model<SyncEngineProperty, Refusal>, public std::enable_shared_from_this<SyncEngine> {
public:
    using Property = SyncEngineProperty;

    struct Status {
        enum class Case { off, idle, syncing, unavailable, mismatch, keptLocal };
        Case kind = Case::off;
        std::string owner;    // mismatch and keptLocal: the store's owner, or "another account"
        std::string account;  // and the signed-in person's name
        bool operator==(const Status&) const = default;
    };
    // `automatic` passes wait out the backoff and the probe; `now` passes don't.
    enum class Trigger { automatic, now };
    struct Context {
        std::string userId;
        std::string userName;
        std::string scope;  // partitions the settings keys
        std::shared_ptr<const SyncTransport> transport;
    };

    // Listens to the store's local changes beside any other listener; starts nothing. `clock` dates
    // the passes and names the backup `replaceLocalData` makes, `monotonic` times the waits.
    static std::shared_ptr<SyncEngine> make(std::shared_ptr<Async::Executor> main, std::shared_ptr<Store> store,
                                            std::shared_ptr<SettingsStore> settings,
                                            std::shared_ptr<Async::MonotonicClock> monotonic, Async::WallClock clock = {});

    const Status& status() const { return status_; }
    const std::optional<Date>& lastSynced() const { return lastSynced_; }
    const std::optional<std::string>& lastError() const { return lastError_; }
    // No automatic pass before this wall time, as the person is shown it; the wait itself is
    // timed on the monotonic clock.
    const std::optional<Date>& retryAt() const { return retryAt_; }

    // The signed-in account, asked at every pass; none while signed out.
    std::function<std::optional<Context>()> context = [] { return std::optional<Context>(); };

    void start();  // a pass now, then one 60 s after each pass ends
    void stop();   // ends the periodic and the pending pass; a running pass goes on
    Async::Task<void> sync(Trigger trigger);
    void syncSoon(std::chrono::nanoseconds delay, Trigger trigger);  // replaces the pending pass
    void accountChanged();
    void keepLocalData();
    Async::Task<void> replaceLocalData();
    void showSample(Status status, std::optional<Date> lastSynced, std::optional<std::string> error);

private:
    SyncEngine(std::shared_ptr<Async::Executor> main, std::shared_ptr<Store> store, std::shared_ptr<SettingsStore> settings,
               std::shared_ptr<Async::MonotonicClock> monotonic, Async::WallClock clock);

    Async::Task<void> pass(Trigger trigger);
    Async::Task<void> pull(Context context, std::optional<std::string> cursor);
    Async::Task<bool> push(Context context);
    void failed(const std::exception_ptr& error);
    void periodicPass(std::uint64_t generation, Trigger trigger);
    void keepSetting(std::string_view key, std::optional<Json::Value> value);
    bool holdsData() const;
    std::string owner() const;  // the store's owner name, or "another account"

    std::shared_ptr<Store> store_;
    Async::Observation localChanges_;  // on `store_`
    std::shared_ptr<SettingsStore> settings_;
    std::shared_ptr<Async::MonotonicClock> monotonic_;
    Status status_;
    std::optional<Date> lastSynced_;
    std::optional<std::string> lastError_;
    bool running_ = false;
    bool again_ = false;
    Async::Delay pending_;
    bool hasPending_ = false;
    std::uint64_t pendingGeneration_ = 0;
    Async::Delay periodic_;
    std::uint64_t periodicGeneration_ = 0;
    std::uint64_t resets_ = 0;  // raised when the store is emptied for an account: older passes stop
    int skipped_ = 0;           // pulled records of this pass that could not be read
    int failures_ = 0;
    std::optional<Date> retryAt_;
    std::optional<Async::MonotonicClock::TimePoint> retryDue_;  // `retryAt` on the monotonic clock
    std::optional<Date> probedAt_;
    std::optional<Async::MonotonicClock::TimePoint> probedTick_;  // `probedAt` on the monotonic clock
    std::optional<std::string> lastUserId_;
};
