/*
 * Implements the account's sign-in bookkeeping, its service clients and the shared read of the
 * signed-in person. `client` builds every `PennoakClient` from the base address, the current token
 * and the wiring's session, or from an offline session when there is no wiring. `handOut` and
 * `pennoakClient` refuse while in sample mode or without a token. `adopt` and `forget` move the
 * sign-in generation and reset the published state. `fail` turns a refused token into a sign-out
 * with a sentence, and any other failure into `lastError`. `refreshMe` gathers its callers onto
 * one `readMe` task, which runs extra passes when asked and drops answers from an earlier
 * generation.
 */
#include "PennoakCore/Models/PersonEndpoints.h"
#include "QuillmarshCore/Account/TarnAccount.h"

#include "Platform/Url.h"

#include <algorithm>

namespace {

// Shown when the service refuses a token this app obtained itself; `fail` also deletes that token
// from the vault and clears the signed-in-as-itself flag.
constexpr std::string_view ownTokenRefused = "Quillmarsh is no longer connected to pennoak. Sign in again.";
constexpr std::string_view borrowedTokenRefused = "The Pennoak app's sign-in on this Mac is no longer valid.";

// The session of an account without wiring (a sample account): it never reaches the service.
class OfflineSession final : public HTTPSession {
public:
    // Every request ends as a transport failure, so an account without wiring gets an error and
    // never makes a network call.
    std::expected<HTTPResponse, HTTPTransportFailure> perform(const HTTPRequest&) override {
        return std::unexpected(HTTPTransportFailure{"A sample account never reaches the service."});
    }
};

}

const std::string& TarnAccount::defaultServer() {
    static const std::string server = "https://pennoak.com/";
    return server;
}

// With no settings store given, a fresh `MemorySettingsStore` is used, so `defaults_` is never
// null for `held` and `fail`.
TarnAccount::TarnAccount(std::shared_ptr<Async::Executor> main, std::string server, std::optional<Wiring> wiring,
                         std::shared_ptr<SettingsStore> defaults, Async::WallClock now)
    : Model(std::move(main), Pennoak::ServiceFailure::read, std::move(now)), baseURL_(std::move(server)),
      wiring_(std::move(wiring)), defaults_(defaults ? std::move(defaults) : std::make_shared<MemorySettingsStore>()) {}

// `defaults` and `now` are taken out of the wiring before it is moved into the constructor. `new`
// is used because the constructor is private, which `std::make_shared` cannot reach.
std::shared_ptr<TarnAccount> TarnAccount::make(std::shared_ptr<Async::Executor> main, std::string server,
                                               Wiring wiring) {
    auto defaults = wiring.defaults;
    auto now = wiring.now;
    return std::shared_ptr<TarnAccount>(
        new TarnAccount(std::move(main), std::move(server), std::move(wiring), defaults, std::move(now)));
}

std::string TarnAccount::key(std::string_view board, std::int64_t number) {
    return std::string(board) + "#" + std::to_string(number);
}

void TarnAccount::setLastError(std::optional<std::string> sentence) {
    publish(lastError_, std::move(sentence), Property::lastError);
}

SignIn::Held TarnAccount::held() const {
    return {defaults_->boolean(signedInAsItselfKey), defaults_->boolean(connectedKey)};
}

std::string TarnAccount::vaultHost() const {
    auto url = Url::parse(baseURL_);
    if (url && url->host) return Percent::decode(*url->host);
    return baseURL_;
}

PennoakClient TarnAccount::client(bool withToken) const {
    // `withToken == false` yields a client without a token, even while signed in.
    std::shared_ptr<HTTPSession> session = wiring_ ? wiring_->session : std::make_shared<OfflineSession>();
    return PennoakClient(baseURL_, withToken ? token_ : std::nullopt, std::move(session));
}

std::shared_ptr<ServiceClient> TarnAccount::handOut() const {
    if (isSample_ || !token_) return nullptr;
    return std::make_shared<ServiceClient>(client());
}

std::optional<PennoakClient> TarnAccount::pennoakClient() const {
    if (isSample_ || !token_) return std::nullopt;
    return client();
}

std::shared_ptr<SetupKeyStore> TarnAccount::setupKeyStore() const {
    if (isSample_ || !wiring_) return nullptr;
    // Null when the vault is not a `SetupKeyStore`.
    return std::dynamic_pointer_cast<SetupKeyStore>(wiring_->vault);
}

// Nothing is readable until the person has been read; after that, only slugs listed in the
// person's projects.
bool TarnAccount::mayRead(std::string_view board) const {
    if (isSample_) return true;
    if (!me_) return false;
    return std::any_of(me_->projects.begin(), me_->projects.end(),
                       [&](const Pennoak::ProjectRef& project) { return project.slug == board; });
}

