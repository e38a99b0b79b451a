#pragma once
// Small helpers the tests share: temporary folders and running a shell line.
#include "Platform/FileDescriptor.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <vector>

namespace TestSupport {

// A fresh folder under /tmp, removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

struct ShellResult {
    int status = -1;     // exit status, or -1 when the shell did not exit normally
    std::string output;  // standard output
};

// Runs `line` with /bin/sh -c and collects its standard output.
ShellResult shell(const std::string& line);

void writeFile(const std::filesystem::path& path, const std::string& contents);
std::string readFile(const std::filesystem::path& path);

// The golden file's text; with QM_WRITE_GOLDENS set the file is written from `actual` first.
std::string golden(const std::filesystem::path& file, const std::string& actual);

// What outside hands can put where the system expects a small regular file of its own: a reader
// must answer an error or its defaults at once, never block, read without end or fill the memory.
enum class Stranger { fifo, folder, linkToDevZero, hugeSparseFile };
inline constexpr Stranger strangers[] = {Stranger::fifo, Stranger::folder, Stranger::linkToDevZero,
                                         Stranger::hugeSparseFile};
const char* describe(Stranger stranger);

// Removes whatever is at `path` and puts `stranger` there, its folder made first. The huge file
// is 2 GiB by its size alone: not a byte of it is written.
void place(Stranger stranger, const std::filesystem::path& path);
// Whether `path` is (still) such a stranger, as a file moved aside keeps being one.
bool isStranger(Stranger stranger, const std::filesystem::path& path);

// Runs `body` in a forked child as the user nobody; the child's exit status (-1 when it did not exit).
int asNobody(const std::function<int()>& body);

// For the life of the object the calling thread meets the file system as the user nobody (its
// file-system user and group, which the kernel keeps per thread), so root can't write where nobody
// may not; the process and its other threads (worker pools, loopback servers) stay as they were.
// For code that needs those threads, where `asNobody`'s forked child has none of them.
class FilesAsNobody {
public:
    FilesAsNobody();
    ~FilesAsNobody();
    FilesAsNobody(const FilesAsNobody&) = delete;
    FilesAsNobody& operator=(const FilesAsNobody&) = delete;
};

// Another copy of the application: a forked child that claims `folder` (FolderClaim.h) and holds
// the claim until the object goes. Its claim is its own only while this process holds none on the
// folder when it forks (a forked child shares its parent's open files).
class OtherCopy {
public:
    explicit OtherCopy(const std::filesystem::path& folder);
    // A copy that claims in its own way: `claim` runs in the child and answers whether it got what
    // it claimed, which it must keep (the child never returns).
    explicit OtherCopy(const std::function<bool()>& claim);
    ~OtherCopy();  // lets the child go and waits for it
    OtherCopy(const OtherCopy&) = delete;
    OtherCopy& operator=(const OtherCopy&) = delete;
    bool owns() const { return owns_; }

private:
    pid_t child_ = -1;
    FileDescriptor release_;  // closing it lets the child go
    bool owns_ = false;
};

// Children of this process that have ended but were never waited for.
int zombieChildren();

// The names of what is in `folder`, sorted.
std::vector<std::string> fileNames(const std::filesystem::path& folder);

// Kills a writer in the middle of its work, `rounds` times: each round forks a child that runs
// `step` over and over, waits for its first step to end, lets it run on a longer while each round
// (0, 2.5, 5... ms) so the kills land all over a step, SIGKILLs it and reaps it, then calls
// `afterKill` in this process. `step` runs only in the child; an exception there ends the child.
void killWhileWriting(int rounds, const std::function<void(int n)>& step, const std::function<void(int round)>& afterKill);

// Leaves `name` in `folder` as a writer killed between naming its temporary file and renaming it
// leaves it: a forked child makes it through `PendingFile`, named at once as on a file system
// without unnamed files, writes `contents` and dies before the rename. Throws when it can't.
void leaveLeftover(const std::filesystem::path& folder, const std::string& name, const std::string& contents = "left");

// A file system that drops the sticky bit from a new file (bindfs does) leaves a writer that names
// its temporary at once unmarked for the instant between making it and marking it: killed there,
// it leaves an empty file no sweep can tell from a person's own, which stays. Removes each such
// file from `folder` (empty, with neither the sticky bit nor an extended attribute), as a person
// would by hand.
void removeUnmarkedEmptyFiles(const std::filesystem::path& folder);

// Has the kernel kill this process the moment it makes any of the system calls `calls` (numbers from
// <sys/syscall.h>), so a writer dies just before that step, with everything before it done. Only for
// a forked child: nothing undoes it. Throws when the kernel won't.
void dieAtSystemCall(const std::vector<long>& calls);

// A FUSE file system mounted at `path()` for the life of the object, for the file systems saves
// meet besides the usual ones: bindfs over an empty folder (it refuses unnamed files, O_TMPFILE),
// with or without extended attributes, or FAT in an image (no modes, no extended attributes, no hard
// links). `path()` is empty where FUSE can't be used here (no /dev/fuse, the program missing), for
// the test to skip.
class FuseMount {
public:
    enum class Kind { bindfs, bindfsWithoutAttributes, fat };
    explicit FuseMount(Kind kind);
    ~FuseMount();
    FuseMount(const FuseMount&) = delete;
    FuseMount& operator=(const FuseMount&) = delete;
    const std::filesystem::path& path() const { return mounted_; }

private:
    TempDir dir_;
    std::filesystem::path mounted_;
};

// Sets an environment variable for the life of the object, then puts the old value back.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::string name, const std::string& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

// The future's value, waited for with a time-out generous enough for a loaded, sanitized CI
// machine; throws when it passes.
template <typename T>
T await(std::future<T>& future) {
    if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
        throw std::runtime_error("timed out waiting for a result");
    return future.get();
}

}
