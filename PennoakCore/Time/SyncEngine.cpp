/*
 * Runs sync passes between the store and the service. Passes are triggered by the periodic loop
 * from `start`, by store local-change notices through `syncSoon`, by failure retries, and by
 * account changes. Only one pass runs at a time; calls that arrive during a pass collapse into one
 * follow-up. An owner with a cursor pulls, pushes, then pulls again. Otherwise the pass queues
 * everything, pushes, pulls from scratch and claims the store. Generation counters let stale
 * timers, and passes begun before a reset, drop their work.
 */
#include "PennoakCore/Time/SyncEngine.h"

#include "PennoakCore/Client/PennoakClient.h"
#include "Platform/Async/OffMain.h"
#include "Platform/Json.h"
#include "Platform/TextPhrases.h"

#include <algorithm>

namespace {

// A status that names no one: every case but the two about another account's data.
SyncEngine::Status shown(SyncEngine::Status::Case kind) {
    // Only `kind` is set; the owner and user names stay at their defaults.
    SyncEngine::Status status;
    status.kind = kind;
    return status;
}

using namespace std::chrono_literals;

constexpr auto period = 60s;         // from the end of one pass to the start of the next
constexpr auto debounce = 2s;        // after an edit that started or stopped no timer
constexpr auto probeWait = 600s;     // after the service said it offers no sync
constexpr auto firstRetry = 5s;      // doubling after each failure in a row...
constexpr auto longestRetry = 300s;  // ...up to this
// Budget handed to `outboxPayload`: the most records and tombstones in one push body.
constexpr int batchLimit = 5000;
// Pages one pull takes before returning even if the service reports more. The saved cursor lets
// the next pass go on from there.
constexpr int mostPages = 200;
constexpr int mostBatches = 100;
// Prefix that marks a refused-push message in `lastError_`. `sync` and `push` test it so they keep
// or clear only that kind of message.
constexpr std::string_view refusedOpening = "The server refused";

// The key is the prefix, the scope, a dot and the user id. Scope "a" and user "u1" give
// "sync.cursor.a.u1", so each account in each scope keeps its own cursor and choice.
std::string key(std::string_view prefix, const SyncEngine::Context& context) {
    return std::string(prefix) + context.scope + "." + context.userId;
}
std::string cursorKey(const SyncEngine::Context& context) { return key("sync.cursor.", context); }
std::string keepLocalKey(const SyncEngine::Context& context) { return key("sync.keepLocal.", context); }

// The pass began before the store was emptied for an account: what it brings must not land.
struct Abandoned {};

}

// The Model base turns any exception it handles into the refusal "Sync failed."
SyncEngine::SyncEngine(std::shared_ptr<Async::Executor> main, std::shared_ptr<Store> store,
                       std::shared_ptr<SettingsStore> settings, std::shared_ptr<Async::MonotonicClock> monotonic,
                       Async::WallClock clock)
    : Model(std::move(main), [](const std::exception_ptr&) { return Refusal{"Sync failed."}; }, std::move(clock)),
      store_(std::move(store)), settings_(std::move(settings)), monotonic_(std::move(monotonic)) {}

std::shared_ptr<SyncEngine> SyncEngine::make(std::shared_ptr<Async::Executor> main, std::shared_ptr<Store> store,
                                             std::shared_ptr<SettingsStore> settings,
                                             std::shared_ptr<Async::MonotonicClock> monotonic, Async::WallClock clock) {
    // Built under a shared_ptr at once, so `weak_from_this` and `shared_from_this` work in every
    // later call.
    std::shared_ptr<SyncEngine> engine(
        new SyncEngine(std::move(main), std::move(store), std::move(settings), std::move(monotonic), std::move(clock)));
    // The observer holds only a weak pointer, so the subscription kept in `localChanges_` does not
    // keep the engine alive.
    std::weak_ptr<SyncEngine> weak = engine;
    // Timer changes go out at once; other edits once they have settled for 2 s.
    engine->localChanges_ = engine->store_->observeLocalChanges([weak](bool runningChanged) {
        if (auto self = weak.lock()) self->syncSoon(runningChanged ? 0s : std::chrono::nanoseconds(debounce), Trigger::automatic);
    });
    return engine;
}

// ---- scheduling ----

