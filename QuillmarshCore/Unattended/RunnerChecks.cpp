/*
 * Builds the readiness checks from two sources: five probes that run command-line tools through
 * the injected runner, and checks made from a Facts record. Each probe reads the tool's exit
 * status and output. Every failure becomes a failed check with a detail sentence and its fixes,
 * never an exception. `all` runs the probes in order, then appends the fact checks. `refreshed`
 * rebuilds only the fact checks and swaps them into an earlier list by kind, so no tool runs
 * again. `ready` needs a non-empty list in which every check passed.
 */
#include "QuillmarshCore/Unattended/RunnerChecks.h"

#include "Platform/Json.h"
#include "Platform/Text.h"
#include "QuillmarshCore/Unattended/Runner/RunnerLaunch.h"
#include "QuillmarshCore/Unattended/RunnerSource.h"

#include <algorithm>
#include <charconv>

namespace {

using Kind = RunnerCheck::Kind;
using Fix = RunnerCheck::Fix;
using Action = RunnerCheck::Action;

std::string domainText() { return std::string(RunnerChecks::domain); }
std::string cloudPageText() { return std::string(RunnerChecks::cloudPage); }

RunnerCheck check(Kind kind, bool passed, std::string title, std::string detail, std::vector<Fix> fixes = {}) {
    return RunnerCheck{kind, passed, std::move(title), std::move(detail), std::move(fixes)};
}

// Three failures are told apart: node missing (run gives nothing), a non-zero status or unreadable
// version, and a version too old. All three offer the same download link. For output "v20.11.1",
// nodeMajor gives 20, which is below 22, so the detail says "Found v20.11.1".
RunnerCheck nodeCheck(const RunnerTool::Runner& run) {
    auto title = "Node " + std::to_string(RunnerChecks::minimumNode) + " or newer";
    std::vector<Fix> fixes{Fix::link("Get Node", std::string(RunnerChecks::nodePage))};
    auto output = run("node", {"--version"}, std::nullopt);
    if (!output)
        return check(Kind::node, false, title, "Node isn't on your PATH. The runner is a Node program.", fixes);
    auto version = Text::trimmed(output->stdout);
    auto major = RunnerChecks::nodeMajor(version);
    if (output->status != 0 || !major)
        return check(Kind::node, false, title, "node --version didn't say which version it is.", fixes);
    if (*major < RunnerChecks::minimumNode)
        return check(Kind::node, false, title,
                     "Found " + version + ". The runner needs " + std::to_string(RunnerChecks::minimumNode) +
                         " or newer.",
                     fixes);
    return check(Kind::node, true, title, version);
}

// Runs two commands in turn. A failed version probe means the tool is missing. The auth status
// must then be a JSON object with loggedIn true and authMethod equal to the web app's domain. Each
// stage stops at its first failure, and every failure after the version probe offers the same
// login command to copy.
RunnerCheck claudeCheck(const RunnerTool::Runner& run) {
    const std::string title = "Claude Code, logged in";
    auto version = run("claude", {"--version"}, std::nullopt);
    if (!version || version->status != 0)
        return check(Kind::claude, false, title, "The claude command isn't on your PATH.",
                     {Fix::link("Install Claude Code", std::string(RunnerChecks::claudePage))});
    std::vector<Fix> login{Fix::copy("Copy claude auth login", "claude auth login")};
    auto status = run("claude", {"auth", "status"}, std::nullopt);
    auto answer = status ? Json::tryParse(status->stdout) : std::nullopt;
    if (!answer || !answer->is_object())
        return check(Kind::claude, false, title, "claude auth status gave no answer. Update Claude Code, then log in.",
                     login);
    auto loggedIn = answer->find("loggedIn");
    if (loggedIn == answer->end() || !loggedIn->is_boolean() || !loggedIn->get<bool>())
        return check(Kind::claude, false, title, "Claude Code isn't logged in. Run claude auth login in a terminal.",
                     login);
    auto method = answer->find("authMethod");
    if (method == answer->end() || !method->is_string() || method->get<std::string>() != domainText())
        return check(Kind::claude, false, title,
                     "Claude Code is logged in another way than with " + domainText() + ". Cloud sessions need a " +
                         domainText() + " login.",
                     login);
    // The detail takes the first whitespace-separated word of the version output, so "x.y.z extra"
    // gives "x.y.z". Empty output leaves just the domain.
    auto words = Text::nonEmptyPieces(Text::trimmed(version->stdout), " \t\n\r\f\v");
    auto detail = words.empty() ? "Logged in with " + domainText() : words.front() + ", logged in with " + domainText();
    return check(Kind::claude, true, title, detail);
}

RunnerCheck githubCheck(const RunnerTool::Runner& run) {
    const std::string title = "GitHub CLI, signed in";
    // Only the exit status is read: any non-zero status counts as not signed in, and the output is
    // ignored.
    auto output = run("gh", {"auth", "status"}, std::nullopt);
    if (!output)
        return check(Kind::github, false, title, "The gh command isn't on your PATH.",
                     {Fix::link("Get the GitHub CLI", std::string(RunnerChecks::ghPage))});
    if (output->status != 0)
        return check(Kind::github, false, title, "gh isn't signed in to GitHub. Run gh auth login in a terminal.",
                     {Fix::copy("Copy gh auth login", "gh auth login")});
    return check(Kind::github, true, title, "gh auth status is fine");
}

RunnerCheck gitCheck(const RunnerTool::Runner& run) {
    auto output = run("git", {"--version"}, std::nullopt);
    // A missing git and a failing version command are one case here, and both offer the Command
    // Line Tools install.
    if (!output || output->status != 0)
        return check(Kind::git, false, "Git", "git isn't installed. The Command Line Tools have it.",
                     {Fix::copy("Copy xcode-select --install", "xcode-select --install")});
    return check(Kind::git, true, "Git", Text::trimmed(output->stdout));
}

RunnerCheck scriptCheck(const RunnerTool::Runner& run) {
    // Asks the shell to find script with command -v, so the detail shows the path the shell
    // resolved. A failure offers no fix.
    auto output = run("sh", {"-c", "command -v script"}, std::nullopt);
    if (!output || output->status != 0)
        return check(Kind::script, false, "script",
                     "The script command isn't on your PATH. macOS has it at /usr/bin/script; the runner starts each "
                     "cloud session through it.");
    return check(Kind::script, true, "script", Text::trimmed(output->stdout));
}

RunnerCheck codeCheck(const RunnerChecks::Facts& facts) {
    const std::string title = "The runner's code";
    // Three outcomes. Code present passes and shows the folder. A chosen folder without the entry
    // file fails with no fix on offer. Otherwise the workbench's own copy isn't fetched yet, and
    // the getCode action is offered.
    if (facts.hasCode) return check(Kind::code, true, title, facts.source);
    if (facts.ownFolder)
        return check(Kind::code, false, title,
                     facts.source + " has no " + std::string(RunnerLaunch::entry) +
                         ". Choose the folder of an tollgrave-runner checkout, or use Quillmarsh's own copy.");
    return check(Kind::code, false, title,
                 "Not fetched yet. Quillmarsh keeps its own copy of " + std::string(RunnerSource::repository) + ".",
                 {Fix::act("Get the runner", Action::getCode)});
}

RunnerCheck keyCheck(const RunnerChecks::Facts& facts) {
    const std::string title = "A personal runner key";
    // Only whether a key is present matters; its content isn't checked here.
    if (facts.hasKey) return check(Kind::key, true, title, "Saved in your Keychain");
    return check(Kind::key, false, title,
                 "None saved. Pennoak doesn't hand out personal runner keys yet. When you have one, paste it here; "
                 "Quillmarsh never uses its own sign-in or any other token in its place.",
                 {Fix::act("Paste a key", Action::pasteKey)});
}

RunnerCheck reposCheck(const RunnerChecks::Facts& facts) {
    const std::string title = "A project on GitHub";
    // Passes with the repository slugs joined by commas, and fails with no fix.
    if (!facts.repos.empty()) return check(Kind::repos, true, title, Text::joined(facts.repos, ", "));
    return check(Kind::repos, false, title,
                 "No open project has a GitHub origin. The runner sends only the open projects' repositories to the "
                 "cloud, so there has to be one.");
}

std::vector<RunnerCheck> factChecks(const RunnerChecks::Facts& facts) {
    // Code, key and repos, then the two manual checks, make up the tail of `all`'s list.
    // `refreshed` matches these by kind, not by position.
    std::vector<RunnerCheck> checks{codeCheck(facts), keyCheck(facts), reposCheck(facts)};
    auto manual = RunnerChecks::manual(facts);
    checks.insert(checks.end(), manual.begin(), manual.end());
    return checks;
}

}

