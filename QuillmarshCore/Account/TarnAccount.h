#pragma once
// The workbench's one account with the service: the sign-in (phase, where the token came from,
// the token, a browser sign-in under way), the signed-in person, the boards and item details
// read, the refusals, notices and errors meant for the person, and the switches of sample mode.
// It is also the only source of service access for the rest of the workbench: every hand-out is
// a fresh `ServiceClient` with the token held at that moment, and none while signed out or in
// sample mode.
//
// An observable model of the main executor, built on the model kit (ARCHITECTURE.md, "Observable
// models", "Model kit"): every member is used on that executor only; observers hear of every
// assignment of an observed property; the asynchronous operations are coroutines that suspend only
// while the service answers, and drop answers that arrive after the sign-in generation `signIns`
// (the kit's generation) moved. The operations the person waits on answer `Refusable`
// (Platform/Refusal.h). The account is always held by a `std::shared_ptr` (`make`, `sample`), and
// each running operation keeps it alive.
//
// The token is never persisted by the account (only through the vault), never logged and never
// part of anything shown. The persisted flags go to the injected settings store.
#include "Platform/Async/Model.h"
#include "Platform/HTTPSession.h"
#include "Platform/Refusal.h"
#include "Platform/SettingsStore.h"
#include "PennoakCore/Client/ServiceFailure.h"
#include "PennoakCore/Models/Boards.h"
#include "PennoakCore/Models/Feed.h"
#include "PennoakCore/Models/ItemDetail.h"
#include "PennoakCore/Models/Person.h"
#include "QuillmarshCore/Account/ServiceClient.h"
#include "QuillmarshCore/Account/SignIn.h"
#include "QuillmarshCore/Account/TokenVault.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// The observed properties, as observers hear of them.
enum class TarnAccountProperty {
    phase,
    source,
    waitingForBrowser,
    support,
    checkingServer,
    me,
    boards,
    details,
    refusals,
    notices,
    detailErrors,
    boardErrors,
    lastError,
    signIns,
    signedOutBy,
    meAnswers,
    sampleServerPredatesEpics,
    sampleFeedHistory,
    sampleFeedOff,
    sampleFeedRefusesCursor,
};