void SyncEngine::start() {
    // Bumping the generation ends a loop from an earlier `start` at its next check.
    periodic_.cancel();
    periodicPass(++periodicGeneration_, Trigger::now);
}

// The next pass is scheduled only after this one finishes. The generation is checked before and
// after the pass, so a `stop` or new `start` in between ends the loop.
void SyncEngine::periodicPass(std::uint64_t generation, Trigger trigger) {
    std::weak_ptr<SyncEngine> weak = weak_from_this();
    Async::spawn(main(), [weak, generation, trigger]() -> Async::Task<void> {
        auto self = weak.lock();
        if (!self || self->periodicGeneration_ != generation) co_return;
        auto pass = self->sync(trigger);
        co_await pass;
        if (self->periodicGeneration_ != generation) co_return;
        self->periodic_ = Async::after(*self->monotonic_, self->main(), period, [weak, generation] {
            if (auto engine = weak.lock()) engine->periodicPass(generation, Trigger::automatic);
        });
    });
}

// A pass already in progress runs on; only the scheduled periodic and pending calls are dropped.
void SyncEngine::stop() {
    ++periodicGeneration_;
    periodic_.cancel();
    pending_.cancel();
    hasPending_ = false;
}

// Each call replaces the pending one. The older callback, if it still fires, sees a newer
// generation and returns, so repeated edits keep pushing the pass back.
void SyncEngine::syncSoon(std::chrono::nanoseconds delay, Trigger trigger) {
    std::weak_ptr<SyncEngine> weak = weak_from_this();
    auto generation = ++pendingGeneration_;
    hasPending_ = true;
    pending_ = Async::after(*monotonic_, main(), delay, [weak, generation, trigger] {
        auto self = weak.lock();
        if (!self || self->pendingGeneration_ != generation) return;
        self->hasPending_ = false;
        self->sync(trigger);
    });
}

// ---- a pass ----

Async::Task<void> SyncEngine::sync(Trigger trigger) {
    // Keeps the engine alive across the suspensions below.
    auto self = shared_from_this();
    // A call during a pass only sets `again_`, which becomes one pass with no delay when the
    // current pass ends.
    if (running_) {
        again_ = true;
        co_return;
    }
    auto found = context ? context() : std::nullopt;
    if (!found) {
        publish(status_, Status{}, Property::status);
        co_return;
    }
    const Context ctx = std::move(*found);
    // Automatic triggers respect the failure backoff and the wait after the service said it offers
    // no sync. `Trigger::now` skips both.
    if (trigger == Trigger::automatic) {
        auto tick = monotonic_->now();
        if (retryDue_ && tick < *retryDue_) {
            // The retry must not be lost to a pass that replaced it.
            if (!hasPending_) syncSoon(*retryDue_ - tick, Trigger::automatic);
            co_return;
        }
        if (status_.kind == Status::Case::unavailable && probedTick_ && tick - *probedTick_ < probeWait) co_return;
    }
    lastUserId_ = ctx.userId;
    const SyncState& state = store_->sync();
    // When another user owns a store that still holds data, no pass runs. The status names both
    // accounts: `keptLocal` if this user chose to keep local data, else `mismatch`. An empty store
    // falls through and is claimed by a first sync.
    if (state.ownerId && *state.ownerId != ctx.userId && holdsData()) {
        Status::Case kind = settings_->boolean(keepLocalKey(ctx)) ? Status::Case::keptLocal : Status::Case::mismatch;
        publish(status_, Status{kind, owner(), ctx.userName}, Property::status);
        co_return;
    }

    running_ = true;
    skipped_ = 0;
    publish(status_, shown(Status::Case::syncing), Property::status);
    std::exception_ptr error;
    bool abandoned = false;
    try {
        auto cursor = settings_->text(cursorKey(ctx));
        // The second pull runs only when the push sent something. It starts from the cursor the
        // first pull saved.
        if (state.ownerId == ctx.userId && cursor) {
            auto pulled = pull(ctx, cursor);
            co_await pulled;
            auto pushed = push(ctx);
            bool sent = co_await pushed;
            if (sent) {
                auto again = pull(ctx, settings_->text(cursorKey(ctx)));
                co_await again;
            }
        } else {
            // This covers no owner, an owner without a cursor, or an empty store of another owner.
            // The claim comes only after both requests succeed, so a failure leaves the owner as
            // it was and the next pass repeats the first sync.
            store_->beginFirstSync();
            auto pushed = push(ctx);
            co_await pushed;
            auto pulled = pull(ctx, std::nullopt);
            co_await pulled;
            store_->claim(ctx.userId, ctx.userName);
        }
    } catch (const Abandoned&) {
        abandoned = true;
    } catch (...) { error = std::current_exception(); }

    // A pass overtaken by a reset ends idle, with no error recorded and no sync time.
    if (abandoned) {
        publish(status_, shown(Status::Case::idle), Property::status);
    } else if (error) {
        failed(error);
    } else {
        publish(lastSynced_, std::optional<Date>(this->now()), Property::lastSynced);
        failures_ = 0;
        retryAt_.reset();
        retryDue_.reset();
        publish(status_, shown(Status::Case::idle), Property::status);
        // A refused-push message from this pass wins over the skipped-changes notice. With
        // neither, any older error is cleared.
        bool refused = lastError_ && lastError_->starts_with(refusedOpening);
        if (skipped_ > 0 && !refused)
            publish(lastError_,
                    std::optional<std::string>("pennoak sent " + Text::counted(skipped_, "change", "changes") +
                                               " this version can't read; they were skipped."),
                    Property::lastError);
        else if (!refused && lastError_)
            publish(lastError_, std::optional<std::string>(), Property::lastError);
    }
    running_ = false;
    if (again_) {
        again_ = false;
        syncSoon(0s, Trigger::automatic);
    }
}

