#include "QuillmarshCore/Host/HostCommandLine.h"

#include <cctype>
#include <cstdlib>
#include <string_view>

namespace HostCommandLine {
namespace {

constexpr double defaultIdleTimeout = 30.0;
constexpr std::int64_t replayCapacity = 2 * 1024 * 1024;

// The value after the first argument equal to `flag`, the program path included; nothing when the
// flag is absent or last.
std::optional<std::string> valueAfter(const std::vector<std::string>& arguments, std::string_view flag) {
    for (size_t i = 0; i < arguments.size(); ++i)
        if (arguments[i] == flag) {
            if (i + 1 < arguments.size()) return arguments[i + 1];
            return std::nullopt;
        }
    return std::nullopt;
}

// A floating-point number that is the whole text: no leading white space, nothing after it.
std::optional<double> parseSeconds(const std::string& text) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return std::nullopt;
    const char* begin = text.c_str();
    char* end = nullptr;
    double value = std::strtod(begin, &end);
    if (end == begin || size_t(end - begin) != text.size()) return std::nullopt;
    return value;
}

}

std::optional<SessionHost::Options> options(const std::vector<std::string>& arguments,
                                            std::function<void(const std::string&)> log) {
    auto directory = valueAfter(arguments, "--directory");
    if (!directory) return std::nullopt;
    SessionHost::Options options{
        .paths = HostPaths(std::filesystem::absolute(*directory)),
        .idleTimeout = defaultIdleTimeout,
        .bufferCapacity = replayCapacity,
        .versions = HostProtocol::supported,
        .log = std::move(log),
    };
    if (auto text = valueAfter(arguments, "--idle-timeout"))
        if (auto seconds = parseSeconds(*text); seconds && *seconds > 0) options.idleTimeout = *seconds;
    return options;
}

}
