/*
 * Fetches, updates and installs the runner's code in a local git checkout, and prepares and
 * inspects the cloud setup script. Git and npm run through the injected runner. A result of
 * nothing means the tool is missing, and a non-zero status means failure. Each failure throws
 * Failure with the last line of the tool's error output or a fixed sentence. incoming fetches,
 * then compares the upstream's newest commit with HEAD. update fast-forwards only to a full hash.
 * clone and update finish by installing packages, which happens only when a lock file is present.
 */
#include "QuillmarshCore/Unattended/RunnerSource.h"

#include "Platform/Regex.h"
#include "Platform/Text.h"
#include "QuillmarshCore/Git/GitHubRepository.h"
#include "QuillmarshCore/Unattended/Runner/RunnerLaunch.h"

#include <algorithm>

namespace RunnerSource {

namespace {

std::string origin() { return "https://" + std::string(GitHubRepository::host); }

// Before git's own command: GitHub credentials from gh alone, whatever else is configured.
std::vector<std::string> withCredentials(std::vector<std::string> command) {
    // The first, empty helper entry clears any helpers configured earlier for that host, and the
    // second then makes gh the only one. The -c options must come before git's subcommand, which
    // is why they go in front of `command`.
    std::vector<std::string> arguments{"-c", "credential." + origin() + ".helper=", "-c",
                                       "credential." + origin() + ".helper=!gh auth git-credential"};
    arguments.insert(arguments.end(), command.begin(), command.end());
    return arguments;
}

// The last non-empty line of the error output, cut to 300 characters; `fallback` without one.
std::string lastWords(const std::string& error, std::string_view fallback) {
    // Keeps the last non-empty line, so error output "warning: x\nfatal: y\n" gives "fatal: y".
    std::string last;
    for (const auto& line : Text::nonEmptyPieces(Text::trimmed(error), "\n"))
        if (!line.empty()) last = line;
    if (last.empty()) return std::string(fallback);
    return Text::firstCharacters(last, 300);
}

std::string gitNotInstalled() { return "git isn't installed."; }

void requireCode(const std::filesystem::path& folder) {
    if (!hasCode(folder)) throw Failure("The runner's code isn't in " + folder.string() + ".");
}

// `text` split at tabs into at most `most` parts (the last keeps any further tabs); empty parts count.
std::vector<std::string> tabFields(const std::string& text, std::size_t most) {
    // With most 3, "a\tb\tc\td" gives "a", "b" and "c\td". A text without tabs gives one part,
    // which callers reject by its count.
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (auto tab = text.find('\t'); tab != std::string::npos && parts.size() + 1 < most;
         tab = text.find('\t', start)) {
        parts.push_back(text.substr(start, tab - start));
        start = tab + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

bool isFullHash(std::string_view text) {
    // Accepts 40 or 64 lowercase hex characters, the lengths of git's SHA-1 and SHA-256 object
    // names; any uppercase letter fails.
    return (text.size() == 40 || text.size() == 64) && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

}

bool hasCode(const std::filesystem::path& folder) {
    // File system errors are dropped, so an unreadable folder counts as having no code.
    std::error_code ignored;
    return std::filesystem::exists(folder / RunnerLaunch::entry, ignored);
}

bool needsInstall(const std::filesystem::path& folder) {
    // Either lock file means npm ci can install. Without one, install does nothing.
    std::error_code ignored;
    return std::filesystem::exists(folder / "package-lock.json", ignored) ||
           std::filesystem::exists(folder / "npm-shrinkwrap.json", ignored);
}

std::optional<Commit> commit(const std::filesystem::path& folder, const RunnerTool::Runner& run) {
    // Asks for the short hash, commit date and subject, separated by tabs (%x09). The subject
    // comes last, so any tabs inside it stay in it. Any git failure or an empty hash gives nothing
    // rather than throwing.
    auto output = run("git", {"-C", folder.string(), "log", "-1", "--format=%h%x09%cs%x09%s"}, std::nullopt);
    if (!output || output->status != 0) return std::nullopt;
    auto parts = tabFields(Text::trimmed(output->stdout), 3);
    if (parts.size() != 3 || parts[0].empty()) return std::nullopt;
    return Commit{parts[0], parts[1], parts[2]};
}

void clone(const std::filesystem::path& folder, const RunnerTool::Runner& run) {
    std::error_code error;
    // symlink_status also sees a dangling link, so nothing already at the path is cloned over. An
    // existing checkout is only reinstalled, and anything else there fails.
    if (std::filesystem::exists(std::filesystem::symlink_status(folder, error))) {
        if (!hasCode(folder))
            throw Failure(folder.string() + " is there but isn't the runner. Move it away and try again.");
        return install(folder, run);
    }
    // Makes the parent folder first. This call throws std::filesystem::filesystem_error on
    // failure, not Failure.
    std::filesystem::create_directories(folder.parent_path());
    auto address = origin() + "/" + std::string(repository) + ".git";
    auto output = run("git", withCredentials({"clone", "--quiet", "--", address, folder.string()}), std::nullopt);
    if (!output) throw Failure(gitNotInstalled());
    // A clone that exits 0 but lacks the entry file still fails.
    if (output->status != 0 || !hasCode(folder))
        throw Failure(lastWords(output->stderr, "Cloning " + std::string(repository) + " failed."));
    install(folder, run);
}

std::optional<Incoming> incoming(const std::filesystem::path& folder, const RunnerTool::Runner& run) {
    // The full hash (%H) is returned for update, which accepts only a full hash; the short hash is
    // for display.
    requireCode(folder);
    auto fetched = run("git", withCredentials({"-C", folder.string(), "fetch", "--quiet", "origin"}), std::nullopt);
    if (!fetched) throw Failure(gitNotInstalled());
    if (fetched->status != 0) throw Failure(lastWords(fetched->stderr, "git fetch failed."));
    auto newest =
        run("git", {"-C", folder.string(), "log", "-1", "--format=%H%x09%h%x09%cs%x09%s", "@{upstream}", "--"},
            std::nullopt);
    // No upstream, or a failing log, throws. When git didn't run at all, the empty error text
    // leads to the fallback sentence.
    if (!newest || newest->status != 0)
        throw Failure(lastWords(newest ? newest->stderr : "", "The runner's checkout follows no branch."));
    auto parts = tabFields(Text::trimmed(newest->stdout), 4);
    if (parts.size() != 4 || !isFullHash(parts[0])) throw Failure("git didn't say which commit came in.");
    // Exit 0 means the upstream commit is already in HEAD's history, so nothing is incoming. Any
    // other status, or git missing, counts as new code.
    auto held = run("git", {"-C", folder.string(), "merge-base", "--is-ancestor", parts[0], "HEAD"}, std::nullopt);
    if (held && held->status == 0) return std::nullopt;
    return Incoming{parts[0], Commit{parts[1], parts[2], parts[3]}};
}

void update(const std::filesystem::path& folder, const std::string& revision, const RunnerTool::Runner& run) {
    requireCode(folder);
    if (!isFullHash(revision)) throw Failure("That isn't a commit of the runner.");
    // --ff-only refuses any move that would need a merge commit, so a checkout with its own local
    // commits makes this throw.
    auto output = run("git", {"-C", folder.string(), "merge", "--ff-only", "--quiet", revision}, std::nullopt);
    if (!output) throw Failure(gitNotInstalled());
    if (output->status != 0) throw Failure(lastWords(output->stderr, "git couldn't move to the new code."));
    install(folder, run);
}

void install(const std::filesystem::path& folder, const RunnerTool::Runner& run) {
    if (!needsInstall(folder)) return;
    // npm ci runs inside the folder (the third argument) and installs exactly what the lock file
    // records.
    auto output = run("npm", {"ci", "--no-audit", "--no-fund"}, folder);
    if (!output) throw Failure("npm isn't on your PATH, and the runner has packages to install.");
    if (output->status != 0) throw Failure(lastWords(output->stderr, "npm ci failed."));
}

}

namespace RunnerSetupScript {

namespace {

std::vector<std::string> splitLines(std::string_view text) {
    // Always gives at least one line: "" gives one empty line and "a\n" gives "a" and "". Joining
    // with "\n" therefore gives the text back.
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        auto end = text.find('\n', start);
        lines.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return lines;
        start = end + 1;
    }
}

std::string trimmedSpacesAndTabs(std::string_view line) {
    auto first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    auto last = line.find_last_not_of(" \t");
    return std::string(line.substr(first, last - first + 1));
}

}

std::string prepared(std::string_view script) {
    // Returns the script unchanged when any line already exports the token, even indented.
    // Otherwise it inserts a comment and a placeholder export after a leading "#!" line, or at the
    // top. splitLines always gives a line, so front() exists.
    static const auto exports = *Regex::Pattern::compile("(?m)^\\s*export\\s+PENNOAK_TOKEN=");
    if (exports.findsMatch(script)) return std::string(script);
    auto lines = splitLines(script);
    auto at = lines.front().starts_with("#!") ? lines.begin() + 1 : lines.begin();
    lines.insert(at, {"# The cloud environment's variables are not visible to this script: the token goes here.",
                      "export PENNOAK_TOKEN=\"PASTE_YOUR_PENNOAK_TOKEN_HERE\""});
    return Text::joined(lines, "\n");
}

std::vector<std::string> problems(std::string_view script) {
    // claude must stand as a word followed by whitespace, at the start of the line, after a
    // command separator or opening parenthesis, or after whitespace. timeout is matched the same
    // way.
    static const auto claude = *Regex::Pattern::compile("(^|[;&|(]\\s*|\\s)claude\\s");
    static const auto timeout = *Regex::Pattern::compile("(^|[\\s;&|(])timeout\\s");
    std::vector<std::string> found;
    auto lines = splitLines(script);
    for (std::size_t index = 0; index < lines.size(); ++index) {
        auto line = trimmedSpacesAndTabs(lines[index]);
        // Comment lines are skipped. Spaces are removed before looking for the redirect, so "<
        // /dev/null" also counts. Reported line numbers start at 1 and count every line, blank
        // ones included.
        if (line.starts_with('#') || !claude.findsMatch(line)) continue;
        auto squeezed = line;
        std::erase(squeezed, ' ');
        bool redirect = squeezed.find("</dev/null") != std::string::npos;
        bool limited = timeout.findsMatch(line);
        auto number = "Line " + std::to_string(index + 1) + " runs claude without ";
        if (redirect && limited) continue;
        if (redirect)
            found.push_back(number + "a timeout.");
        else if (limited)
            found.push_back(number + "</dev/null.");
        else
            found.push_back(number + "</dev/null or a timeout.");
    }
    return found;
}

}
