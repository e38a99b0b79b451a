#pragma once
// A new file written in a folder before it takes the place of another there: the half of an atomic
// replace that a crash must not leave behind.
//
// Where the file system allows it (O_TMPFILE) the file has no name while it is written and
// flushed, so a process killed meanwhile leaves nothing; it gets a name only in `replace`, just
// before the rename, since a link can't replace a file. Elsewhere it is made under its name at
// once. Either way it holds an exclusive lock (flock) for as long as the object lives: a named
// temporary whose lock can be taken belongs to no living writer, which is how `sweep` tells a
// crash's leftover from a save under way in this or another process.
//
// The object owns the descriptor; a file that was not put in place goes with it. Nothing throws:
// failures are errno values for the caller to word.
#include "Platform/FileDescriptor.h"

#include <sys/types.h>

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class PendingFile {
public:
    // The name to give the file on the `attempt`th try (from 1), or none to give up; names that
    // are taken are passed over while this answers.
    using Names = std::function<std::optional<std::string>(int attempt)>;

    // A file in `folder` (a descriptor of the folder; O_PATH will do), opened for writing and closed
    // on exec, with `mode` as the process's mask leaves it. The error number when it can't be made;
    // EEXIST when every name was taken, for a file system that needs one at once.
    static std::expected<PendingFile, int> create(int folder, mode_t mode, Names names);

    PendingFile(PendingFile&&) noexcept;
    PendingFile& operator=(PendingFile&&) noexcept;
    ~PendingFile();

    int get() const { return file_.get(); }

    // Which step of `replace` failed.
    enum class Step { naming, renaming };
    struct Failure {
        Step step;
        int error;
    };
    // Renames the file over `target` (a name in its folder), naming it first when it has no name
    // yet. On a failure the name it was given goes, and `target` stays as it was.
    std::expected<void, Failure> replace(std::string_view target);

    // Removes from `folder` (a descriptor of the folder; O_PATH will do) every regular file whose
    // name `isTemporary` accepts and that no living writer holds: what a crash left between naming
    // and renaming, or on a file system that needs the name at once. Anything it can't open or
    // examine is left as it is.
    static void sweep(int folder, const std::function<bool(std::string_view name)>& isTemporary);

private:
    PendingFile(FileDescriptor folder, FileDescriptor file, Names names, std::string name);
    std::expected<void, int> giveName();
    void discardName();

    FileDescriptor folder_;  // a duplicate of the caller's, so the object may outlive it
    FileDescriptor file_;
    Names names_;
    std::string name_;       // empty while the file has no name, and once it is in place
    bool placed_ = false;
};
