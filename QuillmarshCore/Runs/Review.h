#pragma once
// Attended reviewer sessions: an agent started on a log's worktree to review another session's
// work while the person watches. It has its own role, brief and launch plan, and carries nothing
// of the builder's session: no setup script, no run grant, no agent session.
#include "PennoakCore/Models/ItemDetail.h"
#include "QuillmarshCore/Launch/Launch.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Review {

using Environment = std::map<std::string, std::string>;

inline constexpr std::string_view roleVariable = "QUILLMARSH_ROLE";  // carries a session's role
inline constexpr std::string_view role = "reviewer";

// What the reviewer's brief says of the worktree.
struct Facts {
    std::optional<std::string> branch;       // the branch under review
    std::optional<std::string> base;         // what it is compared against
    std::optional<std::int64_t> port;        // the builder's JOB_PORT
    bool hasHarness = false;                 // ".pennoak/harness" is a folder
    bool hasReviewFile = false;              // it holds "review.md"
    std::vector<std::string> verdicts;       // the harness file's verdict words, in its order
    std::optional<std::string> pullRequest;  // as text to show
    int earlier = 0;                         // reviews of this work in this worktree before this one

    bool operator==(const Facts&) const = default;

    // The port is JOB_PORT read whole as a decimal number; a missing or unreadable harness gives
    // no harness facts. Never fails.
    static Facts read(const std::filesystem::path& worktree, std::optional<std::string> branch,
                      std::optional<std::string> base, const Environment& environment,
                      std::optional<std::string> pullRequest, int earlier);
};

// The reviewer's brief, ending with a line feed.
std::string brief(const Pennoak::ItemDetail& detail, const Facts& facts);

// The launch of a reviewer in `directory`, its files in `sessionDirectory`, from the environment
// the terminal would inherit. Pure: it writes nothing.
LaunchPlan plan(const Pennoak::ItemDetail& detail, const std::filesystem::path& directory,
                const std::filesystem::path& sessionDirectory, const Environment& environment, std::string_view agent,
                const Facts& facts);

// `environment` without what belongs to the builder's session alone: its setup script and its
// run grant ("QUILLMARSH_SETUP", "PENNOAK_RUN_ID", "PENNOAK_RUN_TOKEN").
Environment inherited(Environment environment);

// The entries of the plan's environment missing from `inherited(environment)` or different there.
Environment overrides(const Environment& environment, const LaunchPlan& plan);

}
