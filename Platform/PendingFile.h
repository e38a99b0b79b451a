#pragma once
// A new file written in a folder before it takes the place of another there: the half of an atomic
// replace that a crash must not leave behind.
//
// Where the file system allows it (O_TMPFILE) the file has no name while it is written and
// flushed, so a process killed meanwhile leaves nothing; it gets a name only in `replace`, just
// before the rename, since a link can't replace a file. Elsewhere it is made under its name at
// once. Either way it holds an exclusive lock (flock) for as long as the object lives, taken before
// its name can be seen or checked to still be on it once taken, so a named temporary whose lock
// can be taken belongs to no living writer.
//
// A folder's files are the person's own, so a name of a temporary's shape proves nothing: every
// named temporary carries a mark of this class from the moment it has that name until it is in
// place, one its owner's sweep can open and read (the application runs as an ordinary user, whom
// modes bind as they never bind root). Where the file system keeps extended attributes, that is the
// attribute "user.quillmarsh.pending" holding the name the file was given (so a copy, or the file
// under another name, is not the one marked), taken off once the file is in place. Without it, the
// sticky bit marks the file: no save gives a file that. A file named at once is made with
// `markMode`, a mark from its first moment, and given it again at once: a file system may drop the
// sticky bit at creation (none drops it from fchmod), and the process's mask may take its owner's
// leave to read it. A writer killed between the two leaves, on such a file system, an empty file
// no sweep can prove its own, and under such a mask one its owner's sweep can't open: either stays.
// An owner may set an attribute only on a file it may write, so an unnamed file whose own mode
// doesn't let its owner read and write it takes `markMode` for its moment under a name, as does one
// the attribute can't mark. `replace` gives a file its own mode just before the rename. Where the
// attribute can be taken off afterwards (the file's own mode lets its owner write it), the
// attribute marks it through the rename; else the attribute is taken off first, and the file keeps
// the sticky bit, and its owner's leave to read it, until it is in place. Where the file system
// keeps neither attributes nor modes (FAT), nothing is marked and nothing is swept. A sweep may take
// a file named at once before its writer has locked it; the writer finds its name gone once it
// holds the lock, and makes the file again.
//
// `sweep` and `removeLeftover` remove only what a writer that died left: a regular file with one
// link, owned by this user, held by no living writer, that carries the attribute naming the name it
// has or, without the attribute, has the sticky bit. No mode bits prove nothing: a person may keep
// a file so. Nothing about a file, its mode, its name or its content, changes before its lock is
// taken and its mark read, so one its owner may not read stays. They never follow, open for
// writing, truncate or wait on a link, a folder, a FIFO, a socket or a device.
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
#include <vector>

class PendingFile {
public:
    // The mode a pending file has while its own would not let it be marked: sticky, which no save
    // gives, and readable and writable by its owner, who must open it to sweep it and may set an
    // attribute only on a file it may write. Files of earlier versions had 01400, which the sticky
    // bit still marks, and for their first moment no mode bits, which mark nothing.
    static constexpr mode_t markMode = 01600;

    // The name to give the file on the `attempt`th try (from 1), or none to give up; names that
    // are taken are passed over while this answers.
    using Names = std::function<std::optional<std::string>(int attempt)>;

    // When the file gets its name: just before it is put in place where the file system has
    // unnamed files, or at once, as on one that has none (tests take that path on any file system).
    enum class Naming { late, atOnce };

    // A file in `folder` (a descriptor of the folder; O_PATH will do), opened for writing and closed
    // on exec, with `mode` as the process's mask leaves it (a file named at once gets it in `replace`,
    // unless `setMode` asked for another). The error number when it can't be made; EEXIST when every
    // name was taken, for a file system that needs one at once.
    static std::expected<PendingFile, int> create(int folder, mode_t mode, Names names, Naming naming = Naming::late);

    PendingFile(PendingFile&&) noexcept;
    PendingFile& operator=(PendingFile&&) noexcept;
    ~PendingFile();

    int get() const { return file_.get(); }

    // Gives the file `mode` exactly, whatever the process's mask (a file that has the mark mode gets
    // it in `replace`). A file system that keeps no modes (FAT) leaves the file as it is, and
    // that is no failure: a save never fails over a mode the file system can't hold. The error
    // number of any other failure.
    std::expected<void, int> setMode(mode_t mode);

    // Which step of `replace` failed.
    enum class Step { naming, renaming };
    struct Failure {
        Step step;
        int error;
    };
    // Renames the file over `target` (a name in its folder), naming it first when it has no name
    // yet. On a failure the name it was given goes, and `target` stays as it was.
    std::expected<void, Failure> replace(std::string_view target);

    // Removes from `folder` (a descriptor of the folder; O_PATH will do) every leftover, as
    // `removeLeftover` tells one, whose name `isTemporary` accepts: what a crash left between naming
    // and renaming, or on a file system that needs the name at once. Lists the whole folder, so it
    // belongs where a store loads, not where it saves.
    static void sweep(int folder, const std::function<bool(std::string_view name)>& isTemporary);
    // Whether `name` in `folder` is a leftover: a regular file with one link, owned by this user,
    // marked by this class under that very name, that no living writer holds. Anything it can't
    // open or examine is none, and it changes nothing. For a caller with more to ask before
    // removing (whether git tracks it).
    static bool isLeftover(int folder, std::string_view name);
    // The names in `folder` that `isTemporary` accepts and that are leftovers now; nothing is removed.
    static std::vector<std::string> leftovers(int folder, const std::function<bool(std::string_view name)>& isTemporary);
    // Removes `name` from `folder` when it is a leftover; whether it did.
    static bool removeLeftover(int folder, std::string_view name);

private:
    PendingFile(FileDescriptor folder, FileDescriptor file, Names names, std::string name);
    mode_t ownMode() const { return mode_.value_or(created_); }
    void mark(const std::string& name);
    void giveMarkMode();
    std::expected<void, int> giveName();
    void discardName();

    FileDescriptor folder_;  // a duplicate of the caller's, so the object may outlive it
    FileDescriptor file_;
    Names names_;
    std::string name_;            // empty while the file has no name, and once it is in place
    bool attributed_ = false;     // it carries the attribute, naming `name_`
    bool hasMarkMode_ = false;    // it has `markMode` (or the sticky bit) until `replace` gives it its own
    std::optional<mode_t> mode_;  // what `setMode` asked for
    mode_t created_ = 0;          // the mode it was made with, or for one named at once would have been
    bool placed_ = false;
};
