/*
 * Starts gh as a child process with a bounded wait, sorts a failed run's output into a
 * PullRequestStatus by the phrases it holds, and finds a log's reference in free text. run and
 * classify work together: run replaces a timed-out run's output with a fixed message, which
 * classify then reports as a failure carrying that line.
 */
#include "QuillmarshCore/Git/RunnerTool.h"
#include "QuillmarshCore/Git/GitHubCLI.h"

#include "Platform/Process.h"
#include "Platform/Text.h"

namespace GitHubCLI {

namespace {

// Seconds. The timeout message in run writes this number out, so the two change together.
constexpr double timeLimit = 20;

bool holdsAny(std::string_view text, std::initializer_list<std::string_view> parts) {
    for (auto part : parts)
        if (text.find(part) != std::string_view::npos) return true;
    return false;
}

}

std::optional<Output> run(const std::vector<std::string>& arguments, const std::filesystem::path& in) {
    auto environment = Process::currentEnvironment();
    // Without PATH in the environment, only /usr/bin and /bin are searched.
    auto path = environment.contains("PATH") ? environment["PATH"] : std::string("/usr/bin:/bin");
    auto gh = RunnerTool::locate("gh", path);
    if (!gh) return std::nullopt;
    environment["GH_PROMPT_DISABLED"] = "1";
    environment["GH_NO_UPDATE_NOTIFIER"] = "1";
    environment["GH_SPINNER_DISABLED"] = "1";
    environment["NO_COLOR"] = "1";
    auto output = RunnerTool::execute(*gh, arguments, in, environment, timeLimit);
    // Whatever output a timed-out run had is dropped.
    if (output && output->status == -1) return Output{-1, "", "gh didn't answer in 20 seconds."};
    return output;
}

PullRequestStatus classify(const Output& output) {
    const auto text = Text::lowercased(output.stderr + "\n" + output.stdout);
    using S = PullRequestStatus;
    // The tests run in this order, so a message that mentions both a missing pull request and a
    // rate limit counts as none. Exit status 4 alone is enough for not signed in.
    if (holdsAny(text, {"no pull requests found"})) return {S::None{}};
    if (holdsAny(text, {"rate limit"})) return {S::RateLimited{}};
    if (holdsAny(text, {"none of the git remotes", "no git remotes found", "not a git repository"}))
        return {S::NoRemote{}};
    if (output.status == 4 || holdsAny(text, {"gh auth login", "bad credentials", "http 401", "authentication"}))
        return {S::NotSignedIn{}};
    if (holdsAny(text, {"could not determine current branch", "not on any branch"})) return {S::None{}};
    // Only the first line of standard error is reported. Stderr "\nHTTP 500" has an empty first
    // line and gets the exit-status message.
    auto line = Text::trimmedSpaces(output.stderr.substr(0, output.stderr.find('\n')));
    if (line.empty())
        return {S::Failed{"gh couldn't read the pull request (exit " + std::to_string(output.status) + ")."}};
    return {S::Failed{Text::firstCharacters(line, 200)}};
}

}

namespace PullRequestTies {

// For a log ABC-0042 the key is "abc-" and the number is 42. "Fixes abc-042." matches; "xabc-42"
// is skipped for the letter before it; "abc-420" fails because the whole digit run is compared.
bool names(const LogBranch::Log& log, std::string_view text) {
    auto parts = log.parts();
    if (!parts) return false;
    const auto lower = Text::lowercased(text);
    const auto key = parts->prefix + "-";
    // Searching again from at + 1 lets a later occurrence match after an earlier one is refused.
    for (auto at = lower.find(key); at != std::string::npos; at = lower.find(key, at + 1)) {
        auto before = Text::lastCharacter(std::string_view(lower).substr(0, at));
        if (!before.empty() && (Text::isLetter(before) || Text::isNumber(before))) continue;
        auto start = at + key.size(), end = start;
        while (end < lower.size() && lower[end] >= '0' && lower[end] <= '9') ++end;
        if (end > start && Text::withoutLeadingZeros(std::string_view(lower).substr(start, end - start)) == parts->number)
            return true;
    }
    return false;
}

}
