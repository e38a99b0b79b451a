#pragma once
// The workbench's store of live work-session data: for each channel (an unattended run's, keyed by
// the run's id, or a log's own, "item:..."), the work sessions and channel events read from the
// service, the sequence to read on from, the channel's item and how many events the service's feeds
// skipped; and, for the whole account, whether the service answers the sessions route and the
// channel route at all. The application asks `due` which runs to refresh and hands them to `load`,
// drives the long poll through `follow` (paced by `ChannelFollow`) and posts through `send`.
//
// An observable model of the main executor, built on the model kit (ARCHITECTURE.md). Every call
// goes through a `SessionsReading` the reader gives (for an account: a fresh client of its address,
// token and HTTP session; none while signed out, in sample mode or once the account is gone), off
// the main executor. Nothing throws: a failure changes a route or becomes a `Step` or `Sent`. A
// route the service refuses is asked again only after `retryAfter`. A reset (and the account
// signing out or another person signing in) starts a new generation: loads, follows and sends
// begun before it store nothing, so what was read under one sign-in never shows under the next.
#include "PennoakCore/Channel/ChannelEvent.h"
#include "PennoakCore/Channel/ItemChannel.h"
#include "PennoakCore/Channel/SessionWork.h"
#include "PennoakCore/Runs/RunSummary.h"
#include "Platform/Async/Model.h"
#include "Platform/Iso8601.h"
#include "QuillmarshCore/Account/TarnAccount.h"
#include "QuillmarshCore/Channel/SessionsReading.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

enum class TarnSessionsProperty { byRun, sessionsRoute, channelRoute };

