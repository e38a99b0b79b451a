/*
 * Runs a code search by starting ripgrep or git grep in the repository root, parsing its output as
 * it arrives and passing matches to a Collector until the cap is reached or the search is
 * cancelled. `run` checks the query, confirms the folder is a git work tree, picks the engine's
 * arguments, and retries git grep with extended syntax when it refuses Perl-compatible patterns.
 * `stream` registers the child with the CodeSearchCancel token so `cancel` on another thread can
 * end it, and drains standard error on a second thread. It then turns the exit status and error
 * text into results, partial results or a failure. The token's lock guards both the cancelled flag
 * and the held process.
 */
#include "QuillmarshCore/Code/CodeSearch.h"

#include "Platform/Descriptors.h"
#include "Platform/Process.h"
#include "Platform/Text.h"
#include "QuillmarshCore/Git/Git.h"

#include <csignal>
#include <thread>

// The search's own side of a token: the engine it holds while the engine runs.
struct CodeSearchCancelAccess {
    static bool isCancelled(CodeSearchCancel& token) { return token.isCancelled(); }
    // Holds `child` unless the token is already cancelled; then answers true and holds nothing.
    static bool hold(CodeSearchCancel& token, std::shared_ptr<Process::Child> child) {
        // The flag is checked and the process stored under one lock. Either `cancel` later finds
        // the process and terminates it, or the flag was already set and the caller terminates it,
        // so no cancel goes unseen.
        std::lock_guard guard(token.lock_);
        if (token.cancelled_) return true;
        token.process_ = std::move(child);
        return false;
    }
    static void release(CodeSearchCancel& token) {
        std::lock_guard guard(token.lock_);
        token.process_.reset();
    }
};

bool CodeSearchCancel::isCancelled() const {
    std::lock_guard guard(lock_);
    return cancelled_;
}

// The pointer is copied under the lock and signalled outside it, so `terminate` never runs while
// `lock_` is held; the shared_ptr keeps the child alive even if `stream` releases its hold at the
// same moment.
void CodeSearchCancel::cancel() {
    std::shared_ptr<Process::Child> running;
    {
        std::lock_guard guard(lock_);
        cancelled_ = true;
        running = process_;
    }
    // A child already reaped is left alone, since its pid no longer belongs to it.
    if (running && !running->reaped()) running->terminate();
}

