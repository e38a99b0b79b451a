#pragma once
// The port registry: every worktree of a repository keeps a first port out of a range from one
// agent start to the next, and no two live worktrees share one. The registry is
// "quillmarsh/ports.json" in the repository's git common directory (so every worktree finds it and
// git never sees it), guarded by an exclusive flock on "quillmarsh/ports.lock" from before it is
// read until after it is written, so assignments in any number of processes run one at a time.
#include "QuillmarshCore/Harness/WorktreeConfig.h"

#include <filesystem>
#include <stdexcept>

namespace Ports {

// No slot of the range is free.
class Exhausted : public std::runtime_error {
public:
    Exhausted(int from, int to);
    int from;
    int to;
    bool operator==(const Exhausted& other) const { return from == other.from && to == other.to; }
};

// The registry's lock could not be opened or taken; nothing was assigned.
class LockFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The first of the `range.span` ports that belong to `worktree`: its recorded port when that still
// fits the range and span, else the first free slot from one its canonical path picks. A registry
// that can't be read is moved aside before the new one is written. Throws `Exhausted`,
// `LockFailure`, `Git::Failure`, or std::system_error / std::filesystem::filesystem_error.
int assign(const WorktreeConfig::PortRange& range, const std::filesystem::path& worktree,
           const std::filesystem::path& repository);

}
