/*
 * Turns the release feed into something to show. `latestURL` picks the feed address, and `fetch`
 * refuses insecure addresses, performs one size-bounded GET and hands the body to `parse`. `parse`
 * builds a Release only when every field passes strict checks, and `offer` weighs its build and
 * minimum system against the running ones. `UpdateLoop` alternates checks and sleeps, stopping
 * through a flag shared with its Handle. `UpdateNotice` holds the current offer, the highest
 * dismissed build and whether a download was started, and `shown`, `download` and `dismiss` all
 * see the offer through the dismissal.
 */
#include "QuillmarshCore/Account/UpdateCheck.h"

#include "Platform/CurlHTTPSession.h"
#include "Platform/Json.h"
#include "Platform/Text.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace UpdateCheck {

namespace {

// `checks` matches whole arguments exactly, so "--sample=1" does not turn checking off.
constexpr std::array<std::string_view, 5> quietLaunches{"--sample", "--snapshot", "--selftest", "--selftest-app",
                                                        "--hook-settings"};

// The host without the brackets of an IPv6 literal, in lower case.
std::string plainHost(const Url& url) {
    std::string host = Text::lowercased(url.host.value_or(""));
    // Strips brackets so "[::1]" compares as "::1"; "[]" becomes empty.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    return host;
}

bool isLoopback(const Url& url) {
    auto host = plainHost(url);
    return host == "localhost" || host == "127.0.0.1" || host == "::1";
}

std::optional<std::int64_t> positiveInteger(const Json::Value* value) {
    if (!value || !value->is_number()) return std::nullopt;  // JSON Booleans are no numbers here
    double number = value->get<double>();
    // Whole numbers from 1 to the 32-bit signed maximum pass: 212 and 212.0 give 212, while 0, -3
    // and 212.5 give none.
    if (number < 1 || number > 2147483647.0 || std::floor(number) != number) return std::nullopt;
    return std::int64_t(number);
}

// The disk image must come from the feed's own host and port, over HTTPS (or HTTP from a feed on
// this machine).
bool trusted(const Url& download, const Url& feed) {
    if (!download.host || !feed.host || plainHost(download) != plainHost(feed)) return false;
    // Ports as numbers: ":443" and ":0443" name one port.
    auto port = [](const Url& url) { return url.port ? Text::wholeNumber(*url.port) : std::nullopt; };
    // A port on one side only fails even when it is the scheme's default, so a feed with no port
    // and a download with ":443" differ.
    if (download.port.has_value() != feed.port.has_value() || port(download) != port(feed)) return false;
    if (!Text::lowercased(download.path).ends_with(".dmg")) return false;
    auto scheme = Text::lowercased(download.scheme);
    if (scheme == "https") return true;
    // Plain HTTP needs both the feed and the download on plain HTTP with a loopback host. Because
    // the hosts already matched, the feed is on loopback too.
    return scheme == "http" && Text::lowercased(feed.scheme) == "http" && isLoopback(download);
}

// The pieces between dots, empty ones kept ("1..2" has three).
std::vector<std::string_view> dotted(std::string_view text) {
    std::vector<std::string_view> out;
    while (true) {
        // `find` gives npos when no dot is left, and `min` turns that into the size so the last
        // piece is taken whole: "1.2." gives "1", "2" and "".
        size_t dot = std::min(text.find('.'), text.size());
        out.push_back(text.substr(0, dot));
        if (dot == text.size()) break;
        text.remove_prefix(dot + 1);
    }
    return out;
}

}

std::string Release::name() const { return version + " (" + std::to_string(build) + ")"; }

bool checks(const AppVersion& app, const std::vector<std::string>& arguments) {
    // Development builds and builds without a whole build number never check, whatever the
    // arguments.
    if (app.isUnbundled || !app.buildNumber()) return false;
    return std::none_of(arguments.begin(), arguments.end(), [](const std::string& argument) {
        return std::find(quietLaunches.begin(), quietLaunches.end(), argument) != quietLaunches.end();
    });
}

std::string latestURL(const std::map<std::string, std::string>& environment) {
    auto found = environment.find(std::string(urlOverride));
    // Trimmed of spaces, the override is used only when it is an http or https address on
    // loopback. A remote HTTPS override is ignored and the built-in address is used.
    if (found != environment.end()) {
        auto value = Text::trimmedSpaces(found->second);
        auto url = Url::parse(value);
        auto scheme = url ? Text::lowercased(url->scheme) : "";
        if (url && (scheme == "http" || scheme == "https") && isLoopback(*url)) return value;
    }
    return std::string(builtInURL);
}

