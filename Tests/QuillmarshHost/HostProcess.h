#pragma once
// The real host executable, started for a test: its standard output and error go to files, and a
// test polls for its log lines and its exit with generous deadlines.
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "Support/TestSupport.h"

namespace HostTest {

using namespace std::chrono_literals;

// Deadlines long enough for a loaded machine under AddressSanitizer.
inline constexpr std::chrono::milliseconds patience = 30s;

// Polls `condition` every few milliseconds until it holds or `timeout` passes; whether it held.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout = patience);

class HostProcess {
public:
    // Runs QM_HOST_EXECUTABLE with `arguments` (the program path is added), standard input from
    // /dev/null, `environment` added to this process's own (an empty value removes a variable).
    explicit HostProcess(const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment = {});
    ~HostProcess();  // kills and reaps a host that is still running
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

    pid_t pid() const { return pid_; }
    void signal(int number) const;

    // The exit status once the process has exited normally within `timeout`; -1 when it ended by a
    // signal; nothing while it still runs.
    std::optional<int> waitExit(std::chrono::milliseconds timeout = patience);
    bool running();

    std::string standardError() const;
    std::string standardOutput() const;
    // The log's lines with the "<time> [<pid>] " prefix removed (lines without it are kept whole).
    std::vector<std::string> logTexts() const;
    bool logged(const std::string& text) const;
    // Waits until `text` is one of the log's texts.
    bool waitForLog(const std::string& text, std::chrono::milliseconds timeout = patience) const;

private:
    std::filesystem::path outputDirectory_;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// A host serving a fresh directory ("host" inside a temporary folder), ready once it logged that it
// listens. Going, it is asked to stop with SIGTERM, and killed if it will not.
struct RunningHost {
    explicit RunningHost(const std::vector<std::string>& extraArguments = {});
    ~RunningHost();
    std::filesystem::path socket() const { return directory / "host.sock"; }
    std::filesystem::path lock() const { return directory / "host.lock"; }

    TestSupport::TempDir temp;
    std::filesystem::path directory;
    HostProcess process;
};

}
