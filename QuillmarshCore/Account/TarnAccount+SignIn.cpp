// Signing the account in and out: taking up the last sign-in at start, the server check, the
// browser sign-in with its callback link, borrowing the service app's token, and signing out.
#include "PennoakCore/Models/SignInEndpoints.h"
#include "QuillmarshCore/Account/TarnAccount.h"

namespace {

constexpr std::string_view noBorrowedSignIn =
    "No Pennoak sign-in found on this Mac. Open the Pennoak app, connect it, then try again.";
constexpr std::string_view checkFailed = "Couldn't check how to sign in. ";
constexpr std::string_view cannotSignInItself = "This pennoak server can't sign Quillmarsh in on its own yet.";
constexpr std::string_view staleLink =
    "That sign-in link didn't come from this Mac's last sign-in. Try signing in again.";
constexpr std::string_view vaultWouldNotKeep =
    "Signed in, but the Keychain wouldn't keep it. Quillmarsh will ask again next time it opens.";

}

void TarnAccount::resume() {
    if (isSample_ || !wiring_) return;
    auto flags = held();
    if (flags.own) {
        if (auto token = wiring_->vault->ownToken(vaultHost())) {
            adopt(std::move(*token), SignIn::Source::own);
            return;
        }
        defaults_->setBoolean(signedInAsItselfKey, false);
        if (flags.borrowed) borrow();
        return;
    }
    if (flags.borrowed) borrow();
}

void TarnAccount::borrow() {
    if (!wiring_) return;
    if (auto token = wiring_->vault->borrowedToken(vaultHost())) {
        defaults_->setBoolean(connectedKey, true);
        adopt(std::move(*token), SignIn::Source::borrowed);
    } else {
        setLastError(std::string(noBorrowedSignIn));
    }
}

Async::Task<SignIn::Support> TarnAccount::checkServer() {
    auto self = shared_from_this();
    if (isSample_) co_return SignIn::Support::unsupported();
    publish(checkingServer_, true, Property::checkingServer);
    auto request = ask([service = client(false)] { return SignInEndpoints::connectApps(service); });
    auto apps = co_await request;
    auto answer = apps ? SignIn::support(*apps) : SignIn::support(apps.error());
    publish(support_, answer, Property::support);
    publish(checkingServer_, false, Property::checkingServer);
    co_return answer;
}

Async::Task<void> TarnAccount::connect() {
    auto self = shared_from_this();
    if (isSample_ || phase_ == Phase::signedIn) co_return;
    setLastError(std::nullopt);
    auto check = checkServer();
    auto answer = co_await check;
    switch (answer.kind) {
    case SignIn::Support::Kind::supported: openBrowser(); break;
    case SignIn::Support::Kind::unsupported: borrow(); break;
    case SignIn::Support::Kind::unknown:
        if (held().borrowed)
            borrow();
        else
            setLastError(std::string(checkFailed) + answer.message);
        break;
    }
}

void TarnAccount::openBrowser() {
    if (!wiring_) return;
    pkce_ = PKCE();  // a callback for a replaced proof is stale from now on
    publish(waitingForBrowser_, true, Property::waitingForBrowser);
    auto page = SignInEndpoints::connectURL(client(), *pkce_, wiring_->deviceName, std::string(SignIn::appID));
    if (wiring_->open) wiring_->open(page);
}

Async::Task<void> TarnAccount::moveToOwnSignIn() {
    auto self = shared_from_this();
    if (isSample_ || phase_ != Phase::signedIn) co_return;
    setLastError(std::nullopt);
    auto check = checkServer();
    auto answer = co_await check;
    if (answer.kind == SignIn::Support::Kind::supported && source_ == SignIn::Source::borrowed)
        openBrowser();  // the borrowed token stays in use until the callback brings the own one
    else if (source_ == SignIn::Source::borrowed)
        setLastError(std::string(cannotSignInItself));
}

void TarnAccount::cancelConnect() {
    pkce_.reset();
    publish(waitingForBrowser_, false, Property::waitingForBrowser);
}

Async::Task<void> TarnAccount::handle(std::string url) {
    auto self = shared_from_this();
    if (isSample_ || !wiring_) co_return;
    auto callback = SignIn::read(url, pkce_);
    switch (callback.kind) {
    case SignIn::Callback::Kind::cancelled: cancelConnect(); co_return;
    case SignIn::Callback::Kind::stale: setLastError(std::string(staleLink)); co_return;
    case SignIn::Callback::Kind::foreign: co_return;
    case SignIn::Callback::Kind::code: break;
    }
    // Taken out before the exchange starts, so that the same link arriving again is stale.
    auto verifier = pkce_->verifier;
    pkce_.reset();
    auto request = ask([service = client(), code = callback.code, verifier] {
        return SignInEndpoints::exchange(service, code, verifier);
    });
    auto grant = co_await request;
    if (!grant) {
        publish(waitingForBrowser_, false, Property::waitingForBrowser);
        setLastError(grant.error().sentence);
        co_return;
    }
    bool kept = wiring_->vault->keep(grant->token, vaultHost());
    defaults_->setBoolean(signedInAsItselfKey, kept);
    defaults_->setBoolean(connectedKey, false);
    publish(waitingForBrowser_, false, Property::waitingForBrowser);
    publish(me_, std::nullopt, Property::me);
    clearReadState();
    adopt(grant->token, SignIn::Source::own);
    if (!kept) setLastError(std::string(vaultWouldNotKeep));
}

Async::Task<void> TarnAccount::signOut() {
    auto self = shared_from_this();
    if (isSample_ || !wiring_ || phase_ != Phase::signedIn) co_return;
    auto source = source_;
    auto service = client();
    if (source == SignIn::Source::own) wiring_->vault->deleteOwnToken(vaultHost());
    defaults_->setBoolean(signedInAsItselfKey, false);
    defaults_->setBoolean(connectedKey, false);
    forget(SignedOutBy::person);
    setLastError(std::nullopt);
    // A borrowed token belongs to the service app: it is neither deleted nor revoked.
    if (source != SignIn::Source::own) co_return;
    // The local sign-out has happened; a failed revoke changes nothing here.
    auto request = ask([service] { SignInEndpoints::revoke(service); });
    co_await request;
}
