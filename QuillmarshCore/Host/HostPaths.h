#pragma once
// The names inside the session host's private directory.
#include <filesystem>

struct HostPaths {
    std::filesystem::path directory;

    explicit HostPaths(std::filesystem::path directory) : directory(std::move(directory)) {}
    // The subfolder "host" of an application's support folder.
    static HostPaths support(const std::filesystem::path& supportFolder) { return HostPaths(supportFolder / "host"); }

    std::filesystem::path socket() const { return directory / "host.sock"; }  // the listening socket
    std::filesystem::path lock() const { return directory / "host.lock"; }    // held by the running host
    std::filesystem::path log() const { return directory / "host.log"; }      // a launched host's output

    bool operator==(const HostPaths&) const = default;
};
