#pragma once
// Where a repository's origin points, and whether a sandboxed build can push there: a folder on
// this machine and GitHub are reachable from inside the sandbox, any other host is not.
#include "Platform/EnumWords.h"
#include "Platform/JsonFwd.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace Unattended {

struct Remote {
    enum class Kind { local, other, github, none };  // stored as "local", "other", "github", "none"

    Kind kind = Kind::none;
    // local: the folder's standardized absolute path; other: the host in lower case, or the whole
    // remote text when no host could be found in it; empty for github and none.
    std::string text;

    static Remote local(std::string path) { return {Kind::local, std::move(path)}; }
    static Remote other(std::string host) { return {Kind::other, std::move(host)}; }
    static Remote github() { return {Kind::github, {}}; }
    static Remote none() { return {}; }

    bool operator==(const Remote&) const = default;

    bool reachable() const { return kind == Kind::local || kind == Kind::github; }

    // A remote address as git prints it; `repository` anchors "./" and "../" paths. Only the exact
    // GitHub host counts as GitHub (a port or a user in front is no matter; another label is).
    static Remote classify(std::string_view remote, const std::filesystem::path& repository);
    // The push address of the folder's "origin"; none when git cannot give one. Runs git.
    static Remote read(const std::filesystem::path& repository);
};

}

template <>
struct EnumWords<Unattended::Remote::Kind> {
    using Kind = Unattended::Remote::Kind;
    static constexpr std::pair<Kind, std::string_view> cases[] = {
        {Kind::local, "local"},
        {Kind::other, "other"},
        {Kind::github, "github"},
        {Kind::none, "none"},
    };
    static constexpr Kind unknown = Kind::none;
};
