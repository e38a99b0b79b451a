/*
 * Starts the host executable as a child process, sends its standard output and error to files in a
 * temporary directory of its own, and lets tests poll it. Every wait goes through eventually.
 * waitExit polls running, which reaps the child with a non-blocking waitpid and keeps its status
 * in status_. waitForLog rereads the whole error file on each try through logTexts. Once status_
 * is set, signal and the destructor no longer touch the pid, since a reaped pid can be reused by
 * another process. RunningHost adds the directory argument and waits for the "listening on " line
 * before a test connects.
 */
#include "HostProcess.h"

#include "Platform/Process.h"
#include "Platform/SpawnSetup.h"
#include "Support/TestSupport.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace HostTest {

// The condition is checked before the deadline, so it runs at least once even with a zero timeout,
// and a check that passes just as time runs out still counts.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
}

HostProcess::HostProcess(const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment) {
    // mkdtemp fills in the X's in place, so pattern then names the created directory, and hosts
    // run side by side never share output files.
    char pattern[] = "/tmp/qm-host-output-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    outputDirectory_ = pattern;

    // The executable's path becomes argv[0], with the caller's arguments after it.
    std::vector<std::string> argumentTexts{QM_HOST_EXECUTABLE};
    argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
    CStrings argv(argumentTexts);

    auto variables = Process::currentEnvironment();
    // An empty value erases an inherited variable rather than setting it empty: {"TZ", "UTC"} sets
    // TZ, while {"TZ", ""} removes it.
    for (const auto& [name, value] : environment) {
        if (value.empty())
            variables.erase(name);
        else
            variables[name] = value;
    }
    auto envp = CStrings::environment(variables);

    std::string out = (outputDirectory_ / "stdout").string(), err = (outputDirectory_ / "stderr").string();
    SpawnSetup setup;
    // Standard input from /dev/null means the host reads end of file instead of waiting on the
    // test's own input.
    setup.open(0, "/dev/null", O_RDONLY);
    setup.open(1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    setup.open(2, err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    auto started = setup.start(QM_HOST_EXECUTABLE, argv, &envp);
    if (!started) throw std::runtime_error("couldn't start the host executable");
    pid_ = *started;
}

HostProcess::~HostProcess() {
    // Kills only a child that has not been reaped yet. The waitpid loop retries after EINTR, so
    // the child is reaped and does not stay a zombie.
    if (pid_ > 0 && !status_) {
        ::kill(pid_, SIGKILL);
        int status;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
    }
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::error_code ignored;
    std::filesystem::remove_all(outputDirectory_, ignored);
}

void HostProcess::signal(int number) const {
    if (!status_) ::kill(pid_, number);
}

// The status is returned whether or not the wait succeeded, so it stays empty while the child
// still runs.
std::optional<int> HostProcess::waitExit(std::chrono::milliseconds timeout) {
    eventually([&] { return !running(); }, timeout);
    return status_;
}

bool HostProcess::running() {
    if (status_) return false;
    int status;
    // WNOHANG returns 0 while the child runs. Any result other than its pid, an error included, is
    // reported as still running.
    pid_t reaped = ::waitpid(pid_, &status, WNOHANG);
    if (reaped != pid_) return true;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return false;
}

std::string HostProcess::standardError() const { return TestSupport::readFile(outputDirectory_ / "stderr"); }
std::string HostProcess::standardOutput() const { return TestSupport::readFile(outputDirectory_ / "stdout"); }

// Example: "12:00:01 [345] listening on /x" becomes "listening on /x". Everything through the
// first "] " is dropped, but only when " [" also appears in the line.
std::vector<std::string> HostProcess::logTexts() const {
    std::vector<std::string> texts;
    std::string all = standardError();
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find('\n', start);
        if (end == std::string::npos) break;  // a line still being written
        std::string line = all.substr(start, end - start);
        start = end + 1;
        size_t close = line.find("] ");
        texts.push_back(line.find(" [") != std::string::npos && close != std::string::npos ? line.substr(close + 2)
                                                                                           : line);
    }
    return texts;
}

bool HostProcess::logged(const std::string& text) const {
    for (const auto& line : logTexts())
        if (line == text) return true;
    return false;
}

bool HostProcess::waitForLog(const std::string& text, std::chrono::milliseconds timeout) const {
    return eventually([&] { return logged(text); }, timeout);
}

namespace {

std::vector<std::string> hostArguments(const std::filesystem::path& directory, const std::vector<std::string>& extra) {
    std::vector<std::string> arguments{"--directory", directory.string()};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return arguments;
}

}

// Members are built in declaration order (temp, directory, process), so directory is set before
// process passes it on.
RunningHost::RunningHost(const std::vector<std::string>& extraArguments)
    : directory(temp.path() / "host"), process(hostArguments(directory, extraArguments)) {
    // The condition also holds once the host has exited, so a host that fails at start-up ends the
    // wait early and the throw below reports its error output.
    bool listening = eventually([&] {
        for (const auto& text : process.logTexts())
            if (text.starts_with("listening on ")) return true;
        return !process.running();
    });
    if (!listening || !process.running())
        throw std::runtime_error("the host did not start: " + process.standardError());
}

// SIGTERM first. If the host still runs after patience, the HostProcess member's destructor kills
// it with SIGKILL.
RunningHost::~RunningHost() {
    process.signal(SIGTERM);
    process.waitExit();
}

}
