#include "QuillmarshCore/FirstRun/FirstRunRepo.h"

namespace FirstRun {

const RepoDetection* RepoFacts::Folder::detection() const {
    auto repo = std::get_if<Repo>(&value);
    return repo ? &repo->detection : nullptr;
}

std::optional<RepoClone::Source> cloneOffer(const std::optional<std::vector<std::string>>& boardRepos) {
    return RepoClone::suggested(boardRepos);
}

}
