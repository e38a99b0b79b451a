/*
 * Gathers the facts about a worktree by asking git and the fingerprint pipeline. Any failure
 * leaves the matching field absent and never becomes an exception. `answer` wraps one-line git
 * queries. `changedPaths` joins the diff from the merge base with the untracked files.
 * `runFingerprint` runs the shared shell pipeline. `read` asks for HEAD first and stops there when
 * there is none, so the other three fields stay absent.
 */
#include "QuillmarshCore/Gates/GateWorld.h"

#include "Platform/Process.h"
#include "Platform/Text.h"
#include "QuillmarshCore/Git/Git.h"
#include "QuillmarshCore/Git/GitDiff.h"
#include "QuillmarshCore/Harness/Harness.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace {

// Trimmed standard output of git, or nothing when git fails or prints nothing.
std::optional<std::string> answer(const std::vector<std::string>& arguments, const fs::path& in) {
    // A thrown Git::Failure and a failure to start git both end up as nothing, so callers never
    // have to handle git errors.
    try {
        auto text = Text::trimmed(Git::run(arguments, in));
        // Empty output after trimming counts the same as a failure, so a present value is never an
        // empty string.
        if (text.empty()) return std::nullopt;
        return text;
    } catch (const std::exception&) { return std::nullopt; }
}

std::optional<std::vector<std::string>> changedPaths(const fs::path& in, const std::optional<std::string>& base) {
    // GitDiff::baseRef falls back to the repository's default base when the requested one is
    // unusable. Without a merge base the whole list stays absent rather than empty.
    auto mergeBase = answer({"merge-base", "HEAD", GitDiff::baseRef(base, in)}, in);
    if (!mergeBase) return std::nullopt;
    std::string listing;
    try {
        // With -z, git ends each name with a NUL, so the two listings can be appended and still
        // split cleanly, even for names holding spaces or newlines.
        listing = Git::run({"diff", "--name-only", "-z", *mergeBase, "--"}, in);
        listing += Git::run({"ls-files", "--others", "--exclude-standard", "-z"}, in);
    } catch (const std::exception&) { return std::nullopt; }
    std::vector<std::string> paths;
    // Splits on NUL and skips empty pieces. For "a\0b\0" it reads "a" (0 to 1), then "b" (2 to 3),
    // then stops at start 4, which equals the size.
    for (size_t start = 0; start < listing.size();) {
        size_t end = listing.find('\0', start);
        if (end == std::string::npos) end = listing.size();
        if (end > start) paths.push_back(listing.substr(start, end - start));
        start = end + 1;
    }
    // Sorted so that two reads of an unchanged worktree compare equal under GateWorld's defaulted
    // operator==.
    std::sort(paths.begin(), paths.end());
    return paths;
}

}

GateWorld GateWorld::read(const fs::path& in, const std::optional<std::string>& base,
                          const std::optional<std::string>& branch) {
    GateWorld world;
    world.head = answer({"rev-parse", "--verify", "--quiet", "HEAD"}, in);
    // No commit (or no repository) means nothing else is asked, so tree, changed and pushed stay
    // absent.
    if (!world.head) return world;
    world.tree = runFingerprint(in);
    world.changed = changedPaths(in, base);
    // Only names the harness accepts are built into a ref, so a name that git might misread never
    // reaches it.
    if (branch && Harness::isBranchName(*branch))
        world.pushed = answer({"rev-parse", "--verify", "--quiet", "refs/remotes/origin/" + *branch}, in);
    return world;
}

std::optional<std::string> GateWorld::runFingerprint(const fs::path& in) {
    Process::Options options;
    options.executable = "/bin/sh";
    options.arguments = {"-c", std::string(fingerprint)};
    options.directory = in;
    auto environment = Process::currentEnvironment();
    // Same settings as Git's own calls: the fingerprint takes no optional locks and never waits on
    // a credential prompt.
    environment["GIT_OPTIONAL_LOCKS"] = "0";
    environment["GIT_TERMINAL_PROMPT"] = "0";
    options.environment = std::move(environment);
    // The pipeline's own stderr is discarded; only the cksum line on stdout matters.
    options.standardError = Process::Stream::null;
    Process::Result result;
    try {
        result = Process::run(options);
    } catch (const std::exception&) { return std::nullopt; }
    if (result.status != 0) return std::nullopt;
    // Trimming drops the newline that cksum ends with and tr leaves in place.
    auto text = Text::trimmed(Text::repairedUtf8(result.output));
    // Accepts only a short "<crc>-<bytes>" shape such as "2874063415-1290". Anything longer, empty
    // or holding other characters is treated as no fingerprint.
    if (text.empty() || text.size() > 64) return std::nullopt;
    if (text.find_first_not_of("0123456789-") != std::string::npos) return std::nullopt;
    return text;
}
