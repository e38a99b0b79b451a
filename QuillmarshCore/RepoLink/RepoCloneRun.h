#pragma once
// One clone of a source into its destination folder, with progress and cancel. The run claims the
// folder (registering it process-wide first, so two runs never share one), starts git as a child
// that leads a process group of its own and can never stop to ask for a password, reads git's
// error output as it comes into progress reports, and on anything but success removes the folder
// it made (never one it found there empty). There is no time limit: a clone ends when git does or
// when it is cancelled.
//
// A `Run` is shared: make it with std::make_shared, call `run` once, and `cancel` from any thread
// at any time. git is watched by dispatch sources on a process-wide serial queue ("qm.clone"),
// where the progress function and, once git has started, the completion are called.
#include "QuillmarshCore/RepoLink/RepoCloneSource.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Process {
class Child;
}

namespace RepoClone {

// A phase of the clone and how far it is, read from one line of git's progress.
struct Progress {
    static constexpr std::string_view starting = "Starting";
    static constexpr std::string_view counting = "Counting objects";
    static constexpr std::string_view compressing = "Compressing objects";
    static constexpr std::string_view receiving = "Receiving objects";
    static constexpr std::string_view resolving = "Resolving deltas";
    static constexpr std::string_view checkingOut = "Checking out files";

    std::string phase;
    std::optional<int> percent;  // 0 to 100
    bool operator==(const Progress&) const = default;

    // The share of the whole clone, 0 to 1, for one progress bar. Counting and compressing share
    // the first five hundredths, so the bar falls back when compressing begins.
    double fraction() const;
    // "Receiving objects 45%", or the phase alone.
    std::string text() const;
};

// The progress one line of git's error output gives, if any.
std::optional<Progress> progress(std::string_view line);

// git's whole error output as one line of reason: its last "fatal:" line, else its last "error:"
// line, else its last line that is no progress, at most 300 characters. An address in it keeps no
// user name or password.
std::string failure(std::string_view output);

// "Couldn't clone <title>: <reason>".
std::string failedSentence(const Source& source, std::string_view reason);

class Run : public std::enable_shared_from_this<Run> {
public:
    struct Outcome {
        enum class Kind { cloned, failed, cancelled };
        Kind kind = Kind::cancelled;
        std::filesystem::path destination;  // cloned
        std::string reason;                 // failed: one line for the person
        bool operator==(const Outcome&) const = default;

        static Outcome cloned(std::filesystem::path destination) { return {Kind::cloned, std::move(destination), {}}; }
        static Outcome failed(std::string reason) { return {Kind::failed, {}, std::move(reason)}; }
        static Outcome cancelled() { return {}; }
    };

    // Taking the destination folder.
    struct Claim {
        enum class Kind {
            made,         // the run created the folder and owns it
            emptyFolder,  // an empty folder was there: used, not owned
            taken,        // something else is there
            failed,       // `sentence` says why
        };
        Kind kind = Kind::made;
        std::string sentence;
        bool operator==(const Claim&) const = default;
    };

    using ProgressHandler = std::function<void(const Progress&)>;
    using Completion = std::function<void(const Outcome&)>;

    // `launcher`: git's path, then any arguments it needs first. `gh`: the GitHub command-line
    // tool, when found; git then asks it for GitHub credentials.
    Run(Source source, std::filesystem::path destination, std::vector<std::string> launcher,
        std::map<std::string, std::string> environment, std::optional<std::filesystem::path> gh);
    ~Run();

    const Source& source() const { return source_; }
    const std::filesystem::path& destination() const { return destination_; }

    // The arguments after the launcher.
    std::vector<std::string> arguments() const;
    // The environment git runs with: no prompts, untranslated messages, ssh in batch mode, and a
    // PATH on which the credential helper finds gh.
    std::map<std::string, std::string> processEnvironment() const;

    // Clones; calls `done` once with the outcome: on the caller's thread when the run ends before
    // git starts, else on the clone queue. `progress` is called on the clone queue, one report
    // after the other. Called once per run.
    void run(ProgressHandler progress, Completion done);
    // Stops the clone: before git starts it keeps git from starting; while git runs it ends git and
    // what git started; after the run has ended it does nothing. Never waits.
    void cancel();

    static Claim claim(const std::filesystem::path& destination);
    // The canonical key of a destination: links and ".." resolved as far as the path exists.
    static std::string key(const std::filesystem::path& destination);
    static bool isInFlight(const std::filesystem::path& destination);

private:
    struct Watch;
    bool isCancelled();
    void launch(const std::shared_ptr<Watch>& watch);
    void finish(const std::shared_ptr<Watch>& watch);
    // Removes the destination when asked, lets go of its key and reports the outcome.
    void end(const Outcome& outcome, bool removeDestination, Watch& watch);

    Source source_;
    std::filesystem::path destination_;
    std::vector<std::string> launcher_;
    std::map<std::string, std::string> environment_;
    std::optional<std::filesystem::path> gh_;

    std::mutex lock_;  // guards `process_` and `cancelled_`
    std::shared_ptr<Process::Child> process_;
    bool cancelled_ = false;
};

}
