#pragma once
// A ready-to-type shell command for whoever opens the terminal for it, and the one shell-quoting rule
// of the system: every variable word put into a line that a shell will read goes through `quote`.
#include <map>
#include <string>
#include <string_view>

struct TerminalCommand {
    using Variables = std::map<std::string, std::string>;

    Variables environment;  // what the process running `line` needs (a sign-in's configuration variable)
    std::string line;       // the text to type, quoted word by word, without a final line break
    Variables launchOnly;   // only for the launch of the terminal's process; kept apart from `environment`

    bool operator==(const TerminalCommand&) const = default;

    // `word` as one shell word that a POSIX shell (dash, bash, zsh) reads back byte for byte.
    // Words made only of letters, marks and numbers (any script) and "/._-+=:@%," stay bare, unless
    // they are empty or begin with "=" (zsh expands a bare "=word" to a program's path); every
    // other word is put in single quotes, each "'" written as '\''.
    static std::string quote(std::string_view word);
    // `text` always put in single quotes, each "'" written as '\''; for scripts whose every
    // inserted value is quoted alike.
    static std::string singleQuoted(std::string_view text);

    // `name`=`value`, the value quoted; the name is used as given.
    static std::string assignment(std::string_view name, std::string_view value);
};
