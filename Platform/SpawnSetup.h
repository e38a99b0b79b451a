#pragma once
// The one way this system starts a child process. A `SpawnSetup` owns the file actions and
// attributes of one posix_spawn call: every child it starts has an empty signal mask and every
// signal at its default action, whatever this process ignores (SIGPIPE, SIGHUP) or routes to a
// signal source. The caller adds what differs (its standard streams, a working directory, a
// session of its own, closing every other descriptor) and starts the program with argument and
// environment arrays made by `CStrings`. `Process::run`, the terminal launcher and the host
// launcher all start their children here.
#include <spawn.h>
#include <sys/types.h>

#include <expected>
#include <map>
#include <string>
#include <vector>

// NUL-terminated copies of a list of texts in an array whose last entry is the null pointer, as the
// process-spawning call wants its argument and environment vectors.
class CStrings {
public:
    explicit CStrings(const std::vector<std::string>& texts);
    // "name=value" entries, in the map's (ascending) order of names.
    static CStrings environment(const std::map<std::string, std::string>& variables);

    CStrings(const CStrings&) = delete;  // the pointers point into this object's own copies
    CStrings& operator=(const CStrings&) = delete;
    CStrings(CStrings&&) = default;

    std::size_t count() const { return copies_.size(); }
    char* const* pointers() const { return pointers_.data(); }

private:
    std::vector<std::string> copies_;
    std::vector<char*> pointers_;
};

class SpawnSetup {
public:
    SpawnSetup();
    ~SpawnSetup();
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // File actions, run in the child in the order they were added. Each returns 0, or the C
    // library's error number when the action could not be recorded.
    int open(int target, const char* path, int flags, mode_t mode = 0);
    int duplicate(int descriptor, int target);  // a real dup2: `target` loses close-on-exec
    int changeDirectory(const char* directory);
    // Closes every descriptor from `lowest` on, whether or not it is close-on-exec.
    int closeFrom(int lowest);

    // The child leads a new session (and so a new process group) with no controlling terminal.
    void newSession();

    // Starts `program` (a path; no lookup) with `arguments`; `environment` null means this
    // process's own. The child's process id, or the spawn call's error number.
    std::expected<pid_t, int> start(const char* program, const CStrings& arguments,
                                    const CStrings* environment = nullptr);

private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
    short flags_;
};
