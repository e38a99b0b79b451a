/*
 * Finds the pull request a cloud session opened by running gh through the given Runner. It tries,
 * in turn, the address already tied to the session, pull requests whose head is its branch, up to
 * three linked addresses, and searches for up to three log keys. Lookup wraps each run: a run with
 * a nonzero status yields nothing and records the first real problem it reports, while a run that
 * returns no output at all throws NotInstalled, which cloudPullRequest turns into an unavailable
 * result. pick chooses among several candidates, and settled adds checks to an open or draft
 * result before it is returned.
 */
#include "QuillmarshCore/Cloud/CloudPullRequest.h"

#include "Platform/Json.h"
#include "Platform/LenientFields.h"

#include <map>

namespace GitHubCLI {

namespace {

// A listed pull request with its body, which bodies reads separately from the same JSON output.
struct Pair {
    ListedPullRequest pull;
    std::string body;
};

// gh is missing: nothing more can be asked.
struct NotInstalled {};

bool isOpen(const PullRequest& pr) { return pr.state == PullRequest::State::open || pr.state == PullRequest::State::draft; }

std::map<std::int64_t, std::string> bodies(std::string_view output) {
    std::map<std::int64_t, std::string> out;
    auto value = Json::tryParse(output);
    // Output that isn't a JSON array adds nothing, and entries missing a number or body are
    // skipped.
    if (!value || !value->is_array()) return out;
    for (const auto& entry : *value) {
        auto number = JsonFields::number(entry, "number");
        auto body = JsonFields::text(entry, "body");
        if (number && body) out[static_cast<std::int64_t>(*number)] = *body;
    }
    return out;
}

// A key a log can be made of: letters, digits and "-", ending in a digit.
bool isKey(std::string_view ref) {
    // The last character must be a digit: "ab-12" passes, while "ab-" and "12a" fail. The loop
    // below keeps quotes and spaces out of the search text built from the key.
    if (ref.empty() || ref.back() < '0' || ref.back() > '9') return false;
    for (char c : ref)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-')) return false;
    return true;
}

// Holds references to the lookup, folder and runner, so it must not outlive the arguments of
// cloudPullRequest. problem holds the first problem any of its runs reported.
class Lookup {
public:
    Lookup(const CloudLookup& lookup, const std::filesystem::path& in, const Runner& run)
        : lookup_(lookup), in_(in), run_(run) {}

    std::optional<PullRequestStatus> problem;

    std::vector<ListedPullRequest> view(const Url& address) {
        auto output = ask({"pr", "view", address.text, "--json", std::string(cloudFields)});
        if (!output) return {};
        // pr view answers with one JSON object, so it is wrapped in brackets to reuse the list
        // parser. A failed or unparseable answer gives an empty list.
        return parseList("[" + output->stdout + "]").value_or(std::vector<ListedPullRequest>{});
    }

    std::vector<Pair> list(const std::vector<std::string>& extra) {
        std::vector<std::string> arguments{"pr", "list"};
        if (lookup_.repository) arguments.insert(arguments.end(), {"--repo", *lookup_.repository});
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        // The arguments run in this order: the repository when given, then the caller's filter,
        // then every state, at most 20 results, and the shared fields.
        arguments.insert(arguments.end(), {"--state", "all", "--limit", "20", "--json", std::string(cloudFields)});
        auto output = ask(arguments);
        if (!output) return {};
        auto bodiesByNumber = bodies(output->stdout);
        std::vector<Pair> out;
        for (auto& pull : parseList(output->stdout).value_or(std::vector<ListedPullRequest>{})) {
            auto body = bodiesByNumber.find(pull.pr.number);
            // A pull request with no entry in bodies gets an empty body.
            out.push_back({std::move(pull), body == bodiesByNumber.end() ? std::string() : body->second});
        }
        return out;
    }

    CloudFound settled(ListedPullRequest pull) {
        // Only open or draft pull requests get checks; merged and closed ones return as they are.
        // An answer that doesn't parse leaves the checks as they were.
        if (isOpen(pull.pr)) {
            auto output = run_({"pr", "checks", pull.pr.url.text, "--json", "name,state,bucket,link,workflow"}, in_);
            if (!output) throw NotInstalled{};
            if (auto checks = parseChecks(output->stdout)) pull.pr.checks = std::move(*checks);
        }
        return CloudFound::found(std::move(pull));
    }

