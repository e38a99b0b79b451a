#pragma once
// A set-up step typed into a workbench terminal. A terminal's typed line can run again later
// without the variables given only for its launch, so the line itself holds no step: the step's
// script travels in a launch-only variable, a guard folder beside the marker makes it run at most
// once, and the marker file is written when it ends, holding the exit status and a line feed.
// The script is POSIX sh (dash and bash); the caller decides what to wrap and where the marker goes.
#include "QuillmarshCore/Agents/TerminalCommand.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace SetupTerminalScript {

inline constexpr std::string_view variable = "QUILLMARSH_SETUP_STEP";    // the step's script
inline constexpr std::string_view doneVariable = "QUILLMARSH_SETUP_DONE";  // the marker file's path
inline constexpr std::array<std::string_view, 2> variables{variable, doneVariable};
inline constexpr std::string_view nothingToRun =
    "Quillmarsh: nothing to set up in this terminal. Setup is in the Help menu.";
inline constexpr std::string_view alreadyRan =
    "Quillmarsh: this setup step already ran in this terminal. To run it again, open setup from the Help menu.";
// Only prints `nothingToRun` in a terminal launched without the step.
inline constexpr std::string_view typedLine =
    "/bin/sh -c 'eval \"${QUILLMARSH_SETUP_STEP:-echo Quillmarsh: nothing to set up in this terminal. Setup is in "
    "the Help menu.}\"'";

// The step's script; its last line is "<making> && <command>", or `command` alone.
std::string script(const std::optional<std::string>& making, const std::string& command);

// `command` wrapped: its launch-only variables gain the step's script and the marker's path, its
// line becomes `typedLine`, its environment stays.
TerminalCommand command(const TerminalCommand& command, const std::optional<std::string>& making,
                        const std::filesystem::path& done);

// How a step ended, read from its marker.
struct Ended {
    std::optional<int> status;  // none for an empty marker, written by a script that kept no status
    bool operator==(const Ended&) const = default;
};
// None while there is no marker (the step has not ended).
std::optional<Ended> status(const std::filesystem::path& marker);

}
