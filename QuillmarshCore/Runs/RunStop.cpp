/*
 * Builds the offers to stop the runs that hold logs a person is picking up, words those offers,
 * and settles a remembered answer once the logs really start. `offers` filters each item's run
 * status and folds items that share a run into one offer. `chosen` maps the person's two choices
 * onto each offer's stalled flag, and `label` and `note` phrase a set of offers. `due` splits the
 * pending logs into started and unstarted ones. It rebuilds offers for the started ones and stops
 * only those that still match what was offered, keeping the rest pending. `cancelDetail` words one
 * run's cancellation by its stage.
 */
#include "QuillmarshCore/Runs/RunStop.h"

#include <algorithm>

using LogRun::Stage;

namespace {

// A run busy with the log, or still about to start it, is left alone unless it stalled.
bool isBusy(Stage stage) { return LogRun::isWorking(stage) || LogRun::isQueued(stage); }

}

// Items are skipped when they are epics, have no status, or are in a run that is not live. They
// are also skipped when the run is busy and not stalled, when it cannot be stopped, or when it is
// left out. For example, items A and B in run r1 covering 3 logs give one offer: r1, refs [A, B],
// logs 3.
std::vector<RunStop> RunStop::offers(const std::vector<Pennoak::Item>& items, const LogRuns& runs) {
    std::vector<RunStop> out;
    for (const auto& item : items) {
        if (item.isEpic()) continue;
        const auto badge = runs.status(item);
        if (!badge || !LogRun::isLive(badge->stage)) continue;
        // A stalled run passes even while working or queued. A run that has not stalled passes
        // only in a stage that is neither working nor queued.
        if (!badge->stalledFor && isBusy(badge->stage)) continue;
        if (!badge->canStop || badge->stage == Stage::leftOut) continue;
        // The linear search by run id keeps offers in the order of each run's first item. Later
        // items of the same run only extend its refs, so the same item given twice lists its ref
        // twice.
        auto offer = std::ranges::find(out, badge->run, &RunStop::run);
        if (offer != out.end())
            offer->refs.push_back(item.ref);
        else
            out.push_back(
                {badge->run, {item.ref}, badge->logs, badge->stalledFor.has_value(), badge->pullRequest.has_value()});
    }
    return out;
}

// Each offer is judged by its own flag. A stalled offer is taken only when `stalled` is true, and
// any other only when `waiting` is true. With both false the result is empty.
std::vector<std::string> RunStop::chosen(const std::vector<RunStop>& offers, bool stalled, bool waiting) {
    std::vector<std::string> out;
    for (const auto& offer : offers)
        if (offer.stalled ? stalled : waiting) out.push_back(offer.run);
    return out;
}

std::string RunStop::label(const std::vector<RunStop>& offers) {
    // With no offers there is nothing to label, so the text is empty.
    if (offers.empty()) return "";
    if (offers.size() == 1) {
        const auto& offer = offers.front();
        // The wording follows how many of the person's logs the run holds: "their" for two or
        // more, "its" for one.
        std::string text = offer.refs.size() >= 2 ? "Stop their Tollgrave run" : "Stop its Tollgrave run";
        // The suffix appears only when the run covers more logs than were given. For example, 1
        // ref in a run of 3 logs gives "Stop its Tollgrave run (all 3 logs)".
        if (std::int64_t(offer.refs.size()) < offer.logs) text += " (all " + std::to_string(offer.logs) + " logs)";
        return text;
    }
    std::int64_t more = 0;
    // Each offer adds the logs it covers beyond the given ones, clamped at zero so an offer
    // holding more refs than logs never subtracts. For example, offers (1 ref, 2 logs) and (2
    // refs, 2 logs) give more = 1.
    for (const auto& offer : offers) more += std::max<std::int64_t>(0, offer.logs - std::int64_t(offer.refs.size()));
    std::string text = "Stop their " + std::to_string(offers.size()) + " Tollgrave runs";
    if (more > 0) text += " (and " + std::to_string(more) + " more " + (more == 1 ? "log" : "logs") + " in them)";
    return text;
}

