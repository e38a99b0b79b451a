#pragma once
// The one-session setup of a worktree: its port, the untracked files copied in from the main
// checkout, and a short shell script that prints what was done, runs the setup commands one by
// one and, only when all of them succeeded, removes the pending marker. The marker
// ("quillmarsh-setup-pending" in the worktree's own git directory, so never in its working tree)
// makes the setup run once for a new worktree and again only after it failed. With a harness
// file, the harness's setup commands and job ports take the place of the configuration file's.
// Nothing is cached; every call blocks while git and the port registry answer.
#include "QuillmarshCore/Harness/Harness.h"
#include "QuillmarshCore/Launch/Launch.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace WorktreeSetup {

inline constexpr std::string_view markerName = "quillmarsh-setup-pending";

// What copying did, each list in the order of the configuration file.
struct Copies {
    std::vector<std::string> copied;   // copied into the worktree now
    std::vector<std::string> kept;     // something was already at the destination; left untouched
    std::vector<std::string> missing;  // nothing (or a broken link) at the source
    bool operator==(const Copies&) const = default;
};

// A copy entry that can't be copied; what() is the sentence for the person.
class Failure : public std::runtime_error {
public:
    enum class Kind { copyEscapes, copyNotAFile };
    // `side` is "checkout" or "worktree": the one the entry leads out of through a link.
    static Failure copyEscapes(const std::string& path, const std::string& side);
    static Failure copyNotAFile(const std::string& path);

    Kind kind;
    std::string path;
    std::string side;  // empty for copyNotAFile
    bool operator==(const Failure& other) const {
        return kind == other.kind && path == other.path && side == other.side;
    }

private:
    Failure(Kind kind, std::string path, std::string side, const std::string& sentence)
        : std::runtime_error(sentence), kind(kind), path(std::move(path)), side(std::move(side)) {}
};

// The setup for an agent session in `worktree`: the port variable (and, for a harness, the PATH
// folder) in `environment`, and a script when the worktree is pending and there is something to
// run, copy or report. Nothing when there is neither configuration nor harness. Throws
// `WorktreeConfig::Invalid`, `Failure`, `Ports::Exhausted`, `Git::Failure` or the file system's error.
std::optional<Launch::Setup> prepare(const std::filesystem::path& worktree, const std::filesystem::path& checkout,
                                     const std::optional<Harness>& harness, std::vector<std::string> notes);

// Copies the entries from the checkout into the worktree. Nothing is ever written outside the
// worktree: a parent that is no real folder there, or a source that resolves outside the checkout,
// is refused; a destination that exists in any form is kept. The first failure ends the call;
// files copied before it stay.
Copies copyFiles(const std::vector<std::string>& entries, const std::filesystem::path& checkout,
                 const std::filesystem::path& worktree);

// The setup script's text. `shell` runs each command ("/bin/sh" or "bash"); `pathPrepend` goes
// first on PATH when given. Every inserted value is single-quoted and kept on its one line: its
// line feeds and carriage returns come from variables the script defines when a value holds one,
// and the comment naming `source` shows them escaped.
std::string script(const std::vector<std::string>& commands, const std::vector<std::string>& notes,
                   const std::filesystem::path& marker, const std::string& source, const std::string& shell,
                   const std::optional<std::string>& pathPrepend);

// Writes the empty marker; throws `Git::Failure` or the file system's error.
void markPending(const std::filesystem::path& worktree);
bool isPending(const std::filesystem::path& worktree);
// Removes the marker; never fails.
void clearPending(const std::filesystem::path& worktree);

}
