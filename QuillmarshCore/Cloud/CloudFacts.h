#pragma once
// What a cloud session needs to know of the repository before it starts: the branch it works on,
// whether that branch is already on origin, the base branch, whether there is a harness, and
// whether origin could be fetched; and those facts worded as the brief's "Where you are working".
// `read` runs git (fetching origin with a 20 s limit) and reads the harness; the rest is pure.
#include "Platform/ReasonedFailure.h"
#include "QuillmarshCore/Git/BatchBranch.h"
#include "QuillmarshCore/Git/LogBranch.h"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

struct CloudFacts {
    std::string branch;
    bool branchExists = false;              // an existing branch, and on origin as it is here
    std::optional<std::string> baseBranch;  // without "origin/"; absent when none is known
    bool hasHarness = false;
    bool stale = false;  // origin was to be fetched and could not be

    // A launch the facts stop; its sentence ends "Nothing was started." where the person reads it.
    struct FailureReasons {
        struct LocalOnly {
            std::string ref;
            std::string branch;
            bool operator==(const LocalOnly&) const = default;
        };
        struct NotRepository {
            bool operator==(const NotRepository&) const = default;
        };
        using Reason = std::variant<LocalOnly, NotRepository>;
        static std::string sentence(const Reason& reason);
    };
    using Failure = ReasonedFailure<FailureReasons>;

    // For one log. Throws Failure, the harness's errors and the branch choice's.
    static CloudFacts read(const LogBranch::Log& log, const std::filesystem::path& checkout, bool fetch);
    // For a batch; origin is always fetched. Throws as above.
    static std::pair<CloudFacts, BatchBranch::Plan> read(const std::vector<LogBranch::Log>& batch,
                                                         const std::optional<LogBranch::Log>& epic,
                                                         const std::filesystem::path& checkout);

    // The brief lines that make the agent keep a feed of notes on the log, or (`reports`) report in
    // the session and leave one note at the end.
    static const std::vector<std::string>& notesFeed();
    static const std::vector<std::string>& reporting();

    // "## Where you are working", beginning with a line feed and ending with one.
    std::string section(bool reports = false) const;

    bool operator==(const CloudFacts&) const = default;
};
