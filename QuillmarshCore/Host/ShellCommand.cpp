/*
 * Builds the command that starts the user's login shell. The shell is taken from the inherited
 * SHELL. The environment is built from fixed terminal values, a few inherited variables passed
 * through, and the caller's additions, in that order of precedence from lowest to highest.
 * Argument zero is the shell's last path component with a dash in front.
 */
#include "QuillmarshCore/Host/ShellCommand.h"

#include <array>
#include <string_view>

namespace {

// A variable that is missing or set to empty yields the fallback.
std::string nonEmptyOr(const ShellCommand::Environment& environment, const std::string& key, std::string fallback) {
    auto found = environment.find(key);
    return found != environment.end() && !found->second.empty() ? found->second : fallback;
}

// "/usr/local/bin/fish" and "/usr/local/bin/fish/" both give "fish".
std::string lastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    auto slash = path.find_last_of('/');
    // A path of only slashes reduces to "/", which is returned as it is; a path with no slash is
    // returned whole.
    return std::string(slash == std::string_view::npos || path.size() == 1 ? path : path.substr(slash + 1));
}

}

ShellCommand ShellCommand::loginShell(const std::filesystem::path& directory, const Environment& adding,
                                      const Environment& inherited) {
    // An empty or missing SHELL falls back to /bin/zsh, which also names argument zero, "-zsh".
    std::string shell = nonEmptyOr(inherited, "SHELL", "/bin/zsh");

    Environment environment{
        {"TERM", "xterm-256color"},
        {"COLORTERM", "truecolor"},
        {"LANG", nonEmptyOr(inherited, "LANG", "en_US.UTF-8")},
        {"PATH", nonEmptyOr(inherited, "PATH", "/usr/bin:/bin:/usr/sbin:/sbin")},
        {"SHELL", shell},
        {"TERM_PROGRAM", "Quillmarsh"},
    };
    // The user's own settings pass through even when empty; nothing else of `inherited` does.
    constexpr std::array<std::string_view, 8> copied{
        "HOME", "USER", "LOGNAME", "TMPDIR", "SSH_AUTH_SOCK", "LC_ALL", "LC_CTYPE", "__CF_USER_TEXT_ENCODING",
    };
    for (auto name : copied)
        if (auto found = inherited.find(std::string(name)); found != inherited.end())
            environment[found->first] = found->second;
    // The caller's additions are applied last, so they override every value above, TERM and PATH
    // included.
    for (const auto& [key, value] : adding) environment[key] = value;

    // A leading "-" in argument zero is what makes a shell read the login profile.
    return ShellCommand{shell, "-" + lastPathComponent(shell), {}, std::move(environment), directory.string()};
}
