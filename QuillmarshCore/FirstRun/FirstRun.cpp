/*
 * Turns probed facts and the person's stored progress into a report on the six set-up steps.
 * `evaluate` builds an Evaluation and runs the step rules so that each later rule receives an
 * earlier step's status: agents feeds pennoak, pennoak feeds cloud and firstLog, and firstLog
 * feeds lab, while repo stands alone. The board's filed record comes from the stored record plus
 * the board's items through `filedOn`, and `remember` writes that same record back into progress.
 * Nothing here touches anything beyond its arguments.
 */
#include "QuillmarshCore/FirstRun/FirstRun.h"

#include "QuillmarshCore/FirstRun/FirstRunSetup.h"

#include <algorithm>

namespace FirstRun {

bool Login::needsBoardHeader(const Url& address) const {
    // Only a login whose MCP entry was found can need the header. The check itself is left to
    // Wiring::lacksBoardHeader for the login's tool.
    return server && Wiring::lacksBoardHeader(*server, account.cli, address);
}

const Login* Agent::defaultLogin() const {
    // The first default login in probe order wins, and any later one is ignored.
    auto found = std::find_if(logins.begin(), logins.end(), [](const Login& login) { return login.isDefault(); });
    return found == logins.end() ? nullptr : &*found;
}

bool Agent::isReady() const {
    auto login = defaultLogin();
    // loggedIn is optional, and comparing it to true makes an unknown sign-in count as not ready.
    return installed && login && login->loggedIn == true;
}

std::vector<const Agent*> Facts::agents() const {
    std::vector<const Agent*> out;
    if (claude) out.push_back(&*claude);
    if (codex) out.push_back(&*codex);
    // A probed Gemini still stays out of the counted agents unless
    // Assumed::q4GeminiCountsTowardDone holds.
    if (gemini && Assumed::q4GeminiCountsTowardDone) out.push_back(&*gemini);
    return out;
}

const std::optional<Agent>& Facts::agent(AgentCLI cli) const {
    switch (cli) {
    case AgentCLI::claude: return claude;
    case AgentCLI::codex: return codex;
    case AgentCLI::gemini: break;
    }
    return gemini;
}

Status Report::status(Step step) const {
    auto found = steps.find(step);
    // A step missing from the map reads as checking, the same as a fact not known yet.
    return found == steps.end() ? Status::checking() : found->second;
}

std::optional<Step> Report::next() const {
    for (Step step : allSteps)
        if (status(step).is<Status::Todo>()) return step;
    return std::nullopt;
}

bool Report::complete() const {
    return std::all_of(allSteps.begin(), allSteps.end(), [&](Step step) {
        // Unlike status(), this treats a missing step as failing completeness, not as checking.
        auto found = steps.find(step);
        return found != steps.end() && found->second.isSettled();
    });
}

Progress::Filed filedOn(std::string_view, const std::optional<std::vector<Pennoak::Item>>& items,
                        const std::optional<Progress::Filed>& stored) {
    // Starts from the stored record, so a welcomeRef or realLog seen earlier stays set even when
    // the items no longer show it. When the items are unknown, the stored record returns
    // unchanged.
    Progress::Filed filed = stored.value_or(Progress::Filed{});
    if (!items) return filed;
    for (const auto& item : *items) {
        // Items [W titled welcomeTitle, F "Fix build"] with nothing stored: W sets welcomeRef, and
        // F then sets realLog. The order [F, W] ends the same way.
        if (filed.welcomeRef) {
            if (item.ref == *filed.welcomeRef) continue;
            // A second log titled like the welcome log is no real log either.
            if (item.title != welcomeTitle) filed.realLog = true;
        } else if (item.title == welcomeTitle) {
            // With no stored ref, the first item carrying the welcome title becomes the welcome
            // log.
            filed.welcomeRef = item.ref;
        } else {
            filed.realLog = true;
        }
    }
    return filed;
}

namespace {

std::optional<std::string> boardSlug(const Facts& facts) {
    return facts.project ? facts.project->boardSlug : std::nullopt;
}

std::optional<Progress::Filed> storedFiled(const Progress& progress, const std::string& slug) {
    auto found = progress.filed.find(slug);
    if (found == progress.filed.end()) return std::nullopt;
    return found->second;
}

// firstLog counts as done on such a record, and `remember` stores only records like this.
bool says(const Progress::Filed& filed) { return filed.welcomeRef || filed.realLog; }

// Every rule below sees the statuses of the steps before it. In each, the first test that holds
// decides, which is why a skip is only looked at after `done` and `checking`.
struct Evaluation {
    // Holds references to the caller's objects, so an Evaluation must not outlive evaluate's
    // arguments.
    const Facts& facts;
    const Progress& progress;
    // Default member initializers run in declaration order, so agents, slug and filed can read
    // facts and progress only because those two are declared first.
    std::vector<const Agent*> agents = facts.agents();
    std::optional<std::string> slug = boardSlug(facts);
    std::optional<Progress::Filed> filed =
        slug ? std::optional(filedOn(*slug, facts.boardItems, storedFiled(progress, *slug))) : std::nullopt;

    bool skipped(Step step) const { return progress.skipped.contains(step); }
    Status skippedOr(Step step, Status otherwise) const { return skipped(step) ? Status::skipped() : otherwise; }

    Status agentsStep() const {
        // Any ready counted agent makes this done even if the person skipped it. With no counted
        // agent probed yet, the step is checking.
        if (std::any_of(agents.begin(), agents.end(), [](auto agent) { return agent->isReady(); }))
            return Status::done();
        if (agents.empty()) return Status::checking();
        return skippedOr(Step::agents, Status::todo());
    }

