#pragma once
// A `RepoLinkAPI` that answers as each test asks and counts its calls, and the repositories the
// linking tests work in.
#include "QuillmarshCore/RepoLink/RepoDetection.h"
#include "QuillmarshCore/RepoLink/RepoLinkAPI.h"

#include "QuillmarshCore/Git/GitFixtures.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <utility>

namespace RepoLinkFakes {

class FakeRepoLinkAPI : public RepoLinkAPI {
public:
    std::function<std::optional<std::vector<std::string>>(const std::string&)> onRepos;
    // Answers `linked` true with the repository alone when unset.
    std::function<Pennoak::RepoLink(const std::string&, const std::string&)> onLink;

    std::optional<std::vector<std::string>> repos(std::string_view board) const override {
        ++repoCalls;
        struct Ended {
            std::atomic<int>& count;
            ~Ended() { ++count; }
        } ended{reposAnswered};
        return onRepos ? onRepos(std::string(board)) : std::nullopt;
    }
    Pennoak::RepoLink linkRepo(std::string_view board, std::string_view repo) const override {
        {
            std::lock_guard lock(mutex);
            links.emplace_back(board, repo);
        }
        if (onLink) return onLink(std::string(board), std::string(repo));
        return {std::string(repo), true, {std::string(repo)}};
    }
    size_t linkCalls() const {
        std::lock_guard lock(mutex);
        return links.size();
    }

    mutable std::atomic<int> repoCalls{0};
    mutable std::atomic<int> reposAnswered{0};  // calls that ended, with an answer or an error
    mutable std::mutex mutex;
    mutable std::vector<std::pair<std::string, std::string>> links;  // board, repository
};

// The repository's facts once `origin` (none: no origin remote) is its origin.
inline RepoDetection detectWithOrigin(const GitFixtures::Repository& repo, const std::optional<std::string>& origin) {
    if (origin) repo.run("git remote add origin '" + *origin + "'");
    return RepoDetection::detect(repo.path());
}

inline const Url server = *Url::parse("https://pennoak.example");

}
