/*
 * Prepares a worktree for an agent session. It puts a port, and for a harness a PATH folder, into
 * the environment. While the pending marker exists, it also copies configured files from the main
 * checkout and writes a shell script that reports, runs the setup commands and finally deletes the
 * marker. prepare drives the rest: it loads the configuration, calls copyFiles only for a pending
 * worktree, and hands script the commands and notes gathered so far. markPending, isPending and
 * clearPending share one marker path under the worktree's git directory, so the marker's presence
 * alone carries the pending state between calls.
 */
#include "QuillmarshCore/Worktrees/WorktreeSetup.h"

#include "Platform/FileDescriptor.h"
#include "Platform/Files.h"
#include "Platform/Text.h"
#include "QuillmarshCore/Agents/TerminalCommand.h"
#include "QuillmarshCore/Git/Git.h"
#include "QuillmarshCore/Git/Paths.h"
#include "QuillmarshCore/Worktrees/Ports.h"
#include "QuillmarshCore/Harness/WorktreeConfig.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

namespace fs = std::filesystem;

namespace {

std::string singleQuoted(std::string_view text) { return TerminalCommand::singleQuoted(text); }

// Canonical form with every link followed; any failure, a nonexistent path included, gives
// nothing, which copyFiles reads as a missing source or an unusable folder.
std::optional<fs::path> resolved(const fs::path& path) {
    std::error_code error;
    auto real = fs::canonical(path, error);
    if (error) return std::nullopt;
    return real;
}

// Compares component by component over all of outer's parts, so /a/b is within /a, /ab is not, and
// an inner shorter than outer never is; both sides are expected canonical.
bool isWithin(const fs::path& inner, const fs::path& outer) {
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i)
        if (i == inner.end() || *i != *o) return false;
    return true;
}

[[noreturn]] void throwErrno(const std::string& what, const fs::path& path) {
    throw fs::filesystem_error(what, path, std::error_code(errno, std::generic_category()));
}

// Copies a regular file to a destination that must not exist yet; a link put there meanwhile is
// never followed (O_EXCL with O_CREAT refuses any existing name, links included).
void copyFile(const fs::path& source, const fs::path& destination) {
    // O_NOFOLLOW refuses a link as the last component, and fstat on the same descriptor gives that
    // very file's mode, which the new file takes (still reduced by the umask).
    FileDescriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!in) throwErrno("Couldn't read the file to copy", source);
    struct stat info {};
    if (::fstat(in.get(), &info) != 0) throwErrno("Couldn't read the file to copy", source);
    FileDescriptor out(
        ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, info.st_mode & 07777));
    if (!out) throwErrno("Couldn't copy the file", destination);
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(in.get(), buffer, sizeof buffer);
        // A call interrupted by a signal is retried; any other error throws with errno, and what
        // was already written stays.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throwErrno("Couldn't read the file to copy", source);
        if (n == 0) break;
        std::string_view chunk(buffer, static_cast<size_t>(n));
        // write may take fewer bytes than asked, so the rest of the chunk is written until none is
        // left.
        while (!chunk.empty()) {
            ssize_t written = ::write(out.get(), chunk.data(), chunk.size());
            if (written < 0 && errno == EINTR) continue;
            if (written < 0) throwErrno("Couldn't copy the file", destination);
            chunk.remove_prefix(static_cast<size_t>(written));
        }
    }
}

fs::path marker(const fs::path& worktree) { return Git::gitDirectory(worktree) / WorktreeSetup::markerName; }

std::optional<Launch::Setup> environmentOnly(std::map<std::string, std::string> environment) {
    if (environment.empty()) return std::nullopt;
    return Launch::Setup{std::move(environment), std::nullopt};
}

}

