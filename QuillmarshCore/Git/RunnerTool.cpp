/*
 * Each login-shell query follows one path. A small printf script goes through runLoginShell, which
 * runs the inherited SHELL, or /bin/zsh, with -ilc by way of execute. markedText then cuts the
 * answer out from between an opening marker and the end marker, so whatever the profile prints
 * around it is ignored. Inherited values are consulted first and the shell's answer is merged with
 * them. execute wraps Process::run with the time limit, grace period, new session and extra output
 * time; it turns a start failure into nothing and a timeout into status -1. live binds a PATH and
 * fixed variables into a Runner that locates each program before executing it.
 */
#include "QuillmarshCore/Git/RunnerTool.h"

#include "Platform/Process.h"
#include "Platform/Text.h"

#include <cmath>
#include <pwd.h>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace RunnerTool {
namespace {

// Every script ends its answer with this marker; each query has its own opening marker.
constexpr std::string_view endMarker = "__QM_END__";

// A program that ended in time may leave something running in the background that holds its
// output open; that output is read this much longer.
constexpr double outputAfterExit = 30;
// Seconds between SIGTERM and SIGKILL once the time limit has passed; passed as Process's grace.
constexpr double graceAfterTerminate = 3;

// Names are pasted into the shell script unquoted, so only upper-case letters, digits and "_" are
// allowed; an empty name is rejected.
bool isValidName(const std::string& name) {
    if (name.empty()) return false;
    for (char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

std::optional<std::string> inheritedValue(const Environment& inherited, const std::string& name) {
    auto found = inherited.find(name);
    if (found == inherited.end()) return std::nullopt;
    return found->second;
}

std::string homeFolder(const Environment& inherited) {
    // Any inherited HOME wins, even an empty or relative one, unlike Paths::home.
    if (auto home = inheritedValue(inherited, "HOME")) return *home;
    std::vector<char> buffer(16384);
    passwd entry{}, *result = nullptr;
    // A password entry larger than the 16384-byte buffer makes getpwuid_r fail, and the result is
    // then "/".
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_dir)
        return result->pw_dir;
    return "/";
}

// Standard output of the login shell (inherited SHELL, else /bin/zsh) running `script` as a login,
// interactive shell; nothing when there is no such executable or it did not start. Its status is
// never looked at, and a run that timed out is still read: only the markers count.
std::optional<std::string> runLoginShell(const std::string& script, const Environment& inherited, double timeout) {
    // An empty SHELL counts as absent.
    auto shell = inheritedValue(inherited, "SHELL").value_or("");
    if (shell.empty()) shell = "/bin/zsh";
    if (!isExecutableFile(shell)) return std::nullopt;
    // -i and -l make the shell read the person's profile files before -c runs the script.
    auto output = execute(shell, {"-ilc", script}, std::nullopt, inherited, timeout);
    if (!output) return std::nullopt;
    return output->stdout;
}

// What lies between the first `opening` marker and the first end marker after it.
std::optional<std::string> markedText(const std::optional<std::string>& output, std::string_view opening) {
    if (!output) return std::nullopt;
    auto open = output->find(opening);
    if (open == std::string::npos) return std::nullopt;
    auto start = open + opening.size();
    auto end = output->find(endMarker, start);
    // Output cut off before the end marker gives nothing, so a partial answer is never used.
    // Example: "motd\n__QM_PATH__/a:/b__QM_END__\n" with opening "__QM_PATH__" gives "/a:/b".
    if (end == std::string::npos) return std::nullopt;
    return output->substr(start, end - start);
}

std::string joinedUniqueAbsolute(const std::vector<std::string>& entries) {
    std::set<std::string> seen;
    std::string joined;
    for (const auto& entry : entries) {
        // Relative and repeated entries are dropped, and the first place of each entry is kept:
        // ["/a", "rel", "/a", "/b"] gives "/a:/b".
        if (!entry.starts_with('/') || !seen.insert(entry).second) continue;
        if (!joined.empty()) joined += ':';
        joined += entry;
    }
    return joined;
}

}

bool isExecutableFile(const std::filesystem::path& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::filesystem::path> locate(const std::string& name, const std::string& path,
                                            const std::function<bool(const std::filesystem::path&)>& isExecutable) {
    // A name holding a slash is never searched for on the PATH.
    if (name.find('/') != std::string::npos) {
        if (isExecutable(name)) return std::filesystem::path(name);
        return std::nullopt;
    }
    for (const auto& folder : Text::nonEmptyPieces(path, ":")) {
        if (!folder.starts_with('/')) continue;
        std::filesystem::path candidate = folder + "/" + name;
        if (isExecutable(candidate)) return candidate;
    }
    return std::nullopt;
}

std::string loginPath(const Environment& inherited, double timeout) {
    auto home = homeFolder(inherited);
    // The shell expands $PATH itself; the leading newline starts the marker on a line of its own
    // after any profile output.
    auto output = runLoginShell("printf '\\n__QM_PATH__%s__QM_END__\\n' \"$PATH\"", inherited, timeout);
    std::vector<std::string> entries;
    // When the shell gives no readable answer, the list starts with the inherited entries.
    if (auto marked = markedText(output, "__QM_PATH__")) entries = Text::nonEmptyPieces(*marked, ":");
    for (auto& entry : Text::nonEmptyPieces(inheritedValue(inherited, "PATH").value_or(""), ":"))
        entries.push_back(std::move(entry));
    // The fixed folders come last, so the earlier sources win; being absolute, they also keep the
    // result from being empty.
    for (auto folder : {std::string("/opt/homebrew/bin"), std::string("/usr/local/bin"), home + "/.local/bin",
                        home + "/.claude/local", home + "/bin", std::string("/usr/bin"), std::string("/bin"),
                        std::string("/usr/sbin"), std::string("/sbin")})
        entries.push_back(folder);
    return joinedUniqueAbsolute(entries);
}

std::optional<std::set<std::string>> loginShellSets(const std::vector<std::string>& names, const Environment& inherited,
                                                    double timeout) {
    std::vector<std::string> asked;
    std::set<std::string> preset;
    for (const auto& name : names) {
        // An invalid name is neither asked about nor counted as inherited.
        if (!isValidName(name)) continue;
        asked.push_back(name);
        if (!inheritedValue(inherited, name).value_or("").empty()) preset.insert(name);
    }
    std::string script = "printf '\\n__QM_VARS__\\n';";
    // For FOO this adds ` [ -n "${FOO}" ] && printf '__QM_SET__%s\n' FOO;`, which prints a line
    // only when FOO is set to a non-empty value.
    for (const auto& name : asked) script += " [ -n \"${" + name + "}\" ] && printf '__QM_SET__%s\\n' " + name + ";";
    script += " printf '__QM_END__\\n'";
    auto marked = markedText(runLoginShell(script, inherited, timeout), "__QM_VARS__");
    // Without a readable answer only the inherited names are known, and an empty set would wrongly
    // claim that the shell said none is set.
    if (!marked) {
        if (preset.empty()) return std::nullopt;
        return preset;
    }
    std::set<std::string> set = preset;
    std::set<std::string> askedSet(asked.begin(), asked.end());
    for (const auto& line : Text::nonEmptyPieces(*marked, "\n")) {
        constexpr std::string_view prefix = "__QM_SET__";
        if (!line.starts_with(prefix)) continue;
        auto name = line.substr(prefix.size());
        // Only asked names are accepted, so a profile line that happens to start with the prefix
        // cannot add some other name.
        if (askedSet.contains(name)) set.insert(name);
    }
    return set;
}

LoginShellAnswer loginShellAnswer(const std::string& name, const Environment& inherited, double timeout) {
    using Kind = LoginShellAnswer::Kind;
    if (!isValidName(name)) return {Kind::unknown, ""};
    auto value = inheritedValue(inherited, name);
    // An inherited empty value does not count; the shell is asked instead.
    if (value && !value->empty()) return {Kind::value, *value};
    auto output = runLoginShell("printf '\\n__QM_VAL__%s__QM_END__\\n' \"${" + name + "}\"", inherited, timeout);
    auto marked = markedText(output, "__QM_VAL__");
    if (!marked) return {Kind::unknown, ""};
    // An empty answer cannot tell unset from empty, so both are `unset`.
    if (marked->empty()) return {Kind::unset, ""};
    return {Kind::value, *marked};
}

std::optional<std::string> loginShellValue(const std::string& name, const Environment& inherited, double timeout) {
    auto answer = loginShellAnswer(name, inherited, timeout);
    if (answer.kind != LoginShellAnswer::Kind::value) return std::nullopt;
    return answer.text;
}

Runner live(const std::string& path, double timeout) {
    return [path, timeout](const std::string& program, const std::vector<std::string>& arguments,
                           const std::optional<std::filesystem::path>& directory) -> std::optional<GitHubCLI::Output> {
        // The default test, isExecutableFile, decides whether a candidate counts.
        auto located = locate(program, path);
        if (!located) return std::nullopt;
        auto environment = Process::currentEnvironment();
        // These values replace any inherited ones of the same names.
        for (auto& [name, value] : Environment{{"PATH", path},
                                               {"GH_PROMPT_DISABLED", "1"},
                                               {"GH_NO_UPDATE_NOTIFIER", "1"},
                                               {"GIT_TERMINAL_PROMPT", "0"},
                                               {"NO_COLOR", "1"},
                                               {"CI", "1"}})
            environment[name] = value;
        return execute(*located, arguments, directory, environment, timeout);
    };
}

std::optional<GitHubCLI::Output> execute(const std::filesystem::path& executable,
                                         const std::vector<std::string>& arguments,
                                         const std::optional<std::filesystem::path>& directory,
                                         const Environment& environment, double timeout,
                                         const std::optional<std::string>& input) {
    Process::Options options;
    options.executable = executable;
    options.arguments = arguments;
    options.directory = directory;
    options.environment = environment;
    if (input) {
        options.standardInput = Process::Stream::pipe;
        options.input = *input;
    }
    options.timeLimit = Process::Seconds(timeout);
    options.grace = Process::Seconds(graceAfterTerminate);
    // A session of its own makes the program lead its own process group, so the timeout signals
    // reach whatever it started as well.
    options.newSession = true;
    options.outputAfterExit = Process::Seconds(outputAfterExit);
    Process::Result result;
    try {
        result = Process::run(options);
    } catch (const std::system_error&) { return std::nullopt; } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
    // Invalid UTF-8 is replaced here, so both streams are always valid text.
    GitHubCLI::Output output{result.status, Text::repairedUtf8(result.output), Text::repairedUtf8(result.error)};
    if (result.timedOut) {
        output.status = -1;
        // Standard output is kept, and the seconds are truncated: a timeout of 12.9 reads "It
        // didn't answer in 12 seconds.".
        output.stderr =
            "It didn't answer in " + std::to_string(static_cast<long long>(std::trunc(timeout))) + " seconds.";
    }
    return output;
}

}
