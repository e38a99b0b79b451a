#pragma once
// What an unattended build is told and how it starts: the brief (a fixed opening, six rules worded
// from the facts, the final-message line, then the log as the hand-off prompt gives it), the
// launcher script the terminal runs, and the agent's command line that ends it. Nothing in the
// script comes from the log or the repository: it names files only through the session's variables.
#include "PennoakCore/Models/ItemDetail.h"
#include "Platform/Iso8601.h"
#include "QuillmarshCore/Unattended/UnattendedFacts.h"

#include <unicode/calendar.h>

#include <string>
#include <string_view>
#include <vector>

namespace Unattended {

// The whole brief; `now` and the calendar only go to the hand-off prompt.
std::string brief(const Pennoak::ItemDetail& detail, const Facts& facts, Date now, const icu::Calendar& calendar);

// The launcher script. Sandboxed, the agent gets exactly the kept, hidden and agent variables and
// those of `names` that are set when the script runs (values travel in the environment, never as
// arguments), and with `login` the person's GitHub token and the build's gh folder. With full access
// it inherits everything and `names` and `login` are not used.
std::string launcher(std::string_view agent, const std::vector<std::string>& names, bool login, bool localSettings,
                     Access access);

// The agent's command line: the settings file, in the sandbox the setting sources, the permission
// mode, and the brief file's contents as one argument.
std::string command(std::string_view agent, bool localSettings, Access access);

// Not empty, an ASCII letter or "_" first, then only ASCII letters, digits and "_": what a script
// may safely put into `eval`.
bool isVariableName(std::string_view text);

}