namespace WorktreeSetup {

Failure Failure::copyEscapes(const std::string& path, const std::string& side) {
    return Failure(Kind::copyEscapes, path, side,
                   ".pennoak/quillmarsh.json: \u201C" + path + "\u201D leads outside the " + side +
                       " through a link, so it wasn't copied.");
}

Failure Failure::copyNotAFile(const std::string& path) {
    return Failure(Kind::copyNotAFile, path, "",
                   ".pennoak/quillmarsh.json: \u201C" + path +
                       "\u201D isn't a file. \u201Ccopy\u201D takes files, one entry each.");
}

std::optional<Launch::Setup> prepare(const fs::path& worktree, const fs::path& checkout,
                                     const std::optional<Harness>& harness, std::vector<std::string> notes) {
    auto config = WorktreeConfig::load(worktree);
    // With neither a configuration file nor a harness the marker is dropped, so a configuration
    // added later won't run setup for this worktree.
    if (!config && !harness) {
        clearPending(worktree);
        return std::nullopt;
    }

    std::map<std::string, std::string> environment;
    std::optional<std::string> pathPrepend;
    // config is present here, since the case with neither returned above; with a harness the
    // configuration's port is not used.
    if (!harness && config->port) {
        int port = Ports::assign(*config->port, worktree, checkout);
        environment[config->port->env] = std::to_string(port);
        notes.push_back(config->port->env + "=" + std::to_string(port) + " is this worktree's port.");
    }
    if (harness) {
        // The note also names port + 1: port 4100 is reported with 4101 beside it.
        int port = Ports::assign(Harness::jobPorts, worktree, checkout);
        environment[std::string(Harness::portVariable)] = std::to_string(port);
        notes.push_back("JOB_PORT=" + std::to_string(port) + " is this worktree's port; " + std::to_string(port + 1) +
                        " is kept for a reviewer.");
        auto prepend = harness->expandPathPrepend(Paths::home().string());
        // Only an applied prefix enters the environment and the script; a skipped one is only
        // reported.
        if (prepend.kind == Harness::PathPrepend::Kind::applied) {
            environment[std::string(Harness::pathVariable)] = prepend.path;
            pathPrepend = prepend.path;
            notes.push_back(prepend.path + " goes first on PATH for setup and the agent (toolchain.path_prepend).");
        } else if (prepend.kind == Harness::PathPrepend::Kind::skipped) {
            notes.push_back("toolchain.path_prepend (" + prepend.path +
                            ") isn't a folder on this Mac, so PATH is left as it is.");
        }
    }

    // A worktree that isn't pending gets the environment alone: no copies and no script.
    if (!isPending(worktree)) return environmentOnly(std::move(environment));

    // Copies come only from the configuration file, even under a harness; kept entries produce no
    // note.
    auto copies = copyFiles(config ? config->copy : std::vector<std::string>{}, checkout, worktree);
    for (const auto& entry : copies.copied) notes.push_back("Copied " + entry + " from the main checkout.");
    for (const auto& entry : copies.missing) notes.push_back("Not in the main checkout, so not copied: " + entry);

    std::vector<std::string> commands =
        harness ? harness->setup : (config ? config->setup : std::vector<std::string>{});
    bool unusedNote = false;
    // Under a harness the configuration's setup and port are ignored, and the note saying so is
    // itself reason enough to write a script.
    if (harness && config) {
        std::vector<std::string> unused;
        if (!config->setup.empty()) unused.push_back("\u201Csetup\u201D");
        if (config->port) unused.push_back("\u201Cport\u201D");
        if (!unused.empty()) {
            unusedNote = true;
            notes.push_back(".pennoak/quillmarsh.json also has " + Text::joined(unused, " and ") +
                            ": not used, because this repository has a harness (.pennoak/harness/harness.yaml) "
                            "and setup and the port come from there.");
        }
    }

    // Nothing to run, copy or report: the marker is cleared. Notes from the caller, the port or
    // PATH don't count by themselves, so they go unprinted in this case.
    if (commands.empty() && copies.copied.empty() && copies.missing.empty() && !unusedNote) {
        clearPending(worktree);
        return environmentOnly(std::move(environment));
    }

    // Harness commands run under bash, with the harness file named as the source; configuration
    // commands run under /bin/sh with no PATH prefix.
    auto text = harness
                    ? script(commands, notes, marker(worktree), std::string(Harness::relativePath), "bash", pathPrepend)
                    : script(commands, notes, marker(worktree), std::string(WorktreeConfig::relativePath), "/bin/sh",
                             std::nullopt);
    return Launch::Setup{std::move(environment), std::move(text)};
}

Copies copyFiles(const std::vector<std::string>& entries, const fs::path& checkout, const fs::path& worktree) {
    Copies copies;
    if (entries.empty()) return copies;
    auto from = resolved(checkout);
    auto to = resolved(worktree);
    // An unresolvable checkout or worktree, or a worktree that is the checkout itself, copies
    // nothing and reports nothing missing.
    if (!from || !to || *from == *to) return copies;

    for (const auto& entry : entries) {
        if (auto problem = WorktreeConfig::copyPathProblem(entry))
            throw WorktreeConfig::Invalid("\u201Ccopy\u201D entry " + *problem);
        // A broken link resolves to nothing and counts as missing; a resolved source must still
        // lie inside the resolved checkout.
        auto source = resolved(*from / entry);
        if (!source) {
            copies.missing.push_back(entry);
            continue;
        }
        if (!isWithin(*source, *from)) throw Failure::copyEscapes(entry, "checkout");
        if (Paths::kind(*source) != Paths::Kind::file) throw Failure::copyNotAFile(entry);

        // Parents are walked from the resolved worktree one component at a time:
        // "config/local.env" makes or enters <worktree>/config, then targets local.env there.
        auto parts = Text::nonEmptyPieces(entry, "/");
        fs::path folder = *to;
        for (size_t i = 0; i + 1 < parts.size(); ++i) {
            folder /= parts[i];
            // A link or file standing where a parent folder should be is refused rather than
            // followed. mkdir's 0777 is reduced by the umask.
            switch (Paths::kind(folder)) {
            case Paths::Kind::missing:
                if (::mkdir(folder.c_str(), 0777) != 0) throwErrno("Couldn't make the folder", folder);
                break;
            case Paths::Kind::directory: break;
            default: throw Failure::copyEscapes(entry, "worktree");
            }
        }
        fs::path destination = folder / parts.back();
        struct stat existing {};
        // lstat doesn't follow links, so anything at the destination, even a dangling link, means
        // kept.
        if (::lstat(destination.c_str(), &existing) == 0) {
            copies.kept.push_back(entry);
            continue;
        }
        copyFile(*source, destination);
        copies.copied.push_back(entry);
    }
    return copies;
}

std::string script(const std::vector<std::string>& commands, const std::vector<std::string>& notes,
                   const fs::path& marker, const std::string& source, const std::string& shell,
                   const std::optional<std::string>& pathPrepend) {
    // A line break inside a value would end its line, and a reader of the script (or a comment)
    // would take what follows for a command: each value stays on its one line, its line feeds and
    // carriage returns put in from two variables, so the shell still gets the value whole.
    bool usesLineFeed = false, usesCarriageReturn = false;
    // Splits at each line feed or carriage return, single-quotes the pieces and joins them with
    // "$nl" or "$cr", recording which variables the script must define. For example, a\nb gives
    // quoted a, "$nl", quoted b.
    auto quoted = [&](std::string_view text) {
        std::string out;
        size_t start = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '\n' && text[i] != '\r') continue;
            (text[i] == '\n' ? usesLineFeed : usesCarriageReturn) = true;
            out += singleQuoted(text.substr(start, i - start)) + (text[i] == '\n' ? "\"$nl\"" : "\"$cr\"");
            start = i + 1;
        }
        return out + singleQuoted(text.substr(start));
    };
    // The source line is a shell comment, so its controls are shown escaped rather than split; the
    // printf after it is the first quoted value.
    std::vector<std::string> lines{
        "#!/bin/sh",
        "# Written by Quillmarsh from " + Text::escapedControls(source) + " for one session.",
        "printf '%s\\n' " + quoted("Quillmarsh: setting up this worktree from " + source),
    };
    for (const auto& note : notes) lines.push_back("printf '%s\\n' " + quoted(note));
    if (pathPrepend) {
        lines.push_back("PATH=" + quoted(*pathPrepend) + ":\"$PATH\"");
        lines.push_back("export PATH");
    }
    // run echoes each command, runs it under the chosen shell and exits with its status on the
    // first failure, skipping later commands and the marker removal.
    if (!commands.empty()) {
        lines.insert(lines.end(), {
                                      "run() {",
                                      "  printf '\\n$ %s\\n' \"$1\"",
                                      "  " + shell + " -c \"$1\"",
                                      "  status=$?",
                                      "  if [ \"$status\" -ne 0 ]; then",
                                      "    printf '\\n%s\\n' \"Setup stopped: that command failed (exit $status). "
                                      "The agent was not started. Choose Work on this again to run setup again.\"",
                                      "    exit \"$status\"",
                                      "  fi",
                                      "}",
                                  });
        for (const auto& command : commands) lines.push_back("run " + quoted(command));
    }
    // Reached only when every command returned zero, so a failed setup leaves the marker in place
    // and runs again next session.
    lines.push_back("rm -f " + quoted(marker.string()));
    lines.push_back("printf '\\n%s\\n' 'Setup finished.'");
    // Defined before the first value; a script without line breaks in its values stays as it was.
    auto firstValue = lines.begin() + 2;
    // Inserted before index 2; when cr is added, the returned iterator points at it, so nl lands
    // before cr.
    if (usesCarriageReturn) firstValue = lines.insert(firstValue, "cr=$(printf '\\r')");
    // The trailing x keeps command substitution from stripping the line feed, and ${nl%x} then
    // removes the x.
    if (usesLineFeed) lines.insert(firstValue, "nl=$(printf '\\nx'); nl=${nl%x}");
    return Text::joined(lines, "\n") + "\n";
}

void markPending(const fs::path& worktree) { Files::writeAtomically(marker(worktree), ""); }

bool isPending(const fs::path& worktree) {
    try {
        // Any kind other than missing counts as pending; a failure locating the git directory
        // counts as not pending.
        return Paths::kind(marker(worktree)) != Paths::Kind::missing;
    } catch (const std::exception&) { return false; }
}

void clearPending(const fs::path& worktree) {
    try {
        std::error_code ignored;
        // The error-code form and the catch keep this from throwing, whether the marker is absent
        // or the git directory can't be found.
        fs::remove(marker(worktree), ignored);
    } catch (const std::exception&) {}
}

}
