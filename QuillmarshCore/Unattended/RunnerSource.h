#pragma once
// The local runner's code: the workbench's own checkout of the runner's GitHub repository (or the
// person's), fetched, brought up to date and given its Node packages; and the lint of a
// repository's cloud setup script. Every program runs through the injected `run` function (found
// on the person's login PATH, with its own time limit), never through `Git::run`, so that git and
// npm are the person's own and a stub can stand in for them.
//
// New runner code is never run unseen: `incoming` fetches and reports the commit that would come
// in, and `update` moves the checkout only to the commit the person confirmed, by its full hash.
#include "QuillmarshCore/Git/RunnerTool.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace RunnerSource {

inline constexpr std::string_view repository = "tessel-co/tollgrave-runner";

struct Commit {
    std::string hash;  // abbreviated
    std::string date;  // the committer date, year-month-day
    std::string subject;
    bool operator==(const Commit&) const = default;
};

// A fetched commit the checkout does not hold yet: what the person is shown, and the full hash
// that `update` moves to once they confirm.
struct Incoming {
    std::string revision;
    Commit commit;
    bool operator==(const Incoming&) const = default;
};

// Thrown with the sentence for the person.
class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

bool hasCode(const std::filesystem::path& folder);       // holds the entry script
bool needsInstall(const std::filesystem::path& folder);  // holds a lock file

std::optional<Commit> commit(const std::filesystem::path& folder, const RunnerTool::Runner& run);

// Makes `folder` a checkout of the runner (a checkout already there is kept) and installs its
// packages. Throws `Failure`, or the file system's error when the parent folder can't be made.
void clone(const std::filesystem::path& folder, const RunnerTool::Runner& run);

// Fetches the runner's repository into the checkout; the newest commit of its branch when the
// checkout does not hold it yet, nothing when it is up to date. Moves nothing. Throws `Failure`.
std::optional<Incoming> incoming(const std::filesystem::path& folder, const RunnerTool::Runner& run);

// Moves the checkout forward to `revision` (a full hash from `incoming`, as the person confirmed
// it) and installs its packages. Throws `Failure`.
void update(const std::filesystem::path& folder, const std::string& revision, const RunnerTool::Runner& run);

// Runs "npm ci" when the checkout has a lock file. Throws `Failure`.
void install(const std::filesystem::path& folder, const RunnerTool::Runner& run);

}

namespace RunnerSetupScript {

inline constexpr std::string_view path = ".pennoak/harness/cloud-setup.sh";

// The script with the line that exports the service token added (after an interpreter line), or
// unchanged when it exports it already.
std::string prepared(std::string_view script);

// One sentence per line that runs claude without "</dev/null" or without a timeout, in line order.
std::vector<std::string> problems(std::string_view script);

}
