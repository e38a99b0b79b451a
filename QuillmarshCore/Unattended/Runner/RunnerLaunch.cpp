/*
 * Computes the runner's launch plan. The inherited environment loses the runner's own variables
 * and any Git configuration. PATH, the config path, NO_COLOR and the numbered GIT_CONFIG pairs are
 * set on top, and the entry script is resolved against the checkout.
 */
#include "QuillmarshCore/Unattended/Runner/RunnerLaunch.h"

#include "QuillmarshCore/Git/GitHubRepository.h"

const std::array<std::pair<std::string, std::string>, 4>& RunnerLaunch::gitOverHTTPS() {
    // Built once, on first use, from the GitHub host. The empty helper value must precede the gh
    // helper so that it clears the helpers set earlier.
    static const auto pairs = [] {
        const std::string host(GitHubRepository::host);
        const std::string rewrite = "url.https://" + host + "/.insteadOf";
        const std::string helper = "credential.https://" + host + ".helper";
        return std::array<std::pair<std::string, std::string>, 4>{{
            {rewrite, "git@" + host + ":"},
            {rewrite, "ssh://git@" + host + "/"},
            {helper, ""},
            {helper, "!gh auth git-credential"},
        }};
    }();
    return pairs;
}

RunnerLaunch RunnerLaunch::plan(const std::filesystem::path& node, const std::filesystem::path& source,
                                const std::filesystem::path& config, const std::string& path,
                                const Environment& inherited) {
    Environment environment;
    for (const auto& [name, value] : inherited) {
        // Dropping inherited GIT_CONFIG_ variables keeps a stale count or key from mixing with the
        // four pairs set below.
        if (name.starts_with("TOLLGRAVE_") || name == "MAX_JOBS" || name.starts_with("GIT_CONFIG_")) continue;
        environment.emplace(name, value);
    }
    environment["PATH"] = path;
    environment["TOLLGRAVE_CONFIG"] = config.string();
    environment["NO_COLOR"] = "1";
    const auto& pairs = gitOverHTTPS();
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        environment["GIT_CONFIG_KEY_" + std::to_string(i)] = pairs[i].first;
        environment["GIT_CONFIG_VALUE_" + std::to_string(i)] = pairs[i].second;
    }
    environment["GIT_CONFIG_COUNT"] = std::to_string(pairs.size());

    auto root = source;
    // A source like "/x/runner/" has no filename, so its parent "/x/runner" is used before the
    // entry is appended.
    if (!root.has_filename()) root = root.parent_path();
    return RunnerLaunch{node, {(root / entry).string()}, source, std::move(environment)};
}
