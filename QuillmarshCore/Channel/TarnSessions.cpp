/*
 * Keeps, per channel key, the work sessions and channel events read from the service, plus whether
 * the service answers the sessions route and the channel route. `due` picks the run keys to
 * refresh and `load` reads each key's sessions, then makes a few channel reads. `follow` makes one
 * long-poll read, and `send` posts and holds the posted event. Results are folded into `byRun_`
 * through `merge` or `publishEntry`. Each task takes a generation mark before it awaits and stores
 * nothing once `current` reports a reset since. `reading_` keeps two loads of one key from
 * overlapping.
 */
#include "QuillmarshCore/Channel/TarnSessions.h"

#include "Platform/Text.h"

#include <algorithm>

using Pennoak::ChannelEvent;
using Pennoak::RunStatus;

namespace {

constexpr std::int64_t workLimit = 40;  // feed lines of a run's work view
// Caps the channel reads one `load` of a key makes: its loop counts reads from 1 and stops once
// `reads` reaches this, so there are at most five.
constexpr int channelReadsPerLoad = 5;

// Built on each call so the message carries the current `ChannelPost::limit` as a number.
std::string tooLong() {
    return "That is longer than a message can be (" + std::to_string(ChannelPost::limit) + " characters).";
}

}

// Rethrows the captured exception to sort it: a ChannelRefusal keeps the refusal, an APIError
// keeps the error and its description, any other standard exception gives its what(), and anything
// else gives a fixed sentence. The constructor hands this to the Model as its failure reader.
SessionsFailure SessionsFailure::read(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ChannelRefusal& refusal) {
        return {refusal.what(), std::nullopt, refusal};
    } catch (const APIError& error) {
        return {error.errorDescription(), error, std::nullopt};
    } catch (const std::exception& error) { return {error.what()}; } catch (...) {
        return {"Something went wrong."};
    }
}

// True only when the service declined the route itself: an Absent refusal, an Unauthorized or
// NotFound error, or a server status of 403, 405 or 501. A server 500, a network error or any
// other refusal kind gives false, so `failedOn` handles those cases separately.
bool SessionsFailure::saysNo() const {
    if (refusal) return refusal->as<ChannelRefusal::Absent>() != nullptr;
    if (!error) return false;
    if (error->as<APIError::Unauthorized>() || error->as<APIError::NotFound>()) return true;
    auto* server = error->as<APIError::Server>();
    return server && (server->status == 403 || server->status == 405 || server->status == 501);
}

// Uses `new` because the constructor is private, which `std::make_shared` could not reach.
std::shared_ptr<TarnSessions> TarnSessions::make(std::shared_ptr<Async::Executor> main, Reader reader, Clock now) {
    return std::shared_ptr<TarnSessions>(new TarnSessions(std::move(main), std::move(reader), std::move(now)));
}

std::shared_ptr<TarnSessions> TarnSessions::make(std::shared_ptr<Async::Executor> main,
                                                 const std::shared_ptr<TarnAccount>& account, Clock now) {
    // Holding the account weakly keeps the store from keeping it alive; once it is gone or has no
    // client, the reader gives null and every task stops early.
    std::weak_ptr<TarnAccount> held = account;
    auto reader = [held]() -> std::shared_ptr<const SessionsReading> {
        auto account = held.lock();
        auto client = account ? account->pennoakClient() : std::nullopt;
        if (!client) return nullptr;
        return std::make_shared<ClientSessionsReading>(std::move(*client));
    };
    auto store = make(std::move(main), std::move(reader), std::move(now));
    // Seeds `person_`, so a later `me` with a different id is seen as another person and triggers
    // a reset.
    if (account->me()) store->person_ = account->me()->user.id;
    std::weak_ptr<TarnSessions> weak = store;
    // Both sides are captured weakly, so the observation keeps neither object alive; the handle is
    // kept in `accountWatch_` for the store's lifetime.
    store->accountWatch_ = account->observe([weak, held](TarnAccount::Property property) {
        auto sessions = weak.lock();
        auto account = held.lock();
        if (sessions && account) sessions->accountChanged(account, property);
    });
    return store;
}

TarnSessions::TarnSessions(std::shared_ptr<Async::Executor> main, Reader reader, Clock now)
    : Model(std::move(main), SessionsFailure::read, std::move(now)), reader_(std::move(reader)) {}

