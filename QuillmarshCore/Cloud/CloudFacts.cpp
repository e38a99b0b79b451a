/*
 * Works out which branch a cloud session should use and writes the prompt section telling it where
 * and how to work. Both `read` overloads go through `settle`. `settle` checks that the checkout is
 * a repository, may fetch from origin, reads the harness rules and lets a caller-given chooser
 * pick a branch from the local, origin and worktree branches. A chosen existing branch must be on
 * origin with no local commits beyond it, or a Failure is thrown. `section` turns the settled
 * facts into markdown lines and adds one of two reporting blocks.
 */
#include "QuillmarshCore/Cloud/CloudFacts.h"

#include "Platform/Text.h"
#include "QuillmarshCore/Git/Git.h"
#include "QuillmarshCore/Harness/Harness.h"
#include "QuillmarshCore/Unattended/Unattended.h"

#include <algorithm>
#include <functional>

namespace {

// Passed to `Git::fetchOrigin` as its timeout.
constexpr double fetchTimeout = 20;

// Wraps text in backticks, so it shows as inline code in the markdown section.
std::string ticked(std::string_view text) { return "`" + std::string(text) + "`"; }

// The steps both reads share; `choose` picks the branch from the harness's pattern and the branches.
CloudFacts settle(const std::string& ref, const std::filesystem::path& checkout, bool fetch,
                  const std::function<LogBranch::Choice(const std::optional<std::string>&,
                                                        const LogBranch::Branches&)>& choose) {
    // Checked first, so nothing is fetched or read for a folder that is not a repository.
    if (!Git::isRepository(checkout)) throw CloudFacts::Failure(CloudFacts::Failure::NotRepository{});
    bool stale = false;
    // Stale only when a fetch was asked for and its result compares equal to false; without a
    // fetch, it stays false.
    if (fetch) stale = Git::fetchOrigin(checkout, fetchTimeout) == false;
    auto rules = Harness::rules(checkout);
    // The branch pattern comes only from a harness; with none, the chooser gets no pattern.
    auto pattern = rules.harness ? rules.harness->branchPattern : std::nullopt;
    auto choice = choose(pattern, LogBranch::branches(checkout));

    const bool existing = std::holds_alternative<LogBranch::Choice::Existing>(choice.value);
    if (existing) {
        const auto& name = choice.name();
        const std::string onOrigin = "refs/remotes/origin/" + name;
        bool pushed = false;
        // Any exception from the check means origin has no such branch, which leaves `pushed`
        // false.
        try {
            Git::run({"rev-parse", "--verify", "--quiet", onOrigin}, checkout);
            pushed = true;
        } catch (const std::exception&) {
        }
        // Commits made here that origin's copy lacks would be missing in the cloud, as the
        // hand-over script's "Push first" rule says for a branch that differs from origin's.
        if (pushed) {
            // Counts commits between origin's copy and the local branch. With the local branch 2
            // commits ahead, `pushed` turns false and LocalOnly is thrown.
            auto ahead = Git::commitCount(onOrigin, "refs/heads/" + name, checkout);
            pushed = !ahead || *ahead == 0;  // no local branch: origin's copy is the branch
        }
        // Carries the log's ref and the branch name, which `sentence` quotes.
        if (!pushed) throw CloudFacts::Failure(CloudFacts::Failure::LocalOnly{ref, name});
    }

    CloudFacts facts;
    facts.branch = choice.name();
    facts.branchExists = existing;
    facts.hasHarness = rules.harness.has_value();
    facts.stale = stale;
    // The harness's base branch wins. Otherwise the rules' base is used unless it is empty or
    // "HEAD", with a leading "origin/" (7 characters) removed, so "origin/main" becomes "main".
    if (rules.harness && rules.harness->baseBranch) {
        facts.baseBranch = rules.harness->baseBranch;
    } else if (!rules.base.empty() && rules.base != "HEAD") {
        std::string_view base = rules.base;
        if (base.starts_with("origin/")) base.remove_prefix(7);
        facts.baseBranch = std::string(base);
    }
    return facts;
}

}