    bool lastingProblem() const { return problem && problem->isLasting(); }

private:
    // A successful run's output; nothing after noting a failed one.
    std::optional<Output> ask(const std::vector<std::string>& arguments) {
        auto output = run_(arguments, in_);
        // No output at all means gh could not be run, and the throw ends the whole lookup.
        if (!output) throw NotInstalled{};
        if (output->status == 0) return output;
        auto status = classify(*output);
        // Only the first problem is kept, and a None classification is never recorded, so a later
        // failure does not replace an earlier one.
        if (!std::holds_alternative<PullRequestStatus::None>(status.value) && !problem) problem = std::move(status);
        return std::nullopt;
    }

    const CloudLookup& lookup_;
    const std::filesystem::path& in_;
    const Runner& run_;
};

}

std::optional<ListedPullRequest> pick(const std::vector<ListedPullRequest>& pulls, Date startedAt) {
    auto newest = [](const std::vector<const ListedPullRequest*>& among) -> std::optional<ListedPullRequest> {
        const ListedPullRequest* best = nullptr;
        for (const auto* pull : among) {
            if (!best) {
                best = pull;
                continue;
            }
            auto created = pull->createdAt.value_or(Date::min()), bestCreated = best->createdAt.value_or(Date::min());
            // e.g. two open ones created at the same moment, #12 and #15, give #15; one with no
            // creation time loses to any dated one.
            if (created > bestCreated || (created == bestCreated && pull->pr.number > best->pr.number)) best = pull;
        }
        return best ? std::optional(*best) : std::nullopt;
    };
    std::vector<const ListedPullRequest*> open, closedSince;
    for (const auto& pull : pulls) {
        // Closed or merged ones from before the start are dropped, as is a closed one without
        // closedAt.
        if (isOpen(pull.pr)) open.push_back(&pull);
        else if (pull.closedAt && *pull.closedAt >= startedAt) closedSince.push_back(&pull);
    }
    // Any open candidate beats every closed one, however recent.
    if (!open.empty()) return newest(open);
    return newest(closedSince);
}

CloudFound cloudPullRequest(const CloudLookup& lookup, const std::filesystem::path& in, const Runner& run) {
    Lookup ask(lookup, in, run);
    try {
        if (lookup.known) {
            auto pulls = ask.view(*lookup.known);
            // The tied address skips pick: the first view result is taken whatever its state or
            // age.
            if (!pulls.empty()) return ask.settled(std::move(pulls.front()));
            // Any problem here ends the lookup; the branch and key steps stop only on a lasting
            // one.
            if (ask.problem) return CloudFound::unavailable(*ask.problem);
        }
        // A branch starting with "-" would be read by gh as an option.
        if (lookup.branch && !lookup.branch->empty() && !lookup.branch->starts_with("-")) {
            std::vector<ListedPullRequest> onBranch;
            for (auto& [pull, body] : ask.list({"--head", *lookup.branch}))
                if (!pull.fromFork && pull.pr.headRef == *lookup.branch) onBranch.push_back(std::move(pull));
            if (auto chosen = pick(onBranch, lookup.startedAt)) return ask.settled(std::move(*chosen));
            if (ask.lastingProblem()) return CloudFound::unavailable(*ask.problem);
        }
        // Each linked view still goes through pick, so a linked one closed before the start is
        // passed over, and problems here never stop the loop.
        for (std::size_t i = 0; i < std::min<std::size_t>(lookup.linked.size(), 3); ++i)
            if (auto chosen = pick(ask.view(lookup.linked[i]), lookup.startedAt)) return ask.settled(std::move(*chosen));
        for (std::size_t i = 0; i < std::min<std::size_t>(lookup.refs.size(), 3); ++i) {
            const auto& ref = lookup.refs[i];
            if (!isKey(ref)) continue;
            // A log carrying only the key, built just to test whether a title or body names it.
            const LogBranch::Log log{ref, "", {}};
            // The results are checked again below: created at or after the start, not from a fork,
            // and naming the key in the title or the body.
            const auto search = "\"" + ref + "\" in:title,body created:>=" + Iso8601::format(lookup.startedAt);
            std::vector<ListedPullRequest> naming;
            for (auto& [pull, body] : ask.list({"--search", search}))
                if (pull.createdAt && *pull.createdAt >= lookup.startedAt && !pull.fromFork &&
                    (PullRequestTies::names(log, pull.pr.title) || PullRequestTies::names(log, body)))
                    naming.push_back(std::move(pull));
            if (auto chosen = pick(naming, lookup.startedAt)) return ask.settled(std::move(*chosen));
            if (ask.lastingProblem()) return CloudFound::unavailable(*ask.problem);
        }
    } catch (const NotInstalled&) {
        return CloudFound::unavailable({PullRequestStatus::NotInstalled{}});
    }
    // With nothing found, any recorded problem, even one that is not lasting, is reported instead
    // of none.
    if (ask.problem) return CloudFound::unavailable(*ask.problem);
    return CloudFound::none();
}

}
