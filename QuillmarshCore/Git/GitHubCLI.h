#pragma once
// The GitHub command-line helpers: the captured result of one finished outside program (which the
// agent tools' runners produce as well), a branch's pull request as GitHub reports it, the result
// of looking one up, and the recognition of a pull request's web address.
#include "Platform/Url.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace GitHubCLI {

// What one finished process left behind. Where it is optional, an absent value means the program
// was not found or did not start.
struct Output {
    std::int32_t status = 0;  // exit status; -1 when it did not answer in time
    std::string stdout;       // the whole standard output, as text
    std::string stderr;       // the whole standard error, as text
    bool operator==(const Output&) const = default;
};

}

struct PullRequest {
    enum class State { open, draft, merged, closed };
    enum class Review { approved, changesRequested, required, none };

    struct Check {
        enum class Result { pass, fail, pending, skipped, cancelled };
        std::string name{};
        std::optional<std::string> workflow = std::nullopt;
        Result result = Result::pending;
        std::optional<Url> link = std::nullopt;
        bool operator==(const Check&) const = default;
    };

    // The combined state of the checks, skipped ones left out.
    struct CI {
        struct None {
            bool operator==(const None&) const = default;
        };
        struct Failing {
            std::vector<Check> checks{};  // the failed and cancelled ones, in order
            std::int64_t of = 0;          // out of this many checks
            bool operator==(const Failing&) const = default;
        };
        struct Pending {
            std::int64_t done = 0;  // checks no longer pending
            std::int64_t of = 0;
            bool operator==(const Pending&) const = default;
        };
        struct Passing {
            std::int64_t count = 0;
            bool operator==(const Passing&) const = default;
        };
        std::variant<None, Failing, Pending, Passing> value;
        bool operator==(const CI&) const = default;
    };

    std::int64_t number = 0;
    std::string title{};
    Url url{};
    State state = State::open;
    Review review = Review::none;
    bool conflicting = false;
    std::optional<std::string> headRef = std::nullopt;
    std::optional<std::string> baseRef = std::nullopt;
    std::optional<std::string> head = std::nullopt;
    std::vector<Check> checks{};

    // None when no check is left; failing when any failed or was cancelled; else pending when any
    // is pending; else passing.
    CI ci() const;
    bool operator==(const PullRequest&) const = default;
};

// What looking up a branch's pull request gave.
struct PullRequestStatus {
    struct Found {
        PullRequest pullRequest{};
        bool operator==(const Found&) const = default;
    };
    struct None {
        bool operator==(const None&) const = default;
    };
    struct NotInstalled {
        bool operator==(const NotInstalled&) const = default;
    };
    struct NotSignedIn {
        bool operator==(const NotSignedIn&) const = default;
    };
    struct NoRemote {
        bool operator==(const NoRemote&) const = default;
    };
    struct RateLimited {
        bool operator==(const RateLimited&) const = default;
    };
    struct Failed {
        std::string message{};
        bool operator==(const Failed&) const = default;
    };
    std::variant<Found, None, NotInstalled, NotSignedIn, NoRemote, RateLimited, Failed> value;
    bool operator==(const PullRequestStatus&) const = default;
};

namespace PullRequestLink {

// The canonical "https://github.com/<owner>/<repo>/pull/<n>" of a text that, trimmed and read
// without a leading "http://" or "https://" and then without "www.", is exactly
// "github.com/<owner>/<repo>/pull/<n>" with a positive n; nothing for any other text.
std::optional<Url> url(std::string_view text);

}