std::optional<std::string> TarnAccount::orgID(const std::optional<std::string>& board) const {
    if (!board || !me_) return std::nullopt;
    // The first project with a matching slug wins.
    for (const auto& project : me_->projects)
        if (project.slug == *board) return project.orgId;
    return std::nullopt;
}

std::optional<TarnAccount::BoardAsRead> TarnAccount::boardAsRead(std::string_view board) const {
    // A nonzero count of open writes hides the stored read. The board and its start time must both
    // be present.
    if (auto open = boardWritesOpen_.find(std::string(board)); open != boardWritesOpen_.end() && open->second != 0)
        return std::nullopt;
    auto stored = boards_.find(std::string(board));
    auto started = boardReadStarted_.find(std::string(board));
    if (stored == boards_.end() || started == boardReadStarted_.end()) return std::nullopt;
    return BoardAsRead{stored->second, started->second};
}

void TarnAccount::adopt(std::string token, SignIn::Source source) {
    // Moving the generation first makes requests begun under the previous sign-in fail
    // `current()`, so their answers are dropped.
    newGeneration(Property::signIns);
    publish(signedOutBy_, std::nullopt, Property::signedOutBy);
    meError_.reset();
    publish(me_, std::nullopt, Property::me);
    token_ = std::move(token);
    publish(source_, source, Property::source);
    publish(phase_, Phase::signedIn, Property::phase);
    setLastError(std::nullopt);
    // The spawned read holds a `shared_ptr`, which keeps the account alive until it ends.
    Async::spawn(main(), [self = shared_from_this()] { return self->refreshMe(); });
}

void TarnAccount::forget(SignedOutBy by) {
    newGeneration(Property::signIns);
    publish(signedOutBy_, by, Property::signedOutBy);
    meError_.reset();
    token_.reset();
    publish(source_, std::nullopt, Property::source);
    pkce_.reset();
    publish(waitingForBrowser_, false, Property::waitingForBrowser);
    publish(phase_, Phase::signedOut, Property::phase);
    publish(me_, std::nullopt, Property::me);
    // `clearReadState` leaves `boardErrors_` and the write counters untouched. `forget` does not
    // clear `lastError`, so `fail` can set the refusal sentence right after it.
    clearReadState();
}

void TarnAccount::clearReadState() {
    publish(boards_, {}, Property::boards);
    boardReadStarted_.clear();
    publish(details_, {}, Property::details);
    publish(refusals_, {}, Property::refusals);
    publish(notices_, {}, Property::notices);
    publish(detailErrors_, {}, Property::detailErrors);
}

// The second parameter is ignored here.
void TarnAccount::fail(const Pennoak::ServiceFailure& failure, bool) {
    if (failure.tokenRefused()) {
        if (source_ == SignIn::Source::own) {
            if (wiring_) wiring_->vault->deleteOwnToken(vaultHost());
            defaults_->setBoolean(signedInAsItselfKey, false);
            forget(SignedOutBy::refused);
            setLastError(std::string(ownTokenRefused));
        } else {
            // The borrowed token is the service app's: the next borrow reads it afresh.
            forget(SignedOutBy::refused);
            setLastError(std::string(borrowedTokenRefused));
        }
        return;
    }
    // Any other failure only replaces `lastError`; the sign-in stays as it was.
    setLastError(failure.sentence);
}

Async::Task<void> TarnAccount::refreshMe() {
    auto self = shared_from_this();
    if (isSample_ || !token_) co_return;
    if (meRead_) {
        // A read is already running: ask it for one more pass instead of starting a second read.
        meAgain_ = true;
    } else {
        meRead_ = Async::spawn(main(), [this] { return readMe(); });
    }
    // The task is copied before awaiting, because `readMe` resets `meRead_` when it ends.
    auto running = *meRead_;
    co_await running;
}

Async::Task<void> TarnAccount::readMe() {
    auto self = shared_from_this();
    do {
        meAgain_ = false;
        const auto began = mark();
        auto request = ask([service = client()] { return PersonEndpoints::me(service); });
        auto answer = co_await request;
        // In a do-while, `continue` jumps to the loop condition, so a dropped answer still allows
        // a further pass when one was asked for.
        if (!current(began)) continue;  // an answer of an earlier sign-in
        if (answer) {
            publish(me_, std::move(*answer), Property::me);
            publish(meAnswers_, meAnswers_ + 1, Property::meAnswers);
            // Take back the sentence of an earlier failed read, unless something replaced it.
            if (meError_ && lastError_ == meError_) setLastError(std::nullopt);
            meError_.reset();
        } else {
            // A refused token makes `forget` reset `token_`, so the loop condition ends the
            // passes.
            fail(answer.error(), true);
            meError_ = lastError_;
        }
    } while (meAgain_ && token_);
    // Cleared so that the next `refreshMe` starts a new read.
    meRead_.reset();
}
