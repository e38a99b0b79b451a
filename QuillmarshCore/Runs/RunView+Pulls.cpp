// The pull requests of a run view: the run's loose reports joined with GitHub's pull request of
// the branch, repeats folded, GitHub's facts preferred, the one that matters most first.
#include "QuillmarshCore/Runs/RunView.h"

#include "Platform/Text.h"

#include <algorithm>

namespace {

using Pull = RunView::Pull;

// Lower comes first: open, draft, unknown state, merged, closed.
int rank(const std::optional<PullRequest::State>& state) {
    if (!state) return 2;
    switch (*state) {
    case PullRequest::State::open: return 0;
    case PullRequest::State::draft: return 1;
    case PullRequest::State::merged: return 3;
    case PullRequest::State::closed: return 4;
    }
    return 2;
}

// Owner and name of a repository address ("https://github.com/o/r/pull/1" gives "o/r").
std::optional<std::string> repoName(const Url& address) {
    auto parts = address.pathParts();
    if (parts.size() < 2) return std::nullopt;
    return parts[0] + "/" + parts[1];
}

std::optional<std::string> repoOf(const Pull& pull) {
    if (pull.repo) return pull.repo;
    return pull.url ? repoName(*pull.url) : std::nullopt;
}

bool same(const Pull& a, const Pull& b) {
    if (a.number && b.number) {
        auto repoA = repoOf(a), repoB = repoOf(b);
        if (repoA && repoB) return *a.number == *b.number && Text::lowercased(*repoA) == Text::lowercased(*repoB);
    }
    return Text::lowercased(a.id()) == Text::lowercased(b.id());
}

std::optional<PullRequest::State> stateOf(const Pennoak::ItemRun::PullRequest& entry) {
    if (!entry.state) return std::nullopt;
    switch (entry.state->value) {
    case Pennoak::ItemRunPRState::open: return PullRequest::State::open;
    case Pennoak::ItemRunPRState::draft: return PullRequest::State::draft;
    case Pennoak::ItemRunPRState::merged: return PullRequest::State::merged;
    case Pennoak::ItemRunPRState::closed: return PullRequest::State::closed;
    case Pennoak::ItemRunPRState::unknown: break;
    }
    return std::nullopt;
}

std::vector<Pull> fromRun(const RunView::Run& run) {
    std::vector<Pull> kept;
    for (const auto& entry : run.pullRequests) {
        auto url = PullRequestLink::url(entry.url);
        if (!entry.number && !url) continue;
        Pull pull{.number = entry.number, .repo = entry.repo, .url = url, .state = stateOf(entry)};
        // A recognised address always ends in the pull request's number.
        if (!pull.number) pull.number = Text::wholeNumber(url->pathParts().back());
        if (!pull.repo && url) pull.repo = repoName(*url);
        if (std::none_of(kept.begin(), kept.end(), [&](const Pull& earlier) { return same(earlier, pull); }))
            kept.push_back(std::move(pull));
    }
    return kept;
}

// The entry of the lowest rank, the first of equals.
std::optional<std::size_t> best(const std::vector<Pull>& pulls) {
    if (pulls.empty()) return std::nullopt;
    std::size_t found = 0;
    for (std::size_t i = 1; i < pulls.size(); ++i)
        if (rank(pulls[i].state) < rank(pulls[found].state)) found = i;
    return found;
}

}

std::vector<Pull> RunView::pullsOf(const Run& run, const std::optional<PullRequest>& pullRequest) {
    auto entries = fromRun(run);
    if (!pullRequest) {
        if (auto first = best(entries); first && *first > 0)
            std::rotate(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(*first),
                        entries.begin() + static_cast<std::ptrdiff_t>(*first) + 1);
        return entries;
    }

    Pull github{.number = pullRequest->number,
                .repo = repoName(pullRequest->url),
                .url = pullRequest->url,
                .state = pullRequest->state,
                .conflicting = pullRequest->conflicting,
                .fromGitHub = true,
                .pullRequest = pullRequest};
    // The run's spelling of the repository wins over the one read from GitHub's address.
    auto reported = std::find_if(entries.begin(), entries.end(), [&](const Pull& e) { return same(github, e); });
    if (reported != entries.end() && reported->repo) github.repo = reported->repo;
    std::erase_if(entries, [&](const Pull& e) { return same(github, e); });

    std::vector<Pull> result;
    auto first = best(entries);
    if (!github.isOpen() && first && rank(entries[*first].state) < rank(github.state)) {
        result.push_back(entries[*first]);
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(*first));
    }
    result.push_back(std::move(github));
    result.insert(result.end(), std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()));
    return result;
}
