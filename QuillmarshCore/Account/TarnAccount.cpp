#include "QuillmarshCore/Account/TarnAccount.h"

#include "Platform/Url.h"
#include "PennoakCore/Models/PersonEndpoints.h"

#include <algorithm>

namespace {

constexpr std::string_view ownTokenRefused = "Quillmarsh is no longer connected to pennoak. Sign in again.";
constexpr std::string_view borrowedTokenRefused = "The Pennoak app's sign-in on this Mac is no longer valid.";

// The session of an account without wiring (a sample account): it never reaches the service.
class OfflineSession final : public HTTPSession {
public:
    std::expected<HTTPResponse, HTTPTransportFailure> perform(const HTTPRequest&) override {
        return std::unexpected(HTTPTransportFailure{"A sample account never reaches the service."});
    }
};

}

const std::string& TarnAccount::defaultServer() {
    static const std::string server = "https://pennoak.com/";
    return server;
}

TarnAccount::TarnAccount(std::shared_ptr<Async::Executor> main, std::string server, std::optional<Wiring> wiring,
                         std::shared_ptr<SettingsStore> defaults)
    : main_(std::move(main)), baseURL_(std::move(server)), wiring_(std::move(wiring)),
      defaults_(defaults ? std::move(defaults) : std::make_shared<MemorySettingsStore>()) {}

std::shared_ptr<TarnAccount> TarnAccount::make(std::shared_ptr<Async::Executor> main, std::string server,
                                               Wiring wiring) {
    auto defaults = wiring.defaults;
    return std::shared_ptr<TarnAccount>(
        new TarnAccount(std::move(main), std::move(server), std::move(wiring), defaults));
}

std::string TarnAccount::key(std::string_view board, std::int64_t number) {
    return std::string(board) + "#" + std::to_string(number);
}

void TarnAccount::setLastError(std::optional<std::string> sentence) {
    set(lastError_, std::move(sentence), Property::lastError);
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
    return std::dynamic_pointer_cast<SetupKeyStore>(wiring_->vault);
}

bool TarnAccount::mayRead(std::string_view board) const {
    if (isSample_) return true;
    if (!me_) return false;
    return std::any_of(me_->projects.begin(), me_->projects.end(),
                       [&](const Pennoak::ProjectRef& project) { return project.slug == board; });
}

std::optional<std::string> TarnAccount::orgID(const std::optional<std::string>& board) const {
    if (!board || !me_) return std::nullopt;
    for (const auto& project : me_->projects)
        if (project.slug == *board) return project.orgId;
    return std::nullopt;
}

std::optional<TarnAccount::BoardAsRead> TarnAccount::boardAsRead(std::string_view board) const {
    if (auto open = boardWritesOpen_.find(std::string(board)); open != boardWritesOpen_.end() && open->second != 0)
        return std::nullopt;
    auto stored = boards_.find(std::string(board));
    auto started = boardReadStarted_.find(std::string(board));
    if (stored == boards_.end() || started == boardReadStarted_.end()) return std::nullopt;
    return BoardAsRead{stored->second, started->second};
}

void TarnAccount::adopt(std::string token, SignIn::Source source) {
    set(signIns_, signIns_ + 1, Property::signIns);
    set(signedOutBy_, std::nullopt, Property::signedOutBy);
    meError_.reset();
    set(me_, std::nullopt, Property::me);
    token_ = std::move(token);
    set(source_, source, Property::source);
    set(phase_, Phase::signedIn, Property::phase);
    setLastError(std::nullopt);
    Async::spawn(main_, [self = shared_from_this()] { return self->refreshMe(); });
}

void TarnAccount::forget(SignedOutBy by) {
    set(signIns_, signIns_ + 1, Property::signIns);
    set(signedOutBy_, by, Property::signedOutBy);
    meError_.reset();
    token_.reset();
    set(source_, std::nullopt, Property::source);
    pkce_.reset();
    set(waitingForBrowser_, false, Property::waitingForBrowser);
    set(phase_, Phase::signedOut, Property::phase);
    set(me_, std::nullopt, Property::me);
    clearReadState();
}

void TarnAccount::clearReadState() {
    set(boards_, std::map<std::string, Pennoak::Board>{}, Property::boards);
    boardReadStarted_.clear();
    set(details_, std::map<std::string, Pennoak::ItemDetail>{}, Property::details);
    set(refusals_, std::map<std::string, std::string>{}, Property::refusals);
    set(notices_, std::map<std::string, std::string>{}, Property::notices);
    set(detailErrors_, std::map<std::string, APIError>{}, Property::detailErrors);
}

void TarnAccount::fail(const std::exception& error, bool) {
    auto api = dynamic_cast<const APIError*>(&error);
    if (api && api->as<APIError::Unauthorized>()) {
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
    setLastError(SignIn::sentence(error));
}

Async::Task<void> TarnAccount::refreshMe() {
    auto self = shared_from_this();
    if (isSample_ || !token_) co_return;
    if (meRead_) {
        meAgain_ = true;
    } else {
        meRead_ = Async::spawn(main_, [this] { return readMe(); });
    }
    auto running = *meRead_;
    co_await running;
}

Async::Task<void> TarnAccount::readMe() {
    auto self = shared_from_this();
    do {
        meAgain_ = false;
        auto generation = signIns_;
        auto service = client();
        std::optional<Pennoak::Me> answer;
        std::exception_ptr failure;
        try {
            auto request = offMain([service] { return PersonEndpoints::me(service); });
            answer = co_await request;
        } catch (...) { failure = std::current_exception(); }
        if (signIns_ != generation) continue;  // an answer of an earlier sign-in
        if (answer) {
            set(me_, std::move(answer), Property::me);
            set(meAnswers_, meAnswers_ + 1, Property::meAnswers);
            // Take back the sentence of an earlier failed read, unless something replaced it.
            if (meError_ && lastError_ == meError_) setLastError(std::nullopt);
            meError_.reset();
        } else {
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& error) { fail(error, true); }
            meError_ = lastError_;
        }
    } while (meAgain_ && token_);
    meRead_.reset();
}