class TarnSessions : public Async::Model<TarnSessionsProperty, SessionsFailure>,
                     public std::enable_shared_from_this<TarnSessions> {
public:
    using Property = TarnSessionsProperty;
    using Clock = Async::WallClock;
    // Gives, on the main executor, where calls go now; none when nothing can be read.
    using Reader = std::function<std::shared_ptr<const SessionsReading>()>;

    static constexpr std::chrono::seconds interval{15};     // a run's sessions are refreshed at most this often
    static constexpr std::chrono::seconds retryAfter{600};  // a refused route is asked again after this long
    static constexpr std::size_t eventLimit = 400;          // events kept per channel
    static constexpr std::size_t followLimit = 6;           // runs refreshed at once
    static constexpr std::int64_t tail = 200;               // events asked for on a first read

    // Whether the service answers one route.
    struct Route {
        enum class Case { missing, unasked, answers };
        Case value = Case::unasked;
        std::optional<Date> since = std::nullopt;  // for `missing`: when the service said no

        static Route missing(Date at) { return {Case::missing, at}; }
        static Route unasked() { return {}; }
        static Route answers() { return {Case::answers, std::nullopt}; }
        bool isMissing() const { return value == Case::missing; }
        bool operator==(const Route&) const = default;
    };

    struct Entry {
        std::vector<Pennoak::WorkSession> sessions{};
        std::vector<Pennoak::ChannelEvent> events{};  // in channel order, at most `eventLimit`
        std::optional<std::int64_t> cursor = std::nullopt;
        std::optional<Pennoak::ChannelItem> item = std::nullopt;
        std::optional<Date> loadedAt = std::nullopt;  // when the sessions were last loaded
        std::int64_t skipped = 0;                     // events the feeds skipped, summed
        bool operator==(const Entry&) const = default;
    };

    // One follow read: it read (and the events grew by `count`), failed (try later), or stopped.
    struct Step {
        struct Read {
            std::int64_t count = 0;
            bool operator==(const Read&) const = default;
        };
        struct Failed {
            bool operator==(const Failed&) const = default;
        };
        struct Stopped {
            bool operator==(const Stopped&) const = default;
        };
        std::variant<Read, Failed, Stopped> value;
        static Step read(std::int64_t count) { return {Read{count}}; }
        static Step failed() { return {Failed{}}; }
        static Step stopped() { return {Stopped{}}; }
        bool operator==(const Step&) const = default;
    };

    // What `send` did: posted the event, found no live session to read it, or failed with a sentence.
    struct Sent {
        struct Posted {
            Pennoak::ChannelEvent event;
            bool operator==(const Posted&) const = default;
        };
        struct Failed {
            std::string sentence;
            bool operator==(const Failed&) const = default;
        };
        std::variant<Posted, ChannelRefusal::NoLiveSession, Failed> value;
        static Sent sent(Pennoak::ChannelEvent event) { return {Posted{std::move(event)}}; }
        static Sent noLiveSession(ChannelRefusal::NoLiveSession details) { return {std::move(details)}; }
        static Sent failed(std::string sentence) { return {Failed{std::move(sentence)}}; }
        bool operator==(const Sent&) const = default;
    };

    static std::shared_ptr<TarnSessions> make(std::shared_ptr<Async::Executor> main, Reader reader, Clock now = {});
    // A store reading as `account` (held weakly); it resets itself when the account signs out or
    // another person signs in.
    static std::shared_ptr<TarnSessions> make(std::shared_ptr<Async::Executor> main,
                                              const std::shared_ptr<TarnAccount>& account, Clock now = {});

    // ---- observed state ----
    const std::map<std::string, Entry>& byRun() const { return byRun_; }
    const Route& sessionsRoute() const { return sessionsRoute_; }
    const Route& channelRoute() const { return channelRoute_; }

    bool hasFeed() const { return channelRoute_.value == Route::Case::answers; }
    bool hasNoFeed() const { return sessionsRoute_.value == Route::Case::answers && channelRoute_.isMissing(); }
    bool isUnavailable() const { return sessionsRoute_.isMissing() && !hasFeed(); }
    // Building and reviewing runs are worked on; every other status is not.
    static bool isLive(Pennoak::RunStatus status);

    // The run's session work view (40 feed lines); none when the run has no entry.
    std::optional<SessionWork> work(const Pennoak::RunSummary& run) const;
    // The question each live run with an entry waits on the person with, by run id.
    std::map<std::string, SessionWork::Waiting> waiting(const std::vector<Pennoak::RunSummary>& runs) const;

    void know(const ChannelSource& source);
    // The source recorded for `key`, else one naming `key` as its run.
    ChannelSource source(const std::string& key) const;

    // The runs to load now: the selected run first (a finished one only until it has loaded once, or
    // again after a load in which every read failed), then the building and reviewing runs in list
    // order; only those due (not loading, not loaded within `interval`), at most `followLimit`, and
    // only the first while the sessions route is not known to answer.
    std::vector<std::string> due(const std::vector<Pennoak::RunSummary>& runs, const std::optional<std::string>& selected,
                                 bool showing);

    // Loads the keys one after another, stopping once the sessions route is refused.
    Async::Task<void> load(std::vector<std::string> keys);
    // Reads one channel's sessions and its new events.
    Async::Task<void> load(std::string key);
    // One long-poll read of the channel, waiting up to `wait` seconds for news.
    Async::Task<Step> follow(ChannelSource source, std::int64_t wait);
    Async::Task<void> loadSessions(ChannelSource source);
    // Posts the text (trimmed) with the key "qm:" and `key`; the posted event is held at once.
    Async::Task<Sent> send(ChannelSource source, std::string text, ChannelPost::Kind kind,
                           std::optional<std::string> session, std::string key);

    // Shows `entries`; with `unavailable` the service shows as offering no sessions.
    void showSample(std::map<std::string, Entry> entries, bool unavailable);
    // Forgets everything read; what is under way stores nothing when it ends.
    void reset();

private:
    TarnSessions(std::shared_ptr<Async::Executor> main, Reader reader, Clock now);

    // Folds a feed into the key's entry; whether the read position moved.
    bool merge(const Pennoak::ChannelFeed& feed, const std::string& key);
    // Whether a refused route is still held back from asking.
    bool heldBack(const Route& route) const;
    bool mayReadChannel() const { return !sessionsRoute_.isMissing() && !heldBack(channelRoute_); }
    ChannelRead nextRead(const std::string& key, std::int64_t wait) const;
    // Moves `route` after a failed read; whether the service answered (refused the route, or
    // refused one channel or session) rather than failing to answer.
    bool failedOn(Route& route, Property property, const SessionsFailure& failure);
    void answered(Route& route, Property property);
    void accountChanged(const std::shared_ptr<TarnAccount>& account, TarnAccount::Property property);

    Reader reader_;
    Async::Observation accountWatch_;
    std::optional<std::string> person_;  // who the data was read for

    // observed
    std::map<std::string, Entry> byRun_;
    Route sessionsRoute_;
    Route channelRoute_;

    // plain
    std::map<std::string, ChannelSource> sources_;
    std::set<std::string> reading_;
    std::set<std::string> failedLoads_;  // keys whose last load reached no answer at all
};
