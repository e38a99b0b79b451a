#pragma once
// Attended reviewer sessions: an agent started on a log's worktree to review another session's
// work while the person watches. It carries nothing of the builder's session.
#include <map>
#include <string>
#include <string_view>

namespace Review {

inline constexpr std::string_view roleVariable = "QUILLMARSH_ROLE";  // carries a session's role
inline constexpr std::string_view role = "reviewer";

// `environment` without what belongs to the builder's session alone: its setup script and its
// run grant ("QUILLMARSH_SETUP", "PENNOAK_RUN_ID", "PENNOAK_RUN_TOKEN").
std::map<std::string, std::string> inherited(std::map<std::string, std::string> environment);

}
