/*
 * Builds the local runner's configuration and key files. RunnerConfig holds the values the
 * workbench chooses; with its fixed constants, it turns them into the ten pairs that json() prints
 * and write() stores atomically. RunnerKey checks a pasted key and writes or removes the
 * owner-only key file. MemoryRunnerKeyVault keeps one key per account in a map guarded by a mutex.
 */
#include "QuillmarshCore/Unattended/Runner/RunnerConfig.h"

#include "Platform/Files.h"
#include "Platform/Json.h"
#include "Platform/Text.h"
#include "PennoakCore/Client/ServiceKey.h"
#include "QuillmarshCore/Unattended/Runner/RunnerSettings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

RunnerConfig::RunnerConfig(Url server, std::string runnerName, std::vector<std::string> repos,
                           std::filesystem::path keyFile, int maxJobs)
    : server(std::move(server)), runnerName(std::move(runnerName)), repos(std::move(repos)),
      keyFile(std::move(keyFile)), maxJobs(RunnerSettings::clamped(maxJobs)) {}

std::string RunnerConfig::runnerNameFor(const std::optional<std::string>& person, std::string_view device) {
    std::vector<std::string> words;
    if (person) {
        std::string word;
        // Splits on any white space and drops empty runs, so "  Ada   Lovelace " gives "Ada
        // Lovelace's Mac".
        for (auto character : Text::characters(*person)) {
            if (Text::isWhiteSpace(character)) {
                if (!word.empty()) words.push_back(std::move(word));
                word.clear();
            } else {
                word += character;
            }
        }
        if (!word.empty()) words.push_back(std::move(word));
    }
    if (!words.empty()) return Text::joined(words, " ") + "'s Mac";
    // A person made only of white space falls through to the trimmed device name; a blank device
    // name gives "A Mac".
    auto name = Text::trimmed(device);
    return name.empty() ? "A Mac" : name;
}

const std::set<std::string>& RunnerConfig::acceptedKeys() {
    static const std::set<std::string> keys{
        "server",
        "tokenFile",
        "workRoot",
        "minFreeDiskGb",
        "runnerName",
        "claimScope",
        "maxJobs",
        "jobEnv",
        "minFreeMemGb",
        "portBase",
        "model",
        "agentCmd",
        "ghCmd",
        "cloneUrl",
        "mirrorRoot",
        "mcpUrl",
        "pollSeconds",
        "backoffSeconds",
        "heartbeatSeconds",
        "setupTimeoutMinutes",
        "buildTimeoutMinutes",
        "fixTimeoutMinutes",
        "reviewTimeoutMinutes",
        "groupBuildMinutesPerLog",
        "groupFixMinutesPerLog",
        "groupReviewMinutesPerLog",
        "groupTimeoutCapMinutes",
        "maxArtifactMB",
        "protectedBranches",
        "preferRepos",
        "once",
        "accounts",
        "usageReporting",
        "usageIntervalSeconds",
        "blockedRetrySeconds",
        "ciPollHours",
        "progress",
        "merges",
        "mergeSlots",
        "mergeCheckTimeoutMinutes",
        "mergePollSeconds",
        "mergeRetrySeconds",
        "backend",
        "cloudPermissionMode",
        "cloudAccount",
        "cloudRepos",
        "cloudBoards",
    };
    return keys;
}

std::vector<std::pair<std::string, Json::Value>> RunnerConfig::values() const {
    std::string address = server.text;
    while (address.ends_with('/')) address.pop_back();
    return {
        {"server", address},
        {"claimScope", std::string(claimScope)},
        {"merges", merges},
        {"backend", "cloud"},
        {"cloudAccount", std::string(cloudAccount)},
        {"cloudRepos", Text::joined(repos, ",")},
        {"tokenFile", keyFile.string()},
        {"runnerName", runnerName},
        {"maxJobs", maxJobs},
        {"pollSeconds", pollSeconds},
    };
}

std::string RunnerConfig::json() const {
    Json::Value object = Json::Value::object();
    for (const auto& [key, value] : values()) object[key] = value;
    return Json::pretty(object);
}

void RunnerConfig::write(const std::filesystem::path& file) const {
    auto bytes = json();
    // Missing parent folders are made first, and create_directories throws if that fails.
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
    Files::writeAtomically(file, bytes);
}

namespace RunnerKey {

std::string prefix() { return std::string(Pennoak::keyPrefix) + "_"; }

std::optional<std::string> cleaned(std::string_view pasted) {
    auto key = Text::trimmed(pasted);
    // The length counts the prefix and is taken after trimming. The loop below keeps only bytes
    // from '!' to '~', so any inner space, control byte or non-ASCII byte rejects the key.
    if (!key.starts_with(prefix()) || key.size() < 12 || key.size() > 512) return std::nullopt;
    for (unsigned char c : key)
        if (c < '!' || c > '~') return std::nullopt;
    return key;
}

namespace {

// Makes the missing folders of `folder`, each owner-only.
void makeOwnerOnlyFolders(const std::filesystem::path& folder) {
    // Recurses up to the first existing ancestor, then creates each missing level on the way back
    // down. Only folders made here get 0700; existing ones keep their mode. An empty parent path
    // ends the recursion.
    if (folder.empty() || std::filesystem::is_directory(folder)) return;
    makeOwnerOnlyFolders(folder.parent_path());
    // EEXIST is tolerated, so a folder that appears between the directory check and mkdir is not
    // an error.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::filesystem::filesystem_error("Couldn't make the folder", folder,
                                                std::error_code(errno, std::generic_category()));
}

}

void write(std::string_view key, const std::filesystem::path& file) {
    makeOwnerOnlyFolders(file.parent_path());
    std::string bytes(key);
    bytes += '\n';
    // The temporary file is made owner-only before a byte is written, and the rename replaces
    // whatever stands at the path (a symbolic link included) without following it.
    Files::writeAtomically(file, bytes, 0600);
}

// The unlink result is ignored, so a missing file goes unreported.
void remove(const std::filesystem::path& file) { ::unlink(file.c_str()); }

}

MemoryRunnerKeyVault::MemoryRunnerKeyVault(std::map<std::string, std::string> keys) : keys_(std::move(keys)) {}

std::optional<std::string> MemoryRunnerKeyVault::runnerKey(const std::string& account) {
    // Every vault call takes the same mutex, so lookups, saves and deletes from different threads
    // never interleave.
    std::lock_guard guard(lock_);
    auto found = keys_.find(account);
    if (found == keys_.end()) return std::nullopt;
    return found->second;
}

bool MemoryRunnerKeyVault::saveRunnerKey(const std::string& key, const std::string& account) {
    std::lock_guard guard(lock_);
    // Replaces any key the account already had and always reports success.
    keys_[account] = key;
    return true;
}

void MemoryRunnerKeyVault::deleteRunnerKey(const std::string& account) {
    std::lock_guard guard(lock_);
    keys_.erase(account);
}
