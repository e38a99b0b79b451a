/*
 * Builds the command line for one question to one login, runs a batch of questions on detached
 * threads under one deadline, and reads sign-in state from tool output or from Gemini CLI's files.
 * `command` prefixes "env" so that each child process sees only the login's configuration
 * variable, or none. `ask` hands workers an Answers block through a shared_ptr so that threads
 * outliving the call still have somewhere to write. The readers turn missing or malformed input
 * into empty results instead of errors, and `mayProbe` decides whether probing happens at all.
 */
#include "QuillmarshCore/Agents/FirstRunProbe.h"

#include "Platform/Files.h"
#include "Platform/Json.h"
#include "Platform/Json5.h"
#include "Platform/LenientFields.h"
#include "Platform/Text.h"
#include "QuillmarshCore/Agents/AgentAccounts.h"
#include "QuillmarshCore/Git/Paths.h"

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

namespace FirstRunProbe {
namespace {

bool containsCaseless(const std::string& text, std::string_view word) {
    // Only `text` is lowercased, so `word` must already be lowercase, as "api key" and "access
    // token" are.
    return Text::lowercased(text).find(word) != std::string::npos;
}

}

Command command(const AgentAccount& account, const std::vector<std::string>& arguments,
                const std::optional<std::string>& program) {
    std::string variable(account.cli.configVariable());
    Command line{"env", {}};
    auto environment = account.environment();
    // With a folder the variable is set for the child, as "VAR=/folder". Without one, "-u VAR"
    // removes it, so a value the workbench inherited cannot redirect a default login.
    if (auto folder = environment.find(variable); folder != environment.end()) {
        line.arguments.push_back(variable + "=" + folder->second);
    } else {
        line.arguments = {"-u", variable};
    }
    // `program`, when given, replaces the executable name, for example with a full path.
    line.arguments.push_back(program.value_or(std::string(account.cli.executable())));
    line.arguments.insert(line.arguments.end(), arguments.begin(), arguments.end());
    return line;
}

AuthStatus authStatus(const std::optional<GitHubCLI::Output>& output) {
    if (!output) return {};
    auto json = Json::tryParse(output->stdout);
    if (!json || !json->is_object()) return {};
    auto loggedIn = JsonFields::find(*json, "loggedIn");
    // A missing or non-Boolean "loggedIn" empties the whole status, even when an email is present.
    if (!loggedIn || !loggedIn->is_boolean()) return {};
    AuthStatus status{loggedIn->get<bool>(), JsonFields::text(*json, "authMethod"), JsonFields::text(*json, "email"),
                      JsonFields::text(*json, "subscriptionType")};
    // An empty plan string counts as none. When signed out the plan is dropped, but method and
    // email are kept.
    if (status.plan && status.plan->empty()) status.plan.reset();
    if (!*status.loggedIn) status.plan.reset();
    return status;
}

LoginStatus codexLoginStatus(const std::optional<GitHubCLI::Output>& output) {
    if (!output) return {};
    for (auto& piece : Text::nonEmptyPieces(output->stdout + "\n" + output->stderr, "\n")) {
        auto line = Text::trimmed(piece);
        if (line.starts_with("Not logged in")) return {false, std::nullopt};
        if (!line.starts_with("Logged in")) continue;
        // `head` is the text before " - ", or the whole line when there is none. Methods are
        // matched only in `head`, so text after the dash cannot change the method. "ChatGPT" is
        // matched with case; the other two are matched without.
        auto head = line.substr(0, line.find(" - "));
        std::optional<std::string> method;
        if (head.find("ChatGPT") != std::string::npos)
            method = "chatgpt";
        else if (containsCaseless(head, "api key"))
            method = "apiKey";
        else if (containsCaseless(head, "access token"))
            method = "accessToken";
        // A "Logged in" line with a non-zero exit keeps its method but leaves loggedIn unknown.
        return {output->status == 0 ? std::optional<bool>(true) : std::nullopt, method};
    }
    return {};
}

std::string geminiFolder(const AgentAccount& account, const std::string& home) {
    auto base = account.configDir.value_or(home);
    while (base.size() > 1 && base.ends_with('/')) base.pop_back();
    return base + "/.gemini";
}

std::optional<std::string> geminiSelectedType(const std::optional<std::string>& bytes) {
    if (!bytes) return std::nullopt;
    auto json = Json5::parse(*bytes);
    if (!json || !json->is_object()) return std::nullopt;
    auto security = JsonFields::find(*json, "security");
    auto auth = security ? JsonFields::find(*security, "auth") : nullptr;
    // Any missing level of "security" or "auth" gives none.
    return auth ? JsonFields::text(*auth, "selectedType") : std::nullopt;
}

SignIn geminiSignIn(const AgentAccount& account, const std::string& home, bool shellKey) {
    auto folder = geminiFolder(account, home);
    std::error_code error;
    // The credentials file only has to exist; it is not read. The error_code overload of `exists`
    // returns false on failure, so the check falls through to the settings.
    if (std::filesystem::exists(folder + "/oauth_creds.json", error)) return {true, "oauth-personal"};
    std::optional<std::string> settings;
    if (auto bytes = Files::read(folder + "/settings.json", 16 * Files::MiB)) settings = std::move(*bytes);
    auto type = geminiSelectedType(settings);
    // A selected type outside geminiSignedInTypes does not count, and the shell key decides
    // instead.
    if (type && std::ranges::find(geminiSignedInTypes, *type) != geminiSignedInTypes.end()) return {true, *type};
    if (shellKey) return {true, std::string(shellKeyMethod)};
    return {false, std::nullopt};
}


// ---- The frame -----------------------------------------------------------------------------------

std::optional<std::string> readWholeFile(const std::filesystem::path& path) {
    auto bytes = Files::read(path, 16 * Files::MiB);
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

Runner live(const std::string& path, double timeout) { return RunnerTool::live(path, timeout); }

namespace {

// Shared by the workers of one `ask`. It outlives the call: a worker still running a job at the
// deadline stores its late answer here, where nobody reads it any more.
struct Answers {
    // Guards `next`, `working` and `results`; `idle` is signalled whenever a worker finishes.
    std::mutex lock;
    std::condition_variable idle;
    // The index of the next job to hand out. Workers claim jobs in list order.
    std::size_t next = 0;
    // The number of workers started and not yet finished; `ask` stops waiting when it reaches
    // zero.
    int working = 0;
    std::vector<Answer> results;
};

}

std::vector<Answer> ask(const std::vector<Job>& jobs, int parallel, std::chrono::steady_clock::time_point deadline) {
    using Clock = std::chrono::steady_clock;
    auto answers = std::make_shared<Answers>();
    answers->results.resize(jobs.size());
    // With no jobs, or a deadline already passed, every answer is absent and no thread starts.
    if (jobs.empty() || Clock::now() >= deadline) return answers->results;
    // The jobs are copied into shared storage so that detached workers can still call them after
    // the caller's vector is gone.
    auto list = std::make_shared<const std::vector<Job>>(jobs);
    // The worker count is clamped between 1 and the job count: 3 jobs with `parallel` 4 give 3
    // workers, and `parallel` 0 gives 1.
    int workers = std::max(1, std::min(static_cast<int>(jobs.size()), parallel));
    for (int i = 0; i < workers; ++i) {
        {
            std::lock_guard hold(answers->lock);
            // The count rises before the thread starts, so the wait cannot see zero before a
            // started worker has finished.
            ++answers->working;
        }
        auto work = [answers, list, deadline] {
            // The deadline is checked before each job is claimed, so a job not started by then
            // never starts.
            while (Clock::now() < deadline) {
                std::size_t index;
                {
                    std::lock_guard hold(answers->lock);
                    if (answers->next >= list->size()) break;
                    index = answers->next++;
                }
                // The job runs outside the lock, so other workers can claim and store answers in
                // the meantime.
                auto answer = (*list)[index]();
                std::lock_guard hold(answers->lock);
                answers->results[index] = std::move(answer);
            }
            std::lock_guard hold(answers->lock);
            --answers->working;
            answers->idle.notify_all();
        };
        try {
            std::thread(work).detach();
        } catch (const std::system_error&) {
            // No thread to be had: the workers already started take the jobs on.
            std::lock_guard hold(answers->lock);
            // This undoes the count for the thread that never started. If no thread starts,
            // `working` returns to 0 and every answer stays absent.
            --answers->working;
        }
    }
    std::unique_lock hold(answers->lock);
    answers->idle.wait_until(hold, deadline, [&] { return answers->working == 0; });
    // The copy is made while the lock is held, so a late answer stored after the deadline cannot
    // race with it.
    return answers->results;
}

bool isUnfinished(const AgentAccount& account) {
    // A login without a folder, or with an empty one, is a default login and is never unfinished.
    if (!account.configDir || account.configDir->empty()) return false;
    return AgentAccounts::folderState(account.cli, *account.configDir) == AgentAccounts::FolderState::unfinished;
}

AgentAccount defaultAccount(AgentCLI cli) {
    return {cli, std::string(cli.executable()), std::nullopt, std::nullopt};
}


std::filesystem::path configFile(const AgentAccount& account, const std::string& home) {
    // An empty folder is treated like no folder and falls back to `home`.
    auto base = account.configDir && !account.configDir->empty() ? *account.configDir : home;
    return std::filesystem::path(base) / ".claude.json";
}

std::optional<bool> userScopeServer(const std::optional<std::string>& bytes) {
    if (!bytes) return std::nullopt;
    auto json = Json::tryParse(*bytes);
    if (!json || !json->is_object()) return std::nullopt;
    auto servers = JsonFields::find(*json, "mcpServers");
    // A readable object without an "mcpServers" object gives false, not none.
    if (!servers || !servers->is_object()) return false;
    return servers->contains(std::string(serverName));
}

bool mayProbe(bool isSample, bool hasHost, const std::vector<std::string>& arguments) {
    static const std::set<std::string, std::less<>> offline{"--sample", "--snapshot", "--selftest", "--selftest-app",
                                                            "--hook-settings"};
    if (!hasHost || isSample) return false;
    // Each argument is matched exactly against `offline`, so any one of those flags turns probing
    // off.
    return std::none_of(arguments.begin(), arguments.end(), [](const std::string& a) { return offline.contains(a); });
}

}
