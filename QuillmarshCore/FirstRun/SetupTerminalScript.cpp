#include "QuillmarshCore/FirstRun/SetupTerminalScript.h"

#include "Platform/Files.h"
#include "Platform/Text.h"

namespace SetupTerminalScript {

std::string script(const std::optional<std::string>& making, const std::string& command) {
    std::string text;
    text += "quillmarsh_done=\"$" + std::string(doneVariable) + "\"\n";
    text += "unset " + std::string(variable) + " " + std::string(doneVariable) + "\n";
    // mkdir fails when the guard folder exists: a second run in this terminal, or no marker path.
    text += "[ -n \"$quillmarsh_done\" ] && mkdir \"$quillmarsh_done.ran\" 2>/dev/null || { echo " +
            TerminalCommand::singleQuoted(alreadyRan) + "; exit 0; }\n";
    // The marker tells how the step ended; an interrupt or a termination request still writes it.
    text += "trap 'quillmarsh_status=$?; printf \"%s\\n\" \"$quillmarsh_status\" > \"$quillmarsh_done\"' EXIT\n";
    text += "trap 'exit 130' INT\n";
    text += "trap 'exit 143' TERM\n";
    if (making) text += *making + " && ";
    text += command;
    return text;
}

TerminalCommand command(const TerminalCommand& command, const std::optional<std::string>& making,
                        const std::filesystem::path& done) {
    TerminalCommand wrapped = command;
    wrapped.launchOnly[std::string(doneVariable)] = done.string();
    wrapped.launchOnly[std::string(variable)] = script(making, command.line);
    wrapped.line = std::string(typedLine);
    return wrapped;
}

std::optional<Ended> status(const std::filesystem::path& marker) {
    auto bytes = Files::read(marker, 4 * Files::KiB);
    if (!bytes) {
        if (bytes.error() == Files::ReadFailure::missing) return std::nullopt;
        return Ended{};  // something stands there, so the step ended; how cannot be read
    }
    auto number = Text::wholeNumber(Text::trimmed(*bytes));
    if (!number || *number < 0 || *number > 255) return Ended{};
    return Ended{static_cast<int>(*number)};
}

}
