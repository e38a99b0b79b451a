/*
 * Finds the repository's hooks folder and which standard hooks it holds, and supplies the two
 * shell scripts written into the session's own hooks folder. Both scripts read "chain" beside
 * themselves to find the repository's folder, so the path from repositoryHooks belongs there. The
 * guard also reads "protected", and without it refuses every push.
 */
#include "QuillmarshCore/Unattended/UnattendedHooks.h"

#include "Platform/Text.h"
#include "QuillmarshCore/Git/Git.h"
#include "QuillmarshCore/Git/Paths.h"

#include <unistd.h>

namespace Unattended {

const std::vector<std::string> standardHooks{
    "applypatch-msg",   "pre-applypatch",     "post-applypatch",   "pre-commit",
    "pre-merge-commit", "prepare-commit-msg", "commit-msg",        "post-commit",
    "pre-rebase",       "post-checkout",      "post-merge",        "pre-push",
    "pre-auto-gc",      "post-rewrite",       "post-index-change", "reference-transaction",
};

std::optional<std::filesystem::path> repositoryHooks(const std::filesystem::path& folder) {
    std::string answer;
    try {
        // Git may answer relative to `folder` (such as ".git/hooks") or with an absolute path.
        answer = Text::trimmedNewlines(Git::run({"rev-parse", "--git-path", "hooks"}, folder, {}));
    } catch (...) {  // git missing or failing: the build keeps the guard alone
        return std::nullopt;
    }
    if (answer.empty()) return std::nullopt;
    if (answer.front() == '/') return std::filesystem::path(answer);
    auto joined = folder / answer;
    // A relative answer joined to an absolute folder is standardized. Otherwise it is only
    // normalized lexically.
    if (joined.is_absolute()) return std::filesystem::path(Paths::standardized(joined.string()));
    return joined.lexically_normal();
}

std::vector<std::string> hooksPresent(const std::optional<std::filesystem::path>& folder) {
    std::vector<std::string> names;
    if (!folder) return names;
    for (const auto& name : standardHooks) {
        auto file = *folder / name;
        std::error_code error;
        // The error_code overload makes an unreadable path count as absent instead of throwing.
        // The file must also be executable by this process.
        if (std::filesystem::is_regular_file(file, error) && ::access(file.c_str(), X_OK) == 0) names.push_back(name);
    }
    return names;
}

std::string_view prePush() {
    // Standard input is read whole into refs first because it can be read only once. Every remote
    // ref is checked against refs/heads/<name>, and then the same lines are piped to the
    // repository's pre-push, whose exit status is passed back.
    static const std::string text = R"sh(#!/bin/sh
# Quillmarsh: an unattended build never pushes to the branches listed in
# the file "protected" beside this one. A guard, not a wall: git push
# --no-verify skips it.
here=$(dirname "$0")
if [ ! -r "$here/protected" ]; then
  echo "quillmarsh: the push guard cannot read its list of branches, so nothing is pushed" >&2
  exit 1
fi
refs=$(cat)
while read -r lref lsha rref rsha; do
  while IFS= read -r name; do
    if [ -n "$name" ] && [ "$rref" = "refs/heads/$name" ]; then
      printf 'quillmarsh: pushing to %s is not allowed in an unattended build\n' "$name" >&2
      exit 1
    fi
  done < "$here/protected"
done <<QUILLMARSH_REFS
$refs
QUILLMARSH_REFS
next="$(cat "$here/chain" 2>/dev/null)/pre-push"
if [ -x "$next" ]; then
  printf '%s\n' "$refs" | "$next" "$@"
  exit $?
fi
exit 0
)sh";
    return text;
}

std::string_view passOn() {
    // exec lets the repository's hook of the same basename take over arguments, input and exit
    // status. A missing or non-executable hook counts as success.
    static const std::string text = R"sh(#!/bin/sh
# Quillmarsh: this terminal has a hooks folder of its own, for the
# pre-push guard. This hands the hook on to the repository's.
here=$(dirname "$0")
next="$(cat "$here/chain" 2>/dev/null)/$(basename "$0")"
if [ -x "$next" ]; then exec "$next" "$@"; fi
exit 0
)sh";
    return text;
}

}
