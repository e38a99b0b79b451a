/*
 * Shared test helpers: scratch folders removed on destruction, running code as another user or as
 * another copy that holds a folder claim, shell commands with their output, file reading and
 * writing with golden files, odd file-system entries placed and recognised, a system-call filter,
 * FUSE mounts, kill-while-writing rounds, a zombie count and scoped environment variables. Many
 * helpers fork. The child does its part and leaves with _exit, so none of the test runner's
 * destructors or exit handlers run in it, and the parent reaps it with waitpid. In OtherCopy and
 * killWhileWriting, parent and child signal each other over pipes, one byte at a time.
 */
#include "TestSupport.h"

#include "Platform/Descriptors.h"
#include "Platform/FolderClaim.h"
#include "Platform/PendingFile.h"

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/fsuid.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace TestSupport {

// mkdtemp replaces the six Xs in place, so afterwards the buffer holds the name of the folder it
// created.
TempDir::TempDir() {
    std::string pattern = "/tmp/qm-test-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

// Errors are ignored so the destructor never throws; anything that cannot be deleted is left
// behind.
TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

// Returns the body's exit status, 99 when the ids could not be changed, or -1 when the child did
// not exit normally, for example when a signal ended it.
int asNobody(const std::function<int()>& body) {
    pid_t child = ::fork();
    if (child == 0) {
        // The group is changed first, because once setuid has left user 0 the process may no
        // longer change its group.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(99);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The file-system ids change for the calling thread alone; leaving user 0 drops the thread's
// file-system capabilities too, and going back to 0 gives them back.
FilesAsNobody::FilesAsNobody() {
    ::setfsgid(65534);
    ::setfsuid(65534);
}

// Sets both ids back to 0 rather than to whatever they were before, so the thread must have
// started as user and group 0.
FilesAsNobody::~FilesAsNobody() {
    ::setfsuid(0);
    ::setfsgid(0);
}

// The claim is held in a static so it outlives the lambda and stays held in the child until the
// child exits; the child counts as owning the folder when its claim is not read-only.
OtherCopy::OtherCopy(const std::filesystem::path& folder)
    : OtherCopy([folder] {
          static std::shared_ptr<const FolderClaim> claim;
          claim = FolderClaim::claim(folder);
          return !claim->readOnly();
      }) {}

OtherCopy::OtherCopy(const std::function<bool()>& claim) {
    int report[2], hold[2];
    // report carries one byte from child to parent. Nothing is ever written to hold: the child
    // blocks reading it until every write end is closed.
    if (::pipe(report) != 0 || ::pipe(hold) != 0) throw std::runtime_error("pipe failed");
    child_ = ::fork();
    if (child_ == 0) {
        ::close(report[0]);
        ::close(hold[1]);
        char owns = claim() ? '1' : '0';
        if (::write(report[1], &owns, 1) != 1) ::_exit(1);
        char byte;
        // Returns only at end of file, which comes when the parent's write end closes, in the
        // destructor or when the parent exits.
        while (::read(hold[0], &byte, 1) > 0) {}
        ::_exit(0);
    }
    ::close(report[1]);
    ::close(hold[0]);
    // release_ owns the write end of hold, and resetting it is what lets the child go.
    release_.reset(hold[1]);
    char owns = '0';
    // If the child dies before reporting, the read fails and the copy counts as not owning.
    if (::read(report[0], &owns, 1) != 1) owns = '0';
    ::close(report[0]);
    owns_ = owns == '1';
}

// Closing hold first makes the child's read return, so waitpid does not block forever.
OtherCopy::~OtherCopy() {
    release_.reset();
    ::waitpid(child_, nullptr, 0);
}

// popen runs the line through the shell and captures only standard output; status is -1 when the
// shell did not exit normally.
ShellResult shell(const std::string& line) {
    ShellResult result;
    FILE* pipe = popen(line.c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    size_t count;
    while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, count);
    int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Creates any missing parent folders and overwrites an existing file; write errors are not
// reported.
void writeFile(const std::filesystem::path& path, const std::string& contents) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << contents;
}

// A missing or unreadable file reads as an empty string.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// With QM_WRITE_GOLDENS set to any value, the actual text is written first, so it reads back
// unchanged; otherwise the stored file is returned for the test to compare.
std::string golden(const std::filesystem::path& file, const std::string& actual) {
    if (std::getenv("QM_WRITE_GOLDENS")) writeFile(file, actual);
    return readFile(file);
}

// The fallback covers a value outside the listed enumerators.
const char* describe(Stranger stranger) {
    switch (stranger) {
    case Stranger::fifo: return "a FIFO";
    case Stranger::folder: return "a folder";
    case Stranger::linkToDevZero: return "a link to /dev/zero";
    case Stranger::hugeSparseFile: return "a 2 GiB file";
    }
    return "?";
}

void place(Stranger stranger, const std::filesystem::path& path) {
    // Whatever is at the path goes first, so place can replace an entry of another kind.
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path.parent_path());
    auto check = [&](bool done) {
        if (!done)
            throw std::runtime_error(std::string("couldn't place ") + describe(stranger) + " at " + path.string());
    };
    switch (stranger) {
    case Stranger::fifo: check(::mkfifo(path.c_str(), 0644) == 0); break;
    case Stranger::folder: check(std::filesystem::create_directory(path)); break;
    // create_symlink throws on failure itself, so it needs no check.
    case Stranger::linkToDevZero: std::filesystem::create_symlink("/dev/zero", path); break;
    case Stranger::hugeSparseFile: {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        check(fd >= 0);
        // 2 shifted left by 30 is 2 GiB; ftruncate makes the file that size without writing data,
        // so it takes almost no disk space.
        bool sized = ::ftruncate(fd, off_t(2) << 30) == 0;
        ::close(fd);
        check(sized);
        break;
    }
    }
}

bool isStranger(Stranger stranger, const std::filesystem::path& path) {
    std::error_code error;
    // symlink_status does not follow links, so a link to /dev/zero is seen as a link and not as a
    // device; a missing path gives not_found and therefore false.
    auto type = std::filesystem::symlink_status(path, error).type();
    switch (stranger) {
    case Stranger::fifo: return type == std::filesystem::file_type::fifo;
    case Stranger::folder: return type == std::filesystem::file_type::directory;
    case Stranger::linkToDevZero: return type == std::filesystem::file_type::symlink;
    case Stranger::hugeSparseFile:
        return type == std::filesystem::file_type::regular &&
               std::filesystem::file_size(path) == (std::uintmax_t(2) << 30);
    }
    return false;
}

std::vector<std::string> fileNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    // Throws when the folder is missing; the sort makes listings independent of directory order.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void leaveLeftover(const std::filesystem::path& folder, const std::string& name, const std::string& contents) {
    pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        FileDescriptor at(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        // Offers name for the first attempt only, and no name for any attempt after it.
        auto once = [name](int attempt) -> std::optional<std::string> {
            if (attempt > 1) return std::nullopt;
            return name;
        };
        auto file = PendingFile::create(at.get(), 0644, once, PendingFile::Naming::atOnce);
        if (!file || !Descriptors::writeAll(file->get(), contents)) ::_exit(1);
        ::_exit(0);  // no destructor runs: the name stays, as after a kill
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Any failure in the child, including a failed create or write, becomes an exception in the
    // parent.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("couldn't leave a leftover at " + (folder / name).string());
}

void removeUnmarkedEmptyFiles(const std::filesystem::path& folder) {
    for (const auto& name : fileNames(folder)) {
        const auto path = folder / name;
        struct stat info {};
        // Only regular files that are empty, lack the sticky bit and have no extended attributes
        // are removed; lstat keeps links out, and llistxattr returning 0 or -1 both count as
        // having no attributes.
        if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0 &&
            (info.st_mode & S_ISVTX) == 0 && ::llistxattr(path.c_str(), nullptr, 0) <= 0)
            std::filesystem::remove(path);
    }
}

void dieAtSystemCall(const std::vector<long>& calls) {
    auto statement = [](std::uint16_t code, std::uint32_t value, std::uint8_t ifEqual = 0, std::uint8_t ifNot = 0) {
        return sock_filter{code, ifEqual, ifNot, value};
    };
    // The filter first loads the call number. For each listed call it adds a jump-if-equal
    // followed by a kill, and it ends with allow. For two calls that makes six statements: load,
    // test, kill, test, kill, allow.
    std::vector<sock_filter> program{statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr))};
    for (long call : calls) {
        // On a match, jump 0 falls through to the kill; on a miss, jump 1 skips it to the next
        // test or to allow.
        program.push_back(statement(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(call), 0, 1));
        program.push_back(statement(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
    }
    program.push_back(statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    // A process without privileges may filter its calls only once it can gain none.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0)
        throw std::runtime_error("couldn't filter the process's system calls");
}

FuseMount::FuseMount(Kind kind) {
    // Without read and write access to /dev/fuse nothing is mounted, and mounted_ stays empty.
    if (::access("/dev/fuse", R_OK | W_OK) != 0) return;
    auto at = dir_ / "mounted";
    std::filesystem::create_directory(at);
    std::string line;
    // bindfs mirrors the under folder, adding --xattr-none for every kind but bindfs; the fat kind
    // builds a 16 MiB FAT image and mounts it with fusefat.
    if (kind != Kind::fat) {
        std::filesystem::create_directory(dir_ / "under");
        line = "bindfs " + std::string(kind == Kind::bindfs ? "" : "--xattr-none ") + "'" + (dir_ / "under").string() +
               "' '" + at.string() + "'";
    } else {
        auto image = (dir_ / "fat.img").string();
        line = "truncate -s 16M '" + image + "' && mkfs.vfat '" + image + "' && fusefat -o rw+ '" + image + "' '" +
               at.string() + "'";
    }
    // mounted_ is set only when the whole chained command succeeds.
    if (shell(line + " >/dev/null 2>&1").status == 0) mounted_ = at;
}

FuseMount::~FuseMount() {
    // Falls back to a lazy umount when fusermount fails.
    if (!mounted_.empty()) shell("fusermount -u '" + mounted_.string() + "' || umount -l '" + mounted_.string() + "'");
}

void killWhileWriting(int rounds, const std::function<void(int n)>& step, const std::function<void(int round)>& afterKill) {
    for (int round = 0; round < rounds; ++round) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
        FileDescriptor reader(ends[0]), writer(ends[1]);
        pid_t child = ::fork();
        if (child < 0) throw std::runtime_error("fork failed");
        if (child == 0) {
            reader.reset();
            try {
                for (int n = 0;; ++n) {
                    step(n);
                    char done = 1;
                    // After each step the child writes one byte; a failed write means the parent's
                    // end is gone, so the child quits.
                    if (::write(writer.get(), &done, 1) != 1) ::_exit(0);
                }
            } catch (...) {
                ::_exit(1);
            }
        }
        // The parent closes its copy of the write end, so read sees end of file if the child dies
        // before its first step.
        writer.reset();
        char done;
        bool stepped = ::read(reader.get(), &done, 1) == 1;
        // Each round waits 2.5 ms longer before the kill: round 0 kills right after the first
        // step, round 4 after 10 ms, so the kill lands at different points in the writing.
        std::this_thread::sleep_for(std::chrono::microseconds(round * 2500));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        // Checked only after the child is reaped, so a failed round leaves no child behind.
        if (!stepped) throw std::runtime_error("the writer ended before its first step");
        afterKill(round);
    }
}

// The state and the parent pid in /proc/<pid>/stat follow the last ')', because the command name
// before it may itself contain spaces or parentheses.
int zombieChildren() {
    int zombies = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        auto name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string text = readFile(entry.path() / "stat");
        auto close = text.rfind(')');
        if (close == std::string::npos || close + 2 > text.size()) continue;
        std::istringstream rest(text.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == getpid() && state == 'Z') ++zombies;
    }
    return zombies;
}

ScopedEnvironment::ScopedEnvironment(std::string name, const std::string& value) : name_(std::move(name)) {
    // Remembers whether the variable was set, so the destructor can restore the old value or
    // remove the variable again.
    if (const char* old = std::getenv(name_.c_str())) previous_ = old;
    setenv(name_.c_str(), value.c_str(), 1);
}

ScopedEnvironment::~ScopedEnvironment() {
    if (previous_)
        setenv(name_.c_str(), previous_->c_str(), 1);
    else
        unsetenv(name_.c_str());
}

}
