/*
 * Runs git as a child process through Process and turns a non-zero exit into Failure. `run` adds a
 * quiet environment plus the caller's overrides, shares standard input, has no time limit and
 * repairs its output to UTF-8. `runData` returns raw bytes, can feed input and is stopped after a
 * time limit. `fetchOrigin` uses its own settings with every stream discarded. The small questions
 * below build on `run` and `runData`, and most turn failures into fallbacks.
 */
#include "QuillmarshCore/Git/Git.h"

#include "Platform/Process.h"
#include "Platform/Text.h"

#include <cmath>

namespace Git {
namespace {

std::string describe(const std::string& command, std::int32_t status, const std::string& message) {
    // Git's own error text is preferred; the generic sentence only covers a silent failure.
    if (!message.empty()) return message;
    return "git " + command + " failed (" + std::to_string(status) + ").";
}

std::string commandOf(const std::vector<std::string>& arguments) {
    // The first argument serves as the command name; with no arguments it is empty.
    return arguments.empty() ? std::string() : arguments.front();
}

Process::Options gitOptions(const std::vector<std::string>& arguments, const std::filesystem::path& in) {
    // The git that runs is the first on the child's PATH, found as /usr/bin/env git would find it,
    // without starting env first.
    Process::Options options;
    options.executable = "git";
    // Searches the PATH for "git".
    options.searchPath = true;
    options.arguments = arguments;
    options.directory = in;
    return options;
}

// No credential prompt can hang a call, and read-only questions take no optional locks.
Process::Environment quietEnvironment() {
    auto environment = Process::currentEnvironment();
    environment["GIT_TERMINAL_PROMPT"] = "0";
    environment["GIT_OPTIONAL_LOCKS"] = "0";
    return environment;
}

Failure failure(const std::vector<std::string>& arguments, const Process::Result& result) {
    // Git's stderr may not be valid UTF-8, so it is repaired before it becomes the message.
    return Failure(commandOf(arguments), result.status, Text::trimmed(Text::repairedUtf8(result.error)));
}

// How long a stopped child may take to end before it is killed.
constexpr Process::Seconds stopGrace{2};

}

Failure::Failure(std::string command, std::int32_t status, std::string message)
    : std::runtime_error(describe(command, status, message)), command(std::move(command)), status(status),
      message(std::move(message)) {}

std::string run(const std::vector<std::string>& arguments, const std::filesystem::path& in,
                const Environment& environment) {
    auto options = gitOptions(arguments, in);
    auto childEnvironment = quietEnvironment();
    // The caller's entries override the quiet defaults, e.g. GitDiff::patch adds
    // GIT_LITERAL_PATHSPECS.
    for (const auto& [name, value] : environment) childEnvironment[name] = value;
    options.environment = std::move(childEnvironment);
    options.standardInput = Process::Stream::inherit;
    auto result = Process::run(options);
    if (result.status != 0) throw failure(arguments, result);
    // `run` returns repaired text, while `runData` hands back git's bytes untouched.
    return Text::repairedUtf8(result.output);
}

std::string runData(const std::vector<std::string>& arguments, const std::filesystem::path& in,
                    const std::optional<std::string>& input, double timeout) {
    auto options = gitOptions(arguments, in);
    // No caller overrides exist on this path; only the quiet defaults apply.
    options.environment = quietEnvironment();
    if (input) {
        options.standardInput = Process::Stream::pipe;
        options.input = *input;
    }
    options.timeLimit = Process::Seconds(timeout);
    options.grace = stopGrace;
    auto result = Process::run(options);
    if (result.timedOut) {
        // Builds the whole seconds for the message. 2.9 gives 2, while NaN, infinity and negatives
        // give 0. Values at or above 9.2e18 also give 0, so the cast never overflows long long.
        double whole = std::isfinite(timeout) ? std::trunc(std::max(timeout, 0.0)) : 0;
        auto seconds = whole < 9.2e18 ? static_cast<long long>(whole) : 0LL;
        throw Failure(commandOf(arguments), -1,
                      "git " + commandOf(arguments) + " didn't answer in " + std::to_string(seconds) + " seconds.");
    }
    if (result.status != 0) throw failure(arguments, result);
    return std::move(result.output);
}

std::optional<bool> fetchOrigin(const std::filesystem::path& in, double timeout) {
    try {
        // An unset origin URL makes git exit non-zero and an empty one trims to nothing; both mean
        // there is no origin to fetch.
        if (Text::trimmed(run({"config", "--get", "remote.origin.url"}, in)).empty()) return std::nullopt;
    } catch (const std::exception&) { return std::nullopt; }
    auto options =
        gitOptions({"-c", "gc.auto=0", "-c", "maintenance.auto=false", "fetch", "--quiet", "--no-tags", "origin"}, in);
    auto environment = Process::currentEnvironment();
    environment["GIT_TERMINAL_PROMPT"] = "0";
    options.environment = std::move(environment);
    // All three streams are discarded, so the fetch never prompts and its progress never mixes
    // with this process's output.
    options.standardInput = Process::Stream::null;
    options.standardOutput = Process::Stream::null;
    options.standardError = Process::Stream::null;
    options.timeLimit = Process::Seconds(timeout);
    options.grace = stopGrace;
    try {
        auto result = Process::run(options);
        // A timeout or failure is false, unlike a missing origin, which is nothing.
        return !result.timedOut && result.status == 0;
    } catch (const std::exception&) { return false; }
}

bool isRepository(const std::filesystem::path& directory) {
    try {
        // Any failure, including git not starting, counts as not a repository.
        run({"rev-parse", "--is-inside-work-tree"}, directory);
        return true;
    } catch (const std::exception&) { return false; }
}

std::set<std::string> tracked(const std::vector<std::string>& paths, const std::filesystem::path& in) {
    if (paths.empty()) return {};
    std::vector<std::string> arguments = {"ls-files", "-z", "--"};
    // The literal magic keeps wildcards in a name from matching other files.
    for (const auto& path : paths) arguments.push_back(":(literal)" + path);
    // Given 60 seconds; git's NUL-separated output is split and empty pieces dropped.
    auto listed = Text::nonEmptyPieces(runData(arguments, in, std::nullopt, 60), std::string_view("\0", 1));
    return {listed.begin(), listed.end()};
}

std::filesystem::path gitDirectory(const std::filesystem::path& in) {
    // Only newlines are trimmed, so a path with surrounding spaces survives.
    return Text::trimmedNewlines(run({"rev-parse", "--absolute-git-dir"}, in));
}

std::filesystem::path commonDirectory(const std::filesystem::path& in) {
    return Text::trimmedNewlines(run({"rev-parse", "--path-format=absolute", "--git-common-dir"}, in));
}

std::string baseRef(const std::filesystem::path& in) {
    try {
        // Origin's HEAD as a short name, such as "origin/main".
        auto head = Text::trimmed(run({"symbolic-ref", "--quiet", "--short", "refs/remotes/origin/HEAD"}, in));
        if (!head.empty()) return head;
    } catch (const std::exception&) {}
    // The first candidate that resolves wins, in this fixed order.
    for (const char* candidate : {"origin/main", "origin/master", "main", "master"}) {
        try {
            run({"rev-parse", "--verify", "--quiet", candidate}, in);
            return candidate;
        } catch (const std::exception&) {}
    }
    // With no base found, diffs and counts are taken against HEAD itself.
    return "HEAD";
}

std::optional<std::int64_t> commitCount(const std::string& from, const std::string& to,
                                        const std::filesystem::path& in) {
    // Refuses names git would read as options before any call is made.
    if (isUnsafeRevision(from) || isUnsafeRevision(to)) return std::nullopt;
    std::string output;
    try {
        output = run({"rev-list", "--count", from + ".." + to}, in);
    } catch (const std::exception&) { return std::nullopt; }
    // Output that is not a whole number also gives nothing.
    return Text::wholeNumber(Text::trimmed(output));
}

std::string line(std::string text) {
    // Only one line feed is removed: "a\n\n" becomes "a\n".
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// A leading "-" would make git read the revision as an option.
bool isUnsafeRevision(const std::string& revision) { return revision.empty() || revision.front() == '-'; }

}
