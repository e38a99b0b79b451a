#pragma once
// Why one log could not be loaded, and what the log's page says about it.
#include <exception>
#include <optional>
#include <string>
#include <string_view>

struct LogLoadFailure {
    enum class Kind { gone, signedOut, unreachable };
    Kind kind = Kind::unreachable;

    // From whatever the load threw (null when nothing was thrown) and whether the person is signed
    // in: signed out whatever the error; a refused token is signed out, a missing log gone, and
    // anything else unreachable.
    static LogLoadFailure of(const std::exception_ptr& error, bool signedIn);

    std::string title(std::string_view name) const;  // `name` as the caller names the log
    std::optional<std::string> detail() const;
    bool retries() const;  // only an unreachable service may answer on a second try
    bool operator==(const LogLoadFailure&) const = default;
};