std::string RunStop::note(const std::vector<RunStop>& offers) {
    const bool one = offers.size() == 1;
    // A single non-stalled offer is enough for the waiting text, so a mixed set is worded as
    // waiting. Only a set where every offer stalled, including an empty one, gets the 30-minute
    // text.
    if (std::ranges::any_of(offers, [](const RunStop& offer) { return !offer.stalled; })) {
        std::string text = one ? "It waits on you: stopping it ends the run and its review."
                               : "They wait on you: stopping them ends the runs and their reviews.";
        // The pull request sentence depends on how many offers have one: none adds nothing, a
        // single offer or all of several get a plain sentence, and some of several get the "those
        // with" sentence.
        const auto pulls = std::ranges::count_if(offers, &RunStop::hasPull);
        if (pulls == 0) return text;
        if (one) return text + " Its pull request stays on GitHub.";
        if (std::size_t(pulls) == offers.size()) return text + " Their pull requests stay on GitHub.";
        return text + " Those with a pull request keep it on GitHub.";
    }
    const std::string them = one ? "it" : "them";
    return "Nothing has started on " + them + " for over 30 minutes. Stopping " + them +
           " means no agent starts beside you later.";
}

RunStop::Due RunStop::due(const PendingStop& pending, const std::set<std::string>& started, const LogRuns& runs) {
    std::vector<Pennoak::Item> startedItems, itemsLeft;
    // Pending items are split by whether their ref has started, each side keeping the pending
    // order.
    for (const auto& item : pending.items) (started.contains(item.ref) ? startedItems : itemsLeft).push_back(item);
    // When nothing has started there is nothing to stop, and the pending answer is returned
    // unchanged.
    if (startedItems.empty()) return {{}, pending};

    // An offer stops its run only while the run is offered as it was when the person chose.
    std::vector<RunStop> still;
    // Offers are rebuilt from the current run statuses for the started items only. A run that has
    // since become busy, stopped being stoppable, or switched between stalled and waiting no
    // longer matches and is not stopped.
    for (const auto& offer : offers(startedItems, runs))
        if (std::ranges::any_of(pending.offers, [&](const RunStop& made) {
                return made.run == offer.run && made.stalled == offer.stalled;
            }))
            still.push_back(offer);
    // `chosen` applies the person's original two choices to the offers that still match. `left`
    // starts empty.
    Due result{chosen(still, pending.stalled, pending.waiting), std::nullopt};

    std::vector<RunStop> offersLeft;
    // An offer leaves the pending answer as soon as any of its refs starts, even if its other refs
    // are still among the unstarted items.
    for (const auto& offer : pending.offers) {
        const bool holdsStarted = std::ranges::any_of(offer.refs, [&](const std::string& ref) {
            return std::ranges::any_of(startedItems, [&](const Pennoak::Item& item) { return item.ref == ref; });
        });
        if (!holdsStarted) offersLeft.push_back(offer);
    }
    PendingStop left{std::move(itemsLeft), std::move(offersLeft), pending.stalled, pending.waiting};
    // The rest stays pending only while some logs are still unstarted and the remaining offers
    // would still stop a run under the same choices. Otherwise `left` stays empty.
    if (!left.items.empty() && left.stopsAny()) result.left = std::move(left);
    return result;
}

// True exactly when the stored choices would pick at least one stored offer.
bool PendingStop::stopsAny() const { return !RunStop::chosen(offers, stalled, waiting).empty(); }

namespace LogRun {

// The stage is worked out without the person-waiting flag, and an unknown stage gives only the
// closing sentence. The pull request sentence is added only when fixing changes or when a fix's
// agent had not started.
std::string cancelDetail(const Pennoak::RunSummary& run) {
    const std::string closing =
        std::string(run.isGroup() ? "Its logs" : "The log") + " can be sent to Tollgrave again.";
    const std::string pullTail =
        run.pr ? " What earlier rounds built stays on its branch and pull request on GitHub." : "";
    const auto own = stage(run, std::nullopt, false);
    if (!own) return closing;
    switch (*own) {
    case Stage::queued: return "It comes off the queue before an agent picks it up. " + closing;
    case Stage::changesRequested: return "The run ends before its fix starts." + pullTail + " " + closing;
    case Stage::building:
        // `couldStall` separates a run whose agent has not started yet from one already being
        // built, and the two get different sentences.
        if (couldStall(run, Stage::building))
            return "No agent has started on it yet: the run ends before one does. " + closing;
        return "The agent building it stops. " + closing;
    case Stage::fixing:
        if (couldStall(run, Stage::fixing))
            return "No agent has started on its fix yet: the run ends before one does." + pullTail + " " + closing;
        return "The agent building it stops. " + closing;
    case Stage::reviewing: return "The agent reviewing it stops. " + closing;
    // Every other stage is treated as having no agent at work, and the pull request line depends
    // only on `run.pr`.
    default:
        return std::string("No agent is working on it now: the run and its review end.") +
               (run.pr ? " Its pull request stays on GitHub." : "") + " " + closing;
    }
}

}