// Signing out clears everything along with the person. A new `me` resets only when a different
// person was recorded: with `person_` "a", a `me` of "b" resets and then records "b". A first
// `me`, or the same id again, only records it.
void TarnSessions::accountChanged(const std::shared_ptr<TarnAccount>& account, TarnAccount::Property property) {
    if (property == TarnAccount::Property::phase && account->phase() == TarnAccount::Phase::signedOut) {
        reset();
        person_.reset();
    } else if (property == TarnAccount::Property::me && account->me()) {
        const auto& person = account->me()->user.id;
        if (person_ && *person_ != person) reset();
        person_ = person;
    }
}

bool TarnSessions::isLive(RunStatus status) { return status == RunStatus::building || status == RunStatus::reviewing; }

std::optional<SessionWork> TarnSessions::work(const Pennoak::RunSummary& run) const {
    auto found = byRun_.find(run.id);
    if (found == byRun_.end()) return std::nullopt;
    // The live flag comes from the run's status, so a finished run's view is built as not live
    // from the same stored data.
    return SessionWork::build(found->second.sessions, found->second.events, isLive(run.status), workLimit);
}

// Only live runs with an entry whose view has a waiting question appear; finished runs and runs
// not loaded yet are left out.
std::map<std::string, SessionWork::Waiting> TarnSessions::waiting(const std::vector<Pennoak::RunSummary>& runs) const {
    std::map<std::string, SessionWork::Waiting> questions;
    for (const auto& run : runs) {
        if (!isLive(run.status)) continue;
        if (auto view = work(run); view && view->waiting) questions.emplace(run.id, *view->waiting);
    }
    return questions;
}

// A later source for the same key replaces the earlier one.
void TarnSessions::know(const ChannelSource& source) { sources_.insert_or_assign(source.key(), source); }

ChannelSource TarnSessions::source(const std::string& key) const {
    auto found = sources_.find(key);
    // An unknown key still gets a source built from the key alone, so a load can ask for it.
    return found != sources_.end() ? found->second : ChannelSource{"", std::nullopt, key};
}

bool TarnSessions::heldBack(const Route& route) const {
    // Only a missing route can be held back, and `Route::missing` always sets `since`. For
    // example, a route refused at t is held at t+300s (300 < 600) and asked again from t+600s.
    return route.isMissing() && now() - *route.since < retryAfter;
}

std::vector<std::string> TarnSessions::due(const std::vector<Pennoak::RunSummary>& runs,
                                           const std::optional<std::string>& selected, bool showing) {
    // Sources are recorded for every run even when nothing is due, so later `load`, `follow` and
    // `send` calls find them by key.
    for (const auto& run : runs) know(ChannelSource::ofRun(run));
    if (!showing || heldBack(sessionsRoute_)) return {};

    std::vector<std::string> ids;
    if (selected) {
        auto chosen = std::find_if(runs.begin(), runs.end(), [&](const auto& run) { return run.id == *selected; });
        if (chosen != runs.end()) {
            // A finished selected run is due only until it has loaded once, or while its last load
            // is in `failedLoads_`; a live selected run is always put first.
            auto entry = byRun_.find(chosen->id);
            // A finished run is loaded once, and again only while no load of it reached the service.
            bool loaded = entry != byRun_.end() && entry->second.loadedAt && !failedLoads_.contains(chosen->id);
            if (isLive(chosen->status) || !loaded) ids.push_back(chosen->id);
        }
    }
    // Appends every live run in list order, skipping the selected one already placed first.
    for (const auto& run : runs)
        if (isLive(run.status) && std::find(ids.begin(), ids.end(), run.id) == ids.end()) ids.push_back(run.id);

    // Those not due are left out before the limit is taken, so a run further down is reached too.
    std::erase_if(ids, [&](const std::string& id) {
        // A load in flight is dropped, and so is an entry loaded within `interval`: loaded 10s ago
        // is dropped (10 < 15), loaded 20s ago is kept.
        if (reading_.contains(id)) return true;
        auto entry = byRun_.find(id);
        return entry != byRun_.end() && entry->second.loadedAt && now() - *entry->second.loadedAt < interval;
    });
    // With eight due runs, only the first six (`followLimit`) are kept.
    if (ids.size() > followLimit) ids.resize(followLimit);
    // Until the service is known to answer the route, one run probes it.
    if (sessionsRoute_.value != Route::Case::answers && ids.size() > 1) ids.resize(1);
    return ids;
}

