#pragma once
// Learning of newer builds from the release feed: one small JSON document naming the newest
// build, its version, the oldest macOS it runs on and where it is downloaded. `UpdateCheck`
// fetches it under tight limits (HTTPS, or plain HTTP to this machine only; no redirects, cookies
// or caches; 10 seconds; at most 64 KiB), validates it strictly and decides what to offer;
// `UpdateLoop` repeats a check; `UpdateNotice` is the value the desktop application keeps to show
// an offer, start its download in the browser and remember a dismissal. Nothing is downloaded or
// installed here, and every failure of a check is silent: it shows and withdraws nothing.
#include "Platform/Async/Executor.h"
#include "Platform/Async/Task.h"
#include "Platform/HTTPSession.h"
#include "Platform/Url.h"
#include "QuillmarshCore/Account/AppVersion.h"

#include <chrono>
#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace UpdateCheck {

struct Release {
    std::string version;
    std::int64_t build = 0;
    std::optional<Url> url = std::nullopt;  // where the disk image is downloaded
    std::string minimumSystemVersion;

    std::string name() const;  // "1.4 (212)"
    bool operator==(const Release&) const = default;
};

// The running operating system's version.
struct SystemVersion {
    int major = 0;
    int minor = 0;
    int patch = 0;
};

struct Offer {
    enum class Kind { available, needsNewerMacOS, askSharer };
    Kind kind = Kind::askSharer;
    Release release;
    std::optional<Url> download = std::nullopt;  // for `available`
    std::string running;                         // for `needsNewerMacOS`: the running system as shown

    bool operator==(const Offer&) const = default;
};

inline constexpr std::string_view builtInURL = "https://releases.pennoak.com/releases/quillmarsh/latest.json";
inline constexpr std::string_view urlOverride = "QUILLMARSH_LATEST_JSON_URL";
inline constexpr std::chrono::seconds interval{21600};
inline constexpr std::chrono::seconds timeout{10};
inline constexpr size_t maximumBytes = 65536;
inline constexpr std::string_view dismissedKey = "quillmarsh.update.dismissedBuild";

// Whether this build checks at all: not a development build, one with a whole build number, and
// none of the special launch modes.
bool checks(const AppVersion& app, const std::vector<std::string>& arguments);
// The feed address: the override when it names a feed on this machine, else the built-in one.
std::string latestURL(const std::map<std::string, std::string>& environment);

// Fetches and validates the feed; none on any failure. Blocks: run it off the main executor.
std::optional<Release> fetch(const std::string& url, HTTPSession& session);
std::optional<Release> parse(std::string_view bytes, const std::string& from);
std::optional<Offer> offer(const Release& release, std::optional<std::int64_t> running, SystemVersion system);

bool secure(const std::string& url);
bool isVersion(std::string_view text);
std::strong_ordering compare(std::string_view version, SystemVersion system);
std::string show(SystemVersion system);
std::string aboutLine(const Offer& offer);
std::string line(const Offer& offer, bool downloading);

// The feed's session: ephemeral (no cookies, no cache), no redirects; made once, on first use.
std::shared_ptr<HTTPSession> session();

}

namespace UpdateLoop {

struct Handle {
    Async::Task<void> task;
    std::shared_ptr<bool> cancelled;
    // Stops the loop before its next check; a sleep under way is not cut short.
    void cancel() const { *cancelled = true; }
};

// Runs `check` at once and then after every `sleep(every)`, until the handle is cancelled, a
// check answers false or a sleep throws. Checks never overlap.
Handle start(std::chrono::nanoseconds every, std::function<Async::Task<void>(std::chrono::nanoseconds)> sleep,
             std::function<Async::Task<bool>()> check);

}

struct UpdateNotice {
    std::optional<UpdateCheck::Offer> offer = std::nullopt;
    std::optional<std::int64_t> dismissed = std::nullopt;
    bool downloading = false;

    explicit UpdateNotice(std::optional<std::int64_t> dismissed = std::nullopt) : dismissed(dismissed) {}

    // The offer unless its build was dismissed.
    std::optional<UpdateCheck::Offer> shown() const;
    std::optional<std::string> line() const;
    // Takes the outcome of a check; a failed one (none) changes nothing.
    void read(const std::optional<UpdateCheck::Release>& release, std::optional<std::int64_t> running,
              UpdateCheck::SystemVersion system);
    // The address to open in the browser, when an available build is shown.
    std::optional<Url> download();
    // Hides the shown build and every older one; answers the dismissed build to keep.
    std::optional<std::int64_t> dismiss();

    bool operator==(const UpdateNotice&) const = default;
};