// Each page is applied and its cursor saved before the next request, so progress survives a later
// failure. After every request `resets_` is compared, and a reset during the wait throws
// `Abandoned` before the page lands. The loop ends when the service has no more, or after
// `mostPages` pages.
Async::Task<void> SyncEngine::pull(Context ctx, std::optional<std::string> cursor) {
    auto self = shared_from_this();
    auto generation = resets_;
    for (int pages = 1;; ++pages) {
        auto transport = ctx.transport;
        auto request = Async::offMain(main(), [transport, cursor] { return transport->pull(cursor); });
        SyncPull page = co_await request;
        if (resets_ != generation) throw Abandoned{};
        store_->applyRemote(page, now());
        skipped_ += page.skipped;
        settings_->setValue(cursorKey(ctx), Json::Value(page.cursor));
        if (!page.more || pages == mostPages) co_return;
        cursor = page.cursor;
    }
}

// Returns false when nothing is queued, so `sync` skips its second pull. Batches continue while
// each one changes the outbox, up to `mostBatches`. Stale rejections are left to `acknowledge` and
// don't count as refused.
Async::Task<bool> SyncEngine::push(Context ctx) {
    auto self = shared_from_this();
    auto generation = resets_;
    std::vector<SyncPushResult::Rejection> refused;
    SyncPush payload = store_->outboxPayload(batchLimit);
    if (payload.isEmpty()) co_return false;
    for (int batches = 1;; ++batches) {
        SyncOutbox before = store_->sync().outbox;
        auto transport = ctx.transport;
        auto request = Async::offMain(main(), [transport, payload] { return transport->push(payload); });
        SyncPushResult result = co_await request;
        if (resets_ != generation) throw Abandoned{};
        store_->acknowledge(payload, result);
        for (const auto& rejection : result.rejected)
            if (!rejection.isStale()) refused.push_back(rejection);
        // A batch that settles nothing would come back unchanged.
        if (store_->sync().outbox == before || batches == mostBatches) break;
        payload = store_->outboxPayload(batchLimit);
        if (payload.isEmpty()) break;
    }
    if (!refused.empty()) {
        std::string changes = Text::counted(refused.size(), "change", "changes");
        bool forbidden = std::ranges::any_of(refused, &SyncPushResult::Rejection::isForbidden);
        publish(lastError_,
                std::optional<std::string>(
                    std::string(refusedOpening) + " " + changes +
                    (forbidden ? ": they belong to another Pennoak account. This Mac's data may have synced under a "
                                 "different account before."
                               : " (" + refused.front().reason + ").")),
                Property::lastError);
    } else if (lastError_ && lastError_->starts_with(refusedOpening)) {
        publish(lastError_, std::optional<std::string>(), Property::lastError);
    }
    co_return true;
}