void TarnSessions::answered(Route& route, Property property) { publish(route, Route::answers(), property); }

// The return value feeds `reached` in `load` and decides between stopped and failed in `follow`. A
// refusal of the route marks it missing from now. A refusal about one channel or session proves
// the route answers. Any other failure leaves the route as it was.
bool TarnSessions::failedOn(Route& route, Property property, const SessionsFailure& failure) {
    if (failure.saysNo()) {
        publish(route, Route::missing(now()), property);
        return true;
    }
    if (failure.refusal) {  // about one channel or session, not the route
        answered(route, property);
        return true;
    }
    return false;
}

// A key with a cursor reads on from it and may long-poll for `wait`; a key with no cursor yet asks
// for the last `tail` (200) events and ignores `wait`.
ChannelRead TarnSessions::nextRead(const std::string& key, std::int64_t wait) const {
    auto entry = byRun_.find(key);
    if (entry != byRun_.end() && entry->second.cursor) return ChannelRead::since(*entry->second.cursor, wait);
    return ChannelRead::tail(tail);
}

// Runs the single-key loads one after another, never in parallel. It stops early after a reset or
// once a load has found the sessions route refused.
Async::Task<void> TarnSessions::load(std::vector<std::string> keys) {
    // Keeps the store alive across suspensions; this needs the store to be owned by a
    // `shared_ptr`, which both `make` functions ensure.
    auto self = shared_from_this();
    const auto began = mark();
    for (auto& key : keys) {
        auto loading = load(std::move(key));
        co_await loading;
        if (!current(began) || sessionsRoute_.isMissing()) co_return;
    }
}

Async::Task<void> TarnSessions::load(std::string key) {
    auto self = shared_from_this();
    auto reader = reader_();
    // Without a reader, or with this key already loading, it returns before touching `reading_`.
    if (!reader || reading_.contains(key)) co_return;
    // Every path after this line reaches the erase at the end, stale or not, so the key cannot
    // stay stuck as loading.
    reading_.insert(key);
    const auto began = mark();
    const auto source = this->source(key);

    // `ask` runs the call off the main executor and gives back a value or a SessionsFailure.
    auto asking = ask([reader, source] { return reader->sessions(source); });
    auto list = co_await asking;
    bool stale = !current(began);
    bool reached = false;  // the service answered some read, if only to refuse it
    bool channelRead = false;
    std::optional<std::vector<Pennoak::WorkSession>> sessions;
    if (!stale) {
        if (list) {
            sessions = std::move(list->sessions);
            answered(sessionsRoute_, Property::sessionsRoute);
            reached = true;
        } else {
            reached = failedOn(sessionsRoute_, Property::sessionsRoute, list.error());
        }
    }

    // Every read here passes a wait of 0, so none of them long-polls. The loop goes on only while
    // a `since` read brings news and moves the cursor, and stops at `channelReadsPerLoad`. A first
    // `tail` read therefore always ends it after one read.
    for (int reads = 1; !stale && mayReadChannel(); ++reads) {
        auto read = nextRead(key, 0);
        auto reading = ask([reader, source, read] { return reader->channel(source, read); });
        auto feed = co_await reading;
        if (!current(began)) {
            stale = true;
            break;
        }
        if (!feed) {
            // `|| reached` keeps a sessions answer from counting as lost when this channel read
            // fails.
            reached = failedOn(channelRoute_, Property::channelRoute, feed.error()) || reached;
            break;
        }
        reached = channelRead = true;
        answered(channelRoute_, Property::channelRoute);
        bool moved = merge(*feed, key);
        // Skipped events count as news too, since they mean the feed went on past them.
        bool news = !feed->events.empty() || feed->otherVersions + feed->unreadable > 0;
        if (!(news && moved && std::holds_alternative<ChannelRead::Since>(read.value) && reads < channelReadsPerLoad))
            break;
    }

    if (!stale) {
        auto found = byRun_.find(key);
        // An entry is stored when anything was read, when one already exists, or while the
        // sessions route is not refused. Because `loadedAt` is stamped even when every read
        // failed, `interval` still applies to it.
        if (sessions || channelRead || found != byRun_.end() || !sessionsRoute_.isMissing()) {
            Entry entry = found != byRun_.end() ? found->second : Entry{};
            if (sessions) entry.sessions = std::move(*sessions);
            entry.loadedAt = now();
            publishEntry(byRun_, key, std::move(entry), Property::byRun);
        }
        // `due` reloads a finished selected run while its key is in `failedLoads_`, so a load that
        // reached no answer at all is retried.
        if (reached)
            failedLoads_.erase(key);
        else
            failedLoads_.insert(key);
    }
    reading_.erase(key);
}