// LocalOnly names the ref and the branch; every other reason gets the not-a-repository sentence.
std::string CloudFacts::FailureReasons::sentence(const Reason& reason) {
    if (auto local = std::get_if<LocalOnly>(&reason))
        return local->ref + " already has a branch on this Mac that isn't on origin (" + local->branch +
               "), and a cloud session can only see what is on GitHub. Push it first, or work on it here. Nothing was "
               "started.";
    return "This project's folder isn't a git repository, so there is nothing for a cloud session to clone.";
}

// Fetches only when `fetch` says so, and chooses for this one log.
CloudFacts CloudFacts::read(const LogBranch::Log& log, const std::filesystem::path& checkout, bool fetch) {
    return settle(log.ref, checkout, fetch, [&](const auto& pattern, const LogBranch::Branches& branches) {
        return LogBranch::choose(log, pattern, branches.local, branches.origin, branches.worktrees);
    });
}

// Always fetches, and takes the ref from the batch's first log, or an empty ref for an empty
// batch. `settle` calls the chooser before it can return, so `plan` is always set by the time it
// is dereferenced.
std::pair<CloudFacts, BatchBranch::Plan> CloudFacts::read(const std::vector<LogBranch::Log>& batch,
                                                          const std::optional<LogBranch::Log>& epic,
                                                          const std::filesystem::path& checkout) {
    std::optional<BatchBranch::Plan> plan;
    auto facts = settle(batch.empty() ? std::string() : batch.front().ref, checkout, true,
                        [&](const auto& pattern, const LogBranch::Branches& branches) {
                            plan = BatchBranch::choose(batch, epic, pattern, branches.local, branches.origin,
                                                       branches.worktrees);
                            return plan->choice;
                        });
    return {std::move(facts), std::move(*plan)};
}

// Built once and returned by reference. `section` uses it when `reports` is false, so progress
// goes on as notes on the log.
const std::vector<std::string>& CloudFacts::notesFeed() {
    static const std::vector<std::string> lines{
        "- You must keep a running feed on the log with `add_note`. This is required, not optional: the person "
        "follows this session from the log, in Quillmarsh, and sees nothing of this page. A step that isn't on the "
        "log didn't happen as far as they can tell. The rule is: write the note first, then carry on.",
        "  - Your first action, before reading any code: claim the log (in progress) and add a note that the cloud "
        "session has started and what you will do first.",
        "  - Then one note per step, as each is finished, not saved up for the end. A step is any of: the plan once "
        "you have read the code; a finding that changes the plan; each commit pushed; each gate or test run, with its "
        "result; a blocker or a question for the person; the pull request opened, with its link.",
        "  - If more than about ten minutes of work pass with nothing to report, add a note saying what you are in "
        "the middle of.",
        "  - Every time you end a turn, add a note first: what was done this turn and what is left. The last one "
        "carries the outcome and the pull request's link, or why there is none. If the log needed no work, say so "
        "there with the evidence.",
        "  - Each note is one to three plain sentences that someone who hasn't seen this session can follow. Start it "
        "with `Cloud:` so the feed reads as one. No tool output, no file dumps.",
        "  - If the Pennoak tools are not connected in this session, say that in your first reply, before anything "
        "else. Then carry on with the work and put in your last reply everything you would have written to the log.",
    };
    return lines;
}

// Used when `reports` is true: progress is written in the session itself, and a single note goes
// on the log at the end.
const std::vector<std::string>& CloudFacts::reporting() {
    static const std::vector<std::string> lines{
        "- What you write between steps and at the end of each turn is shown to the person in Quillmarsh as you go. "
        "That is how you report: they follow this session there, and can write back to you.",
        "  - Your first action, before reading any code: claim the log (in progress).",
        "  - At each step, say plainly what you are doing and why, in a sentence or two before you carry on: the plan "
        "once you have read the code; a finding that changes the plan; each gate or test run, with its result; a "
        "blocker or a question for the person; the pull request, with its link, once it is open.",
        "  - Do not write progress as notes on the log. Notes there are for people to talk to each other.",
        "  - Add exactly one note with `add_note` at the very end, for people: the outcome and the pull request's "
        "link, or why there is none. If the log needed no work, say so there with the evidence.",
        "  - If the Pennoak tools are not connected in this session, say that in your first reply, before anything "
        "else. Then carry on with the work and put in your last reply what that one note would have said.",
    };
    return lines;
}

