/*
 * Builds a cloud launch: the brief (log prompt or batch brief, then the facts' "Where you are
 * working" section, then any hand-over note), the environment naming server, board, item and brief
 * file, and the shell line that reads the brief file back as one argument to the agent. `plan`
 * only assembles these in memory. `write` checks the brief's size before handing the plan to
 * Launch::write, measuring it the same way `brief` does for a batch.
 */
#include "QuillmarshCore/Cloud/CloudLaunch.h"

#include "PennoakCore/Models/LogPrompt.h"
#include "Platform/Text.h"
#include "QuillmarshCore/Agents/AgentCLI.h"
#include "QuillmarshCore/Agents/AgentHooks.h"
#include "QuillmarshCore/Batches/BatchBrief.h"
#include "QuillmarshCore/Launch/CloudAsk.h"

namespace CloudLaunch {

namespace {

// What the agent gets of the brief: command substitution drops the line feeds at its end.
std::size_t argumentBytes(std::string_view brief) {
    while (!brief.empty() && brief.back() == '\n') brief.remove_suffix(1);
    // For "abc\n\n" the loop leaves "abc", so 3 bytes count against the limit, which is what
    // `$(cat …)` actually passes.
    return brief.size();
}

}

// The substitution sits inside double quotes, so the brief reaches the agent as one argument
// whatever spaces or lines it holds. With `handoff`, the second file is concatenated into that
// same argument.
std::string command(std::string_view agent, bool handoff) {
    return std::string(agent) + " --permission-mode auto --cloud \"$(cat \"$PENNOAK_BRIEF\"" +
           (handoff ? " \"$QUILLMARSH_HANDOFF\"" : "") + ")\"";
}

std::string teleport(std::string_view agent, bool pathPrepend, bool setup) {
    std::string line(agent);
    // Only claude is given the settings file. Any other program gets the bare teleport flag.
    if (AgentCLI::program(agent) == AgentCLI::claude) line += " --settings \"$PENNOAK_AGENT_SETTINGS\"";
    // The variable is written unexpanded, so the shell supplies the session name when the line
    // runs.
    line += " --teleport \"$" + std::string(sessionVariable) + "\"";
    return Launch::line(line, pathPrepend, setup);
}

std::string brief(const Pennoak::ItemDetail& detail, const CloudFacts& facts, bool reports, Date now,
                  const icu::Calendar& calendar) {
    return LogPrompt::make(detail, now, calendar) + facts.section(reports);
}

std::string brief(const Batch& batch, const CloudFacts& facts, Date now, const icu::Calendar& calendar,
                  std::string_view tail) {
    // Computed once so the full and thin briefs end with the same section.
    const auto section = facts.section(false);
    auto full = BatchBrief::render(batch, facts.hasHarness, now, calendar, false) + section;
    // A brief longer than one argument can hold would never reach the agent: the thin form, which
    // sends the agent to the board for the rest, takes its place.
    if (argumentBytes(full + std::string(tail)) <= Launch::maxArgumentBytes) return full;
    // The thin form is not measured again here, so a thin brief that is still too long is refused
    // later by `write`.
    return BatchBrief::render(batch, facts.hasHarness, now, calendar, true) + section;
}

LaunchPlan plan(const Pennoak::ItemDetail& detail, std::string_view server, const std::filesystem::path& directory,
                const std::filesystem::path& sessionDirectory, std::string_view agent, const CloudFacts& facts,
                const std::optional<Batch>& batch, bool reports, const std::optional<std::string>& handover, Date now,
                const icu::Calendar& calendar) {
    LaunchPlan plan;
    plan.directory = directory;
    plan.briefFile = sessionDirectory / "brief.md";
    plan.eventsFile = sessionDirectory / std::string(AgentHooks::eventsFileName);

    auto& environment = plan.environment;
    environment["PENNOAK_SERVER"] = std::string(server);
    environment["PENNOAK_BOARD"] = detail.item.project.slug;
    environment["PENNOAK_ITEM"] = detail.item.ref;
    environment["PENNOAK_BRIEF"] = plan.briefFile.string();

    const std::string tail = handover ? CloudAsk::handover(*handover, detail.item.number) : std::string();
    // A batch that is present but has no logs falls back to the single-log brief, which is the
    // only path that honours `reports`.
    if (batch && !batch->logs.empty()) {
        environment[Batch::itemsVariable] = Text::joined(batch->refs(), ",");
        if (batch->epic) environment[Batch::epicVariable] = batch->epic->item.ref;
        plan.brief = brief(*batch, facts, now, calendar, tail);
    } else {
        plan.brief = brief(detail, facts, reports, now, calendar);
    }
    plan.brief += tail;
    // The hand-over already sits inside brief.md, so no separate hand-off file is named.
    plan.command = command(agent, false);
    return plan;
}

void write(const LaunchPlan& plan) {
    // Measured as `argumentBytes` does, so trailing line feeds never tip a brief over the limit;
    // on throwing, nothing is written.
    if (auto size = argumentBytes(plan.brief); size > Launch::maxArgumentBytes)
        throw Launch::Unwritable("This brief is too long to hand to the agent in one piece (" + std::to_string(size) +
                                 " bytes; at most 131,071). Nothing was started.");
    Launch::write(plan);
}

}
