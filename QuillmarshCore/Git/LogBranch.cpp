/*
 * Ties a log (a reference such as ABC-42, a title and labels) to a git branch. Log::parts splits
 * the reference into a lower-case letter prefix and a number. isFor decides whether a branch name
 * carries that prefix and number, and candidates builds names that would. choose reuses the single
 * local or origin branch tied to the log, throws a Failure when several are, and otherwise picks a
 * new name, the first candidate the repository's pattern accepts. FailureReasons::sentence words
 * those failures; branches and resolve read the branch lists from git.
 */
#include "QuillmarshCore/Git/LogBranch.h"

#include "Platform/Regex.h"
#include "Platform/Text.h"
#include "QuillmarshCore/Git/BatchBranch.h"
#include "QuillmarshCore/Git/Git.h"
#include "QuillmarshCore/Git/WorktreeNames.h"

#include <algorithm>

namespace LogBranch {
namespace {

// A repository's pattern gets this many steps of the match engine (about a fifth of a second)
// for each name; a pattern that backtracks longer than that does not fit the name.
constexpr Regex::TimeLimit patternTimeLimit = Regex::repositoryLimit;

bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

using Text::joined;
using Text::withoutLeadingZeros;

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}

// Example: "ABC-0042" gives prefix "abc" and number "42". "Ab-3c-45" gives "abc" and "45", since
// only the letters before the final digit run are kept. "123" gives "log" and "123". A reference
// not ending in a digit gives nothing.
std::optional<Parts> Log::parts() const {
    size_t start = ref.size();
    while (start > 0 && isAsciiDigit(ref[start - 1])) --start;
    if (start == ref.size()) return std::nullopt;
    std::string prefix;
    for (char c : Text::lowercased(std::string_view(ref).substr(0, start)))
        if (c >= 'a' && c <= 'z') prefix += c;
    if (prefix.empty()) prefix = "log";
    return Parts{prefix, withoutLeadingZeros(std::string_view(ref).substr(start))};
}

std::string Log::type() const {
    // Any label in this set, in any case, makes the log a fix; everything else is a feature.
    static const std::set<std::string> bugLabels{"bug", "bugfix", "fix", "regression", "defect"};
    for (const auto& label : labels)
        if (bugLabels.contains(Text::lowercased(label))) return "fix";
    return "feat";
}

const std::string& Choice::name() const {
    return std::visit([](const auto& choice) -> const std::string& { return choice.name; }, value);
}

std::string Found::description() const {
    std::vector<std::string> phrases;
    if (worktree)
        phrases.push_back("checked out at " + *worktree);
    else if (local)
        phrases.push_back("local");
    // Example: a local branch with a worktree at /w that is also on origin reads "name (checked
    // out at /w and on origin)".
    if (onOrigin) phrases.push_back(local ? "and on origin" : "on origin only");
    return name + " (" + joined(phrases, " ") + ")";
}

std::string FailureReasons::sentence(const Reason& reason) {
    if (const auto* several = std::get_if<Several>(&reason)) {
        std::vector<std::string> described;
        for (const auto& found : several->found) described.push_back(found.description());
        return several->ref + " already has more than one branch: " + joined(described, ", ") +
               ". Quillmarsh won't choose between them. Delete or rename the ones that aren't this log's work, "
               "then choose Work on this again. Nothing was created.";
    }
    const auto& none = std::get<NoNameMatches>(reason);
    std::string opening = "This repository's harness only accepts branch names matching " + none.pattern;
    // A log with an empty title and no labels, built only to reach parts().
    Log log{none.ref, "", {}};
    auto parts = log.parts();
    if (!parts) {
        // A branch made by hand could never be tied to this log, so no remedy is offered.
        return opening + ", and Quillmarsh can't make a branch name for " + none.ref +
               " because its reference doesn't end in a number. No branch was created.";
    }
    std::string handMade;
    for (char c : Text::lowercased(none.ref))
        if (c != '-') handMade += c;
    // The reference without its dashes is what people recognise, but it names the log only when the
    // reference is letters, a dash or underscore and digits; otherwise ask for the letters and number
    // that do (Ab-3c-45 needs abc45, not ab3c45).
    if (!isFor(log, handMade, std::nullopt)) handMade = parts->prefix + parts->number;
    return opening + ", and none of the names Quillmarsh can make for " + none.ref + " does (it tried " +
           joined(none.tried, ", ") + "). No branch was created. Make one by hand that matches and has " + handMade +
           " in its name, then choose Work on this again and it will be used.";
}

// The words allowed as the single folder in front of a branch name without the pattern's help.
const std::set<std::string>& types() {
    static const std::set<std::string> words{"feat", "feature", "fix",  "bugfix", "hotfix", "chore", "refactor",
                                             "perf", "test",    "docs", "ci",     "build",  "style", "revert"};
    return words;
}

std::vector<std::string> words(std::string_view text) {
    // Character by character: an ASCII letter that a combining mark follows is no ASCII letter.
    std::vector<std::string> pieces;
    std::string current;
    for (auto character : Text::characters(text)) {
        if (character.size() == 1 && (isAsciiLetter(character[0]) || isAsciiDigit(character[0]))) {
            current += character[0];
        } else if (!current.empty()) {
            pieces.push_back(std::move(current));
            current.clear();
        }
    }
    // Example: "fix: crash-on load" gives fix, crash, on and load.
    if (!current.empty()) pieces.push_back(std::move(current));
    return pieces;
}

// compiled_ is empty when there is no source or it does not compile, and fits then refuses every
// name.
Pattern::Pattern(const std::optional<std::string>& source)
    : compiled_(source ? Regex::Pattern::compile(*source) : std::nullopt) {}

bool Pattern::fits(std::string_view name) const { return compiled_ && compiled_->findsMatch(name, patternTimeLimit); }

bool isFor(const Log& log, std::string_view branch, const std::optional<std::string>& pattern) {
    return isFor(log, branch, Pattern(pattern));
}

// Example for log ABC-42: "feat/abc-42-login" has the last piece "abc-42-login". It starts with
// "abc", one dash is dropped, the digits "42" match, and its one folder "feat" is a type word.
// "abcd-42" fails because no digit follows the prefix.
bool isFor(const Log& log, std::string_view branch, const Pattern& pattern) {
    auto parts = log.parts();
    if (!parts) return false;
    auto slash = branch.rfind('/');
    auto last = Text::lowercased(slash == std::string_view::npos ? branch : branch.substr(slash + 1));
    std::string_view rest = last;
    if (!rest.starts_with(parts->prefix)) return false;
    rest.remove_prefix(parts->prefix.size());
    if (!rest.empty() && (rest.front() == '-' || rest.front() == '_')) rest.remove_prefix(1);
    size_t digits = 0;
    while (digits < rest.size() && isAsciiDigit(rest[digits])) ++digits;
    if (digits == 0 || withoutLeadingZeros(rest.substr(0, digits)) != parts->number) return false;
    // A name with no folder needs no pattern.
    if (slash == std::string_view::npos) return true;
    if (pattern.fits(branch)) return true;
    auto first = branch.find('/');
    // Deeper names such as team/feat/abc-42 are for the log only when the pattern fits them.
    return first == slash && types().contains(Text::lowercased(branch.substr(0, first)));
}

std::vector<std::string> candidates(const Log& log) {
    auto parts = log.parts();
    if (!parts) return {};
    auto latin = Text::latinAscii(log.title);
    // When transliteration gives nothing, the title itself is split; a title with no ASCII letter
    // or digit then gets the slug "work".
    auto titleWords = words(Text::lowercased(latin.empty() ? log.title : latin));
    std::vector<std::string> slugs;
    if (titleWords.empty())
        slugs = {"work"};
    else
        slugs = {joined(titleWords, "-", 6), joined(titleWords, "-", 3)};
    // The identifiers run from "abc42" through "abc-42" to "ABC-42"; names without a folder use
    // only the first two.
    const std::string identifiers[] = {parts->prefix + parts->number, parts->prefix + "-" + parts->number,
                                       Text::uppercased(parts->prefix) + "-" + parts->number};
    auto type = log.type();
    const std::string folders[] = {type + "/", (type == "feat" ? "fix" : "feat") + std::string("/"), ""};

    // Names come out in preference order, since choose takes the first that the pattern fits. The
    // log's own type folder comes first, then the other of feat and fix, then no folder. That
    // gives at most 16 names, and a name repeated after fitting is kept only in its first place.
    std::vector<std::string> names;
    for (const auto& folder : folders) {
        size_t identifierCount = folder.empty() ? 2 : 3;
        for (size_t i = 0; i < identifierCount; ++i)
            for (const auto& slug : slugs) {
                auto name = Worktrees::fitted(folder + identifiers[i] + "-" + slug);
                if (!contains(names, name)) names.push_back(std::move(name));
            }
    }
    return names;
}

Choice choose(const Log& log, const std::optional<std::string>& pattern, const std::vector<std::string>& local,
              const std::vector<std::string>& origin, const std::map<std::string, std::string>& worktrees) {
    Pattern compiledPattern(pattern);
    std::vector<std::string> matches;
    // Local names are examined before origin ones, and a branch present in both is counted once.
    auto examine = [&](const std::string& name) {
        if (contains(matches, name)) return;
        if (isFor(log, name, compiledPattern) || BatchBranch::carries(log, name, compiledPattern))
            matches.push_back(name);
    };
    for (const auto& name : local) examine(name);
    for (const auto& name : origin) examine(name);

    if (matches.size() == 1) {
        const auto& name = matches.front();
        // A branch only on origin is returned with "origin/<name>" alongside it; a local one is
        // returned without.
        return Choice::existing(name, contains(local, name) ? std::nullopt : std::optional("origin/" + name));
    }
    if (matches.size() > 1) {
        std::sort(matches.begin(), matches.end());
        std::vector<Found> found;
        for (const auto& name : matches) {
            auto worktree = worktrees.find(name);
            found.push_back({name, contains(local, name), contains(origin, name),
                             worktree == worktrees.end() ? std::nullopt : std::optional(worktree->second)});
        }
        // Several matches never pick one: they are sorted, described with where each lives, and
        // thrown.
        throw Failure(Failure::Several{log.ref, std::move(found)});
    }
    // Without a pattern, the new name comes from Worktrees::branchName, with no candidate search.
    if (!pattern) return Choice::makeNew(Worktrees::branchName(log.ref, log.title, 6));
    auto names = candidates(log);
    for (const auto& name : names)
        if (compiledPattern.fits(name)) return Choice::makeNew(name);
    // Only the first four candidates are reported in the failure message.
    names.resize(std::min<size_t>(names.size(), 4));
    throw Failure(Failure::NoNameMatches{log.ref, *pattern, std::move(names)});
}

Branches branches(const std::filesystem::path& in) {
    Branches found;
    // Lists local heads and origin's remote branches, one full reference per line; origin/HEAD is
    // skipped, as it is no branch of its own.
    auto refs = Git::run({"for-each-ref", "--format=%(refname)", "refs/heads", "refs/remotes/origin"}, in);
    constexpr std::string_view heads = "refs/heads/", remote = "refs/remotes/origin/";
    size_t start = 0;
    while (start < refs.size()) {
        auto end = refs.find('\n', start);
        if (end == std::string::npos) end = refs.size();
        std::string_view line = std::string_view(refs).substr(start, end - start);
        start = end + 1;
        if (line.starts_with(heads))
            found.local.emplace_back(line.substr(heads.size()));
        else if (line.starts_with(remote) && line != "refs/remotes/origin/HEAD")
            found.origin.emplace_back(line.substr(remote.size()));
    }
    for (const auto& entry : Worktrees::parseList(Git::run({"worktree", "list", "--porcelain", "-z"}, in)))
        if (!entry.isBare && entry.branch) found.worktrees[*entry.branch] = entry.path.string();
    return found;
}

Choice resolve(const Log& log, const std::optional<std::string>& pattern, const std::filesystem::path& repository) {
    auto found = branches(repository);
    // Any exception from git in branches passes through to the caller.
    return choose(log, pattern, found.local, found.origin, found.worktrees);
}

}
