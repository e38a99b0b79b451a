/*
 * Picks the single branch for several logs started together. `choose` hands a lone log to
 * LogBranch::choose. Otherwise it reuses a local or origin branch already named like a candidate,
 * then drops logs that some branch already holds, and finally makes a new name from the remaining
 * logs, checked against the pattern. `candidates` builds names, `logs` parses them back, and
 * `carries` joins the two so a batch branch is recognised for every log it holds.
 */
#include "QuillmarshCore/Git/BatchBranch.h"

#include "Platform/Regex.h"
#include "Platform/Text.h"

#include <algorithm>

namespace BatchBranch {
namespace {

using LogBranch::Log;
using Text::joined;
using Text::withoutLeadingZeros;

bool contains(const std::vector<std::string>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The first branch, local ones first and then those only on origin, that is the log's own or carries it.
std::optional<std::string> branchCarrying(const Log& log, const std::vector<std::string>& branches,
                                          const LogBranch::Pattern& pattern) {
    // `choose` passes local names before origin-only ones, so a local branch wins when both would
    // match.
    for (const auto& name : branches)
        if (LogBranch::isFor(log, name, pattern) || carries(log, name, pattern)) return name;
    return std::nullopt;
}

}

// Turns either failure reason into the user-facing message; NothingLeft reuses the left-out
// sentence below.
std::string FailureReasons::sentence(const Reason& reason) {
    if (const auto* nothing = std::get_if<NothingLeft>(&reason))
        return "Nothing was started: " + BatchBranch::sentence(nothing->leftOut);
    const auto& none = std::get<NoNameMatches>(reason);
    return "This repository's harness only accepts branch names matching " + none.pattern +
           ", and none of the names Quillmarsh can make for these logs together does (it tried " +
           joined(none.tried, ", ") +
           "). No branch was created. Start them one at a time, or make a branch by hand that matches.";
}

std::vector<std::string> candidates(const std::vector<Log>& logs, const std::optional<Log>& epic) {
    // One log without a numbered ref gives the whole batch no names at all, not a partial list.
    if (logs.empty()) return {};
    auto lead = logs.front().parts();
    if (!lead) return {};
    std::vector<LogBranch::Parts> followers;
    for (auto log = logs.begin() + 1; log != logs.end(); ++log) {
        auto parts = log->parts();
        if (!parts) return {};
        followers.push_back(*parts);
    }
    // An epic whose ref has no parts simply adds no epic piece.
    auto epicParts = epic ? epic->parts() : std::nullopt;
    // Builds the part after the lead. With an epic numbered 7 and followers kep13 and kep14,
    // tail("") gives "epic7-and-kep13-kep14" and tail("-") gives "epic-7-and-kep-13-kep-14".
    auto tail = [&](std::string_view separator) {
        std::vector<std::string> pieces;
        if (epicParts) pieces.push_back("epic" + std::string(separator) + epicParts->number);
        pieces.push_back("and");
        for (const auto& parts : followers) pieces.push_back(parts.prefix + std::string(separator) + parts.number);
        return joined(pieces, "-");
    };
    bool allFixes = std::all_of(logs.begin(), logs.end(), [](const Log& log) { return log.type() == "fix"; });
    // The preferred prefix comes first: "fix/" when every log is a fix, otherwise "feat/"; a bare
    // name comes last.
    const std::string beginnings[] = {allFixes ? "fix/" : "feat/", allFixes ? "feat/" : "fix/", ""};
    auto shortTail = tail(""), dashedTail = tail("-");
    std::vector<std::string> names;
    for (const auto& beginning : beginnings) {
        // Two spellings per prefix, six names in all. For lead kep12 and follower kep13 that are
        // not all fixes, the list is feat/kep12-and-kep13, feat/kep-12-and-kep-13, then the fix/
        // pair, then kep12-and-kep13 and kep-12-and-kep-13.
        names.push_back(beginning + lead->prefix + lead->number + "-" + shortTail);
        names.push_back(beginning + lead->prefix + "-" + lead->number + "-" + dashedTail);
    }
    return names;
}

std::optional<std::vector<LogBranch::Parts>> logs(std::string_view branch) {
    // Matches the lowercased last "/" piece. The lead prefix and number come first, an epic piece
    // is skipped, then "and" and one or more followers. "feat/KEP-12-and-kep-13-kep14" gives lead
    // (kep, 12), and group 3 holds "-kep-13-kep14".
    static const auto whole =
        *Regex::Pattern::compile("^([a-z]+)[-_]?([0-9]+)-(?:epic[-_]?[0-9]+-)?and((?:-[a-z]+[-_]?[0-9]+)+)$");
    static const auto follower = *Regex::Pattern::compile("-([a-z]+)[-_]?([0-9]+)");

    auto pieces = Text::nonEmptyPieces(branch, "/");
    if (pieces.empty()) return std::nullopt;
    auto match = whole.wholeMatch(Text::lowercased(pieces.back()));
    if (!match) return std::nullopt;
    std::vector<LogBranch::Parts> carried{{(*match)[1], withoutLeadingZeros((*match)[2])}};
    // The follower pattern walks group 3: "-kep-13-kep14" yields (kep, 13), then (kep, 14).
    for (const auto& next : follower.allMatches((*match)[3]))
        carried.push_back({next[1], withoutLeadingZeros(next[2])});
    return carried;
}

bool carries(const Log& log, std::string_view branch, const std::optional<std::string>& pattern) {
    // Compiles the pattern on each call; loops use the overload below with an already compiled
    // pattern.
    return carries(log, branch, LogBranch::Pattern(pattern));
}

bool carries(const Log& log, std::string_view branch, const LogBranch::Pattern& pattern) {
    auto parts = log.parts();
    if (!parts) return false;
    auto carried = logs(branch);
    // The log's parts must be among those the name carries, compared after leading zeros are
    // dropped from the name's numbers.
    if (!carried || std::find(carried->begin(), carried->end(), *parts) == carried->end()) return false;
    // Builds a stand-alone lead log with ref "prefix-number" so isFor can check the branch against
    // the pattern as the lead's own. A name that parses as a batch but fails that check carries
    // nothing.
    Log lead{carried->front().prefix + "-" + carried->front().number, "", {}};
    return LogBranch::isFor(lead, branch, pattern);
}

Plan choose(const std::vector<Log>& logs, const std::optional<Log>& epic, const std::optional<std::string>& pattern,
            const std::vector<std::string>& local, const std::vector<std::string>& origin,
            const std::map<std::string, std::string>& worktrees) {
    // A single log gets the ordinary one-log choice, including its failures, and nothing is left
    // out.
    if (logs.size() == 1) return {LogBranch::choose(logs.front(), pattern, local, origin, worktrees), logs, {}};

    auto names = candidates(logs, epic);
    // Existing names win in candidate order, searching local branches before origin.
    for (const auto& name : names)
        if (contains(local, name)) return {LogBranch::Choice::existing(name), logs, {}};
    for (const auto& name : names)
        if (contains(origin, name)) return {LogBranch::Choice::existing(name, "origin/" + name), logs, {}};

    LogBranch::Pattern compiled(pattern);
    // Local names first, then origin-only ones with duplicates skipped, which sets the search
    // order in branchCarrying.
    auto branches = local;
    for (const auto& name : origin)
        if (!contains(local, name)) branches.push_back(name);
    std::vector<Log> staying;
    std::vector<LeftOut> leftOut;
    for (const auto& log : logs) {
        // A log is left out when any branch is its own or is a batch branch carrying it.
        if (auto branch = branchCarrying(log, branches, compiled))
            leftOut.push_back({log, *branch});
        else
            staying.push_back(log);
    }

    // Every log already has a branch, so nothing can start.
    if (staying.empty()) throw Failure(Failure::NothingLeft{leftOut});
    // One log remains, so it gets its ordinary choice, but the left-out list is still reported.
    if (staying.size() == 1)
        return {LogBranch::choose(staying.front(), pattern, local, origin, worktrees), staying, leftOut};

    // Names are rebuilt from the remaining logs only, so none of them mention a left-out log.
    // Existing branches are not searched again under these names.
    names = candidates(staying, epic);
    if (pattern) {
        // The first name in candidate order that fits the pattern becomes the new branch.
        for (const auto& name : names)
            if (compiled.fits(name)) return {LogBranch::Choice::makeNew(name), staying, leftOut};
        // At most four tried names go into the message, e.g. the feat/ and fix/ pairs of six.
        names.resize(std::min<size_t>(names.size(), 4));
        throw Failure(Failure::NoNameMatches{*pattern, names});
    }
    // Only reached when a remaining log has no parts, since `candidates` then returns nothing.
    if (names.empty()) throw Failure(Failure::NothingLeft{leftOut});
    // Without a pattern the last candidate is taken: the bare dashed form, such as
    // "kep-12-and-kep-13".
    return {LogBranch::Choice::makeNew(names.back()), staying, leftOut};
}

Plan resolve(const std::vector<Log>& logs, const std::optional<Log>& epic, const std::optional<std::string>& pattern,
             const std::filesystem::path& repository) {
    auto found = LogBranch::branches(repository);
    // Errors from listing the branches propagate from here, on top of choose's own failures.
    return choose(logs, epic, pattern, found.local, found.origin, found.worktrees);
}

std::string sentence(const std::vector<LeftOut>& leftOut) {
    // No left-out logs, no sentence.
    if (leftOut.empty()) return "";
    std::vector<std::string> entries;
    for (const auto& entry : leftOut) entries.push_back(entry.log.ref + " (" + entry.branch + ")");
    // The wording switches between singular and plural on the count, e.g. "KEP-13
    // (feat/kep-13-login), KEP-14 (kep-14) already have…".
    return joined(entries, ", ") +
           (leftOut.size() == 1
                ? " already has a branch of its own, so it was left out. Start it on its own with Work on this."
                : " already have branches of their own, so they were left out. Start each on its own with Work on "
                  "this.");
}

}
