#pragma once
// The facts of a worktree now, against which a gate's last record is judged: the current commit,
// the tree fingerprint, the paths changed on the branch and the commit origin has for the branch.
// The fingerprint is one shell pipeline, run here and by the gate script when each gate starts,
// so the two values compare; its output follows the commit and the size and modification time of
// every changed and untracked file. Reading never fails: what git can't give stays absent.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct GateWorld {
    std::optional<std::string> head;                  // the full hash of the current commit
    std::optional<std::string> tree;                  // the tree fingerprint now
    std::optional<std::vector<std::string>> changed;  // changed since the merge base, untracked included; sorted
    std::optional<std::string> pushed;                // the commit of origin's branch of the same name

    bool operator==(const GateWorld&) const = default;

    // The pipeline: the commit, the changed files' status, and "path size mtime" lines of the
    // changed and untracked files, summed by cksum into "<crc>-<bytes>". GNU stat's -c form: BSD's
    // -f means another thing on Linux.
    static constexpr std::string_view fingerprint =
        "{ git rev-parse HEAD; git diff HEAD --name-status; "
        "git diff HEAD --name-only -z | xargs -0 stat -c '%n %s %Y'; "
        "git ls-files --others --exclude-standard -z | xargs -0 stat -c '%n %s %Y'; } 2>/dev/null "
        "| cksum | tr -s ' \\t' '-'";

    // All four absent when the folder has no commit or is no repository. Blocks while git runs.
    static GateWorld read(const std::filesystem::path& in, const std::optional<std::string>& base,
                          const std::optional<std::string>& branch);
    // The fingerprint of the worktree now; nothing when the pipeline fails or prints anything but
    // 1 to 64 digits and "-".
    static std::optional<std::string> runFingerprint(const std::filesystem::path& in);
};
