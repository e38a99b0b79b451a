#pragma once
// The pieces every tool's probe shares, private to the probe files: the logins to ask, the shape of
// a tool that cannot be asked, one question as a job, the version question and the per-login jobs.
#include "QuillmarshCore/FirstRun/FirstRunAgentProbe.h"

namespace FirstRunProbe::Frame {

// The accounts of `cli`, in order; the default login alone when there are none.
std::vector<AgentAccount> loginsOf(AgentCLI cli, const std::vector<AgentAccount>& accounts);
// Not installed, with one unknown login per login and the executable kept.
FirstRun::Agent notInstalled(AgentCLI cli, const std::vector<AgentAccount>& logins,
                             const std::optional<AgentBinary>& binary, bool needsNode);
Job question(const Runner& run, const AgentAccount& account, const std::vector<std::string>& arguments,
             const std::optional<AgentBinary>& binary, const std::optional<std::filesystem::path>& directory);
// "--version" of the default login, asked alone; none unless it answered with status 0.
Answer version(const Runner& run, AgentCLI cli, const std::optional<AgentBinary>& binary,
               std::chrono::steady_clock::time_point deadline);
std::chrono::steady_clock::time_point deadlineAfter(double seconds);
// Three questions per login, logins in order; "mcp" questions run in `project`. For an unfinished
// login only the first is asked: the other two answer nothing at once and run nothing.
std::vector<Job> loginJobs(const Runner& run, const std::vector<AgentAccount>& logins,
                           const std::array<std::vector<std::string>, 3>& asked, const std::optional<AgentBinary>& binary,
                           const std::optional<std::filesystem::path>& project,
                           const std::function<bool(const AgentAccount&)>& unfinished);

}
