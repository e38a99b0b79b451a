#pragma once
// The request to start one program on a pseudo-terminal: what to run, under which name, with which
// arguments, environment and working directory. The host builds one from every "create" request and
// hands it to the pseudo-terminal launcher; clients build one to send "create".
#include <filesystem>
#include <map>
#include <string>
#include <vector>

struct ShellCommand {
    using Environment = std::map<std::string, std::string>;

    std::string executable;              // path of the program to start
    std::string argv0;                   // the name the program sees as its argument zero
    std::vector<std::string> arguments;  // the further arguments, in order
    Environment environment;             // the program's complete environment; nothing else is inherited
    std::string directory;               // the working directory

    bool operator==(const ShellCommand&) const = default;

    // The user's login shell (`inherited`'s SHELL, else /bin/zsh, started as "-name") in `directory`
    // with a small fixed environment: terminal identity, LANG, PATH and SHELL, a few of the user's
    // own variables copied from `inherited`, and then `adding`, which wins over all of them.
    static ShellCommand loginShell(const std::filesystem::path& directory, const Environment& adding,
                                   const Environment& inherited);
};
