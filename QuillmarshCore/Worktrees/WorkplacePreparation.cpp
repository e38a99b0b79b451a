/*
 * Prepares the folder an agent works in. Each public `prepare` hands the shared `prepare` a
 * chooser. That one checks for a git work tree, optionally fetches origin, reads the harness rules
 * from the checkout, asks the chooser for a branch, and makes or adopts the worktree. It then
 * loads the harness from the worktree itself to build the setup, the base and the brief.
 */
#include "QuillmarshCore/Worktrees/WorkplacePreparation.h"

#include "Platform/Regex.h"
#include "Platform/Text.h"
#include "QuillmarshCore/Git/Git.h"
#include "QuillmarshCore/Harness/Harness.h"
#include "QuillmarshCore/Git/Paths.h"
#include "QuillmarshCore/Worktrees/Worktrees.h"
#include "QuillmarshCore/Worktrees/WorktreeSetup.h"

namespace fs = std::filesystem;

namespace {

constexpr double fetchTimeLimit = 20;

bool breaksPattern(const std::string& branch, const std::string& pattern) {
    auto compiled = Regex::Pattern::compile(pattern);
    // A pattern that does not compile also counts as broken.
    return !compiled || !compiled->findsMatch(branch, Regex::repositoryLimit);
}

Launch::HarnessBrief brief(const Worktrees::Placement& placement, const std::string& base,
                           const std::optional<Launch::Setup>& setup, const std::optional<Harness>& harness) {
    Launch::HarnessBrief brief;
    brief.branch = placement.branch;
    brief.base = base;
    if (setup) {
        auto port = setup->environment.find(std::string(Harness::portVariable));
        // The brief's port is taken from the setup's environment, under the harness's port
        // variable.
        if (port != setup->environment.end()) brief.port = Text::wholeNumber(port->second);
    }
    if (!harness) return brief;
    brief.baseBranch = harness->baseBranch;
    auto prepend = harness->expandPathPrepend(Paths::home().string());
    if (prepend.kind == Harness::PathPrepend::Kind::skipped) brief.skippedPath = prepend.path;
    brief.setupRuns = setup && setup->script && !harness->setup.empty();
    brief.branchBreaksPattern =
        placement.branch && harness->branchPattern && breaksPattern(*placement.branch, *harness->branchPattern);
    return brief;
}

}

Workplace Workplace::prepare(const fs::path& checkout, const std::optional<fs::path>& root, bool fetch,
                             const Chooser& choose) {
    try {
        // Any failure here gives the plain workplace: only `directory` is set, and nothing is
        // chosen or created.
        Git::run({"rev-parse", "--is-inside-work-tree"}, checkout);
    } catch (const std::exception&) {
        Workplace plain;
        plain.directory = checkout;
        return plain;
    }

    // `fetched` stays empty when no fetch was asked for, so only a fetch that was tried and failed
    // adds the note below.
    std::optional<bool> fetched = fetch ? Git::fetchOrigin(checkout, fetchTimeLimit) : std::nullopt;
    // The rules come from the checkout because the worktree may not exist yet; the harness is
    // loaded again from the worktree once it does.
    auto rules = Harness::rules(checkout);
    auto choice = choose(rules.harness ? rules.harness->branchPattern : std::nullopt);
    const auto* existing = std::get_if<LogBranch::Choice::Existing>(&choice.value);
    auto plan = Worktrees::plan(choice.name(), checkout, root, rules.base, existing ? existing->remote : std::nullopt);
    auto placement = Worktrees::ensure(plan);
    // Before anything is read from the new worktree, so a setup cut short is run again next time.
    if (placement.created) WorktreeSetup::markPending(placement.path);

    auto harness = Harness::load(placement.path);
    std::vector<std::string> notes;
    if (fetched == false)
        notes.push_back("origin couldn't be reached, so branches and the base are as they were last fetched.");
    auto setup = WorktreeSetup::prepare(placement.path, checkout, harness, std::move(notes));

    std::string base = rules.base;
    // The base is replaced by the harness's base branch only for an existing branch, and only when
    // `baseRef` resolves it.
    if (existing && harness && harness->baseBranch)
        if (auto named = Harness::baseRef(*harness->baseBranch, checkout)) base = *named;

    Workplace place{placement.path, placement.branch, placement.created, placement.adopted, setup, base, std::nullopt};
    if (Harness::hasFolder(placement.path)) place.harness = brief(placement, base, setup, harness);
    return place;
}

Workplace Workplace::prepare(const std::string& ref, const std::string& title, const std::vector<std::string>& labels,
                             const fs::path& checkout, const std::optional<fs::path>& root, bool fetch) {
    return prepare(checkout, root, fetch, [&](const std::optional<std::string>& pattern) {
        // Branches are listed inside the chooser, so they are read only after the work-tree check
        // passes.
        auto branches = LogBranch::branches(checkout);
        return LogBranch::choose(LogBranch::Log{ref, title, labels}, pattern, branches.local, branches.origin,
                                 branches.worktrees);
    });
}

BatchWorkplace Workplace::prepare(const std::vector<LogBranch::Log>& batch, const std::optional<LogBranch::Log>& epic,
                                  const fs::path& checkout, const std::optional<fs::path>& root) {
    std::optional<BatchBranch::Plan> plan;
    // The chooser is the only place `plan` is set, and it returns `plan->choice`.
    auto place = prepare(checkout, root, true, [&](const std::optional<std::string>& pattern) {
        plan = BatchBranch::resolve(batch, epic, pattern, checkout);
        return plan->choice;
    });
    return {std::move(place), std::move(plan)};
}