    Status pennoakStep(const Status& agentsStatus) const {
        if (agentsStatus.is<Status::Done>()) {
            bool wired = std::any_of(agents.begin(), agents.end(), [](auto agent) {
                // defaultLogin() cannot be null here, because isReady requires a default login and
                // && stops first otherwise.
                return agent->isReady() && agent->defaultLogin()->isWired();
            });
            // Done needs a sign-in to the service and at least one ready agent whose default login
            // has both plugin and MCP ready.
            if (facts.signedIn && wired) return Status::done();
            return skippedOr(Step::pennoak, Status::todo());
        }
        if (agentsStatus.is<Status::Checking>()) {
            if (facts.signedIn) return Status::checking();
            return skippedOr(Step::pennoak, Status::todo());
        }
        return skippedOr(Step::pennoak, Status::waiting(Step::agents));
    }

    Status cloudStep(const Status& pennoak) const {
        // The person's own cloud choice decides before the pennoak status is consulted.
        if (progress.cloud == Progress::Cloud::confirmed) return Status::done();
        if (progress.cloud == Progress::Cloud::later) return Status::later();
        if (pennoak.is<Status::Checking>()) return Status::checking();
        return skippedOr(Step::cloud, pennoak.is<Status::Done>() ? Status::todo() : Status::waiting(Step::pennoak));
    }

    Status repoStep() const {
        // A board slug on the project counts as linked too.
        if (facts.repoLinked || slug) return Status::done();
        return skippedOr(Step::repo, Status::todo());
    }

    Status firstLogStep(const Status& pennoak) const {
        if (pennoak.is<Status::Checking>()) return Status::checking();
        if (!pennoak.is<Status::Done>()) return skippedOr(Step::firstLog, Status::waiting(Step::pennoak));
        if (!slug) return skippedOr(Step::firstLog, Status::waiting(Step::repo));
        // Reached only with slug set, so filed has a value. A record that says something makes the
        // step done even while the board's items are unknown.
        if (says(*filed)) return Status::done();
        if (!facts.boardItems) return Status::checking();
        return skippedOr(Step::firstLog, Status::todo());
    }

    Status labStep(const Status& firstLog) const {
        // A toured lab or one recorded session settles the step whatever the earlier steps or a
        // skip say. Unknown sessions count as zero.
        if (progress.labToured || facts.labSessions.value_or(0) >= 1) return Status::done();
        if (firstLog.is<Status::Checking>()) return Status::checking();
        if (skipped(Step::lab)) return Status::skipped();
        return firstLog.is<Status::Done>() ? Status::todo() : Status::waiting(Step::firstLog);
    }

    // Collects each signed-in login of an installed counted agent that lacks plugin or MCP, except
    // the accounts the person chose to leave unwired.
    std::vector<AgentAccount> unwiredLogins() const {
        std::vector<AgentAccount> out;
        for (auto agent : agents) {
            if (!agent->installed) continue;
            for (const auto& login : agent->logins)
                if (login.loggedIn == true && !login.isWired() && !progress.unwiredByChoice.contains(login.account.id()))
                    out.push_back(login.account);
        }
        return out;
    }
};

}

Report evaluate(const Facts& facts, const Progress& progress) {
    Evaluation run{facts, progress};
    Report report;
    // The steps are computed in dependency order: pennoak needs agents, and firstLog needs
    // pennoak.
    auto agents = run.agentsStep();
    auto pennoak = run.pennoakStep(agents);
    auto firstLog = run.firstLogStep(pennoak);
    report.steps = {
        {Step::agents, agents},
        {Step::pennoak, pennoak},
        {Step::cloud, run.cloudStep(pennoak)},
        {Step::repo, run.repoStep()},
        {Step::firstLog, firstLog},
        {Step::lab, run.labStep(firstLog)},
    };
    report.board = boardPlan(facts.me, run.slug);
    report.unwiredLogins = run.unwiredLogins();
    // The nudge appears only when the welcome log is known and no real log has been seen.
    report.nudgeRealLog = run.filed && run.filed->welcomeRef && !run.filed->realLog;
    return report;
}

Progress remember(const Facts& facts, const Progress& progress) {
    auto slug = boardSlug(facts);
    // With no board or unknown items, progress is returned as given, so a stored record is never
    // cleared.
    if (!slug || !facts.boardItems) return progress;
    auto filed = filedOn(*slug, facts.boardItems, storedFiled(progress, *slug));
    if (!says(filed)) return progress;
    Progress out = progress;
    out.filed[*slug] = filed;
    return out;
}

bool keyInTerminals(const std::vector<Agent>& agents, bool current) {
    std::vector<const Login*> logins;
    // Only installed agents that do not need a missing node contribute logins.
    for (const auto& agent : agents)
        if (agent.installed && !agent.needsNode)
            for (const auto& login : agent.logins) logins.push_back(&login);
    bool usable = std::any_of(agents.begin(), agents.end(), [](const Agent& a) { return a.installed && !a.needsNode; });
    if (!usable) return false;
    // A login that reads the key variable answers yes outright. Otherwise a signed-in login whose
    // MCP kind is unknown leaves the answer open and keeps `current`. For example, one signed-in
    // Claude login with unknown MCP and no key variable returns current.
    if (std::any_of(logins.begin(), logins.end(), [](auto login) { return login->readsKeyVariable; })) return true;
    if (std::any_of(logins.begin(), logins.end(), [](auto login) {
            return login->loggedIn == true && login->mcp.kind == MCP::Kind::unknown;
        }))
        return current;
    return false;
}

}
