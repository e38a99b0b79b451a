#include "QuillmarshCore/Account/SignIn.h"

#include "Platform/Text.h"
#include "Platform/Url.h"
#include "PennoakCore/Client/PennoakClient.h"

#include <algorithm>

namespace SignIn {

namespace {

// The link as a sign-in link: the scheme in any case, the host "auth" exactly as written.
std::optional<Url> signInLink(std::string_view text) {
    auto url = Url::parse(text);
    if (!url || Text::lowercased(url->scheme) != scheme || url->host != "auth") return std::nullopt;
    return url;
}

const Url::QueryItem* first(const std::vector<Url::QueryItem>& items, std::string_view name) {
    auto found = std::find_if(items.begin(), items.end(), [&](const auto& item) { return item.name == name; });
    return found == items.end() ? nullptr : &*found;
}

}

std::optional<Source> atLaunch(const Held& held) {
    if (held.own) return Source::own;
    if (held.borrowed) return Source::borrowed;
    return std::nullopt;
}

Support support(const Pennoak::ConnectApps& answer) {
    bool listed = std::any_of(answer.apps.begin(), answer.apps.end(),
                              [](const auto& app) { return app.id == appID && app.callback == callback; });
    return listed ? Support::supported() : Support::unsupported();
}

Support support(const Pennoak::ServiceFailure& failure) {
    if (failure.is<APIError::NotFound>()) return Support::unsupported();
    return Support::unknown(failure.sentence);
}

Support support(const std::exception& error) { return support(Pennoak::ServiceFailure::of(error)); }

Step onConnect(const Support& support, const Held& held) {
    switch (support.kind) {
    case Support::Kind::supported: return {Step::Kind::browser, {}};
    case Support::Kind::unsupported: return {Step::Kind::borrow, {}};
    case Support::Kind::unknown: break;
    }
    if (held.borrowed) return {Step::Kind::borrow, {}};
    return {Step::Kind::retry, support.message};
}

bool canMoveToOwn(const std::optional<Support>& support, std::optional<Source> source) {
    return support && support->kind == Support::Kind::supported && source == Source::borrowed;
}

Callback read(std::string_view text, const std::optional<PKCE>& expecting) {
    auto url = signInLink(text);
    if (!url) return {Callback::Kind::foreign, {}};
    auto items = url->queryItems();
    if (!expecting || !items) return {Callback::Kind::stale, {}};
    auto state = first(*items, "state");
    if (!state || !state->value || *state->value != expecting->state) return {Callback::Kind::stale, {}};
    if (first(*items, "error")) return {Callback::Kind::cancelled, {}};
    auto code = first(*items, "code");
    if (!code || !code->value || code->value->empty()) return {Callback::Kind::stale, {}};
    return {Callback::Kind::code, *code->value};
}

std::string describe(std::string_view text) {
    auto url = signInLink(text);
    if (!url) return "not a sign-in link";
    auto items = url->queryItems().value_or(std::vector<Url::QueryItem>{});
    auto has = [&](std::string_view name) -> std::string {
        auto item = first(items, name);
        if (!item) return "no";
        return item->value && !item->value->empty() ? "yes" : "empty";
    };
    return "a sign-in link (code: " + has("code") + ", state: " + has("state") + ", error: " + has("error") + ")";
}

}
