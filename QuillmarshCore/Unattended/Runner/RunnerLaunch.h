#pragma once
// Exactly how the local runner program is started: the node executable, the runner's entry script,
// the checkout as working folder and the complete environment. The plan is pure; the supervisor
// starts, ends and restarts the process from it and never changes it.
#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct RunnerLaunch {
    using Environment = std::map<std::string, std::string>;

    std::filesystem::path executable;
    std::vector<std::string> arguments;
    std::filesystem::path directory;
    Environment environment;  // all of it: nothing else is inherited

    // The runner's entry script, relative to its checkout.
    static constexpr std::string_view entry = "bin/tollgrave.mjs";

    // Git configuration that sends every GitHub address over HTTPS with gh as the only credential
    // helper: the empty helper value first clears whatever the person's own configuration lists.
    static const std::array<std::pair<std::string, std::string>, 4>& gitOverHTTPS();

    static RunnerLaunch plan(const std::filesystem::path& node, const std::filesystem::path& source,
                             const std::filesystem::path& config, const std::string& path,
                             const Environment& inherited);

    bool operator==(const RunnerLaunch&) const = default;
};
