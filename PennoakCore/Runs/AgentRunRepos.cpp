/*
 * Joins a run's detail into what the review screen lists about repositories and changes.
 * Screenshots pair package criteria with stored artifacts through an id index. Repository rows
 * join repository states with pull requests by lower-cased name, and changed files are bucketed by
 * the run's repository order. Every function reads only its arguments and builds new values.
 */
#include "PennoakCore/Runs/AgentRunRepos.h"

#include "Platform/NumberText.h"
#include "Platform/Numbers.h"
#include "Platform/Text.h"

#include <algorithm>
#include <map>
#include <cstdint>
#include <utility>

using namespace Pennoak;

namespace AgentRunReview {

namespace {

// The first artifact under each id.
std::map<std::string, const Artifact*> artifactsById(const RunDetail& detail) {
    // emplace keeps an existing entry, so the first artifact with an id wins. The pointers are
    // valid only while detail lives.
    std::map<std::string, const Artifact*> index;
    for (const auto& artifact : detail.artifacts) index.emplace(artifact.id, &artifact);
    return index;
}

template <class T>
std::optional<T> either(const std::optional<T>& own, const std::optional<T>& fallback) {
    return own ? own : fallback;
}

}

// A run without a package has no screenshots, and a shot whose artifact id the run lacks is
// dropped.
std::vector<Screenshot> screenshots(const RunDetail& detail) {
    std::vector<Screenshot> out;
    if (!detail.package) return out;
    auto index = artifactsById(detail);
    for (const auto& criterion : detail.package->criteria) {
        if (!criterion.screenshots) continue;
        for (const auto& shot : *criterion.screenshots)
            if (auto found = index.find(shot.artifact); found != index.end())
                out.push_back(Screenshot{criterion, shot.caption, *found->second});
    }
    return out;
}

std::optional<Artifact> artifact(const std::optional<std::string>& id, const RunDetail& detail) {
    if (!id) return std::nullopt;
    for (const auto& artifact : detail.artifacts)
        if (artifact.id == *id) return artifact;
    return std::nullopt;
}

// Without repository states, each pull request becomes a row as it stands.
std::vector<RepoRow> repoRows(const RunDetail& detail) {
    auto pulls = detail.summary.allPRs();
    std::vector<RepoRow> rows;
    if (detail.repoStates.empty()) {
        for (const auto& pull : pulls)
            rows.push_back(RepoRow{pull.repo, pull.baseBranch, pull.branch, pull.headSha,
                                   RepoRow::PRLink{pull.url, pull.number}, pull.ci, pull.mergedAt});
        return rows;
    }
    // Names are matched lower-cased, and emplace keeps the first pull request per repository.
    std::map<std::string, const RunPR*> byRepo;
    for (const auto& pull : pulls) byRepo.emplace(Text::lowercased(pull.repo), &pull);
    for (const auto& state : detail.repoStates) {
        auto found = byRepo.find(Text::lowercased(state.repo));
        const RunPR* pull = found == byRepo.end() ? nullptr : found->second;
        RepoRow row{state.repo, state.baseBranch, state.branch, state.headSha};
        row.mergedAt = state.mergedAt;
        if (state.pr) row.pr = RepoRow::PRLink{state.pr->url, state.pr->number};
        // State fields win and the pull request fills the gaps. For example, a state without a
        // branch takes the pull's branch. The ci value comes only from the pull request.
        if (pull) {
            row.baseBranch = either(row.baseBranch, pull->baseBranch);
            row.branch = either(row.branch, pull->branch);
            row.headSha = either(row.headSha, pull->headSha);
            row.mergedAt = either(row.mergedAt, pull->mergedAt);
            if (!row.pr) row.pr = RepoRow::PRLink{pull->url, pull->number};
            row.ci = pull->ci;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

bool isCrossRepo(const RunDetail& detail) {
    // Builds the full rows only to count them.
    return std::max(detail.summary.runRepos().size(), repoRows(detail).size()) > 1;
}

std::vector<RepoFiles> filesByRepo(const RunDetail& detail) {
    std::vector<Package::File> files;
    if (detail.package) files = detail.package->changes.files;
    if (std::none_of(files.begin(), files.end(), [](const Package::File& file) { return file.repo.has_value(); }))
        return {RepoFiles{std::nullopt, std::move(files)}};

    std::vector<std::string> order;
    for (const auto& repo : detail.summary.runRepos()) order.push_back(Text::lowercased(repo));

    // Keyed by the repository's place among the run's (those it does not list after, all in one
    // place) and then by the key itself, so files without a repository ("") lead the unlisted ones.
    std::map<std::pair<std::size_t, std::string>, RepoFiles> groups;
    for (auto& file : files) {
        auto key = file.repo ? Text::lowercased(*file.repo) : std::string();
        // A repository missing from the run's list gets the place order.size(). For example, with
        // run repositories B, A and files in a, c and none, the groups come out as a (place 1),
        // then "" and c (both place 2, with "" first).
        auto place = std::size_t(std::find(order.begin(), order.end(), key) - order.begin());
        auto [group, added] = groups.try_emplace({place, key});
        // The group's repo keeps the spelling of its first file; the empty key leaves it absent.
        if (added && !key.empty()) group->second.repo = file.repo;
        group->second.files.push_back(std::move(file));
    }
    std::vector<RepoFiles> out;
    for (auto& [key, group] : groups) out.push_back(std::move(group));
    return out;
}

std::string repoShort(std::string_view repo) {
    auto pieces = Text::nonEmptyPieces(repo, "/");
    return pieces.empty() ? std::string(repo) : pieces.back();
}

std::string changesLine(const std::vector<Package::File>& files) {
    std::int64_t additions = 0, deletions = 0;
    for (const auto& file : files) {
        // Saturating sums keep the totals from wrapping on huge counts. Files of +10 −2 and +2 −1
        // read "+12 −3 · 2 files".
        additions = Numbers::saturatingSum(additions, file.additions);
        deletions = Numbers::saturatingSum(deletions, file.deletions);
    }
    return "+" + std::to_string(additions) + " \u2212" + std::to_string(deletions) + std::string(dotSeparator) +
           std::to_string(files.size()) + (files.size() == 1 ? " file" : " files");
}

std::string usd(double amount) {
    return "$" + Text::fixed(amount, 2);
}

}
