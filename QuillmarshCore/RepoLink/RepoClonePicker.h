#pragma once
// The clone dialog's picker: the GitHub repositories the signed-in person can reach, read through
// gh (which the caller runs: this file starts no process), gh's failures told apart (not installed,
// signed out, anything else), the list filtered by what the person types, and the rows built from
// the typed text, the board's repository and the list. Everything but `read`'s runner is pure.
#include "Platform/Iso8601.h"
#include "QuillmarshCore/Git/GitHubCLI.h"
#include "QuillmarshCore/RepoLink/RepoCloneSource.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace RepoClone {

struct Repository {
    std::string slug;  // "owner/name" exactly as gh gives it
    std::optional<std::string> description;
    bool isPrivate = false;
    bool isFork = false;
    bool isArchived = false;
    std::optional<Date> pushedAt;
    bool operator==(const Repository&) const = default;

    const std::string& id() const { return slug; }
    std::optional<Source> source() const { return Source::fromSlug(slug); }
    // "Private", "Fork" and "Archived", for the flags that are set, in that order.
    std::vector<std::string> marks() const;
};

struct Reading {
    enum class Kind {
        read,          // `login` and its `repositories`
        notInstalled,  // gh can't be run
        signedOut,     // gh isn't signed in, or GitHub refused its credentials
        failed,        // `sentence` says why
    };
    Kind kind = Kind::notInstalled;
    std::string login;
    std::vector<Repository> repositories;
    std::string sentence;
    bool operator==(const Reading&) const = default;

    static Reading read(std::string login, std::vector<Repository> repositories) {
        return {Kind::read, std::move(login), std::move(repositories), {}};
    }
    static Reading notInstalled() { return {}; }
    static Reading signedOut() { return {Kind::signedOut, {}, {}, {}}; }
    static Reading failed(std::string sentence) { return {Kind::failed, {}, {}, std::move(sentence)}; }
};

struct Rows {
    std::optional<Source> typed;  // what the person typed, when no other row shows it
    std::optional<Source> board;  // the board's repository, when it matches the query
    std::vector<Repository> repositories;
    bool operator==(const Rows&) const = default;

    // typed, board, then each repository's source, in that order.
    std::vector<Source> sources() const;
};

// Runs gh with these arguments in this folder; nothing when gh can't be run.
using GitHubRunner = std::function<std::optional<GitHubCLI::Output>(const std::vector<std::string>& arguments,
                                                                    const std::filesystem::path& folder)>;

// gh's arguments for the whole list: one JSON object per line, every page.
const std::vector<std::string>& listArguments();

// Who is signed in, then the list: at most two calls of `run`, one after the other.
Reading read(const GitHubRunner& run, const std::filesystem::path& in);
// The reading of a gh call that failed: `signedOut` or `failed`.
Reading failure(const GitHubCLI::Output& output);
// gh's list output, newest push first (undated last, gh's order kept among equals); nothing when
// there were lines and none was a repository.
std::optional<std::vector<Repository>> parseRepositories(std::string_view output);
// The repositories whose slug and description hold every word of `query`, ignoring case.
std::vector<Repository> matching(const std::vector<Repository>& repositories, std::string_view query);
// "pushed just now", or "pushed 3d ago".
std::string pushed(Date date, Date now);
Rows rows(std::string_view query, const std::optional<Source>& board, const std::vector<Repository>& repositories);

}
