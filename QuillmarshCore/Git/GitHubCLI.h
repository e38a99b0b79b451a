#pragma once
// The GitHub command-line helpers: the captured result of one finished outside program (which the
// agent tools' runners produce as well), a branch's pull request as GitHub reports it, the result
// of looking one up, and the recognition of a pull request's web address.
#include "Platform/Iso8601.h"
#include "Platform/Url.h"
#include "QuillmarshCore/Git/LogBranch.h"

#include <cstdint>
#include <filesystem>
#include <functional>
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
    // A problem that asking again soon would not mend: gh missing, not signed in, no remote, a rate limit.
    bool isLasting() const {
        return std::holds_alternative<NotInstalled>(value) || std::holds_alternative<NotSignedIn>(value) ||
               std::holds_alternative<NoRemote>(value) || std::holds_alternative<RateLimited>(value);
    }
    bool operator==(const PullRequestStatus&) const = default;
};

// A pull request as a list of them reports it.
struct ListedPullRequest {
    PullRequest pr{};
    std::optional<std::string> author = std::nullopt;
    bool authorIsBot = false;
    std::optional<Date> updatedAt = std::nullopt;
    std::optional<Date> createdAt = std::nullopt;
    std::optional<Date> closedAt = std::nullopt;  // the merge time for a merged one
    std::vector<std::string> reviewRequests{};
    bool fromFork = false;  // the head is in another repository
    bool operator==(const ListedPullRequest&) const = default;
};

namespace GitHubCLI {

// Runs gh with the arguments in the folder; blocks. Nothing when gh is missing or does not start.
using Runner = std::function<std::optional<Output>(const std::vector<std::string>& arguments,
                                                   const std::filesystem::path& in)>;

// gh found on this process's PATH, in a process group of its own, prompts and update notices off.
// A run still going after 20 s is stopped: status -1, no output, "gh didn't answer in 20 seconds.".
std::optional<Output> run(const std::vector<std::string>& arguments, const std::filesystem::path& in);

// What a failed run says of the pull request: none, rate limited, no remote, not signed in, or
// failed with the first line of its error (at most 200 characters).
PullRequestStatus classify(const Output& output);

// A JSON list of pull requests (the fields of `gh pr list --json`); nothing when the text is not
// an array of objects. Entries without a number, title, address or state are skipped.
std::optional<std::vector<ListedPullRequest>> parseList(std::string_view text);
// The answer of `gh pr checks --json name,state,bucket,link,workflow`; nothing when unreadable.
std::optional<std::vector<PullRequest::Check>> parseChecks(std::string_view text);

}

namespace PullRequestTies {

// Whether `text` names the log: its prefix, "-" and its number (leading zeros dropped) at a place
// no letter or digit stands before, ignoring case. False for a log whose key has no number.
bool names(const LogBranch::Log& log, std::string_view text);

}

namespace PullRequestLink {

// The canonical "https://github.com/<owner>/<repo>/pull/<n>" of a text that, trimmed and read
// without a leading "http://" or "https://" and then without "www.", is exactly
// "github.com/<owner>/<repo>/pull/<n>" with a positive n; nothing for any other text.
std::optional<Url> url(std::string_view text);

}
