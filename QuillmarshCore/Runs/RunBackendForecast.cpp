/*
 * Works out where a run will build from its repositories, this Mac's cloud list and whether the
 * runner is on. forecast puts the cause in a Reason, and notice turns that Reason into the
 * sentence shown for a build on this Mac.
 */
#include "QuillmarshCore/Runs/RunBackendForecast.h"

#include "Platform/Text.h"

#include <set>

RunBackendForecast RunBackendForecast::forecast(const std::vector<std::string>& repos,
                                                const std::vector<std::string>& cloudRepos, bool runnerOn) {
    if (!runnerOn || repos.empty()) return unknown();
    if (repos.size() >= 2) return thisMac(Reason::severalRepos(std::int64_t(repos.size())));
    std::set<std::string> cloud;
    for (const auto& repo : cloudRepos) cloud.insert(Text::lowercased(repo));
    // An empty cloud list sends any single repository to the cloud. Otherwise the match ignores
    // letter case, so "Org/App" against a listed "org/app" forecasts cloud.
    if (cloud.empty() || cloud.contains(Text::lowercased(repos.front()))) return RunBackendForecast::cloud();
    return thisMac(Reason::notOnCloudList(repos.front()));
}

std::optional<std::string> RunBackendForecast::notice() const {
    if (kind != Kind::thisMac || !reason) return std::nullopt;
    if (reason->kind == Reason::Kind::severalRepos)
        return "This run covers " + std::to_string(reason->count) +
               " repositories, so the runner that claims it builds it on its own machine, not in the cloud. With "
               "Tollgrave on for this Mac, that is this Mac: clones, installs and the agent all run here.";
    return reason->repo +
           " isn't one of this Mac's cloud repositories (the open projects' GitHub origins), so if this Mac's runner "
           "claims the run it builds it here, not in the cloud.";
}
