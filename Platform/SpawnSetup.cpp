/*
 * Implements the spawn helpers. `CStrings` copies its texts and builds a pointer array into those
 * copies, ending in a null pointer. `SpawnSetup` sets up one posix_spawn file-actions object and
 * one attributes object in its constructor, and frees both in its destructor. File actions are
 * recorded as the caller adds them. Session and signal flags are collected in `flags_` and written
 * to the attributes only in `start`, so every call to `open`, `duplicate`, `changeDirectory`,
 * `closeFrom` or `newSession` has to come before `start`.
 */
#include "Platform/SpawnSetup.h"

#include <csignal>

// This process's own environment, which the child gets when `start` is given no environment array.
extern char** environ;

CStrings::CStrings(const std::vector<std::string>& texts) : copies_(texts) {
    // One slot more than the texts, for the null pointer that ends the array. `copies_` is never
    // resized after this, so the pointers stay valid.
    pointers_.reserve(copies_.size() + 1);
    for (auto& copy : copies_) pointers_.push_back(copy.data());
    pointers_.push_back(nullptr);
}

CStrings CStrings::environment(const std::map<std::string, std::string>& variables) {
    std::vector<std::string> entries;
    entries.reserve(variables.size());
    // For {"HOME": "/h", "LANG": "C"} this gives "HOME=/h" and then "LANG=C".
    for (const auto& [name, value] : variables) entries.push_back(name + "=" + value);
    return CStrings(entries);
}

// Without these two flags posix_spawn ignores the mask and the default set stored below.
SpawnSetup::SpawnSetup() : flags_(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attributes_);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes_, &none);
    // A full set resets every signal to its default action in the child, including signals this
    // process ignores.
    posix_spawnattr_setsigdefault(&attributes_, &all);
}

SpawnSetup::~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
}

int SpawnSetup::open(int target, const char* path, int flags, mode_t mode) {
    return posix_spawn_file_actions_addopen(&actions_, target, path, flags, mode);
}

int SpawnSetup::duplicate(int descriptor, int target) {
    return posix_spawn_file_actions_adddup2(&actions_, descriptor, target);
}

int SpawnSetup::changeDirectory(const char* directory) {
    return posix_spawn_file_actions_addchdir_np(&actions_, directory);
}

int SpawnSetup::closeFrom(int lowest) { return posix_spawn_file_actions_addclosefrom_np(&actions_, lowest); }

void SpawnSetup::newSession() { flags_ |= POSIX_SPAWN_SETSID; }

std::expected<pid_t, int> SpawnSetup::start(const char* program, const CStrings& arguments,
                                            const CStrings* environment) {
    // The flags are applied here rather than when they are set, so a `newSession` made after
    // construction still takes effect.
    posix_spawnattr_setflags(&attributes_, flags_);
    pid_t pid = 0;
    // posix_spawn returns an error number rather than setting errno, and it fills `pid` only on
    // success.
    int error = posix_spawn(&pid, program, &actions_, &attributes_, arguments.pointers(),
                            environment ? environment->pointers() : environ);
    if (error != 0) return std::unexpected(error);
    return pid;
}
