#pragma once
// The run folders of the local runner, read leniently.
//
// The local runner keeps one folder per unattended run under a work root, named after the run's
// id. The runner may rewrite any of its files at any moment, so every read here is complete in
// itself and a failure only means that nothing is readable now. Nothing here writes to a run folder.
#include "QuillmarshCore/Launch/CloudSession.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace RunWatch {

// A state file this large or larger is not read.
inline constexpr std::uintmax_t stateSizeLimit = 4'000'000;

// One run's state as the runner writes it in "run/state.json". A value of another JSON type than
// expected counts as missing; entries without their required key are skipped.
struct State {
    struct Attempt {
        std::int64_t round = 0;
        std::string role;  // "builder" or "reviewer"
        std::string file;  // the transcript's name under "run/"
        bool finished = false;
        bool operator==(const Attempt&) const = default;
    };
    struct Repo {
        std::string repo;
        std::optional<std::string> dir;
        std::optional<std::string> branch;
        bool primary = false;
        bool operator==(const Repo&) const = default;
    };
    struct Session {
        std::int64_t round = 0;
        std::string role;
        std::optional<std::string> id;  // the agent's own session id
        CloudSession cloud;
        bool finished = false;
        bool operator==(const Session&) const = default;
    };

    std::optional<std::string> runID;
    std::optional<std::string> ref;  // the run's reference as people read it
    std::string backend = "local";   // "local": building on this machine
    std::optional<std::string> phase;
    std::vector<Attempt> attempts;  // by round, the builder's before the reviewer's, then file order
    std::vector<Repo> repos;
    std::vector<Session> sessions;  // at most one per round and role

    // Nothing when the bytes are not JSON or not an object.
    static std::optional<State> fromData(std::string_view bytes);

    bool isLocal() const { return backend == "local"; }
    // The phase says "active"; without a phase, some attempt has not finished.
    bool isActive() const;
    // The largest round among the attempts, 1 without attempts.
    std::int64_t round() const;
    // The last unfinished attempt.
    std::optional<Attempt> current() const;

    bool operator==(const State&) const = default;
};

// A run folder whose state could be read.
struct Found {
    std::string id;  // the folder's last path component: the run's id
    std::filesystem::path folder;
    State state;

    // The state's ref, else the first 8 characters of the id.
    std::string ref() const;
    bool isBuildingHere() const { return state.isLocal() && state.isActive(); }
    std::filesystem::path repo() const { return folder / "repo"; }

    bool operator==(const Found&) const = default;
};

// The home folder's "tollgrave/work", where the local runner keeps its run folders.
std::filesystem::path defaultWorkRoot();
std::filesystem::path stateFile(const std::filesystem::path& folder);
bool isFolder(const std::filesystem::path& location);

// The bytes of `folder`'s state file when it can be read whole and is under the size limit.
std::optional<std::string> stateBytes(const std::filesystem::path& folder);
// Nothing when the state file cannot be read, is too large or is not a JSON object.
std::optional<Found> read(const std::filesystem::path& folder);
// Every run folder under `root` with a readable state, in ascending order of name; names that begin
// with "." are passed over. Nothing readable (or no root): the empty list.
std::vector<Found> scan(const std::filesystem::path& root);
// `root` with the id appended; nothing for "", ".", ".." or an id with "/" or NUL. Reads no disk.
std::optional<std::filesystem::path> folder(std::string_view id, const std::filesystem::path& root);

}