namespace CodeSearch {
namespace {

using Access = CodeSearchCancelAccess;

// How long `stop` waits after asking the engine to end before it sends SIGKILL.
constexpr std::chrono::seconds stopGrace{2};

// ripgrep runs directly, without RIPGREP_CONFIG_PATH, so a personal config file cannot change the
// flags or the output the parser reads. git is found through /usr/bin/env and runs with prompts,
// optional locks and the pager switched off, so it never waits for input and writes straight to
// the pipe.
Process::Options setUp(const Engine& engine, const std::vector<std::string>& arguments,
                       const std::filesystem::path& root) {
    Process::Options options;
    auto environment = Process::currentEnvironment();
    if (engine.ripgrep) {
        options.executable = *engine.ripgrep;
        options.arguments = arguments;
        environment.erase("RIPGREP_CONFIG_PATH");
    } else {
        options.executable = "/usr/bin/env";
        options.arguments = {"git"};
        options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
        environment["GIT_TERMINAL_PROMPT"] = "0";
        environment["GIT_OPTIONAL_LOCKS"] = "0";
        environment["GIT_PAGER"] = "cat";
    }
    options.environment = std::move(environment);
    options.directory = root;
    options.standardInput = Process::Stream::null;
    options.standardOutput = Process::Stream::pipe;
    options.standardError = Process::Stream::pipe;
    options.newSession = true;  // a stop reaches whatever the engine started
    return options;
}

// Ends the engine: politely first, then for certain, so waiting for it cannot hang.
void stop(Process::Child& child) {
    child.terminate();
    if (!Process::endsWithin(child.pid(), stopGrace)) child.signal(SIGKILL);
}

CodeSearchOutcome stream(const Engine& engine, const std::vector<std::string>& arguments,
                         const CodeSearchQuery& query, const std::filesystem::path& root, std::int64_t cap,
                         CodeSearchCancel& token) {
    // A search cancelled before it starts never launches a process.
    if (Access::isCancelled(token)) return CodeSearchOutcome::cancelled();
    std::shared_ptr<Process::Child> child;
    try {
        child = Process::start(setUp(engine, arguments, root));
    } catch (const std::exception& error) {
        // A failure to start is reported as a failure, not as a cancellation.
        return CodeSearchOutcome::failed(error.what());
    }
    // Clears the token's hold on every return path below, so a later `cancel` never signals a
    // finished child.
    struct Release {
        CodeSearchCancel& token;
        ~Release() { Access::release(token); }
    } release{token};
    if (Access::hold(token, child)) child->terminate();  // cancelled while it started

    struct ErrorBox {
        std::mutex lock;
        std::string data;
    } errors;
    // Standard error is read on its own thread so the engine cannot block on a full error pipe
    // while this thread reads standard output; the text is handed over under `errors.lock`.
    std::thread errorReader([&errors, error = std::move(child->error)] {
        std::string data;
        char buffer[4096];
        ssize_t count;
        while ((count = Descriptors::readSome(error.get(), buffer, sizeof buffer)) > 0)
            data.append(buffer, static_cast<std::size_t>(count));
        std::lock_guard guard(errors.lock);
        errors.data = std::move(data);
    });

    Collector collector(query, cap);
    auto parser = engine.ripgrep ? Parser::ripgrep : Parser::gitGrep;
    auto addAll = [&](std::vector<Record> found) {
        for (const auto& record : found) {
            if (collector.stopped()) return;
            collector.add(record);
        }
    };
    std::string pending;
    bool early = false;
    // Output is read 64 KiB at a time and appended to `pending`. `records` is called with false
    // while more output may follow, and with true only once it has ended.
    std::vector<char> buffer(1 << 16);
    while (true) {
        ssize_t count = Descriptors::readSome(child->output.get(), buffer.data(), buffer.size());
        if (count <= 0) break;
        pending.append(buffer.data(), static_cast<std::size_t>(count));
        addAll(records(parser, pending, false));
        // Reading stops as soon as the collector is full or the search is cancelled.
        if (collector.stopped() || Access::isCancelled(token)) {
            early = true;
            break;
        }
    }
    // A cancel that lands during the last read still counts as early, so the rest of `pending` is
    // not parsed.
    if (!early && Access::isCancelled(token)) early = true;
    if (!early) addAll(records(parser, pending, true));
    if (early) {
        // What the engine still writes is read and dropped elsewhere, so it never blocks on a full pipe.
        std::thread([output = std::move(child->output)] {
            char sink[4096];
            while (Descriptors::readSome(output.get(), sink, sizeof sink) > 0) {
            }
        }).detach();
        stop(*child);
    }
    // The child is reaped after `stop`, and the error thread is joined only after that; the error
    // text is complete only once the join returns.
    child->reap(true);
    errorReader.join();

    // A cancel at any point, even after all output arrived, discards what was collected.
    if (Access::isCancelled(token)) return CodeSearchOutcome::cancelled();
    CodeSearchResult result;
    result.query = query;
    result.engine = engine.kind();
    result.capped = collector.capped();
    result.files = collector.takeFiles();
    int status = child->status();
    // Exit status 0 means matches and 1 means none, for both engines. A capped search was ended on
    // purpose, so its status does not count as a failure.
    if (result.capped || status == 0 || status == 1) return CodeSearchOutcome::results(std::move(result));
    std::string message;
    {
        std::lock_guard guard(errors.lock);
        // The error text is repaired to valid UTF-8 and trimmed before it is shown.
        message = Text::trimmed(Text::repairedUtf8(errors.data));
    }
    if (!result.files.empty()) {
        // Some files were searched before the engine failed: keep them, and say they may be incomplete.
        result.partial = true;
        result.message = !message.empty() ? plain(message)
                                           : "The search ended with status " + std::to_string(status) +
                                                 ", so some results may be missing.";
        return CodeSearchOutcome::results(std::move(result));
    }
    if (!message.empty()) return CodeSearchOutcome::failed(plain(message));
    // With no files and no error text, only the status remains, as in "The search stopped (2).".
    return CodeSearchOutcome::failed("The search stopped (" + std::to_string(status) + ").");
}

// Only a failed outcome counts, and only when its message mentions "perl" or "pcre" in any case;
// results and cancellations never do.
bool refusesPerl(const CodeSearchOutcome& outcome) {
    auto* failed = std::get_if<CodeSearchOutcome::Failed>(&outcome.value);
    if (!failed) return false;
    auto message = Text::lowercased(failed->message);
    return message.find("perl") != std::string::npos || message.find("pcre") != std::string::npos;
}

}

// An empty query returns an empty result at once, before the cancel check, and starts nothing.
CodeSearchOutcome run(const CodeSearchQuery& query, const std::filesystem::path& in, const Engine& engine,
                      std::int64_t cap, CodeSearchCancel& cancel) {
    if (query.isEmpty()) {
        CodeSearchResult empty;
        empty.query = query;
        empty.engine = engine.kind();
        return CodeSearchOutcome::results(std::move(empty));
    }
    if (cancel.isCancelled()) return CodeSearchOutcome::cancelled();
    // Both engines match one line at a time, so no line holds a line feed; and they would part ways
    // on one (git grep reads two patterns, ripgrep refuses it), so it is refused here for both.
    if (query.text.find('\n') != std::string::npos)
        return CodeSearchOutcome::failed("A search looks at one line at a time, so its text can't hold a line break.");
    try {
        // `rev-parse` throws outside a work tree, and any throw is reported as not a repository.
        Git::run({"rev-parse", "--is-inside-work-tree"}, in);
    } catch (...) {
        return CodeSearchOutcome::notRepository();
    }
    if (engine.ripgrep) return stream(engine, ripgrepArguments(query), query, in, cap, cancel);
    auto outcome = stream(engine, gitGrepArguments(query, true), query, in, cap, cancel);
    // A git built without Perl-compatible expressions gets the extended syntax instead.
    if (query.regex && refusesPerl(outcome)) return stream(engine, gitGrepArguments(query, false), query, in, cap, cancel);
    return outcome;
}

// The prefixes are tried once each, in order, so "fatal: error: bad" becomes "Bad", while "error:
// fatal: bad" keeps "fatal: ". "rg: regex parse error" becomes "Regex parse error".
std::string plain(std::string_view message) {
    for (std::string_view prefix : {"fatal: ", "error: ", "rg: "})
        if (message.starts_with(prefix)) message.remove_prefix(prefix.size());
    if (message.empty()) return "";
    // The first character in upper case, the rest as it is.
    auto first = Text::characters(message).front();
    return Text::uppercased(first) + std::string(message.substr(first.size()));
}

}