class TarnAccount : public Async::Model<TarnAccountProperty, Pennoak::ServiceFailure>,
                    public std::enable_shared_from_this<TarnAccount> {
public:
    using Property = TarnAccountProperty;
    enum class Phase { signedOut, signedIn };  // `signedIn`: a token is held, or a sample account
    enum class SignedOutBy { person, refused };

    // What the desktop application injects.
    struct Wiring {
        std::shared_ptr<HTTPSession> session;              // every service client of this account uses it
        std::shared_ptr<TokenVault> vault;                 // where tokens are kept
        std::shared_ptr<SettingsStore> defaults;           // the user-defaults suite of the two sign-in flags
        std::string deviceName;                            // this computer's name, sent with the browser sign-in
        std::function<void(const std::string& url)> open;  // opens a URL in the browser, on the main executor
        Async::WallClock now = {};                         // the dates the account stamps; the system's when absent
    };

    // What a sample account starts with.
    struct Sample {
        Pennoak::Me me;
        std::map<std::string, Pennoak::Board> boards;
        std::map<std::string, Pennoak::ItemDetail> details;
        std::shared_ptr<SettingsStore> defaults = nullptr;  // read by `held`, never written; empty when absent
        Async::WallClock now = {};                          // the system's when absent
    };

    static constexpr std::string_view signedInAsItselfKey = "quillmarsh.signedInAsItself";
    static constexpr std::string_view connectedKey = "quillmarsh.connected";
    // The service's public base address; the account itself never reads it.
    static const std::string& defaultServer();

    // A signed-out account of `server`. Reads neither the vault nor the settings: `resume` does.
    static std::shared_ptr<TarnAccount> make(std::shared_ptr<Async::Executor> main, std::string server, Wiring wiring);
    // A sample account: signed in, never talks to the service, answers every read from memory.
    static std::shared_ptr<TarnAccount> sample(std::shared_ptr<Async::Executor> main, Sample sample);

    // Slug, "#" and the number in decimal: web#12.
    static std::string key(std::string_view board, std::int64_t number);

    // ---- observed state ----
    Phase phase() const { return phase_; }
    std::optional<SignIn::Source> source() const { return source_; }
    bool waitingForBrowser() const { return waitingForBrowser_; }
    const std::optional<SignIn::Support>& support() const { return support_; }
    bool checkingServer() const { return checkingServer_; }
    const std::optional<Pennoak::Me>& me() const { return me_; }
    const std::map<std::string, Pennoak::Board>& boards() const { return boards_; }
    const std::map<std::string, Pennoak::ItemDetail>& details() const { return details_; }
    const std::map<std::string, std::string>& refusals() const { return refusals_; }
    const std::map<std::string, std::string>& notices() const { return notices_; }
    const std::map<std::string, APIError>& detailErrors() const { return detailErrors_; }
    const std::map<std::string, APIError>& boardErrors() const { return boardErrors_; }
    const std::optional<std::string>& lastError() const { return lastError_; }
    void setLastError(std::optional<std::string> sentence);
    std::int64_t signIns() const { return static_cast<std::int64_t>(generation()); }
    std::optional<SignedOutBy> signedOutBy() const { return signedOutBy_; }
    std::int64_t meAnswers() const { return meAnswers_; }

    // ---- plain state ----
    const std::string& baseURL() const { return baseURL_; }
    bool isSample() const { return isSample_; }
    const std::map<std::string, Date>& boardReadStarted() const { return boardReadStarted_; }
    // The write counters: raised when a write begins and when it ends, never lowered.
    std::int64_t logWrites(const std::string& key) const { return counter(logWrites_, key); }
    std::int64_t boardWrites(const std::string& board) const { return counter(boardWrites_, board); }
    std::int64_t boardWritesOpen(const std::string& board) const { return counter(boardWritesOpen_, board); }
    // What the persisted flags say, read at each call.
    SignIn::Held held() const;

    // ---- service access: a fresh client each time; none while signed out or in sample mode ----
    std::shared_ptr<SetupAPI> setupAPI() const { return handOut(); }
    std::shared_ptr<BoardChangeAPI> boardChangeAPI() const { return handOut(); }
    std::shared_ptr<RepoLinkAPI> repoLinkAPI() const { return handOut(); }
    std::shared_ptr<HarnessAPI> harnessAPI() const { return handOut(); }
    // The client itself, for features that speak to the service directly (the run store).
    std::optional<PennoakClient> pennoakClient() const;
    // The vault as the setup code's key store, when it is one.
    std::shared_ptr<SetupKeyStore> setupKeyStore() const;

    // ---- the signed-in person's boards ----
    bool mayRead(std::string_view board) const;
    std::optional<std::string> orgID(const std::optional<std::string>& board) const;
    struct BoardAsRead {
        Pennoak::Board board;
        Date readAt;
        bool operator==(const BoardAsRead&) const = default;
    };
    // The board with the time its stored read began; none while one of its writes is open.
    std::optional<BoardAsRead> boardAsRead(std::string_view board) const;

    // A failed service call of any feature: a refused token signs out with its sentence, anything
    // else becomes `lastError`. `readingMe` is true only from reading the person.
    void fail(const Pennoak::ServiceFailure& failure, bool readingMe = false);
    void fail(const std::exception& error, bool readingMe = false) {
        fail(Pennoak::ServiceFailure::of(error), readingMe);
    }

    // ---- sign-in ----
    // Takes up what the persisted flags and the vault allow (at start; adopts again when called
    // while signed in).
    void resume();
    Async::Task<SignIn::Support> checkServer();
    Async::Task<void> connect();
    Async::Task<void> moveToOwnSignIn();
    void cancelConnect();
    // A link of the sign-in scheme handed over by the system.
    Async::Task<void> handle(std::string url);
    Async::Task<void> signOut();

    // ---- the person ----
    // Makes sure the person is read; all callers share one read, and calls during a pass cause
    // exactly one more pass. Returns when the read has ended.
    Async::Task<void> refreshMe();

    // ---- boards ----
    // Reads one board; a read that ends after a sign-in change stores nothing, and one crossed by
    // a write of the board keeps the written board (clearing only the board's error). A quiet
    // read leaves `lastError` alone unless the token is refused.
    Async::Task<void> refreshBoard(std::string board, bool quiet = false);
    // Keep the person's project list in step with a board created, renamed or deleted elsewhere;
    // false (and nothing changed) when `signIn` is not the current generation or no person is known.
    bool adopt(const Pennoak::ProjectRef& board, std::int64_t signIn);
    bool renamed(const Pennoak::ProjectRef& board, std::int64_t signIn);
    bool deleted(const std::string& board, std::int64_t signIn);

    // ---- the activity feed ----
    struct FeedRead {
        enum class Kind { read, badCursor, off, failed };
        Kind kind = Kind::failed;
        std::string cursor;  // for `read`: the cursor of the last page read
        std::vector<Pennoak::FeedEvent> events;

        static FeedRead read(std::string cursor, std::vector<Pennoak::FeedEvent> events) {
            return {Kind::read, std::move(cursor), std::move(events)};
        }
        static FeedRead badCursor(std::vector<Pennoak::FeedEvent> events) {
            return {Kind::badCursor, {}, std::move(events)};
        }
        static FeedRead off() { return {Kind::off, {}, {}}; }
        static FeedRead failed() { return {Kind::failed, {}, {}}; }
        bool operator==(const FeedRead&) const = default;
    };
    // Reads up to `pages` pages after `after`; never changes the account. Pages of a sign-in
    // that changed while they were read are never answered.
    Async::Task<FeedRead> readFeed(std::optional<std::string> after, int pages);
    Async::Task<std::vector<Pennoak::FeedEvent>> recentFeed(std::int64_t count);

    // ---- item details ----
    Async::Task<std::optional<Pennoak::ItemDetail>> loadDetail(std::string board, std::int64_t number);
    Async::Task<void> refreshDetail(std::string board, std::int64_t number);

    // ---- writes: optimistic, rolled back when refused ----
    enum class Change {
        stands,        // the log shows the change now, or showed it already
        notAttempted,  // nothing to change: no loaded detail (or no such task in it), or an empty text
    };
    // Each answers how its change came out, or the refusal, whose sentence also stays under the
    // log's key in `refusals`.
    Async::Task<RefusableOutcome<Change>> setTask(std::string board, std::int64_t number, Pennoak::Task task,
                                                  bool done);
    Async::Task<RefusableOutcome<Change>> addTask(std::string board, std::int64_t number, std::string title);
    Async::Task<RefusableOutcome<Change>> addNote(std::string board, std::int64_t number, std::string body);
    Async::Task<RefusableOutcome<Change>> setStatus(Pennoak::Item item, Pennoak::Status status);
    Async::Task<RefusableOutcome<Change>> setEpic(Pennoak::Item item, std::optional<std::int64_t> epic);
    void dismissRefusal(const std::string& key);
    void dismissNotice(const std::string& key);

    // ---- filing logs ----
    // A log filed: the new log, and the epic asked for when the server filed it on its own.
    struct Filing {
        Pennoak::Item item;
        std::optional<std::int64_t> outsideEpic = std::nullopt;
        bool operator==(const Filing&) const = default;
    };
    Async::Task<Refusable<Filing>> create(std::string board, std::string title, std::string description,
                                          Pennoak::Status status, std::optional<std::int64_t> epic);
    // The notice of a log filed on its own although an epic was asked for.
    static std::string filedOutsideEpic(const Pennoak::Item& item, std::string_view epic);

    // ---- sample mode (each does nothing outside a sample account) ----
    void sampleSignInAgain();
    void sampleTokenRefused();
    void setSampleBoardError(const std::optional<APIError>& error, const std::string& board);
    void setSampleBoard(const Pennoak::Board& board);
    void queueSampleFeed(const std::vector<Pennoak::FeedEvent>& events);
    std::optional<std::string> sampleRefusesWrites() const;
    void setSampleRefusesWrites(std::optional<std::string> sentence);
    std::set<std::string> sampleBoardReadsCrossed() const;
    void setSampleBoardReadsCrossed(std::set<std::string> boards);
    bool sampleServerPredatesEpics() const { return sampleServerPredatesEpics_; }
    void setSampleServerPredatesEpics(bool on);
    const std::vector<Pennoak::FeedEvent>& sampleFeedHistory() const { return sampleFeedHistory_; }
    void setSampleFeedHistory(std::vector<Pennoak::FeedEvent> events);
    bool sampleFeedOff() const { return sampleFeedOff_; }
    void setSampleFeedOff(bool off);
    bool sampleFeedRefusesCursor() const { return sampleFeedRefusesCursor_; }
    void setSampleFeedRefusesCursor(bool refuses);

private:
    TarnAccount(std::shared_ptr<Async::Executor> main, std::string server, std::optional<Wiring> wiring,
                std::shared_ptr<SettingsStore> defaults, Async::WallClock now);

    static std::int64_t counter(const std::map<std::string, std::int64_t>& counters, const std::string& key) {
        auto found = counters.find(key);
        return found == counters.end() ? 0 : found->second;
    }

    // ---- the pieces of writes ----
    // What a progress count change did to each epic's counts, so that it can be put back exactly.
    struct CountChange {
        std::int64_t epic = 0;
        Pennoak::Status status = Pennoak::Status::unknown;
        std::int64_t statusDelta = 0;
        std::int64_t totalDelta = 0;
    };
    // `puts` names what the undo puts back ("item", or a task's id): a later write of the same log
    // and the same part makes a late refusal leave it alone. None when the undo only takes away
    // this write's own placeholder, which is always safe.
    // What sending a write came to: done, or the failure that refused it.
    using Sent = std::expected<void, Pennoak::ServiceFailure>;
    Async::Task<RefusableOutcome<Change>> write(std::string key, std::optional<std::string> puts,
                                                std::function<void()> apply,
                                                std::function<Async::Task<Sent>(PennoakClient)> send,
                                                std::function<void()> undo);
    void change(const std::string& taskId, const std::string& key, const std::function<void(Pennoak::Task&)>& edit);
    // Adds a task or note to a loaded detail: the placeholder at once, the service's entry in its place.
    template <class Entry>
    Async::Task<RefusableOutcome<Change>> addToDetail(std::string key, Entry placeholder,
                                                      std::vector<Entry> Pennoak::ItemDetail::*list,
                                                      std::function<Entry(const PennoakClient&)> request);
    void beginBoardWrite(const std::string& board);
    void endBoardWrite(const std::string& board);
    void replace(const Pennoak::Item& item);
    std::vector<CountChange> count(const Pennoak::Item& item, std::optional<std::int64_t> leaving,
                                   std::optional<std::int64_t> joining);
    void uncount(const std::string& board, const std::vector<CountChange>& changes);
    void remove(const std::string& id, const std::string& board);
    // Reads a log's detail and stores it; none when the sign-in changed while it was read.
    using DetailRead = std::expected<Pennoak::ItemDetail, Pennoak::ServiceFailure>;
    Async::Task<std::optional<DetailRead>> fetchDetail(std::string board, std::int64_t number);
    // The host part of the base address (decoded); the whole address when it has none.
    std::string vaultHost() const;
    PennoakClient client(bool withToken = true) const;
    std::shared_ptr<ServiceClient> handOut() const;

    void adopt(std::string token, SignIn::Source source);
    void forget(SignedOutBy by);
    void borrow();
    void openBrowser();
    void clearReadState();
    Async::Task<void> readMe();

    // observed
    Phase phase_ = Phase::signedOut;
    std::optional<SignIn::Source> source_;
    bool waitingForBrowser_ = false;
    std::optional<SignIn::Support> support_;
    bool checkingServer_ = false;
    std::optional<Pennoak::Me> me_;
    std::map<std::string, Pennoak::Board> boards_;
    std::map<std::string, Pennoak::ItemDetail> details_;
    std::map<std::string, std::string> refusals_;
    std::map<std::string, std::string> notices_;
    std::map<std::string, APIError> detailErrors_;
    std::map<std::string, APIError> boardErrors_;
    std::optional<std::string> lastError_;
    std::optional<SignedOutBy> signedOutBy_;
    std::int64_t meAnswers_ = 0;
    bool sampleServerPredatesEpics_ = false;
    std::vector<Pennoak::FeedEvent> sampleFeedHistory_;
    bool sampleFeedOff_ = false;
    bool sampleFeedRefusesCursor_ = false;

    // plain
    std::string baseURL_;
    bool isSample_ = false;
    std::optional<std::string> token_;
    std::optional<PKCE> pkce_;
    std::optional<Wiring> wiring_;
    std::shared_ptr<SettingsStore> defaults_;
    std::map<std::string, std::int64_t> logWrites_;
    std::map<std::string, std::int64_t> boardWrites_;
    std::map<std::string, std::int64_t> boardWritesOpen_;
    std::map<std::string, std::int64_t> writesBegun_;  // writes begun per log and part, to tell a later one
    std::map<std::string, Date> boardReadStarted_;
    std::optional<Async::Task<void>> meRead_;
    bool meAgain_ = false;
    std::optional<std::string> meError_;
    std::map<std::string, APIError> sampleBoardFailures_;
    std::set<std::string> sampleBoardCrossed_;
    bool sampleFailureShown_ = false;
    std::vector<Pennoak::FeedEvent> sampleFeed_;
    std::int64_t sampleFeedReads_ = 0;
    std::optional<std::string> sampleRefusal_;
};
