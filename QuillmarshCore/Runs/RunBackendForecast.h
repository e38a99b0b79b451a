#pragma once
// Where a run sent to Tollgrave is going to build, told before it is sent: in the cloud, or on the
// machine of the runner that claims it (this Mac, when Tollgrave is on for it). Pure.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

struct RunBackendForecast {
    enum class Kind { thisMac, unknown, cloud };

    // Why the run builds on the claiming runner's machine.
    struct Reason {
        enum class Kind { severalRepos, notOnCloudList };
        Kind kind = Kind::severalRepos;
        std::int64_t count = 0;  // severalRepos: how many repositories
        std::string repo;        // notOnCloudList: the repository, letter case as given

        static Reason severalRepos(std::int64_t count) { return {Kind::severalRepos, count, {}}; }
        static Reason notOnCloudList(std::string repo) { return {Kind::notOnCloudList, 0, std::move(repo)}; }
        bool operator==(const Reason&) const = default;
    };

    Kind kind = Kind::unknown;
    std::optional<Reason> reason = std::nullopt;  // present for thisMac only

    static RunBackendForecast thisMac(Reason reason) { return {Kind::thisMac, std::move(reason)}; }
    static RunBackendForecast unknown() { return {}; }
    static RunBackendForecast cloud() { return {Kind::cloud, std::nullopt}; }

    // `repos` the run will cover, `cloudRepos` this Mac's cloud repositories (compared ignoring
    // letter case, nothing else), `runnerOn` whether Tollgrave is on for this Mac.
    static RunBackendForecast forecast(const std::vector<std::string>& repos,
                                       const std::vector<std::string>& cloudRepos, bool runnerOn);
    // The explanation for `thisMac`; none otherwise.
    std::optional<std::string> notice() const;

    bool operator==(const RunBackendForecast&) const = default;
};