// A NotFound marks the service unavailable, records when that was found and clears the error, with
// no retry scheduled. Any other failure schedules a retry with a growing delay.
void SyncEngine::failed(const std::exception_ptr& error) {
    std::string message;
    try {
        std::rethrow_exception(error);
    } catch (const APIError& e) {
        if (e.as<APIError::NotFound>()) {
            probedAt_ = now();
            probedTick_ = monotonic_->now();
            publish(status_, shown(Status::Case::unavailable), Property::status);
            publish(lastError_, std::optional<std::string>(), Property::lastError);
            return;
        }
        message = e.errorDescription();
    } catch (const std::exception& e) { message = e.what(); }
    ++failures_;
    // Failures in a row wait 5, 10, 20, 40, 80 and 160 s, then 300 s from the seventh on. At the
    // seventh, 5·64 = 320 s would exceed the cap anyway.
    auto delay = failures_ >= 7 ? longestRetry : std::min<std::chrono::seconds>(firstRetry * (1 << (failures_ - 1)), longestRetry);
    retryAt_ = now() + delay;
    // `retryDue_` is on the monotonic clock, which `sync` compares against; `retryAt_` holds the
    // same moment in wall time.
    retryDue_ = monotonic_->now() + delay;
    publish(status_, shown(Status::Case::idle), Property::status);
    publish(lastError_, std::optional<std::string>(std::move(message)), Property::lastError);
    syncSoon(delay, Trigger::automatic);
}

// ---- accounts ----

bool SyncEngine::holdsData() const {
    // Business details and unsent deletions are the other account's data too, not only records.
    return !store_->isEmpty() || store_->business() != BusinessDetails{} || !store_->sync().outbox.isEmpty();
}

std::string SyncEngine::owner() const { return store_->sync().ownerName.value_or("another account"); }

// Acts only when the user id differs from the last one seen, including a change to or from no
// user. It then asks for an immediate pass.
void SyncEngine::accountChanged() {
    auto found = context ? context() : std::nullopt;
    std::optional<std::string> id = found ? std::optional<std::string>(found->userId) : std::nullopt;
    if (id == lastUserId_) return;
    lastUserId_ = id;
    syncSoon(0s, Trigger::now);
}

// Only the choice is saved; the store is left as it is. Later passes show `keptLocal` instead of
// `mismatch`.
void SyncEngine::keepLocalData() {
    auto found = context ? context() : std::nullopt;
    if (!found) return;
    keepSetting(keepLocalKey(*found), Json::Value(true));
    publish(status_, Status{Status::Case::keptLocal, owner(), found->userName}, Property::status);
}

void SyncEngine::keepSetting(std::string_view key, std::optional<Json::Value> value) {
    // The settings store keeps what it could not write in memory, so the choice holds for this
    // run; the person reads why it will not outlast it, as for a cursor a pass could not write.
    try {
        settings_->setValue(key, std::move(value));
    } catch (const std::exception& e) {
        publish(lastError_, std::optional<std::string>(e.what()), Property::lastError);
    }
}

// Clearing the keep-local choice and the cursor first makes the following pass a first sync. A
// failed reset copies the store's load error into `lastError_` and runs no pass.
Async::Task<void> SyncEngine::replaceLocalData() {
    auto self = shared_from_this();
    auto found = context ? context() : std::nullopt;
    if (!found) co_return;
    keepSetting(keepLocalKey(*found), std::nullopt);
    keepSetting(cursorKey(*found), std::nullopt);
    if (!store_->resetForAccount(found->userId, found->userName, now())) {
        publish(lastError_, store_->loadError(), Property::lastError);
        co_return;
    }
    // Bumped only after a successful reset, so any pull or push still waiting throws `Abandoned`
    // when its request returns.
    ++resets_;
    publish(status_, shown(Status::Case::idle), Property::status);
    // If a pass is still running, this call only sets `again_`.
    auto pass = sync(Trigger::now);
    co_await pass;
}

// Sets status, last sync time and error directly, without running a pass.
void SyncEngine::showSample(Status status, std::optional<Date> lastSynced, std::optional<std::string> error) {
    publish(status_, std::move(status), Property::status);
    publish(lastSynced_, lastSynced, Property::lastSynced);
    publish(lastError_, std::move(error), Property::lastError);
}
