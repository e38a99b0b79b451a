/*
 * Implements the batch. `settle` sorts the chosen items into startable fresh details and dropped
 * refs, and `sentence` words the dropped ones. `plan` builds the lead log's single launch plan,
 * and `adapting` rewrites it with the batch brief and the batch's environment variables. `target`
 * and `keeping` turn the batch into a workspace target or a narrower batch, and both keep the
 * epic.
 */
#include "QuillmarshCore/Batches/Batch.h"

#include "Platform/Text.h"
#include "Platform/TextPhrases.h"
#include "QuillmarshCore/Batches/BatchBrief.h"

#include <algorithm>

namespace {

// A workspace member is just the item's ref, number and title.
Workspace::Target::Member member(const Pennoak::Item& item) { return {item.ref, item.number, item.title}; }

}

std::vector<std::string> Batch::refs() const {
    std::vector<std::string> out;
    for (const auto& log : logs) out.push_back(log.item.ref);
    return out;
}

std::optional<Workspace::Target> Batch::target() const {
    if (logs.empty()) return std::nullopt;
    std::vector<Workspace::Target::Member> members;
    for (const auto& log : logs) members.push_back(member(log.item));
    // The project slug comes from the lead log alone.
    return Workspace::Target::batch(members, epic ? std::optional(member(epic->item)) : std::nullopt,
                                    logs.front().item.project.slug);
}

Batch Batch::keeping(const std::vector<std::string>& wanted) const {
    // The epic is carried over even when none of its logs is kept.
    Batch kept{{}, epic};
    for (const auto& log : logs)
        if (std::find(wanted.begin(), wanted.end(), log.item.ref) != wanted.end()) kept.logs.push_back(log);
    return kept;
}

Batch::Settled Batch::settle(const std::vector<Pennoak::Item>& chosen,
                             const std::map<std::string, Pennoak::ItemDetail>& fresh) {
    Settled settled;
    // The order of `chosen` is kept, so the kept logs stay in build order, and each kept log is
    // the fresh detail rather than the item as first chosen.
    for (const auto& item : chosen) {
        auto found = fresh.find(item.ref);
        // A ref missing from `fresh` is unreadable. A fresh detail whose status is done, or whose
        // id still starts with the pending prefix, counts as finished.
        if (found == fresh.end())
            settled.dropped.push_back({item.ref, Dropped::Why::unreadable});
        else if (found->second.item.status == Pennoak::Status::done ||
                 found->second.item.id.starts_with(Pennoak::Item::pendingPrefix))
            settled.dropped.push_back({item.ref, Dropped::Why::finished});
        else
            settled.logs.push_back(found->second);
    }
    return settled;
}

std::optional<std::string> Batch::sentence(const std::vector<Dropped>& dropped) {
    std::vector<std::string> finished, unreadable;
    for (const auto& entry : dropped)
        (entry.why == Dropped::Why::finished ? finished : unreadable).push_back(entry.ref);
    std::vector<std::string> sentences;
    // Verbs follow the count: one finished ref reads "was … so it was left out", and two or more
    // read "were … so they were left out"; the finished sentence always comes before the
    // unreadable one.
    if (!finished.empty())
        sentences.push_back(Text::listed(finished) + (finished.size() == 1 ? " was" : " were") +
                            " finished since this list loaded, so " + (finished.size() == 1 ? "it was" : "they were") +
                            " left out.");
    if (!unreadable.empty())
        sentences.push_back(Text::listed(unreadable) + " couldn't be loaded, so " +
                            (unreadable.size() == 1 ? "it was" : "they were") + " left out.");
    if (sentences.empty()) return std::nullopt;
    return Text::joined(sentences, " ");
}

std::string Batch::notStarted(const std::vector<std::string>& notes, const std::optional<std::string>& reason) {
    auto parts = notes;
    // An empty reason counts as none, so the fallback "Nothing was started." still ends the text.
    parts.push_back(reason && !reason->empty() ? *reason : "Nothing was started.");
    return Text::joined(parts, " ");
}

std::optional<LaunchPlan> Batch::plan(const std::string& server, const std::filesystem::path& directory,
                                      const std::filesystem::path& sessionDirectory, const std::string& agent,
                                      const std::optional<Launch::RunGrant>& run,
                                      const std::optional<Launch::Setup>& setup,
                                      const std::optional<Launch::HarnessBrief>& harness, Date now,
                                      const icu::Calendar& calendar) const {
    // Only the lead log's detail goes into the single-log request; the other logs enter only
    // through `adapting`.
    if (logs.empty()) return std::nullopt;
    Launch::Request request;
    request.detail = logs.front();
    request.server = server;
    request.directory = directory;
    request.sessionDirectory = sessionDirectory;
    request.agent = agent;
    request.run = run;
    request.setup = setup;
    request.harness = harness;
    return adapting(Launch::plan(request, now, calendar), harness, now, calendar);
}

LaunchPlan Batch::adapting(LaunchPlan plan, const std::optional<Launch::HarnessBrief>& harness, Date now,
                           const icu::Calendar& calendar) const {
    if (logs.empty()) return plan;
    // The single-log brief is replaced outright; the harness section is appended after the batch
    // brief.
    plan.brief = BatchBrief::make(*this, harness.has_value(), now, calendar);
    if (harness) plan.brief += harness->section();
    // Example: logs KEP-1 and KEP-2 set PENNOAK_ITEMS to "KEP-1,KEP-2"; PENNOAK_EPIC is set only
    // when the batch has an epic.
    plan.environment[itemsVariable] = Text::joined(refs(), ",");
    if (epic) plan.environment[epicVariable] = epic->item.ref;
    return plan;
}