bool secure(const std::string& text) {
    auto url = Url::parse(text);
    if (!url) return false;
    auto scheme = Text::lowercased(url->scheme);
    // HTTPS needs a non-empty host; plain HTTP is accepted only for loopback.
    if (scheme == "https") return url->host && !url->host->empty();
    return scheme == "http" && isLoopback(*url);
}

bool isVersion(std::string_view text) {
    auto pieces = dotted(text);
    return std::all_of(pieces.begin(), pieces.end(), [](std::string_view piece) {
        // "1.4" passes, while "1..4", ".4", "1.4-beta" and the empty text fail, since an empty
        // text yields one empty piece.
        return !piece.empty() && piece.find_first_not_of("0123456789") == std::string::npos;
    });
}

std::optional<Release> parse(std::string_view bytes, const std::string& from) {
    // Oversized bodies are refused before any parsing.
    if (bytes.size() > maximumBytes) return std::nullopt;
    auto document = Json::tryParse(bytes);
    if (!document || !document->is_object()) return std::nullopt;
    // A pointer into `document`, valid while it lives; null means the key is absent.
    auto member = [&](const char* key) -> const Json::Value* {
        auto found = document->find(key);
        return found == document->end() ? nullptr : &*found;
    };
    Release release;
    auto version = member("version");
    // The version is only checked for shape; newness is decided by `build` alone.
    if (!version || !version->is_string() || !isVersion(version->get<std::string>())) return std::nullopt;
    release.version = version->get<std::string>();
    auto build = positiveInteger(member("build"));
    if (!build) return std::nullopt;
    release.build = *build;
    auto minimum = member("minimumSystemVersion");
    if (!minimum || !minimum->is_string() || !isVersion(minimum->get<std::string>())) return std::nullopt;
    release.minimumSystemVersion = minimum->get<std::string>();
    // A missing or null url is allowed and leaves `release.url` empty, which `offer` turns into
    // `askSharer`. A url that is present but not a string, or not trusted against the feed,
    // rejects the whole release.
    if (auto url = member("url"); url && !url->is_null()) {
        if (!url->is_string()) return std::nullopt;
        auto download = Url::parse(url->get<std::string>());
        auto feed = Url::parse(from);
        if (!download || !feed || !trusted(*download, *feed)) return std::nullopt;
        release.url = *download;
    }
    return release;
}

std::optional<Release> fetch(const std::string& url, HTTPSession& session) {
    // Insecure addresses never reach the session.
    if (!secure(url)) return std::nullopt;
    HTTPRequest request{"GET", url, {{"Cache-Control", "no-cache"}}, std::nullopt, timeout};
    request.maximumBodyBytes = maximumBytes;
    auto answer = session.perform(request);
    // Any status but 200, including a redirect, gives none; the size is checked again beside
    // `maximumBodyBytes`.
    if (!answer || answer->status != 200 || answer->body.size() > maximumBytes) return std::nullopt;
    // The requested address is what `trusted` compares the download against.
    return parse(answer->body, url);
}

std::shared_ptr<HTTPSession> session() {
    // A function-local static, built once on the first call, with its initialisation made
    // thread-safe by the language; every caller shares it.
    static const std::shared_ptr<HTTPSession> made = std::make_shared<CurlHTTPSession>();
    return made;
}

