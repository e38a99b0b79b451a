/*
 * Runs the "Work on this" hand-off from pane choice to launch. `route` asks the caller's callbacks
 * whether each agent pane is running and in what phase, then picks a pane to type into, a pane to
 * wait on, or a new start. `write` makes the private folder, creates a new file that never
 * replaces an existing one, and prunes older files by name. `line` turns a file path back into the
 * typed instruction only after checking its folder, name and characters. `plan` and the
 * two-argument `write` prepare and write the launch of a new agent whose brief is that line.
 */
#include "QuillmarshCore/Workbench/AgentHandoff.h"

#include "Platform/Descriptors.h"
#include "Platform/FileDescriptor.h"
#include "Platform/Files.h"
#include "Platform/Json.h"
#include "Platform/Text.h"
#include "Platform/Uuid.h"
#include "QuillmarshCore/Agents/AgentHooks.h"
#include "QuillmarshCore/Workbench/PanelSession.h"
#include "QuillmarshCore/Runs/Review.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <vector>

namespace AgentHandoff {
namespace {

namespace fs = std::filesystem;

// Callers pass `errno` straight after the failing call, so the thrown error carries both the path
// and the system's reason.
[[noreturn]] void fail(const std::string& what, const fs::path& path, int error) {
    throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

// The folder and every missing folder above it made 0700, the folder itself narrowed to 0700.
void makePrivateFolder(const fs::path& path) {
    // Walks upward collecting each path that `stat` cannot see, stopping at the first existing one
    // or at the root, where `parent_path` returns itself. For "a/b/c" with only "a" present,
    // `missing` is {"a/b/c", "a/b"}.
    std::vector<fs::path> missing;
    for (auto at = path; !at.empty(); at = at.parent_path()) {
        struct stat facts {};
        if (::stat(at.c_str(), &facts) == 0) break;
        missing.push_back(at);
        if (at == at.parent_path()) break;
    }
    // Creates from the top down so each parent exists before its child. `EEXIST` is accepted in
    // case the folder appeared in the meantime.
    for (auto at = missing.rbegin(); at != missing.rend(); ++at)
        if (::mkdir(at->c_str(), 0700) != 0 && errno != EEXIST) fail("Couldn't create the hand-off folder", *at, errno);
    // `chmod` is not masked by the umask, so the folder ends exactly 0700 even when it already
    // existed. Parents keep whatever `mkdir` gave them.
    if (::chmod(path.c_str(), 0700) != 0) fail("Couldn't make the hand-off folder private", path, errno);
}

// Lexically normal, without a trailing separator.
fs::path standardized(const fs::path& path) {
    auto normal = path.lexically_normal();
    // A trailing separator leaves an empty filename, so "x/handoff/" becomes "x/handoff". This
    // lets `line` compare folders however the caller spelled them.
    return normal.has_filename() || !normal.has_parent_path() ? normal : normal.parent_path();
}

// ASCII passes only for letters, digits and the characters " '+,-./@_". Non-ASCII passes only for
// Unicode letters, marks and decimal digits. A negative scalar fails. `safe` holds the verdict,
// which the callback also returns.
bool isSafeInLine(std::string_view path) {
    bool safe = true;
    Text::forEachScalar(path, [&](std::size_t, std::size_t, std::int32_t scalar) {
        if (scalar < 0) {
            safe = false;
        } else if (scalar < 0x80) {
            char c = char(scalar);
            safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   std::string_view(" '+,-./@_").find(c) != std::string_view::npos;
        } else {
            safe = (U_GET_GC_MASK(scalar) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_ND_MASK)) != 0;
        }
        return safe;
    });
    return safe;
}

}

std::string_view message(Wait wait) {
    switch (wait) {
    case Wait::starting: return "The agent is still starting. Try again once it's ready.";
    case Wait::permission: return "The agent is waiting for your yes or no in its terminal. Answer it, then try again.";
    case Wait::question: return "The agent asked you something in its terminal. Answer it, then try again.";
    case Wait::unreported: return "An agent is running here but isn't reporting its state.";
    case Wait::unattended: return "An unattended build is running here; Work on this won't type into it.";
    }
    // Reached only for a value outside the enumeration.
    return "";
}

// Every other wait returns false.
bool canStartAnother(Wait wait) { return wait == Wait::unreported; }

Route route(const Workspace& in, const IsRunning& isRunning, const PhaseOf& phase) {
    std::vector<const Pane*> candidates;
    for (const auto& pane : in.panes)
        if (PanelSession::agentKinds().contains(pane.kind)) candidates.push_back(&pane);
    // Moves the selected pane to the front and keeps the rest in workspace order: with A, B, C and
    // B selected, the order is B, A, C.
    std::stable_partition(candidates.begin(), candidates.end(),
                          [&](const Pane* pane) { return in.selectedPane && pane->id == *in.selectedPane; });

    std::optional<Route> firstWait;
    for (const auto* pane : candidates) {
        if (!isRunning(pane->id)) continue;
        auto state = phase(pane->id);
        using Case = AgentState::Phase::Case;
        // An ended agent is passed over as if it were not running.
        if (state && state->kind == Case::ended) continue;
        std::optional<Wait> wait;
        // An unattended pane always waits, whatever its phase. Any phase not matched below,
        // including waiting on the person for another reason, leaves `wait` empty.
        if (pane->kind == Pane::Kind::unattended)
            wait = Wait::unattended;
        else if (!state)
            wait = Wait::unreported;
        else if (state->kind == Case::starting)
            wait = Wait::starting;
        else if (state->kind == Case::waitingOnPerson && state->reason == AgentEvent::WaitReason::permission)
            wait = Wait::permission;
        else if (state->kind == Case::waitingOnPerson && state->reason == AgentEvent::WaitReason::question)
            wait = Wait::question;
        if (!wait) return Route::handOff(pane->id);
        // Only the first wait is kept, and the scan goes on. If B waits for permission and A comes
        // later and is free, A still gets the hand-off.
        if (!firstWait) firstWait = Route::waiting(pane->id, *wait);
    }
    return firstWait.value_or(Route::start());
}

fs::path folder(const fs::path& in) { return in / "handoff"; }

fs::path write(std::string_view text, const fs::path& handoffFolder, std::string_view id, Date now) {
    auto uuid = Uuid::lowercased(id);
    // The id is checked before the disk is touched, so a bad id creates nothing.
    if (!uuid) throw std::invalid_argument("The hand-off id " + std::string(id) + " is not a UUID.");
    makePrivateFolder(handoffFolder);
    auto file = handoffFolder / (std::to_string(now.time_since_epoch().count()) + "-" + uuid->substr(0, 8) + ".md");
    {
        // `O_EXCL` makes a name clash fail with `EEXIST` rather than overwrite. `O_NOFOLLOW`
        // refuses a symbolic link as the file itself, and 0600 keeps the file to its owner.
        FileDescriptor out(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!out) fail("Couldn't create the hand-off file", file, errno);
        try {
            if (!Descriptors::writeAll(out.get(), text)) fail("Couldn't write the hand-off file", file, errno);
            if (!out.close()) fail("Couldn't write the hand-off file", file, errno);
        } catch (...) {
            std::error_code ignored;
            fs::remove(file, ignored);
            throw;
        }
    }
    // The new file is passed as `besides`, so pruning never removes it, whatever its name sorts
    // as.
    prune(handoffFolder, kept, file);
    return file;
}

void prune(const fs::path& in, std::size_t keeping, const fs::path& besides) {
    std::error_code error;
    std::vector<std::string> names;
    // A listing error ends the loop. Every ".md" name is collected, context name or not.
    for (fs::directory_iterator entries(in, error), end; !error && entries != end; entries.increment(error)) {
        auto name = entries->path().filename().string();
        if (name.ends_with(".md")) names.push_back(std::move(name));
    }
    // A failed listing removes nothing.
    if (error || names.size() <= keeping) return;
    std::sort(names.begin(), names.end());
    auto keep = besides.filename().string();
    // Ascending name order puts the oldest first. With 22 files and 20 kept, the first two go; if
    // one of them is `besides`, only one goes and 21 remain. Removal errors are ignored.
    for (std::size_t i = 0; i < names.size() - keeping; ++i)
        if (names[i] != keep) fs::remove(in / names[i], error);
}

bool isContextName(std::string_view name) {
    auto dash = name.find('-');
    // Exactly one dash: "12-3fa85f64.md" passes, but "1-2-3fa85f64.md" fails.
    if (dash == std::string_view::npos || name.find('-', dash + 1) != std::string_view::npos) return false;
    auto stamp = name.substr(0, dash), rest = name.substr(dash + 1);
    if (!rest.ends_with(".md")) return false;
    auto id = rest.substr(0, rest.size() - 3);
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    return stamp.size() >= 1 && stamp.size() <= 16 && std::all_of(stamp.begin(), stamp.end(), isDigit) &&
           id.size() == 8 &&
           std::all_of(id.begin(), id.end(), [&](char c) { return isDigit(c) || (c >= 'a' && c <= 'f'); });
}

std::optional<std::string> line(const fs::path& naming, const fs::path& in) {
    auto file = standardized(naming);
    // Both sides are compared lexically, with no symbolic links resolved.
    if (file.parent_path() != standardized(folder(in))) return std::nullopt;
    if (!isContextName(file.filename().string())) return std::nullopt;
    auto path = file.string();
    // The whole path is checked, not just the name, because it is quoted and typed into a
    // terminal.
    if (!isSafeInLine(path)) return std::nullopt;
    return "Read \"" + path + "\" and do what it asks: the person handed you something to work on from Quillmarsh.";
}

LaunchPlan plan(const std::optional<std::string>& line, const fs::path& directory, const fs::path& sessionDirectory,
                std::map<std::string, std::string> environment, const std::string& agent,
                const std::optional<std::string>& agentSession) {
    LaunchPlan plan;
    plan.directory = directory;
    plan.briefFile = sessionDirectory / "brief.md";
    plan.eventsFile = sessionDirectory / std::string(AgentHooks::eventsFileName);
    // The hand-off's own variables are set after the inherited ones, so they override any
    // inherited value.
    plan.environment = Review::inherited(std::move(environment));
    plan.environment["PENNOAK_BRIEF"] = plan.briefFile.string();
    plan.environment[std::string(AgentHooks::eventsVariable)] = plan.eventsFile.string();
    plan.environment[std::string(Review::roleVariable)] = std::string(role);
    // The hook file is chosen only once the environment holds the brief, events and role entries.
    plan.settingsFile = AgentHooks::hookFile(agent, sessionDirectory, plan.environment);
    plan.agentSession = Launch::taken(agentSession, agent);
    // The brief is the line plus a newline, or empty when there is no line.
    plan.brief = line ? *line + "\n" : "";
    plan.command = Launch::command(agent, plan.environment.contains("QUILLMARSH_PATH_PREPEND"), line.has_value(),
                                   plan.agentSession);
    return plan;
}

std::string settings(const fs::path& readable) {
    // Holds the hook table plus one additional readable directory.
    return Json::pretty(
        Json::Value{{"hooks", AgentHooks::hooks()},
                    {"permissions", {{"additionalDirectories", Json::Value::array({readable.string()})}}}});
}

void write(const LaunchPlan& plan, const fs::path& readable) {
    Launch::write(plan);
    // Only a settings file with Claude Code's settings name is rewritten. Any other plan writes
    // nothing more after `Launch::write`.
    if (plan.settingsFile && plan.settingsFile->filename() == AgentHooks::settingsFileName)
        Files::writeAtomically(*plan.settingsFile, settings(readable));
}

}
