#pragma once
// Settings about the repositories on this machine: the folder of each board's repository and
// where worktrees go, for every board or for one board. The caller chooses the file; reading is
// all or nothing (anything that does not read gives the empty settings), and a save never replaces
// a file that does not read as settings: that file is moved aside first.
#include "Platform/Iso8601.h"
#include "Platform/Url.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>

struct RepoMap {
    std::map<std::string, std::string> paths;          // board slug to the folder of its repository
    std::optional<std::string> worktreeRoot;           // the root that serves every board without its own
    std::map<std::string, std::string> worktreeRoots;  // board slug to a root kept for that board
    bool operator==(const RepoMap&) const = default;

    // The folder `paths` gives for the key, as a folder URL.
    std::optional<Url> directory(const std::string& key) const;
    // Records the folder's path under the key; nothing removes the key.
    void set(const std::optional<Url>& folder, const std::string& key);
    // The key's own worktree folder, else the shared one.
    std::optional<Url> worktreeRootFor(const std::string& key) const;
    // With a key: that key's own folder (nothing removes it); without: the shared folder.
    void setWorktreeRoot(const std::optional<Url>& folder, const std::optional<std::string>& key);

    // The settings in the file; empty settings for a missing file or one that does not read whole.
    static RepoMap load(const std::filesystem::path& file);
    // Makes the folder, moves a file that does not read as settings aside (`Files::moveAside`),
    // then writes atomically, keys sorted. Throws std::system_error when a step
    // fails; the file that was there stays.
    void save(const std::filesystem::path& file, Date now = Iso8601::now()) const;

    Json::Value toJson() const;
    // Throws Json::DecodeError for anything but an object whose known members have their types.
    static RepoMap fromJson(const Json::Value& value);
};