Async::Task<TarnSessions::Step> TarnSessions::follow(ChannelSource source, std::int64_t wait) {
    auto self = shared_from_this();
    know(source);
    auto reader = reader_();
    // Stops while the channel route is held back or the sessions route is refused, without asking
    // the service.
    if (!reader || heldBack(channelRoute_) || sessionsRoute_.isMissing()) co_return Step::stopped();
    const auto began = mark();
    const auto key = source.key();
    const auto read = nextRead(key, wait);
    auto reading = ask([reader, source, read] { return reader->channel(source, read); });
    auto feed = co_await reading;
    if (!current(began)) co_return Step::stopped();
    if (!feed) {
        // True from `failedOn` means the service answered, so there is nothing to retry: stopped.
        // A failure that got no answer becomes failed, to be tried later.
        if (failedOn(channelRoute_, Property::channelRoute, feed.error())) co_return Step::stopped();
        co_return Step::failed();
    }
    answered(channelRoute_, Property::channelRoute);
    auto count = [&] {
        auto entry = byRun_.find(key);
        return entry == byRun_.end() ? std::int64_t(0) : std::int64_t(entry->second.events.size());
    };
    auto before = count();
    merge(*feed, key);
    // The count is the change in stored size: with 400 events held and 5 new ones, the trim to
    // `eventLimit` makes it 0.
    co_return Step::read(count() - before);
}

// Reads only the sessions, with no channel read. It neither marks the key as loading nor touches
// `failedLoads_`, but it does stamp `loadedAt`.
Async::Task<void> TarnSessions::loadSessions(ChannelSource source) {
    auto self = shared_from_this();
    know(source);
    auto reader = reader_();
    if (!reader || heldBack(sessionsRoute_)) co_return;
    const auto began = mark();
    auto asking = ask([reader, source] { return reader->sessions(source); });
    auto list = co_await asking;
    if (!current(began)) co_return;
    if (!list) {
        // The result is not needed here; only the route change matters.
        failedOn(sessionsRoute_, Property::sessionsRoute, list.error());
        co_return;
    }
    answered(sessionsRoute_, Property::sessionsRoute);
    const auto key = source.key();
    auto found = byRun_.find(key);
    Entry entry = found != byRun_.end() ? found->second : Entry{};
    entry.sessions = std::move(list->sessions);
    entry.loadedAt = now();
    publishEntry(byRun_, key, std::move(entry), Property::byRun);
}

