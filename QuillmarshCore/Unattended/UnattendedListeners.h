#pragma once
// The servers listening on this machine's TCP ports right now, one short text per port
// ("3000 (node)"), shown before a person lets a build reach local ports: every such port belongs
// to one of the person's own services. Found by asking lsof for listening TCP sockets.
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace Unattended::Listeners {

// Where lsof is looked for, in order: the BSD place, then Debian's.
inline const std::vector<std::filesystem::path> tools{"/usr/sbin/lsof", "/usr/bin/lsof"};
// lsof can hang on a stale network mount; past this the list is empty rather than late.
inline constexpr std::chrono::duration<double> timeLimit{5};

// Runs the first of `paths` that starts and parses its output. Never throws: no tool that starts,
// or one that does not end within `limit`, gives the empty list. The exit status is not looked at.
std::vector<std::string> read(const std::vector<std::filesystem::path>& paths = tools,
                              std::chrono::duration<double> limit = timeLimit);

// lsof's output ("-nP -iTCP -sTCP:LISTEN") as "<port> (<command>)" texts, by port ascending, the
// first line of a port winning.
std::vector<std::string> parse(std::string_view output);

}
