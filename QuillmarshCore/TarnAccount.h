#pragma once
// The workbench's one account with the service: the sign-in (phase, where the token came from,
// the token, a browser sign-in under way), the signed-in person, the boards and item details
// read, the refusals, notices and errors meant for the person, and the switches of sample mode.
// It is also the only source of service access for the rest of the workbench: every hand-out is
// a fresh `ServiceClient` with the token held at that moment, and none while signed out or in
// sample mode.
//
// An observable model of the main executor (ARCHITECTURE.md, "Observable models"): every member
// is used on that executor only; observers hear of every assignment of an observed property; the
// asynchronous operations are coroutines that suspend only while the service answers, and drop
// answers that arrive after the sign-in generation `signIns` moved. The account is always held by
// a `std::shared_ptr` (`make`, `sample`), and each running operation keeps it alive.
//
// The token is never persisted by the account (only through the vault), never logged and never
// part of anything shown. The persisted flags go to the injected settings store.
#include "Platform/Async/Executor.h"
#include "Platform/Async/Observers.h"
#include "Platform/Async/OffMain.h"
#include "Platform/Async/Task.h"
#include "Platform/HTTPSession.h"
#include "Platform/SettingsStore.h"
#include "PennoakCore/Boards.h"
#include "PennoakCore/Feed.h"
#include "PennoakCore/ItemDetail.h"
#include "PennoakCore/Person.h"
#include "QuillmarshCore/ServiceClient.h"
#include "QuillmarshCore/SignIn.h"
#include "QuillmarshCore/TokenVault.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class TarnAccount : public std::enable_shared_from_this<TarnAccount> {
public:
    enum class Phase { signedOut, signedIn };  // `signedIn`: a token is held, or a sample account
    enum class SignedOutBy { person, refused };

    // What the desktop application injects.
    struct Wiring {
        std::shared_ptr<HTTPSession> session;              // every service client of this account uses it
        std::shared_ptr<TokenVault> vault;                 // where tokens are kept
        std::shared_ptr<SettingsStore> defaults;           // the user-defaults suite of the two sign-in flags
        std::string deviceName;                            // this computer's name, sent with the browser sign-in
        std::function<void(const std::string& url)> open;  // opens a URL in the browser, on the main executor
    };

    // What a sample account starts with.
    struct Sample {
        Pennoak::Me me;
        std::map<std::string, Pennoak::Board> boards;
        std::map<std::string, Pennoak::ItemDetail> details;
        std::shared_ptr<SettingsStore> defaults = nullptr;  // read by `held`, never written; empty when absent
    };

    // The observed properties, as observers hear of them.
    enum class Property {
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

    static constexpr std::string_view signedInAsItselfKey = "quillmarsh.signedInAsItself";
    static constexpr std::string_view connectedKey = "quillmarsh.connected";
    // The service's public base address; the account itself never reads it.
    static const std::string& defaultServer();

    // A signed-out account of `server`. Reads neither the vault nor the settings: `resume` does.
    static std::shared_ptr<TarnAccount> make(std::shared_ptr<Async::Executor> main, std::string server, Wiring wiring);
    // A sample account: signed in, never talks to the service, answers every read from memory.
    static std::shared_ptr<TarnAccount> sample(std::shared_ptr<Async::Executor> main, Sample sample);

    TarnAccount(const TarnAccount&) = delete;
    TarnAccount& operator=(const TarnAccount&) = delete;

    [[nodiscard]] Async::Observation observe(std::function<void(Property)> observer) {
        return observers_.add(std::move(observer));
    }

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
    std::int64_t signIns() const { return signIns_; }
    std::optional<SignedOutBy> signedOutBy() const { return signedOutBy_; }
    std::int64_t meAnswers() const { return meAnswers_; }

    // ---- plain state ----
    const std::string& baseURL() const { return baseURL_; }
    bool isSample() const { return isSample_; }
    const std::map<std::string, Date>& boardReadStarted() const { return boardReadStarted_; }
    // What the persisted flags say, read at each call.
    SignIn::Held held() const;

    // ---- service access: a fresh client each time; none while signed out or in sample mode ----
    std::shared_ptr<SetupAPI> setupAPI() const { return handOut(); }
    std::shared_ptr<BoardChangeAPI> boardChangeAPI() const { return handOut(); }
    std::shared_ptr<RepoLinkAPI> repoLinkAPI() const { return handOut(); }
    std::shared_ptr<HarnessAPI> harnessAPI() const { return handOut(); }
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
    void fail(const std::exception& error, bool readingMe = false);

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
                std::shared_ptr<SettingsStore> defaults);

    // Assigns an observed property and tells the observers.
    template <class T, class V>
    void set(T& member, V&& value, Property property) {
        member = std::forward<V>(value);
        observers_.notify(property);
    }

    // The host part of the base address (decoded); the whole address when it has none.
    std::string vaultHost() const;
    PennoakClient client(bool withToken = true) const;
    std::shared_ptr<ServiceClient> handOut() const;
    // Runs a blocking call of the service off the main executor.
    template <class F>
    auto offMain(F work) {
        return Async::offMain(main_, std::move(work));
    }

    void adopt(std::string token, SignIn::Source source);
    void forget(SignedOutBy by);
    void borrow();
    void openBrowser();
    void clearReadState();
    Async::Task<void> readMe();

    std::shared_ptr<Async::Executor> main_;
    Async::Observers<Property> observers_;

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
    std::int64_t signIns_ = 0;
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
