/*
 * Runs one `git clone` in its own session and reports progress and an outcome. `run` first
 * registers the destination's resolved path in a process-wide set, so two clones can't share a
 * folder. It then claims the folder, making it or accepting an empty one, and `launch` starts git
 * with a pipe on its error stream. A read source and a process-exit source, both on one private
 * serial queue, feed the `Watch`. Unless cancelled, `finish` waits for both the exit status and
 * the end of the pipe. `end` removes a folder the run made, leaves the registry and calls the
 * completion. `cancel` may come from any thread and is ordered against the start by `lock_`.
 */
#include "QuillmarshCore/RepoLink/RepoCloneRun.h"

#include "Platform/Descriptors.h"
#include "Platform/Dispatch/ProcessSource.h"
#include "Platform/Dispatch/ReadSource.h"
#include "Platform/Dispatch/SerialQueue.h"
#include "Platform/Process.h"
#include "Platform/Text.h"
#include "QuillmarshCore/Git/Paths.h"
#include "QuillmarshCore/RepoLink/RepoCloneDestination.h"
#include "QuillmarshCore/RepoLink/RepoDetection.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <set>
#include <system_error>
#include <utility>

namespace RepoClone {
namespace {

constexpr std::size_t keptMost = 65'536;  // git's error output kept, at most
// Trimming falls back to half the limit, so a chatty git is cut once per 32 KiB rather than on
// every chunk. The newest output, where git's final message sits, is what stays.
constexpr std::size_t keptAfterTrim = 32'768;
constexpr std::size_t reasonLength = 300;

// The clones' sources live on one queue of their own, so a slow progress function holds up only
// other clones, never the signal sources of the global queue. Never destroyed.
Dispatch::SerialQueue& cloneQueue() {
    static auto* queue = new Dispatch::SerialQueue("qm.clone");
    return *queue;
}

// The destinations being cloned, by key; one lock, never held while taking another.
std::mutex flight;
std::set<std::string>& inFlight() {
    static auto* keys = new std::set<std::string>();
    return *keys;
}

bool enter(const std::string& key) {
    std::lock_guard guard(flight);
    // `insert` reports false when the key is already present; that is how a second clone of the
    // same destination is refused.
    return inFlight().insert(key).second;
}

void leave(const std::string& key) {
    std::lock_guard guard(flight);
    inFlight().erase(key);
}

std::string systemDescription(int error) { return std::error_code(error, std::generic_category()).message(); }

// Every word of `line` that holds "@" as the redaction of remote addresses gives it, so a user name
// and password or token written into an address never reach the person.
std::string withoutCredentials(std::string_view line) {
    constexpr std::string_view separators = " \t'\"`<>()";
    std::string out;
    for (std::size_t at = 0; at < line.size();) {
        auto end = std::min(line.find_first_of(separators, at), line.size());
        auto word = line.substr(at, end - at);
        out += word.find('@') == std::string_view::npos ? std::string(word) : RepoDetection::redacted(word);
        if (end < line.size()) out += line[end];
        at = end + 1;
    }
    return out;
}

// The run's reading of git's error output: the bytes kept for the reason, and the line not yet
// ended, which is cut into lines for progress as chunks arrive.
class Said {
public:
    explicit Said(Run::ProgressHandler progress) : progress_(std::move(progress)) {}

    void append(std::string_view chunk) {
        std::vector<std::string> complete;
        {
            std::lock_guard guard(lock_);
            kept_.append(chunk);
            // The cut may fall inside a multi-byte character, which is why `text()` repairs the
            // kept bytes when it reads them.
            if (kept_.size() > keptMost) kept_.erase(0, kept_.size() - keptAfterTrim);
            unfinished_ += Text::repairedUtf8(chunk);
            // The last element, the text after the final break, becomes the new unfinished line;
            // only the elements before it are complete lines.
            complete = Text::lines(unfinished_);
            unfinished_ = std::move(complete.back());
            complete.pop_back();
        }
        // The handler runs after the lock is released, so a slow handler holds no lock while it
        // works.
        if (!progress_) return;
        for (const auto& line : complete)
            if (auto found = progress(line)) progress_(*found);
    }

    std::string text() const {
        std::lock_guard guard(lock_);
        return Text::repairedUtf8(kept_);
    }

private:
    mutable std::mutex lock_;
    std::string kept_;
    std::string unfinished_;
    Run::ProgressHandler progress_;
};

}

// What a started clone needs while git runs; touched only on the clone queue once git has started.
struct Run::Watch {
    std::string key;
    bool owned = false;  // the run made the destination
    Completion done;
    Said said;
    // Shared with `Run::process_`, so `cancel` can signal git until the exit handler clears that.
    std::shared_ptr<Process::Child> child;
    std::shared_ptr<Dispatch::ReadSource> reader;
    std::shared_ptr<Dispatch::ProcessSource> exit;
    // Set by the exit handler, while `pipeEnded` is set by the reader. `finish` runs when the
    // second of the two arrives.
    std::optional<int> status;
    bool pipeEnded = false;
    // Stops the handler that arrives second from finishing a second time.
    bool finished = false;

