/*
 * Works out where a repository's map stands by asking git and the disk, and turns that state into
 * actions to offer. `state` checks, in order: the manifest in the top folder, then on a base
 * branch, then on first-map branches newest first (remembering the first live worktree it meets),
 * then on any other local branch. Every git call goes through `gitAnswer` or a try block, so a
 * failure reads as "not there". `newerFirst` orders first-map branches by the date and number
 * parsed from their names.
 */
#include "QuillmarshCore/RepoLink/MapKickoff.h"

#include "Platform/Text.h"
#include "QuillmarshCore/Git/Git.h"
#include "QuillmarshCore/Map/MapLoader.h"
#include "QuillmarshCore/RepoLink/RepoDetection.h"

#include <algorithm>
#include <exception>
#include <map>

namespace fs = std::filesystem;

namespace MapKickoff {
namespace {

constexpr std::string_view headsPrefix = "refs/heads/";
constexpr std::string_view remotesPrefix = "refs/remotes/";
constexpr double batchTimeout = 60;

// git's answer, or nothing when it fails or cannot start.
std::optional<std::string> gitAnswer(const std::vector<std::string>& arguments, const fs::path& in) {
    // Any exception from `Git::run` becomes nothing.
    try {
        return Git::run(arguments, in);
    } catch (const std::exception&) { return std::nullopt; }
}

bool succeeds(const std::vector<std::string>& arguments, const fs::path& in) {
    return gitAnswer(arguments, in).has_value();
}

bool existsAt(const fs::path& path) {
    // The error_code overload makes an unreadable path count as absent instead of throwing.
    std::error_code error;
    return fs::exists(path, error);
}

bool hasManifestAt(const std::string& ref, const fs::path& root) {
    // `git cat-file -e` succeeds only when the object exists, as in
    // "refs/heads/main:.pennoak/map/map.json".
    return succeeds({"cat-file", "-e", ref + ":" + std::string(manifest)}, root);
}

// First-map branch name to the worktree folder git lists for it.
std::map<std::string, fs::path> initWorktrees(const fs::path& root) {
    std::map<std::string, fs::path> table;
    // The porcelain -z output is NUL-separated: each "worktree <path>" field starts a record, and
    // a following "branch refs/heads/<name>" field belongs to it. A worktree with no branch field
    // adds nothing.
    auto output = gitAnswer({"worktree", "list", "--porcelain", "-z"}, root);
    if (!output) return table;
    std::optional<std::string> current;
    constexpr std::string_view worktreeWord = "worktree ", branchWord = "branch refs/heads/";
    for (auto piece : Text::allPieces(*output, '\0')) {
        if (piece.starts_with(worktreeWord)) {
            current = std::string(piece.substr(worktreeWord.size()));
        } else if (current && piece.starts_with(branchWord)) {
            auto branch = std::string(piece.substr(branchWord.size()));
            // The table is keyed by the short name, "map/init-…".
            if (branch.starts_with(initBranchPrefix)) table[branch] = *current;
        }
    }
    return table;
}

std::vector<InitBranch> initBranches(const fs::path& root, const std::map<std::string, fs::path>& worktrees) {
    std::vector<InitBranch> list;
    auto pattern = std::string(initBranchPrefix) + "*";
    auto output = gitAnswer({"for-each-ref", "--format=%(refname)", std::string(headsPrefix) + pattern,
                             "refs/remotes/origin/" + pattern},
                            root)
                      .value_or("");
    for (const auto& line : Text::nonEmptyPieces(output, "\n")) {
        // A remote entry keeps its remote name, so "refs/remotes/origin/map/init-X" is named
        // "origin/map/init-X".
        if (line.starts_with(headsPrefix))
            list.push_back({line.substr(headsPrefix.size()), line, true});
        else if (line.starts_with(remotesPrefix))
            list.push_back({line.substr(remotesPrefix.size()), line, false});
    }
    // A first-map branch that has a worktree but was not listed by for-each-ref is still added as
    // local.
    for (const auto& [branch, folder] : worktrees) {
        bool listed = std::ranges::any_of(list, [&](const InitBranch& entry) { return entry.local && entry.name == branch; });
        if (!listed) list.push_back({branch, std::string(headsPrefix) + branch, true});
    }
    // The stable sort keeps git's listing order among entries that compare equal.
    std::ranges::stable_sort(list, newerFirst);
    return list;
}

std::string shortRef(const std::string& ref) {
    if (ref.starts_with(headsPrefix)) return ref.substr(headsPrefix.size());
    // Anything else loses the length of "refs/remotes/", so "refs/remotes/origin/main" becomes
    // "origin/main".
    return ref.substr(std::min(ref.size(), remotesPrefix.size()));
}

struct BranchKey {
    std::string date;
    std::int64_t number = 1;
};

// After the prefix, the next 10 characters are the date text. A following "-N" gives the number,
// which defaults to 1 when absent or not a whole number: "map/init-<10 chars>-3" yields 3.
BranchKey keyOf(std::string_view shortName) {
    auto rest = shortName.substr(std::min(shortName.size(), initBranchPrefix.size()));
    BranchKey key{std::string(rest.substr(0, 10)), 1};
    rest = rest.substr(std::min(rest.size(), std::size_t{10}));
    if (rest.starts_with('-')) {
        auto digits = rest.substr(1);
        key.number = Text::wholeNumber(digits).value_or(1);
    }
    return key;
}

}

bool State::hasMap() const {
    return std::holds_alternative<Present>(value) || std::holds_alternative<OnBase>(value) ||
           std::holds_alternative<OnBranch>(value);
}

Staleness Staleness::counting(std::size_t errorCount, std::size_t driftCount) {
    if (errorCount > 0) return errors(errorCount);
    if (driftCount > 0) return drift(driftCount);
    return clean();
}

bool Staleness::wantsRefresh() const {
    return std::holds_alternative<Drift>(value) || std::holds_alternative<Errors>(value);
}

State state(const fs::path& folder) {
    std::optional<fs::path> top;
    // A failed detection is treated as not being in a repository.
    try {
        top = RepoDetection::top(folder);
    } catch (const std::exception&) {}
    auto root = top.value_or(folder);
    // Outside a repository, `root` is the folder itself, so a manifest there still reads as
    // present.
    if (existsAt(root / manifest)) return State::present();
    // Outside a repository, no git command is run.
    if (!top) return State::absent();

    // The first base ref with the manifest committed wins; its name is shortened, for example to
    // "origin/main".
    for (const auto& ref : baseRefs(root))
        if (hasManifestAt(ref, root)) return State::onBase(shortRef(ref));

    auto worktrees = initWorktrees(root);
    std::optional<State> candidate;
    for (const auto& entry : initBranches(root, worktrees)) {
        std::optional<fs::path> worktree;
        if (entry.local) {
            auto found = worktrees.find(entry.name);
            // A worktree counts only while its folder still exists.
            if (found != worktrees.end() && existsAt(found->second)) worktree = found->second;
        }
        // A committed manifest on the branch wins over any worktree.
        if (hasManifestAt(entry.ref, root)) return State::onBranch(entry.name, worktree);
        // The first branch with a live worktree but no committed manifest ends the search, so
        // older branches are never examined.
        if (worktree) {
            candidate = State::inProgress(entry.name, *worktree, existsAt(*worktree / manifest));
            break;
        }
    }
    // Another local branch carrying the map outranks both an in-progress worktree and absence.
    if (auto branch = localBranchWithMap(root)) return State::onBase(*branch);
    return candidate.value_or(State::absent());
}

Staleness staleness(const fs::path& folder, const MapGitRunning& git) {
    try {
        // Any exception from loading or checking yields `unknown` with the exception's message.
        auto result = MapCheck::run(MapLoader::loadWorkingTree(folder, git).input);
        return Staleness::counting(result.errors.size(), result.drift.size());
    } catch (const std::exception& error) { return Staleness::unknown(error.what()); }
}

std::vector<Action> actions(const State& state, const std::optional<Staleness>& staleness, bool agentRunning) {
    struct Visitor {
        const std::optional<Staleness>& staleness;
        bool agentRunning;
        std::vector<Action> operator()(const State::Present&) const {
            // When the map is stale, refresh is offered first; otherwise open comes first.
            if (staleness && staleness->wantsRefresh()) return {Action::refresh(), Action::open()};
            return {Action::open(), Action::refresh()};
        }
        std::vector<Action> operator()(const State::Absent&) const { return {Action::create()}; }
        std::vector<Action> operator()(const State::OnBase& base) const { return {Action::openRef(base.ref)}; }
        std::vector<Action> operator()(const State::OnBranch& branch) const {
            if (branch.worktree) return {Action::openWorktree(*branch.worktree)};
            return {Action::openRef(branch.branch)};
        }
        std::vector<Action> operator()(const State::InProgress& progress) const {
            // Creating again is offered only when no agent is running and the manifest is not yet
            // written.
            if (agentRunning || progress.written) return {Action::openWorktree(progress.worktree)};
            return {Action::openWorktree(progress.worktree), Action::createAgain()};
        }
    };
    return std::visit(Visitor{staleness, agentRunning}, state.value);
}

std::vector<std::string> baseRefs(const fs::path& root) {
    std::vector<std::string> names;
    std::optional<RepoDetection::DefaultBranch> branch;
    try {
        branch = RepoDetection::defaultBranchOf(root);
    } catch (const std::exception&) {}
    // A default branch detected from a non-local source is used alone. Otherwise the configured
    // init.defaultBranch, "main" and "master" are tried, skipping empty names and repeats: a
    // configured "main" gives [main, master].
    if (branch && branch->source != RepoDetection::BranchSource::local) {
        names.push_back(branch->name);
    } else {
        auto configured = Git::line(gitAnswer({"config", "--get", "init.defaultBranch"}, root).value_or(""));
        for (const auto& name : {configured, std::string("main"), std::string("master")})
            if (!name.empty() && std::ranges::find(names, name) == names.end()) names.push_back(name);
    }
    std::vector<std::string> refs;
    for (const auto& name : names)
        for (const auto& ref : {std::string(headsPrefix) + name, "refs/remotes/origin/" + name})
            if (succeeds({"rev-parse", "--verify", "--quiet", ref}, root)) refs.push_back(ref);
    return refs;
}

std::optional<std::string> localBranchWithMap(const fs::path& root) {
    // Sorted by newest commit first, so the first hit below is the most recently committed branch.
    auto output =
        gitAnswer({"for-each-ref", "--sort=-committerdate", "--format=%(refname)", "refs/heads"}, root)
            .value_or("");
    std::vector<std::string> refs;
    auto initRefs = std::string(headsPrefix) + std::string(initBranchPrefix);
    for (const auto& line : Text::nonEmptyPieces(output, "\n"))
        if (line.starts_with(headsPrefix) && !line.starts_with(initRefs)) refs.push_back(line);
    if (refs.empty()) return std::nullopt;

    std::string input;
    // Each input line is "<ref>:<manifest>". `--batch-check` answers one line per input, in order,
    // with the object type as the second word.
    for (const auto& ref : refs) input += ref + ":" + std::string(manifest) + "\n";
    std::string answer;
    try {
        answer = Git::runData({"cat-file", "--batch-check"}, root, input, batchTimeout);
    } catch (const std::exception&) { return std::nullopt; }
    auto text = Text::repairedUtf8(answer);
    auto lines = Text::allPieces(text, '\n');
    // Answer lines are paired with refs by index, and only a "blob" answer counts. A missing
    // object or a tree is skipped.
    for (std::size_t index = 0; index < refs.size() && index < lines.size(); ++index) {
        auto words = Text::nonEmptyPieces(lines[index], " ");
        if (words.size() >= 2 && words[1] == "blob") return shortRef(refs[index]);
    }
    return std::nullopt;
}

bool newerFirst(const InitBranch& a, const InitBranch& b) {
    auto shortName = [](const InitBranch& entry) {
        // A remote name drops its first 7 characters ("origin/"), so a local branch and its remote
        // copy get the same short name.
        return entry.local ? entry.name : entry.name.substr(std::min(entry.name.size(), std::size_t{7}));
    };
    auto nameA = shortName(a), nameB = shortName(b);
    // Equal short names put the local branch first; two entries of the same kind compare equal.
    if (nameA == nameB) return a.local && !b.local;
    auto keyA = keyOf(nameA), keyB = keyOf(nameB);
    // Dates are compared as text, larger first.
    if (keyA.date != keyB.date) return keyA.date > keyB.date;
    if (keyA.number != keyB.number) return keyA.number > keyB.number;
    // The final tie-break orders full short names in descending order.
    return nameA > nameB;
}

std::optional<std::size_t> trackedFiles(const fs::path& folder) {
    try {
        auto output = Git::runData({"ls-files", "-z"}, folder, std::nullopt, batchTimeout);
        // `ls-files -z` ends every path with a NUL, so the NUL count is the file count; a
        // repository with nothing tracked gives 0.
        return static_cast<std::size_t>(std::ranges::count(output, '\0'));
    } catch (const std::exception&) { return std::nullopt; }
}

}
