#pragma once
// The rules of signing the workbench in to the service, as pure functions the account and the
// windows share: what to expect at start, what the server's app list says, what a callback link
// says, and a description of a link that never shows its values. The sign-in operations
// themselves belong to `TarnAccount`.
#include "PennoakCore/Models/SignIn.h"
#include "PennoakCore/Client/ServiceFailure.h"
#include "Platform/EnumWords.h"

#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace SignIn {

inline constexpr std::string_view appID = "quillmarsh";
inline constexpr std::string_view scheme = "pennoak-quillmarsh";
inline constexpr std::string_view callback = "pennoak-quillmarsh://auth";

// Where the held token came from: the account's own browser sign-in, or the service's own
// desktop app (read from the vault, never written).
enum class Source { own, borrowed };

}

template <>
struct EnumWords<SignIn::Source> {
    static constexpr std::pair<SignIn::Source, std::string_view> cases[] = {{SignIn::Source::own, "own"},
                                                                            {SignIn::Source::borrowed, "borrowed"}};
};

namespace SignIn {

// What the server said about signing this application in by itself.
struct Support {
    enum class Kind { unknown, supported, unsupported };
    Kind kind = Kind::unknown;
    std::string message;  // for `unknown`: the sentence for the person

    static Support unknown(std::string message) { return {Kind::unknown, std::move(message)}; }
    static Support supported() { return {Kind::supported, {}}; }
    static Support unsupported() { return {Kind::unsupported, {}}; }
    bool operator==(const Support&) const = default;
};

// What the persisted flags say was held when the application last ran.
struct Held {
    bool own = false;
    bool borrowed = false;
    bool operator==(const Held&) const = default;
};

// The next step after a server check.
struct Step {
    enum class Kind { retry, browser, borrow };
    Kind kind = Kind::browser;
    std::string message;  // for `retry`

    bool operator==(const Step&) const = default;
};

// What a callback link says.
struct Callback {
    enum class Kind { code, cancelled, stale, foreign };
    Kind kind = Kind::foreign;
    std::string code;  // for `code`

    bool operator==(const Callback&) const = default;
};

std::optional<Source> atLaunch(const Held& held);

// The app list answered, or the request failed with `error`.
Support support(const Pennoak::ConnectApps& answer);
Support support(const Pennoak::ServiceFailure& failure);
Support support(const std::exception& error);

Step onConnect(const Support& support, const Held& held);
bool canMoveToOwn(const std::optional<Support>& support, std::optional<Source> source);

// Reads a link handed to the application against the pending proof (if any).
Callback read(std::string_view url, const std::optional<PKCE>& expecting);

// One line for diagnostics; tells which items a sign-in link has, never their values.
std::string describe(std::string_view url);

}