    Watch(std::string key, bool owned, Completion done, ProgressHandler progress)
        : key(std::move(key)), owned(owned), done(std::move(done)), said(std::move(progress)) {}
};

double Progress::fraction() const {
    // Each phase gets a fixed share of the bar: counting and compressing 0–5%, receiving 5–85%,
    // resolving 85–95%, checking out 95–100%. Example: receiving at 50% gives 0.05 + 0.80 × 0.5 =
    // 0.45. A phase with no percent sits at its start, and "starting" sits at 0.
    const double p = percent ? *percent / 100.0 : 0;
    if (phase == counting || phase == compressing) return 0.05 * p;
    if (phase == receiving) return 0.05 + 0.80 * p;
    if (phase == resolving) return 0.85 + 0.10 * p;
    if (phase == checkingOut) return 0.95 + 0.05 * p;
    return 0;
}

std::string Progress::text() const { return percent ? phase + " " + std::to_string(*percent) + "%" : phase; }

std::optional<Progress> progress(std::string_view line) {
    auto text = Text::trimmedSpaces(line);
    // Server lines come prefixed with "remote:". The prefix is dropped so "remote: Counting
    // objects: 40%" reads like a local line.
    if (text.starts_with("remote:")) text = Text::trimmedSpaces(std::string_view(text).substr(7));
    if (text.starts_with("Cloning ")) return Progress{std::string(Progress::starting), std::nullopt};
    auto colon = text.find(':');
    if (colon == std::string::npos) return std::nullopt;
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> labels{{
        {"Enumerating objects", Progress::counting},
        {"Counting objects", Progress::counting},
        {"Compressing objects", Progress::compressing},
        {"Receiving objects", Progress::receiving},
        {"Resolving deltas", Progress::resolving},
        {"Updating files", Progress::checkingOut},
        {"Checking out files", Progress::checkingOut},
    }};
    auto label = std::string_view(text).substr(0, colon);
    auto found = std::find_if(labels.begin(), labels.end(), [&](const auto& entry) { return entry.first == label; });
    if (found == labels.end()) return std::nullopt;
    Progress result{std::string(found->second), std::nullopt};
    auto rest = Text::trimmedSpaces(std::string_view(text).substr(colon + 1));
    // Example: "Receiving objects:  45% (90/200)" gives receiving at 45. The number is clamped to
    // 0–100, and a label with no readable number keeps no percent.
    if (auto sign = rest.find('%'); sign != std::string::npos)
        if (auto number = Text::wholeNumber(Text::trimmedSpaces(std::string_view(rest).substr(0, sign))))
            result.percent = static_cast<int>(std::clamp<std::int64_t>(*number, 0, 100));
    return result;
}

std::string failure(std::string_view output) {
    std::vector<std::string> lines;
    for (const auto& line : Text::lines(output))
        if (auto trimmed = Text::trimmedSpaces(line); !trimmed.empty()) lines.push_back(std::move(trimmed));
    // Credentials go before the cut, so a cut can't leave half an address that no longer reads as one.
    auto reason = [](std::string_view text) {
        return Text::firstCharacters(withoutCredentials(Text::trimmedSpaces(text)), reasonLength);
    };
    // The last "fatal:" line wins, then the last "error:" line, each with its marker cut off.
    // Failing both, the last line that isn't progress is used; failing that, the fixed sentence.
    // Example: lines "error: x" then "fatal: repository not found" give "repository not found".
    for (std::string_view marker : {"fatal:", "error:"})
        for (auto line = lines.rbegin(); line != lines.rend(); ++line)
            if (line->starts_with(marker)) return reason(std::string_view(*line).substr(marker.size()));
    for (auto line = lines.rbegin(); line != lines.rend(); ++line)
        if (!progress(*line)) return reason(*line);
    return "git stopped without saying why.";
}

std::string failedSentence(const Source& source, std::string_view reason) {
    return "Couldn't clone " + source.title() + ": " + std::string(reason);
}

Run::Run(Source source, std::filesystem::path destination, std::vector<std::string> launcher,
         std::map<std::string, std::string> environment, std::optional<std::filesystem::path> gh)
    : source_(std::move(source)), destination_(std::move(destination)), launcher_(std::move(launcher)),
      environment_(std::move(environment)), gh_(std::move(gh)) {}

Run::~Run() = default;

std::vector<std::string> Run::arguments() const {
    std::vector<std::string> list;
    const auto prefix = gitHubWebPrefix();
    // gh becomes git's credential helper only for an address with a slug that starts with the
    // GitHub web prefix, and only when gh's path is known. Other addresses keep git's own helpers.
    // The setting uses the prefix without its final character.
    if (source_.slug && gh_ && Text::lowercased(source_.url).starts_with(prefix)) {
        // An empty helper first clears the helpers configured elsewhere for the GitHub address, so
        // gh alone answers for it.
        auto setting = "credential." + prefix.substr(0, prefix.size() - 1) + ".helper=";
        list = {"-c", setting, "-c", setting + "!gh auth git-credential"};
    }
    for (auto argument :
         {std::string("clone"), std::string("--progress"), std::string("--"), source_.url, destination_.string()})
        list.push_back(std::move(argument));
    return list;
}

std::map<std::string, std::string> Run::processEnvironment() const {
    auto environment = environment_;
    // These settings keep git from waiting for input: no terminal prompt, no interactive
    // credential manager, and ssh in batch mode. Batch mode is added to a user's own
    // `GIT_SSH_COMMAND` when that lacks it. `LC_ALL=C` keeps the English messages that `progress`
    // and `failure` look for.
    environment["GIT_TERMINAL_PROMPT"] = "0";
    environment["GCM_INTERACTIVE"] = "never";
    environment["LC_ALL"] = "C";
    auto ssh = environment.find("GIT_SSH_COMMAND");
    if (ssh == environment.end())
        environment["GIT_SSH_COMMAND"] = "ssh -o BatchMode=yes";
    else if (ssh->second.find("BatchMode") == std::string::npos)
        ssh->second += " -o BatchMode=yes";
    std::vector<std::string> path;
    // An empty entry would name the working folder, where a program called "gh" could be waiting.
    if (auto inherited = environment.find("PATH"); inherited != environment.end() && !inherited->second.empty())
        path.push_back(inherited->second);
    // gh's folder follows the inherited PATH so the helper command can be found; fixed folders
    // come last as fallbacks.
    if (gh_) path.push_back(gh_->parent_path().string());
    for (auto folder : {"/usr/bin", "/bin", "/opt/homebrew/bin", "/usr/local/bin"}) path.emplace_back(folder);
    environment["PATH"] = Text::joined(path, ":");
    return environment;
}

Run::Claim Run::claim(const std::filesystem::path& destination) {
    const auto home = Paths::home();
    const auto parent = destination.parent_path();
    std::error_code error;
    // The parent is made first. `mkdir` on the destination itself then tells a folder this run
    // made, which it may remove later, apart from one already there.
    std::filesystem::create_directories(parent, error);
    if (error) return {Claim::Kind::failed, shown(parent, home) + " couldn't be made: " + error.message()};
    if (::mkdir(destination.c_str(), 0777) == 0) return {Claim::Kind::made, {}};
    const int failed = errno;
    // After a failed `mkdir`, a still-missing path means a real error such as a denied permission.
    // An empty folder, or a link to one, can be used but isn't owned. Anything else is taken.
    switch (Paths::kind(destination)) {
    case Paths::Kind::missing:
        return {Claim::Kind::failed, shown(destination, home) + " couldn't be made: " + systemDescription(failed)};
    case Paths::Kind::directory:
    case Paths::Kind::symlink:
        if (std::filesystem::is_directory(destination, error)) {
            std::filesystem::directory_iterator entries(destination, error);
            if (!error && entries == std::filesystem::directory_iterator()) return {Claim::Kind::emptyFolder, {}};
        }
        return {Claim::Kind::taken, {}};
    default: return {Claim::Kind::taken, {}};
    }
}

// Resolved paths let two spellings of one folder share a key in the registry.
std::string Run::key(const std::filesystem::path& destination) { return Paths::canonical(destination).string(); }

bool Run::isInFlight(const std::filesystem::path& destination) {
    auto wanted = key(destination);
    std::lock_guard guard(flight);
    return inFlight().contains(wanted);
}

void Run::run(ProgressHandler progress, Completion done) {
    if (isCancelled()) return done(Outcome::cancelled());
    if (launcher_.empty()) return done(Outcome::failed("No git program was given to clone with."));
    const auto home = Paths::home();
    auto watch = std::make_shared<Watch>(key(destination_), false, std::move(done), std::move(progress));
    // A refused second clone calls the completion directly rather than `end`, so it never erases
    // the key the first run holds.
    if (!enter(watch->key)) return watch->done(Outcome::failed(beingClonedSentence(destination_, std::nullopt, home)));

    auto claimed = claim(destination_);
    if (claimed.kind == Claim::Kind::failed) return end(Outcome::failed(claimed.sentence), false, *watch);
    if (claimed.kind == Claim::Kind::taken)
        return end(Outcome::failed(takenSentence(destination_, home)), false, *watch);
    // Only a folder this run made is removed on failure; an empty folder that was already there
    // survives.
    watch->owned = claimed.kind == Claim::Kind::made;
    launch(watch);
}

void Run::launch(const std::shared_ptr<Watch>& watch) {
    Process::Options options;
    options.executable = launcher_.front();
    // The launcher's first word is the program and the rest go before git's own arguments, so the
    // launcher may be git itself or a command that runs it.
    options.arguments.assign(launcher_.begin() + 1, launcher_.end());
    auto own = arguments();
    options.arguments.insert(options.arguments.end(), own.begin(), own.end());
    options.directory = destination_.parent_path();
    options.environment = processEnvironment();
    options.standardInput = Process::Stream::null;
    options.standardOutput = Process::Stream::null;
    options.standardError = Process::Stream::pipe;
    options.newSession = true;  // a cancel ends git and everything it started

    auto& queue = cloneQueue();
    {
        // Held across the start, so a cancel either comes first and keeps git from starting, or
        // finds the process.
        std::unique_lock guard(lock_);
        if (cancelled_) {
            guard.unlock();
            return end(Outcome::cancelled(), watch->owned, *watch);
        }
        try {
            watch->child = Process::start(options);
            auto self = shared_from_this();
            int pipe = watch->child->error.get();
            watch->reader = std::make_shared<Dispatch::ReadSource>(queue, pipe, [self, watch, pipe] {
                std::array<char, 1 << 16> buffer;
                auto count = Descriptors::readSome(pipe, buffer.data(), buffer.size());
                if (count > 0) return watch->said.append(std::string_view(buffer.data(), static_cast<size_t>(count)));
                // A would-block read means no data yet, so the reader waits for its next event. A
                // zero count or any other error ends the pipe.
                if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
                watch->pipeEnded = true;
                watch->reader->cancel();
                // If git has already exited, the pipe's end was the last thing `finish` waited
                // for.
                if (watch->status) self->finish(watch);
            });
            watch->exit = std::make_shared<Dispatch::ProcessSource>(queue, watch->child->pid(), [self, watch] {
                {
                    std::lock_guard guard(self->lock_);
                    self->process_.reset();  // from here on a cancel has nothing to stop
                }
                watch->child->reap(true);
                watch->status = watch->child->status();
                // Unless cancelled, the rest of git's output is read before the end.
                if (self->isCancelled() || watch->pipeEnded) self->finish(watch);
            });
        } catch (const std::exception&) {
            watch->reader.reset();
            watch->exit.reset();
            watch->child.reset();  // killed and reaped, if it had started
            guard.unlock();
            // The sources made so far are dropped before activation, so neither handler ever runs.
            return end(Outcome::failed("git couldn't be started."), watch->owned, *watch);
        }
        // Published only once both sources exist, and still under the lock, so any later cancel
        // finds the process.
        process_ = watch->child;
    }
    // Activated after `lock_` is released; the exit handler takes that lock itself.
    watch->reader->activate();
    watch->exit->activate();
}

void Run::finish(const std::shared_ptr<Watch>& watch) {
    if (std::exchange(watch->finished, true)) return;
    watch->reader->cancel();
    watch->exit->cancel();
    // A cancel outranks git's status: even a finished clone is reported as cancelled, and its
    // folder is removed if this run made it.
    if (isCancelled()) return end(Outcome::cancelled(), watch->owned, *watch);
    if (watch->status == 0) {
        std::error_code error;
        // Status 0 alone isn't taken as success; the folder must also hold ".git". A success never
        // removes the folder.
        if (std::filesystem::exists(destination_ / ".git", error))
            return end(Outcome::cloned(destination_), false, *watch);
        return end(Outcome::failed("git finished, but " + shown(destination_, Paths::home()) + " holds no repository."),
                   watch->owned, *watch);
    }
    // A non-zero status takes its reason from the error output kept in `said`.
    end(Outcome::failed(failure(watch->said.text())), watch->owned, *watch);
}

void Run::end(const Outcome& outcome, bool removeDestination, Watch& watch) {
    if (removeDestination) {
        std::error_code ignored;
        std::filesystem::remove_all(destination_, ignored);
    }
    // The key is left before the completion runs, so the completion may start a new clone into the
    // same folder. `done` is moved out of the Watch before it is called.
    leave(watch.key);
    auto done = std::move(watch.done);
    done(outcome);
}

bool Run::isCancelled() {
    std::lock_guard guard(lock_);
    return cancelled_;
}

void Run::cancel() {
    std::lock_guard guard(lock_);
    // The flag also stops a start that hasn't taken `lock_` yet, and makes `finish` report a
    // cancel. Git runs in its own session, so `terminate` can reach what git started.
    cancelled_ = true;
    // Signalled under the lock: the exit handler lets go of the process under it before reaping,
    // so the group signalled here is always git's own.
    if (process_) process_->terminate();
}

}
