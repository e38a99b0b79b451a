#pragma once
// What a clone fetches: the address handed to git, the GitHub owner/name when the address is a
// GitHub repository, and the name of the folder the clone gets. Typed text becomes a source here
// or is refused; only the five transports git can use without running anything of the address's
// choosing ("https", "http", "ssh", "git", "file") and scp-like "user@host:path" addresses pass, so
// no typed text reaches git as an option or as a transport helper ("ext::", "fd::"), and no user,
// host or port starting with "-" reaches ssh, where it would read as an option. Pure: no files,
// no processes, no clock.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace RepoClone {

// "https://" + the GitHub host + "/": clone addresses are built on it, and an owner/name is valid
// when the GitHub slug rule accepts it behind this prefix.
std::string gitHubWebPrefix();

struct Source {
    std::string url;                  // handed to git's clone command
    std::optional<std::string> slug;  // GitHub "owner/name", normalised; none for other addresses
    std::string name;                 // the clone's folder inside the chosen parent
    bool operator==(const Source&) const = default;

    // The source of a GitHub owner/name; nothing when it isn't one.
    static std::optional<Source> fromSlug(std::string_view slug);

    // The slug, or else the address with its credentials hidden: how sentences name a source.
    std::string title() const;
};

// A bare GitHub "owner/name": no ":", exactly one "/", accepted by the slug rule.
bool isOwnerAndName(std::string_view text);

// What a person typed into the clone dialog, or nothing when it can't be cloned.
std::optional<Source> source(std::string_view typed);

// The folder name an address gives: its last path piece without ".git", made only of ASCII letters,
// digits, "-", "_" and "." (1 to 100 of them, not "." or "..", not starting with "-").
std::optional<std::string> folderName(std::string_view address);

// The first of a board's linked repositories that is a GitHub owner/name, as a source.
std::optional<Source> suggested(const std::optional<std::vector<std::string>>& boardRepos);

}

template <>
struct std::hash<RepoClone::Source> {
    std::size_t operator()(const RepoClone::Source& source) const noexcept;
};
