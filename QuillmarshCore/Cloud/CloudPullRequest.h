#pragma once
// The pull request a Claude Code cloud session opened, found through gh from what is known of the
// session: an address already tied to it, its branch, addresses linked for it and the keys of its
// logs, tried in that order with one rule to choose among several. Blocks while gh runs (up to 20 s
// a run, at most nine runs), so callers keep it off the main executor. Keeps no state.
#include "QuillmarshCore/Git/GitHubCLI.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace GitHubCLI {

// What is known of one cloud session.
struct CloudLookup {
    std::optional<std::string> repository;  // owner/name; absent: the folder's own repository
    std::optional<std::string> branch;
    std::vector<std::string> refs;  // keys of the handed-over logs
    std::vector<Url> linked;        // pull-request addresses linked for the session
    Date startedAt{};
    std::optional<Url> known;  // the pull request already tied to it
    bool operator==(const CloudLookup&) const = default;
};

// The session's pull request, why GitHub couldn't say, or none.
struct CloudFound {
    struct None {
        bool operator==(const None&) const = default;
    };
    std::variant<ListedPullRequest, PullRequestStatus, None> value;

    static CloudFound found(ListedPullRequest pull) { return {std::move(pull)}; }
    static CloudFound unavailable(PullRequestStatus status) { return {std::move(status)}; }
    static CloudFound none() { return {None{}}; }

    const ListedPullRequest* pull() const { return std::get_if<ListedPullRequest>(&value); }
    const PullRequestStatus* problem() const { return std::get_if<PullRequestStatus>(&value); }
    bool operator==(const CloudFound&) const = default;
};

// The JSON fields every view and list of the lookup asks for.
inline constexpr std::string_view cloudFields =
    "number,title,url,state,isDraft,reviewDecision,mergeable,headRefName,baseRefName,headRefOid,statusCheckRollup,"
    "author,updatedAt,reviewRequests,isCrossRepository,mergedAt,closedAt,createdAt,body";

CloudFound cloudPullRequest(const CloudLookup& lookup, const std::filesystem::path& in, const Runner& run);

// The newest open or draft one; else the newest closed at or after `startedAt`; else none. Newest
// is the latest created (none counts earliest), then the greater number, then the first met.
std::optional<ListedPullRequest> pick(const std::vector<ListedPullRequest>& pulls, Date startedAt);

}
