#pragma once
// The two files the local runner reads before it starts: its configuration file
// ("tollgrave.config.json") and the person's runner key ("runner.key"); the runner's name on the
// service, the cleaning of a pasted key, and the key vault.
#include "Platform/JsonFwd.h"
#include "Platform/Url.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct RunnerConfig {
    static constexpr std::string_view claimScope = "mine";
    static constexpr bool merges = false;
    static constexpr std::string_view cloudAccount = "default";
    static constexpr int pollSeconds = 10;

    Url server;
    std::string runnerName;
    std::vector<std::string> repos;  // slugs, as `RunnerRepos::list` makes them
    std::filesystem::path keyFile;
    int maxJobs = 5;  // 1...16

    RunnerConfig(Url server, std::string runnerName, std::vector<std::string> repos, std::filesystem::path keyFile,
                 int maxJobs);

    // (Named apart from the field it fills.) The person's name ("Ada Lovelace's Mac"), else the device's name, else "A Mac".
    static std::string runnerNameFor(const std::optional<std::string>& person, std::string_view device);

    // Every key the runner program accepts; the workbench writes only some of them.
    static const std::set<std::string>& acceptedKeys();

    // The file's ten keys and values.
    std::vector<std::pair<std::string, Json::Value>> values() const;
    // Pretty-printed, keys sorted, "/" unescaped.
    std::string json() const;
    // Written atomically; throws the file system's error.
    void write(const std::filesystem::path& file) const;

    bool operator==(const RunnerConfig&) const = default;
};

namespace RunnerKey {

// The service's key prefix as runner keys carry it ("pnok_").
std::string prefix();

// The pasted text trimmed, when it is a key: the prefix, 12 to 512 printable ASCII characters
// without spaces. Nothing otherwise.
std::optional<std::string> cleaned(std::string_view pasted);

// Writes the key and a line feed to `file`, owner-only (0600), folders it makes 0700. A new file is
// written beside it and renamed into place, so a failed write keeps the old key and a symbolic link
// at `file` is replaced, never followed. Throws the file system's error.
void write(std::string_view key, const std::filesystem::path& file);

// Removes the key file; never fails.
void remove(const std::filesystem::path& file);

}

// Where the desktop application keeps runner keys (the person's keychain).
class RunnerKeyVault {
public:
    virtual ~RunnerKeyVault() = default;
    virtual std::optional<std::string> runnerKey(const std::string& account) = 0;
    virtual bool saveRunnerKey(const std::string& key, const std::string& account) = 0;
    virtual void deleteRunnerKey(const std::string& account) = 0;
};

class MemoryRunnerKeyVault : public RunnerKeyVault {
public:
    explicit MemoryRunnerKeyVault(std::map<std::string, std::string> keys = {});
    std::optional<std::string> runnerKey(const std::string& account) override;
    bool saveRunnerKey(const std::string& key, const std::string& account) override;
    void deleteRunnerKey(const std::string& account) override;

private:
    std::mutex lock_;
    std::map<std::string, std::string> keys_;
};