Async::Task<TarnSessions::Sent> TarnSessions::send(ChannelSource source, std::string text, ChannelPost::Kind kind,
                                                   std::optional<std::string> session, std::string key) {
    auto self = shared_from_this();
    know(source);
    auto trimmed = Text::trimmed(text);
    if (trimmed.empty()) co_return Sent::failed("There is nothing to send.");
    // Counts characters, not bytes, against `ChannelPost::limit`; all three checks run before any
    // reader is asked for.
    if (Text::characterCount(trimmed) > ChannelPost::limit) co_return Sent::failed(tooLong());
    auto reader = reader_();
    if (!reader) co_return Sent::failed("Not connected to pennoak.");

    const auto began = mark();
    ChannelPost post{std::move(trimmed), kind, std::move(session), "qm:" + key};
    auto posting = ask([reader, source, post] { return reader->post(source, post); });
    auto event = co_await posting;
    // Posted or not, what began under an earlier sign-in leaves nothing behind in this one.
    const bool keep = current(began);
    if (event) {
        if (keep) {
            answered(channelRoute_, Property::channelRoute);
            // The one-event feed has no `since`, so the cursor stays put, and `merge` dedupes by
            // id so a later read returning the same event does not add it twice.
            merge(Pennoak::ChannelFeed{{*event}, 0, 0}, source.key());
        }
        // The sent result is returned even after a reset; only the store's state is left
        // untouched.
        co_return Sent::sent(std::move(*event));
    }
    const auto& failure = event.error();
    if (failure.refusal) {
        const auto& refusal = *failure.refusal;
        // No live session is an answer about one session, so the channel route counts as
        // answering.
        if (auto* none = refusal.as<ChannelRefusal::NoLiveSession>()) {
            if (keep) answered(channelRoute_, Property::channelRoute);
            co_return Sent::noLiveSession(*none);
        }
        // An ended session and an unknown target leave both routes as they were.
        if (auto* ended = refusal.as<ChannelRefusal::SessionEnded>()) co_return Sent::failed(ended->message);
        if (refusal.as<ChannelRefusal::NotFound>())
            co_return Sent::failed("That log or run isn't one you can write to any more.");
        // Any other refusal marks the channel route missing, holding back follows for
        // `retryAfter`.
        if (keep) publish(channelRoute_, Route::missing(now()), Property::channelRoute);
        co_return Sent::failed("This pennoak can't take messages for sessions yet.");
    }
    co_return Sent::failed(failure.sentence);
}

// New events are those whose ids the entry lacks; duplicates within one feed are dropped too.
// Skips are summed and a given item replaces the old one. The cursor takes the larger value:
// cursor 10 with a feed since 12 becomes 12 and counts as moved.
bool TarnSessions::merge(const Pennoak::ChannelFeed& feed, const std::string& key) {
    auto found = byRun_.find(key);
    Entry entry = found != byRun_.end() ? found->second : Entry{};

    std::set<std::string> known;
    for (const auto& event : entry.events) known.insert(event.id);
    bool added = false;
    for (const auto& event : feed.events)
        if (known.insert(event.id).second) {
            entry.events.push_back(event);
            added = true;
        }
    entry.skipped += feed.otherVersions + feed.unreadable;
    if (feed.item) entry.item = feed.item;
    bool moved = false;
    if (feed.since) {
        moved = entry.cursor != feed.since;
        entry.cursor = entry.cursor ? std::max(*entry.cursor, *feed.since) : *feed.since;
    }

    if (added) {
        // A stable sort keeps arrival order among events `inOrder` ranks equal.
        std::stable_sort(entry.events.begin(), entry.events.end(), ChannelEvent::inOrder);
        // Keeps the last `eventLimit` after sorting: with 403 events, the first 3 are erased.
        if (entry.events.size() > eventLimit)
            entry.events.erase(entry.events.begin(), entry.events.end() - std::ptrdiff_t(eventLimit));
        publishEntry(byRun_, key, std::move(entry), Property::byRun);
        return moved;
    }
    if (moved) {
        publishEntry(byRun_, key, std::move(entry), Property::byRun);
        return true;
    }
    // Nothing new: an existing entry stays exactly as it was (item and skips included).
    if (found == byRun_.end()) publishEntry(byRun_, key, std::move(entry), Property::byRun);
    return false;
}

// Replaces every entry at once. With `unavailable`, the sessions route is refused as of now and
// the channel route is never asked, which makes `isUnavailable` true.
void TarnSessions::showSample(std::map<std::string, Entry> entries, bool unavailable) {
    publish(byRun_, std::move(entries), Property::byRun);
    if (unavailable) {
        publish(sessionsRoute_, Route::missing(now()), Property::sessionsRoute);
        publish(channelRoute_, Route::unasked(), Property::channelRoute);
    } else {
        publish(sessionsRoute_, Route::answers(), Property::sessionsRoute);
        publish(channelRoute_, Route::answers(), Property::channelRoute);
    }
}

void TarnSessions::reset() {
    // The generation moves first, so any task in flight fails `current(began)` and stores nothing.
    // `reading_` is left alone so each in-flight load still erases its own key.
    newGeneration();
    publish(byRun_, {}, Property::byRun);
    sources_.clear();
    failedLoads_.clear();
    publish(sessionsRoute_, Route::unasked(), Property::sessionsRoute);
    publish(channelRoute_, Route::unasked(), Property::channelRoute);
}
