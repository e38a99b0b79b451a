#pragma once
// GitHub repositories named by their slug, "owner/name", as a remote address writes them. The one
// rule that tells a GitHub remote from any other: detection and cloning both ask it.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace GitHubRepository {

// The public GitHub site's host; the same name with "www." or another label in front is another host.
inline constexpr std::string_view host = "github.com";

// The owner/name of an address on the GitHub host ("https://…/o/n.git", "ssh://git@…:22/o/n",
// "git@…:o/n.git"), in the address's letter case; nothing for any other address. Credentials in
// front of the host never reach the answer.
std::optional<std::string> slug(std::string_view address);

// The slug of the folder's "origin": its push address when that is on GitHub, else its fetch
// address. Nothing when there is no such remote or git fails. Never throws. (Not an overload of
// `slug`: a text would convert to both.)
std::optional<std::string> slugIn(const std::filesystem::path& folder);

}
