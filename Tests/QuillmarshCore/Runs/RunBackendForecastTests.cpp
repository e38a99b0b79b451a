/*
 * Tests RunBackendForecast::forecast, which uses a run's repositories, the cloud repositories and
 * whether the runner is on to predict cloud, this Mac or unknown, together with the notice each
 * case shows.
 */
#include "QuillmarshCore/Runs/RunBackendForecast.h"

#include <gtest/gtest.h>

namespace {

using F = RunBackendForecast;
using Repos = std::vector<std::string>;

TEST(RunBackendForecast, WhereARunBuilds) {
    struct Case {
        Repos repos, cloud;
        bool runnerOn;
        F forecast;
    };
    const Repos ten(10, "team/api");
    // The result is unknown when the runner is off or the run has no repositories, and several
    // repositories mean this Mac. A single repository goes to the cloud when it matches the list
    // ignoring letter case but not spaces, or when the list is empty.
    const Case cases[] = {
        {ten, {}, false, F::unknown()},
        {{}, {"team/api"}, true, F::unknown()},
        {{"team/api", "team/web"}, {"team/api", "team/web"}, true, F::thisMac(F::Reason::severalRepos(2))},
        {{"Team/API"}, {"team/api"}, true, F::cloud()},
        {{"team/api"}, {"TEAM/API"}, true, F::cloud()},
        {{"Team/API"}, {"team/web"}, true, F::thisMac(F::Reason::notOnCloudList("Team/API"))},
        {{" team/api"}, {"team/api"}, true, F::thisMac(F::Reason::notOnCloudList(" team/api"))},
        {{"team/api"}, {}, true, F::cloud()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(F::forecast(c.repos, c.cloud, c.runnerOn), c.forecast) << (c.repos.empty() ? "" : c.repos[0]);

    // The notice quotes the repository exactly as the run gives it, case included.
    EXPECT_EQ(F::forecast({"Team/API"}, {"team/web"}, true).notice(),
              "Team/API isn't one of this Mac's cloud repositories (the open projects' GitHub origins), so if this "
              "Mac's runner claims the run it builds it here, not in the cloud.");
    // The repository count comes from the list's length: three here.
    EXPECT_EQ(F::forecast({"a", "b", "c"}, {}, true).notice(),
              "This run covers 3 repositories, so the runner that claims it builds it on its own machine, not in the "
              "cloud. With Tollgrave on for this Mac, that is this Mac: clones, installs and the agent all run here.");
    EXPECT_EQ(F::cloud().notice(), std::nullopt);
    EXPECT_EQ(F::unknown().notice(), std::nullopt);
}

}
