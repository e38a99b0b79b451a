#pragma once
// The GitHub command-line helpers. For now only the captured result of one finished outside program,
// which the agent tools' runners (`RunnerTool`) produce as well.
#include <cstdint>
#include <string>

namespace GitHubCLI {

// What one finished process left behind. Where it is optional, an absent value means the program
// was not found or did not start.
struct Output {
    std::int32_t status = 0;  // exit status; -1 when it did not answer in time
    std::string stdout;       // the whole standard output, as text
    std::string stderr;       // the whole standard error, as text
    bool operator==(const Output&) const = default;
};

}
