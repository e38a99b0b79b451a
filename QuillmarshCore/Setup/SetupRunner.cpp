/*
 * Runs the wiring steps' calls through an injected run function, and reads a login's state from
 * the tool's answers. `run` goes through the steps in plan order and remembers the ids of blocked
 * and failed steps, so a later step that names one of them in `after` is blocked without running.
 * `live` makes the real run function with a scrubbed environment. `state` makes one call per
 * question and hands all the answers to `Wiring::state`.
 */
#include "QuillmarshCore/Setup/SetupRunner.h"

#include "Platform/Process.h"
#include "QuillmarshCore/Git/RunnerTool.h"

#include <set>

namespace SetupRunner {

Wiring::Outcomes run(const std::vector<Wiring::Step>& steps, const std::optional<SetupSecret>& key, const Exec& exec) {
    Wiring::Outcomes outcomes;
    // Only ids of steps earlier in `steps` can be here, so a dependency listed after its dependent
    // in the plan does not block it.
    std::set<std::string> failed;
    for (const auto& step : steps) {
        using Kind = Wiring::Step::Disposition::Kind;
        // Skipped steps never enter `failed`, so steps that wait on them still run.
        if (step.disposition.kind == Kind::skip) {
            outcomes[step.id] = Wiring::Outcome::skipped(step.disposition.text);
            continue;
        }
        if (step.disposition.kind == Kind::blocked) {
            outcomes[step.id] = Wiring::Outcome::blocked(step.disposition.text);
            failed.insert(step.id);
            continue;
        }
        if (std::any_of(step.after.begin(), step.after.end(), [&](auto& id) { return failed.contains(id); })) {
            outcomes[step.id] = Wiring::Outcome::blocked(std::string(Wiring::dependencyFailed));
            failed.insert(step.id);
            continue;
        }
        std::string output;
        std::int32_t status = 0;
        // Counts each call reached, including one stopped for want of a key before it ran;
        // `Wiring::outcome` receives this count.
        int started = 0;
        for (const auto& call : step.calls) {
            ++started;
            std::optional<std::string> input;
            if (call.stdin) {
                // A keyed call without a key is not run, and status 1 also stops the step's later
                // calls.
                if (!key) {
                    output += std::string(Wiring::noKeyForCommand) + "\n";
                    status = 1;
                    break;
                }
                input = call.stdin->prefix + key->value() + call.stdin->suffix;
            }
            auto answer = exec(call, input);
            if (!answer) {
                output += "command not found\n";
                status = 127;
                break;
            }
            output += answer->stdout;
            // Standard error is appended after all of standard output, not interleaved with it.
            if (!answer->stderr.empty()) output += "\n" + answer->stderr;
            if (answer->status != 0) {
                status = answer->status;
                break;
            }
        }
        auto outcome = Wiring::outcome(step, status, output, key, started);
        if (!outcome.isGood()) failed.insert(step.id);
        outcomes[step.id] = outcome;
    }
    return outcomes;
}

Exec live(std::string path, double timeout) {
    return [path = std::move(path), timeout](
               const Wiring::Call& call, const std::optional<std::string>& input) -> std::optional<GitHubCLI::Output> {
        auto executable = RunnerTool::locate(call.program, path);
        if (!executable) return std::nullopt;
        auto environment = Process::currentEnvironment();
        for (const auto& name : call.unset) environment.erase(name);
        // These names are erased before the call's own variables are added, so a call that sets
        // the key variable itself, as `state` does for the server question, still passes it to the
        // child.
        for (auto name : Wiring::sessionVariables) environment.erase(std::string(name));
        environment.erase(std::string(Wiring::keyVariable));
        for (const auto& [name, value] : call.environment) environment[name] = value;
        // Set last, so neither the inherited environment nor the call can change these three.
        environment["PATH"] = path;
        environment["GIT_TERMINAL_PROMPT"] = "0";
        environment["NO_COLOR"] = "1";
        RunnerTool::Environment child(environment.begin(), environment.end());
        return RunnerTool::execute(*executable, call.arguments, std::nullopt, child, timeout, input);
    };
}

Wiring::State state(const Wiring::Target& target, const std::optional<SetupSecret>& key,
                    const std::optional<std::filesystem::path>& project, const Exec& exec) {
    Wiring::Answers answers;
    for (const auto& question : Wiring::stateQuestions(target.cli())) {
        Wiring::Call call;
        call.program = target.program();
        call.arguments = question;
        call.environment = target.account.environment();
        // Claude Code reports whether the server answers only when the header's variable is set.
        if (key && question.front() == "mcp") call.environment[std::string(Wiring::keyVariable)] = key->value();
        call.unset = target.account.unsetVariables();
        for (auto name : Wiring::sessionVariables) call.unset.emplace_back(name);
        answers.push_back(exec(call, std::nullopt));
    }
    return Wiring::state(target.cli(), answers, project, key);
}

}