namespace RunnerChecks {

std::optional<int> nodeMajor(std::string_view version) {
    // Reads the digits after a leading "v": "v22.3.0" stops end at 3 and gives 22. No "v", no
    // digits (end stays 1), or a number too big for int (from_chars reports an error) all give
    // nothing.
    auto text = Text::trimmed(version);
    if (!text.starts_with('v')) return std::nullopt;
    std::size_t end = 1;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    int major = 0;
    auto [at, error] = std::from_chars(text.data() + 1, text.data() + end, major);
    if (end == 1 || error != std::errc() || at != text.data() + end) return std::nullopt;
    return major;
}

// Each manual check passes only when its kind word ("githubConnected" or "environment") is in
// facts.confirmed, because the code can't observe either state itself. The environment check
// offers the setup-script copy only when the project has a script. In that case it also appends
// the problems found in that script to the detail.
std::vector<RunnerCheck> manual(const Facts& facts) {
    auto github =
        check(Kind::githubConnected, facts.confirmed.contains("githubConnected"), "GitHub connected on " + domainText(),
              "Cloud sessions clone and push through the GitHub connection of your " + domainText() +
                  " account. Quillmarsh can't see it from here: tick this when it is connected.",
              {Fix::link("Open " + domainText(), cloudPageText())});
    std::string detail = "On " + domainText() +
                         ", an environment for the repository whose setup script is the repository's "
                         ".pennoak/harness/cloud-setup.sh, with export PENNOAK_TOKEN=\u2026 added inside the script: a "
                         "setup script can't see the environment's variables. Every claude step in it needs </dev/null "
                         "and a timeout.";
    std::vector<Fix> fixes{Fix::link("Open " + domainText(), cloudPageText())};
    if (facts.hasSetupScript) {
        fixes.push_back(Fix::act("Copy setup script", Action::copySetupScript));
        if (!facts.setupScriptProblems.empty())
            detail += " In this project's script: " + Text::joined(facts.setupScriptProblems, " ");
    }
    auto environment = check(Kind::environment, facts.confirmed.contains("environment"),
                             "A cloud environment for each repository", detail, fixes);
    return {github, environment};
}

std::vector<RunnerCheck> all(const RunnerTool::Runner& run, const Facts& facts) {
    // The probes run one after another in a fixed order. The result always holds ten checks: five
    // probes, three fact checks and two manual ones.
    std::vector<RunnerCheck> checks{nodeCheck(run), claudeCheck(run), githubCheck(run), gitCheck(run),
                                    scriptCheck(run)};
    auto rest = factChecks(facts);
    checks.insert(checks.end(), rest.begin(), rest.end());
    return checks;
}

std::vector<RunnerCheck> refreshed(const std::vector<RunnerCheck>& earlier, const Facts& facts) {
    auto renewed = factChecks(facts);
    // Replaces each earlier check whose kind matches a rebuilt one. Probe checks stay as they
    // were, and kinds absent from earlier are not added, so an empty earlier list stays empty.
    auto checks = earlier;
    for (auto& each : checks)
        for (const auto& fresh : renewed)
            if (fresh.kind == each.kind) each = fresh;
    return checks;
}

bool ready(const std::vector<RunnerCheck>& checks) {
    // An empty list counts as not ready, so a list not yet built can't read as ready.
    return !checks.empty() && std::all_of(checks.begin(), checks.end(), [](const auto& each) { return each.passed; });
}

}
