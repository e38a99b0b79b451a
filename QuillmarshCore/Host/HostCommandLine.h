#pragma once
// The host executable's command line: "--directory <dir>" names the host directory, and an
// optional "--idle-timeout <seconds>" replaces the 30 seconds the host may stay idle. (The run
// watcher's "--watch-run" is looked at before this, and only as the first argument.)
#include "QuillmarshCore/Host/SessionHost.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace HostCommandLine {

// The host's options for `arguments` (the program's path first), logging each line through `log`;
// none when no value follows "--directory". An idle timeout that is not wholly a number, that has
// white space before it, or that is not greater than 0 leaves the 30 seconds, without a word.
std::optional<SessionHost::Options> options(const std::vector<std::string>& arguments,
                                            std::function<void(const std::string&)> log);

}
