#pragma once
// How the review screen lays out what a run touched: its screenshots (criteria joined with the
// stored images), one artifact, one row per repository (the service's repository states joined
// with the run's pull requests), the changed files grouped in the run's own repository order, a
// repository's short name, the one-line summary of changed files and a sum of money. Pure: no
// state, no failure.
#include "PennoakCore/Runs/Package.h"
#include "PennoakCore/Runs/RunComments.h"
#include "PennoakCore/Runs/RunDetail.h"
#include "Platform/Iso8601.h"
#include "Platform/Url.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace AgentRunReview {

// Between the parts of a one-line label ("+3 −1 · 2 files", "C1 · Logs in").
inline constexpr std::string_view dotSeparator = " \u00B7 ";

struct Screenshot {
    Pennoak::Package::Criterion criterion;
    std::optional<std::string> caption = std::nullopt;
    Pennoak::Artifact artifact;

    std::string id() const { return criterion.id + "/" + artifact.id; }
    bool operator==(const Screenshot&) const = default;
};

// Every shot of every criterion of the package, in order, whose artifact the run has; of two
// artifacts with one id the first counts.
std::vector<Screenshot> screenshots(const Pennoak::RunDetail&);

// The first artifact of the run with this id.
std::optional<Pennoak::Artifact> artifact(const std::optional<std::string>& id, const Pennoak::RunDetail&);

struct RepoRow {
    struct PRLink {
        Url url;
        std::int64_t number = 0;
        bool operator==(const PRLink&) const = default;
    };

    std::string repo;
    std::optional<std::string> baseBranch = std::nullopt;
    std::optional<std::string> branch = std::nullopt;
    std::optional<std::string> headSha = std::nullopt;
    std::optional<PRLink> pr = std::nullopt;
    std::optional<Pennoak::Package::CI> ci = std::nullopt;
    std::optional<Date> mergedAt = std::nullopt;

    const std::string& id() const { return repo; }
    bool operator==(const RepoRow&) const = default;
};

// One row per repository state, each filled in from the pull request on the same repository
// (names compared in lower case); without states, one row per pull request.
std::vector<RepoRow> repoRows(const Pennoak::RunDetail&);

// More than one repository among the run's repositories or its rows.
bool isCrossRepo(const Pennoak::RunDetail&);

struct RepoFiles {
    std::optional<std::string> repo;  // absent for files that name no repository
    std::vector<Pennoak::Package::File> files;
    bool operator==(const RepoFiles&) const = default;
};
// The package's changed files by repository, the run's own repositories first in their order,
// then the others (files without a repository first among them). When no file names a
// repository: one group of every file, even of none.
std::vector<RepoFiles> filesByRepo(const Pennoak::RunDetail&);

// The last non-empty piece between "/": "app" of "org/app"; a text of no pieces as it is.
std::string repoShort(std::string_view repo);

// "+12 −3 · 2 files".
std::string changesLine(const std::vector<Pennoak::Package::File>&);

// "$1.50": two decimals, a point, no grouping, rounded as C's "%.2f", whatever the locale.
std::string usd(double amount);

}
