#pragma once
// Several logs one agent builds one after another on a single branch, in one terminal, ending in
// one pull request. A batch settles which chosen logs can still start from their freshly read
// details, words what it left out, makes the workspace target the workbench records, and turns the
// launch plan of its first log into the launch of the whole batch (the batch brief, and the refs
// of every log and the epic in the environment). Pure functions of their arguments.
//
// The caller's order: read each chosen log's detail, `settle`, show `sentence` of what was
// dropped, make the batch from the kept details, choose the branch (`BatchBranch`), `plan`, then
// write the plan and type its command as for one log. When nothing can start, `notStarted` words it.
#include "PennoakCore/Models/ItemDetail.h"
#include "QuillmarshCore/Launch/Launch.h"
#include "QuillmarshCore/Projects/Workspace.h"

#include <unicode/calendar.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct Batch {
    // A chosen log that cannot start.
    struct Dropped {
        enum class Why { finished, unreadable };
        std::string ref;
        Why why = Why::finished;
        bool operator==(const Dropped&) const = default;
    };

    struct Settled {
        std::vector<Pennoak::ItemDetail> logs;
        std::vector<Dropped> dropped;
        bool operator==(const Settled&) const = default;
    };

    static constexpr const char* itemsVariable = "PENNOAK_ITEMS";
    static constexpr const char* epicVariable = "PENNOAK_EPIC";
    // A full brief longer than this many characters gives way to the thin one.
    static constexpr std::size_t briefLimit = 180'000;

    std::vector<Pennoak::ItemDetail> logs;  // in build order (the board's); the first leads
    std::optional<Pennoak::ItemDetail> epic;

    std::vector<std::string> refs() const;
    // The batch as the workspace records it; none without logs.
    std::optional<Workspace::Target> target() const;
    // Only the logs whose ref is in `refs`, in the batch's own order, with the same epic.
    Batch keeping(const std::vector<std::string>& refs) const;

    // The chosen items, in build order, against the details just read (ref to detail): a log
    // without a detail is unreadable; one done or still being filed is finished. The kept logs are
    // their fresh details.
    static Settled settle(const std::vector<Pennoak::Item>& chosen,
                          const std::map<std::string, Pennoak::ItemDetail>& fresh);
    // "KEP-4 was finished since this list loaded, so it was left out. ..."; none for nothing dropped.
    static std::optional<std::string> sentence(const std::vector<Dropped>& dropped);
    // The notes and the reason, else "Nothing was started.", joined with spaces.
    static std::string notStarted(const std::vector<std::string>& notes, const std::optional<std::string>& reason);

    // The first log's launch plan, adapted to the whole batch; none without logs.
    std::optional<LaunchPlan> plan(const std::string& server, const std::filesystem::path& directory,
                                   const std::filesystem::path& sessionDirectory, const std::string& agent,
                                   const std::optional<Launch::RunGrant>& run,
                                   const std::optional<Launch::Setup>& setup,
                                   const std::optional<Launch::HarnessBrief>& harness, Date now,
                                   const icu::Calendar& calendar) const;
    // `plan` with the batch brief (and the harness section after it) and the batch's variables;
    // everything else as it was. Unchanged for a batch without logs.
    LaunchPlan adapting(LaunchPlan plan, const std::optional<Launch::HarnessBrief>& harness, Date now,
                        const icu::Calendar& calendar) const;

    bool operator==(const Batch&) const = default;
};
