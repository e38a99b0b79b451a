#pragma once
// The person's settings for the local runner ("runner.json"), where the runner's files live under
// the workbench's support folder, and which GitHub repositories of the open projects it may serve.
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct RunnerSettings {
    static constexpr int defaultMaxJobs = 5;
    static constexpr int minJobs = 1;
    static constexpr int maxJobsLimit = 16;

    bool enabled = false;
    int maxJobs = defaultMaxJobs;       // 1...16 when made or read; callers that assign it use `clamped`
    std::optional<std::string> folder;  // the person's own checkout; absent: the workbench's copy
    std::set<std::string> confirmed;    // kind names of the ticked manual readiness checks

    RunnerSettings() = default;
    RunnerSettings(bool enabled, int maxJobs, std::optional<std::string> folder, std::set<std::string> confirmed);

    static int clamped(int jobs);

    // Never fails: a missing or malformed file gives the defaults, a malformed key its default.
    static RunnerSettings load(const std::filesystem::path& file);
    // Throws the file system's error (std::system_error or std::filesystem::filesystem_error).
    void save(const std::filesystem::path& file) const;

    bool operator==(const RunnerSettings&) const = default;
};

// The runner's file places, all derived from the support folder.
struct RunnerPaths {
    std::filesystem::path support;

    std::filesystem::path settings() const;  // runner.json
    std::filesystem::path folder() const;    // runner/
    std::filesystem::path clone() const;     // runner/tollgrave-runner/, the workbench's own checkout
    std::filesystem::path config() const;    // runner/tollgrave.config.json
    std::filesystem::path keyFile() const;   // runner/runner.key
    std::filesystem::path pidFile() const;   // runner/runner.pid

    // The folder whose code the runner runs: the settings' own folder (as a directory), else `clone`.
    std::filesystem::path source(const RunnerSettings& settings) const;

    bool operator==(const RunnerPaths&) const = default;
};

namespace RunnerRepos {

// The owner/name of an origin on the GitHub host, in the origin's letter case; nothing for anything
// outside the rules (another host, a port, a deeper path, a name with spaces), never corrected.
std::optional<std::string> slug(std::string_view origin);

// The distinct slugs of `origins` (the first spelling of a name wins, case aside), sorted caselessly.
std::vector<std::string> list(const std::vector<std::string>& origins);

}
