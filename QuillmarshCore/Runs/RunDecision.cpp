/*
 * Builds the dialog and status sentences for an unattended run from its summary and detail. The
 * private helpers name the run, keep only unmerged pull requests and add counted sentences. The
 * public functions put these together into questions, meanings and the ordered list of cautions.
 */
#include "QuillmarshCore/Runs/RunDecision.h"

#include "PennoakCore/Runs/AgentRunGroups.h"
#include "PennoakCore/Runs/AgentRunReview.h"
#include "Platform/Text.h"

#include <algorithm>
#include <set>

using namespace Pennoak;

namespace RunDecision {

namespace {

// The run is named by its group title's ref in every question and title, while the closing
// sentence of approveMeaning uses the item's own ref for a single run.
std::string ref(const RunSummary& run) { return AgentRunReview::groupTitle(run).ref; }

// Pull requests with a merge time are dropped, so the wording and the per-pull CI checks below
// speak only of those still open.
std::vector<RunPR> openPulls(const RunSummary& run) {
    auto pulls = run.allPRs();
    std::erase_if(pulls, [](const RunPR& pull) { return pull.mergedAt.has_value(); });
    return pulls;
}

std::vector<std::string> pullNames(const std::vector<RunPR>& pulls) {
    std::vector<std::string> names;
    for (const auto& pull : pulls) names.push_back(pullName(pull));
    return names;
}

// "1 criterion is not met." or "3 criteria are not met."; nothing for none.
void addCount(std::vector<std::string>& out, std::int64_t count, std::string_view one, std::string_view many) {
    // A count of zero or below adds nothing, one takes the singular sentence, and 3 gives "3"
    // followed by the plural text.
    if (count == 1) out.push_back(std::string(one));
    if (count > 1) out.push_back(std::to_string(count) + std::string(many));
}

}

std::string pullName(const RunPR& pull) { return pull.repo + "#" + std::to_string(pull.number); }

std::string approveQuestion(const RunSummary& run) {
    if (run.mergeFailed()) return "Try merging " + ref(run) + " again?";
    return "Approve " + ref(run) + " and merge it?";
}

std::string approveMeaning(const RunSummary& run) {
    auto open = openPulls(run);
    // With no open pull request the text falls back to "its pull request". One open pull request
    // is named, as in "org/app#4", and several are counted.
    std::string what = open.empty()       ? "its pull request"
                       : open.size() == 1 ? pullName(open.front())
                                          : "its " + std::to_string(open.size()) + " pull requests";
    // Base branches are gathered as a set: two pulls both on main give " into main", main and dev
    // give no clause at all, and pulls without a base are ignored.
    std::set<std::string> bases;
    for (const auto& pull : open)
        if (pull.baseBranch) bases.insert(*pull.baseBranch);
    std::string into = bases.size() == 1 ? " into " + *bases.begin() : "";

    std::string first =
        run.mergeFailed()
            ? "Approving again asks the Tollgrave runner to merge " + what + into +
                  " once more. Fix what stopped it first."
            : "Approving is approving the merge: pennoak records your approval, and the Tollgrave runner merges " +
                  what + into + " for you. Nobody is asked again.";
    // A group run lists its member logs' refs as closing, and a single run names its item's ref.
    std::string second = run.isGroup() ? "When it has merged, the run is done and its logs (" +
                                             Text::joined(AgentRunReview::memberRefs(run), ", ") + ") close."
                                       : "When it has merged, the run is done and " + run.item.ref + " closes.";
    return first + " " + second;
}

std::string sendBackTitle(const RunSummary& run) { return "Send " + ref(run) + " back to the builder"; }

std::string sendBackMeaning(const RunSummary& run) {
    // The next round is the current one plus one, so a run in round 2 is sent back into round 3.
    auto next = std::to_string(run.round + 1);
    // A run that needs the person is checked first. Only the other case says the pull request
    // stays open and unmerged.
    if (run.needsPerson())
        return "The builder stopped to ask. It starts round " + next +
               " with your answers and whatever you write here.";
    return "The builder starts round " + next +
           " with what you write here, this round's comments and your answers. The pull request stays open and is not "
           "merged.";
}

std::string queuedLine(const RunSummary& run) {
    // Rounds 0 and 1 read as a first queueing. From round 2 on, the line says the run was sent
    // back; round 3 gives "...for round 3."
    if (run.round < 2) return "Queued. Waiting for a runner to pick it up.";
    return "Sent back to the builder for round " + std::to_string(run.round) + ". Waiting for a runner to pick it up.";
}

std::vector<std::string> cautions(const RunDetail& detail) {
    const auto& run = detail.summary;
    std::vector<std::string> out;

    if (AgentRunReview::packageIsFromEarlierRound(detail))
        out.push_back("The package on show is round " + std::to_string(*detail.packageRound) + "'s. Round " +
                      std::to_string(run.round) + " put none.");

    if (!run.verdict)
        out.push_back("The reviewer agent gave no verdict on this round.");
    else if (run.verdict->verdict == Verdict::changesRequested)
        out.push_back("The reviewer agent asked for changes.");
    else if (run.verdict->verdict == Verdict::unknown)
        out.push_back("The reviewer agent's verdict isn't one this app knows.");

    // When a package is present, its criteria are counted afresh and replace the summary's counts.
    // Without a package, the summary's counts are used, if there are any.
    std::optional<CriteriaCounts> counts = run.criteria;
    if (detail.package) counts = AgentRunReview::criteriaCounts(detail.package->criteria);
    if (counts) {
        addCount(out, counts->notMet, "1 criterion is not met.", " criteria are not met.");
        addCount(out, counts->disputed, "1 criterion is disputed.", " criteria are disputed.");
    }

    std::vector<RunPR> failing, pending;
    for (const auto& pull : openPulls(run)) {
        if (!pull.ci) continue;
        if (pull.ci->state == CIState::failing) failing.push_back(pull);
        if (pull.ci->state == CIState::pending) pending.push_back(pull);
    }
    // At most one CI sentence is added, the most severe first: named failing pulls, then failing
    // at run or package level, then named pending pulls, then pending at run level.
    bool runFailing = run.ci == CIState::failing || (detail.package && detail.package->ci.state == CIState::failing);
    if (!failing.empty())
        out.push_back("CI is failing on " + Text::joined(pullNames(failing), ", ") + ".");
    else if (runFailing)
        out.push_back("CI is failing.");
    else if (!pending.empty())
        out.push_back("CI is still running on " + Text::joined(pullNames(pending), ", ") + ".");
    else if (run.ci == CIState::pending)
        out.push_back("CI is still running.");

    std::vector<std::string> failedGates;
    if (detail.package)
        for (const auto& gate : detail.package->gates)
            if (gate.state == GateState::fail) failedGates.push_back(gate.name);
    constexpr std::string_view ranFailed = " the agent ran failed: ";
    // One failed gate reads "A gate the agent ran failed: lint."; more are counted and joined, as
    // in "2 gates the agent ran failed: lint, tests."
    if (failedGates.size() == 1) out.push_back("A gate" + std::string(ranFailed) + failedGates.front() + ".");
    if (failedGates.size() > 1)
        out.push_back(std::to_string(failedGates.size()) + " gates" + std::string(ranFailed) +
                      Text::joined(failedGates, ", ") + ".");

    addCount(out, run.openDecisions, "1 question from the builder is unanswered.",
             " questions from the builder are unanswered.");

    // This looks at every pull request, merged or not, unlike the open-only checks above.
    if (run.allPRs().empty()) out.push_back("The run reports no pull request.");
    return out;
}

}
