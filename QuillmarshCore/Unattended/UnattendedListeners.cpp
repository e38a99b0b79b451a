/*
 * Runs lsof for listening TCP sockets and turns its table into one "<port> (<command>)" text per
 * port. read tries each path until one starts, gives up on a timeout, and hands the output to
 * parse. parse skips the heading line, takes the command from the first column and the port from
 * the second-to-last column, and keeps the first command seen for each port. A map keeps the ports
 * in ascending order.
 */
#include "QuillmarshCore/Unattended/UnattendedListeners.h"

#include "Platform/Process.h"
#include "Platform/Text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <map>
#include <system_error>

namespace Unattended::Listeners {

namespace {

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    // Empty pieces are dropped, so the runs of spaces that align lsof's columns collapse. The last
    // piece is taken even without a trailing separator. Example: "a  b" gives {"a", "b"}.
    for (std::size_t start = 0; start <= text.size();) {
        auto end = std::min(text.find(separator, start), text.size());
        if (end > start) pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

std::optional<std::uint64_t> port(std::string_view address) {
    // rfind takes the digits after the last colon, so "[::1]:8080" gives 8080 and "*:3000" gives
    // 3000.
    auto colon = address.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view digits = address.substr(colon + 1);
    if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars reports values beyond 64 bits as an error, so an overlong number gives no port.
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

std::string unescaped(std::string_view command) {
    std::string name;
    for (std::size_t at = 0; at < command.size();) {
        // Only the \x20 escape that lsof writes for a space is undone; any other escape stays as
        // written.
        if (command.substr(at, 4) == "\\x20") {
            name += ' ';
            at += 4;
        } else {
            name += command[at++];
        }
    }
    return name;
}

}

std::vector<std::string> read(const std::vector<std::filesystem::path>& paths, std::chrono::duration<double> limit) {
    Process::Options options;
    // -n and -P keep addresses and ports numeric, without name lookups, which is the form port()
    // parses.
    options.arguments = {"-nP", "-iTCP", "-sTCP:LISTEN"};
    options.standardError = Process::Stream::null;
    options.timeLimit = limit;
    options.grace = std::chrono::seconds(1);
    options.newSession = true;
    options.outputAfterExit = std::chrono::milliseconds(200);
    for (const auto& path : paths) {
        options.executable = path;
        Process::Result result;
        try {
            result = Process::run(options);
        } catch (const std::exception&) { continue; }
        // A timeout gives nothing rather than a partial table.
        if (result.timedOut) return {};
        return parse(Text::repairedUtf8(result.output));
    }
    return {};
}

std::vector<std::string> parse(std::string_view output) {
    std::map<std::uint64_t, std::string> names;
    auto lines = split(output, '\n');
    // Index 1 skips lsof's heading line.
    for (std::size_t index = 1; index < lines.size(); ++index) {
        auto fields = split(lines[index], ' ');
        // A listening row has the NAME column followed by "(LISTEN)", so the address is second to
        // last and shorter rows are not sockets.
        if (fields.size() < 9) continue;
        auto number = port(fields[fields.size() - 2]);
        if (!number) continue;
        // try_emplace keeps the first command, so a port listening on both IPv4 and IPv6 appears
        // once.
        names.try_emplace(*number, unescaped(fields.front()));
    }
    std::vector<std::string> texts;
    for (const auto& [number, name] : names) texts.push_back(std::to_string(number) + " (" + name + ")");
    return texts;
}

}