// Opens with a blank line so the section follows earlier prompt text. The branch line has three
// cases: an existing branch on origin is continued; otherwise the branch is created from the known
// base, with the harness credited when there is one; otherwise it is created from the default
// branch. The pull request targets the same base.
std::string CloudFacts::section(bool reports) const {
    const std::string harnessFolder = ticked(".pennoak/harness/");
    std::vector<std::string> lines{
        "",
        "## Where you are working",
        "This is a Claude Code cloud session, started from Quillmarsh. You are in a fresh clone of the repository on "
        "a cloud machine, not on the person's computer: there is no local worktree, no port set aside and no setup "
        "that ran for you. What the repository needs is whatever its cloud environment provides, or what its own "
        "instructions tell you to install.",
        "",
    };
    lines.push_back(hasHarness ? "- Before you change anything, read the repository's rules: CLAUDE.md (or AGENTS.md), "
                                 "then every file in " +
                                     harnessFolder + ", starting with README.md."
                               : "- Before you change anything, read the repository's rules: CLAUDE.md (or AGENTS.md), "
                                 "and every file in " +
                                     harnessFolder + " when the repository has that folder, starting with README.md.");
    // The base is ticked once here and reused in the branch and pull-request lines.
    const auto base = baseBranch ? std::optional(ticked(*baseBranch)) : std::nullopt;
    if (branchExists)
        lines.push_back("- The branch " + ticked(branch) +
                        " is already on origin for this work. Check it out and continue on it; don't create another.");
    else if (base)
        lines.push_back("- Create the branch " + ticked(branch) + " from " + *base + " and work on it. " +
                        (hasHarness ? "The name follows the harness's " + ticked("branch_pattern") + ", and " + *base +
                                          " is its " + ticked("base_branch")
                                    : *base + " is the repository's default branch") +
                        "; don't use another name.");
    else
        lines.push_back("- Create the branch " + ticked(branch) +
                        " from the repository's default branch and work on it; don't use another name.");
    lines.push_back("- Commit as you go, push that branch (never with force), and open a pull request" +
                    (base ? " against " + *base : std::string(" against the default branch")) +
                    ". The pull request is where this session's work is handed over.");
    // The base branch is put in front of a copy of the shared list when not already there, so it
    // is named among the branches never pushed to.
    std::vector<std::string> protectedBranches = Unattended::protectedBranches;
    if (baseBranch && std::ranges::find(protectedBranches, *baseBranch) == protectedBranches.end())
        protectedBranches.insert(protectedBranches.begin(), *baseBranch);
    std::vector<std::string> named;
    for (const auto& name : protectedBranches) named.push_back(ticked(name));
    lines.push_back("- Never merge a pull request, and never push to " + Text::joined(named, ", ") +
                    " or any other protected branch.");
    // The port line only appears with a harness, since only a harness's instructions mention a
    // port.
    if (hasHarness)
        lines.push_back("- Where the harness speaks of a port (" + ticked("JOB_PORT") +
                        ") or of setup that already ran, that is for a build on its own machine: here nothing was set "
                        "for you, so choose a free port and run the setup it lists yourself.");
    for (const auto& line : reports ? reporting() : notesFeed()) lines.push_back(line);
    lines.push_back("- A person started this session and is watching it; they can steer it at any time. When a "
                    "decision is theirs (a product question, a brief too thin to build, anything the rules say to "
                    "record for a person or hand off), ask in the session and wait for them instead of guessing or "
                    "recording it for later.");
    // Lines are joined with newlines and end with one, so further text starts on a new line.
    return Text::joined(lines, "\n") + "\n";
}