std::strong_ordering compare(std::string_view version, SystemVersion system) {
    std::vector<std::int64_t> numbers;  // a piece that reads as no number counts as 0
    for (const auto& piece : Text::nonEmptyPieces(version, "."))
        numbers.push_back(Text::wholeNumber(piece).value_or(0));
    const std::int64_t running[3] = {system.major, system.minor, system.patch};
    for (size_t i = 0; i < 3; ++i) {
        std::int64_t mine = i < numbers.size() ? numbers[i] : 0;
        if (mine != running[i]) return mine < running[i] ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    for (size_t i = 3; i < numbers.size(); ++i)
        if (numbers[i] != 0) return numbers[i] < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
    return std::strong_ordering::equal;
}

std::string show(SystemVersion system) {
    auto text = std::to_string(system.major) + "." + std::to_string(system.minor);
    // Patch 0 is left out: 14.0.0 shows as "14.0", and 14.2.1 as "14.2.1".
    if (system.patch >= 1) text += "." + std::to_string(system.patch);
    return text;
}

std::optional<Offer> offer(const Release& release, std::optional<std::int64_t> running, SystemVersion system) {
    // With the running build at 212, release 212 gives no offer and release 213 does, whatever the
    // version texts say. An unknown running build never offers.
    if (!running || *running >= release.build) return std::nullopt;  // only build numbers decide
    // A build that needs a newer system is still reported rather than dropped, and this kind wins
    // over a missing url.
    if (compare(release.minimumSystemVersion, system) == std::strong_ordering::greater)
        return Offer{Offer::Kind::needsNewerMacOS, release, std::nullopt, show(system)};
    if (!release.url) return Offer{Offer::Kind::askSharer, release, std::nullopt, {}};
    return Offer{Offer::Kind::available, release, release.url, {}};
}

std::string aboutLine(const Offer& offer) {
    if (offer.kind == Offer::Kind::needsNewerMacOS)
        return "Quillmarsh " + offer.release.name() + " needs macOS " + offer.release.minimumSystemVersion +
               " or later.";
    return "Quillmarsh " + offer.release.name() + " is available.";
}

std::string line(const Offer& offer, bool downloading) {
    switch (offer.kind) {
    case Offer::Kind::available:
        // Only the available kind has a downloading text.
        if (downloading)
            return "Downloading Quillmarsh " + offer.release.version +
                   " in your browser. When it's done, open it and drag Quillmarsh over this one.";
        return "Quillmarsh " + offer.release.name() + " is available.";
    case Offer::Kind::needsNewerMacOS: return aboutLine(offer) + " This Mac has macOS " + offer.running + ".";
    case Offer::Kind::askSharer:
        return "Quillmarsh " + offer.release.name() +
               " is available. Ask whoever shared Quillmarsh with you for the new build.";
    }
    return {};
}

}

namespace UpdateLoop {

namespace {

// One coroutine alternates checks and sleeps, so checks cannot overlap. `cancelled` is read only
// at the top of each pass, so cancelling during a check still lets its sleep run first.
Async::Task<void> run(std::chrono::nanoseconds every, std::function<Async::Task<void>(std::chrono::nanoseconds)> sleep,
                      std::function<Async::Task<bool>()> check, std::shared_ptr<bool> cancelled) {
    while (!*cancelled) {
        auto checking = check();
        // A false check ends the loop without sleeping. An exception from `check` is outside the
        // try and leaves through the task.
        if (!co_await checking) co_return;
        try {
            // The call to `sleep` sits inside the try too, so a throw while making the sleep also
            // ends the loop.
            auto waiting = sleep(every);
            co_await waiting;
        } catch (...) {
            co_return;  // a failed or cancelled sleep ends the loop
        }
    }
}

}

Handle start(std::chrono::nanoseconds every, std::function<Async::Task<void>(std::chrono::nanoseconds)> sleep,
             std::function<Async::Task<bool>()> check) {
    // The flag is shared by the coroutine and the Handle, so `cancel` reaches the running loop.
    auto cancelled = std::make_shared<bool>(false);
    return Handle{run(every, std::move(sleep), std::move(check), cancelled), cancelled};
}

}

std::optional<UpdateCheck::Offer> UpdateNotice::shown() const {
    // Dismissing build 212 hides 212 and older ones, but 213 shows again.
    if (!offer || (dismissed && *dismissed >= offer->release.build)) return std::nullopt;
    return offer;
}

std::optional<std::string> UpdateNotice::line() const {
    auto current = shown();
    if (!current) return std::nullopt;
    return UpdateCheck::line(*current, downloading);
}

void UpdateNotice::read(const std::optional<UpdateCheck::Release>& release, std::optional<std::int64_t> running,
                        UpdateCheck::SystemVersion system) {
    if (!release) return;
    auto next = UpdateCheck::offer(*release, running, system);
    auto buildOf = [](const std::optional<UpdateCheck::Offer>& o) {
        return o ? std::optional(o->release.build) : std::nullopt;
    };
    // Going from an offer to none, or from none to an offer, also stops downloading. An unchanged
    // build keeps it even if the kind or url changed.
    if (buildOf(next) != buildOf(offer)) downloading = false;  // the same build again keeps a download going
    // A release that yields no offer, such as the running build catching up, clears the offer.
    offer = next;
}

std::optional<Url> UpdateNotice::download() {
    auto current = shown();
    // `askSharer` and `needsNewerMacOS` give no address and leave `downloading` unchanged.
    if (!current || current->kind != UpdateCheck::Offer::Kind::available) return std::nullopt;
    downloading = true;
    return current->download;
}

std::optional<std::int64_t> UpdateNotice::dismiss() {
    auto current = shown();
    if (!current) return std::nullopt;
    // `shown` returns only builds above the dismissed one, so this stores the shown build, for
    // example 213 after 212.
    dismissed = std::max(current->release.build, dismissed.value_or(0));
    downloading = false;
    return dismissed;
}
