/*
 * Chooses the search program and builds its command lines. `Engine::locate` looks in each absolute
 * folder on PATH, then in a fixed list of install folders, for an executable `rg`, and takes the
 * first whose `version` answer begins with "ripgrep "; otherwise it settles on git grep.
 * `Engine::found` runs that search once per process behind a mutex. `version` starts the program
 * in its own session, reads its output on a detached thread and kills it when the timeout passes.
 * The two argument builders fix the output shape their parsers read, and put the query after "-e"
 * and before "--".
 */
#include "QuillmarshCore/Code/CodeSearch.h"

#include "Platform/Descriptors.h"
#include "Platform/Process.h"
#include "Platform/Text.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <csignal>
#include <set>
#include <thread>

namespace CodeSearch {
namespace {

// Seconds each `rg` candidate gets to answer "--version" during `locate` before it is killed.
constexpr double probeTimeout = 3.0;

// The password database's home for the real user, used only when the environment has no HOME; when
// the lookup fails or gives no folder it answers "/", so the candidates become "/.cargo/bin" and
// the like.
std::string userHome() {
    std::vector<char> buffer(16384);
    passwd entry{}, *found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return "/";
}

// Only a regular file that this process may execute counts. `stat` follows symbolic links, so a
// link to such a file passes, but a folder named rg does not.
bool isExecutableFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}

std::optional<std::string> version(const std::filesystem::path& program, double timeout) {
    Process::Options options;
    options.executable = program;
    options.arguments = {"--version"};
    options.standardInput = Process::Stream::null;
    options.standardOutput = Process::Stream::pipe;
    options.standardError = Process::Stream::null;
    options.newSession = true;  // a kill reaches whatever the program started
    std::unique_ptr<Process::Child> child;
    try {
        child = Process::start(options);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // The reader owns its end of the pipe and the box, so it may outlive a probe that gave up.
    struct Box {
        std::mutex lock;
        std::condition_variable done;
        bool finished = false;
        std::string data;
    };
    // Shared with the reader thread, so a timed-out probe can return while the reader still writes
    // into live memory.
    auto box = std::make_shared<Box>();
    std::thread([box, output = std::move(child->output)] {
        std::string data;
        char buffer[4096];
        ssize_t count;
        // Reads until end of file or an error. End of file comes only once every holder of the
        // pipe's write end has closed it, which is why a kill of the whole session matters.
        while ((count = Descriptors::readSome(output.get(), buffer, sizeof buffer)) > 0)
            data.append(buffer, static_cast<std::size_t>(count));
        std::lock_guard guard(box->lock);
        box->data = std::move(data);
        box->finished = true;
        box->done.notify_all();
    }).detach();
    std::unique_lock wait(box->lock);
    // The predicate guards against spurious wakeups; the call is false only when the timeout
    // passes before the reader finishes.
    if (!box->done.wait_for(wait, std::chrono::duration<double>(timeout), [&] { return box->finished; })) {
        child->signal(SIGKILL);
        return std::nullopt;  // the child is reaped as it goes
    }
    // Odd bytes are repaired before splitting, and empty lines are skipped, so leading blank lines
    // do not hide the version line.
    auto lines = Text::nonEmptyPieces(Text::repairedUtf8(box->data), "\n");
    if (lines.empty()) return std::nullopt;
    return lines.front();
}

Engine Engine::locate(const Environment& environment, const IsExecutable& isExecutable, const Version& version) {
    // A HOME in the given environment wins over the password database.
    auto home = environment.contains("HOME") ? environment.at("HOME") : userHome();
    auto path = environment.contains("PATH") ? environment.at("PATH") : std::string();
    // PATH folders come first and in their order, so a ripgrep on PATH beats one in the install
    // folders.
    auto candidates = Text::nonEmptyPieces(path, ":");
    for (std::string folder : {std::string("/opt/homebrew/bin"), std::string("/usr/local/bin"), home + "/.cargo/bin",
                               home + "/.local/bin", home + "/bin", std::string("/opt/local/bin")})
        candidates.push_back(folder);
    std::set<std::string> seen;
    for (const auto& folder : candidates) {
        // Relative entries such as "." or "bin" are skipped, as are repeats. With PATH
        // "/usr/local/bin", that folder is probed once even though the install list names it
        // again.
        if (!folder.starts_with('/') || !seen.insert(folder).second) continue;
        auto program = (std::filesystem::path(folder) / "rg").string();
        if (!(isExecutable ? isExecutable(program) : isExecutableFile(program))) continue;
        // An empty injected function means the real check or probe is used.
        auto answer = version ? version(program) : CodeSearch::version(program, probeTimeout);
        // The "ripgrep " prefix, with its space, rules out another program named rg and one that
        // prints nothing.
        if (answer && answer->starts_with("ripgrep ")) return ripgrepAt(program);
    }
    return gitGrep();
}

// Located on the first call under the lock. Later callers on any thread get the same engine, even
// if PATH changes afterwards.
Engine Engine::found() {
    static std::mutex lock;
    static std::optional<Engine> engine;
    std::lock_guard guard(lock);
    if (!engine) engine = locate(Process::currentEnvironment());
    return *engine;
}

std::vector<std::string> gitGrepArguments(const CodeSearchQuery& query, bool pcre) {
    // The configuration overrides keep the output in the one shape the parser reads.
    std::vector<std::string> arguments = {"-c", "grep.fullName=false", "-c", "grep.lineNumber=false",
                                          "-c", "grep.column=false",   "-c", "color.grep=never",
                                          "-c", "core.quotePath=false", "grep", "--untracked", "-I",
                                          "-z", "-n", "--column", "--no-color"};
    if (!query.matchCase) arguments.push_back("-i");
    // Literal text uses -F; a regex uses PCRE (-P) when the caller allows it and extended syntax
    // (-E) otherwise.
    arguments.push_back(!query.regex ? "-F" : pcre ? "-P" : "-E");
    arguments.insert(arguments.end(), {"-e", query.text, "--"});
    return arguments;
}

std::vector<std::string> ripgrepArguments(const CodeSearchQuery& query) {
    // JSON gives the event lines `ripgrepRecord` reads. --no-config ignores any user
    // configuration, --hidden includes dot files while the glob still leaves out ".git", and
    // --no-messages silences complaints about unreadable files.
    std::vector<std::string> arguments = {"--json", "--no-config", "--hidden", "--glob", "!.git", "--no-messages"};
    arguments.push_back(query.matchCase ? "--case-sensitive" : "--ignore-case");
    if (!query.regex) arguments.push_back("--fixed-strings");
    // Searching "." makes ripgrep report paths beginning "./", which the record parsers strip.
    arguments.insert(arguments.end(), {"-e", query.text, "--", "."});
    return arguments;
}

}
