/*
 * Builds the files that run a set of harness gates in a terminal. command fills "<log>" with a
 * ref, and run turns the chosen gates into a GateRun plan, throwing Blocked at the first gate it
 * can't fill. write clears old gate files and writes each command, the ports file, an empty events
 * file and run.json, then run.sh, whose text comes from script. The shell function in run.sh
 * appends started and finished lines in the shape GateEvent::parse reads.
 */
#include "QuillmarshCore/Gates/GateScript.h"

#include "Platform/FileDescriptor.h"
#include "Platform/Files.h"
#include "Platform/LenientFields.h"
#include "Platform/Text.h"
#include "QuillmarshCore/Agents/TerminalCommand.h"
#include "QuillmarshCore/Gates/GateWorld.h"
#include "Platform/JSONEncoder.h"
#include "Platform/TarnJSON.h"

#include <fcntl.h>

#include <cerrno>
#include <system_error>

namespace fs = std::filesystem;

namespace {

std::string singleQuoted(std::string_view text) { return TerminalCommand::singleQuoted(text); }

// A folder's path as the shell is given it: no trailing "/" (the root stays "/").
std::string folderPath(const fs::path& folder) {
    std::string text = folder.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// The body of run.sh after the head lines; `interrupted` is cleared when each gate starts, so a
// Ctrl-C that a passing gate survived doesn't make a later real failure read as stopped.
std::vector<std::string> body(const GateRun& run, bool ports) {
    // Inside gate, $1 is the index and $2 the name, both passed by the lines script appends after
    // this body. Head, dirty and tree are taken before the gate runs. Outside a git repository
    // head is empty, and parse drops it as too short. The command runs under bash -c, so its own
    // exit doesn't end run.sh, but a non-zero status exits the whole script. `left` counts
    // unfinished gates: a failure at the second of three prints "1 not run".
    return {
        "events=\"$here/events.jsonl\"",
        "run=" + singleQuoted(run.id),
        "GIT_OPTIONAL_LOCKS=0",
        "export GIT_OPTIONAL_LOCKS",
        "if [ -n \"$QUILLMARSH_PATH_PREPEND\" ]; then",
        "  PATH=\"$QUILLMARSH_PATH_PREPEND:$PATH\"",
        "  export PATH",
        "fi",
        "interrupted=false",
        "trap 'interrupted=true' INT TERM",
        "left=" + std::to_string(run.gates.size()),
        "gate() {",
        "  interrupted=false",
        "  head=$(git rev-parse HEAD 2>/dev/null)",
        "  dirty=false",
        "  if [ -n \"$(git status --porcelain 2>/dev/null | head -n 1)\" ]; then dirty=true; fi",
        "  tree=$(" + std::string(GateWorld::fingerprint) + ")",
        "  printf '{\"v\":1,\"run\":\"%s\",\"gate\":%s,\"event\":\"started\",\"head\":\"%s\",\"tree\":\"%s\","
        "\"dirty\":%s,\"at\":%s}\\n' \\",
        "    \"$run\" \"$1\" \"$head\" \"$tree\" \"$dirty\" \"$(date +%s)\" >>\"$events\"",
        "  printf '\\n%s\\n$ ' \"Quillmarsh: gate $2\"",
        "  cat \"$here/gate-$1.sh\"",
        "  printf '\\n'",
        ports ? "  bash -c '. \"$1\" && . \"$2\"' quillmarsh-gate \"$here/ports.sh\" \"$here/gate-$1.sh\""
              : "  bash -c '. \"$1\"' quillmarsh-gate \"$here/gate-$1.sh\"",
        "  status=$?",
        "  stopped=false",
        "  if [ \"$status\" -ne 0 ] && [ \"$interrupted\" = true ]; then stopped=true; fi",
        "  printf '{\"v\":1,\"run\":\"%s\",\"gate\":%s,\"event\":\"finished\",\"status\":%s,\"stopped\":%s,"
        "\"at\":%s}\\n' \\",
        "    \"$run\" \"$1\" \"$status\" \"$stopped\" \"$(date +%s)\" >>\"$events\"",
        "  left=$((left - 1))",
        "  if [ \"$status\" -eq 0 ]; then",
        "    printf '\\n%s\\n' \"Quillmarsh: $2 passed.\"",
        "    return 0",
        "  fi",
        "  if [ \"$stopped\" = true ]; then",
        "    printf '\\n%s\\n' \"Quillmarsh: $2 was stopped.\"",
        "  else",
        "    printf '\\n%s\\n' \"Quillmarsh: $2 failed (exit $status).\"",
        "  fi",
        "  if [ \"$left\" -gt 0 ]; then printf '%s\\n' \"Stopped there: $left not run.\"; fi",
        "  exit \"$status\"",
        "}",
    };
}

// Creates the file empty or cuts it to nothing.
void truncate(const fs::path& path) {
    // O_NOFOLLOW makes the open fail on a symbolic link, and O_TRUNC empties an existing file. Any
    // failure throws with errno attached.
    FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (!file)
        throw fs::filesystem_error("Couldn't empty the file", path, std::error_code(errno, std::generic_category()));
}

}

GateRun::Planned GateRun::Planned::fromJson(const Json::Value& value) {
    JsonFields::requireObject(value, "a planned gate");
    return {Json::required<std::string>(value, "name"), Json::required<std::string>(value, "command")};
}

Json::Value GateRun::Planned::toJson() const { return Json::Value{{"name", name}, {"command", command}}; }

GateRun GateRun::fromJson(const Json::Value& value) {
    JsonFields::requireObject(value, "a gate run");
    GateRun run;
    run.id = Json::required<std::string>(value, "id");
    run.gates = Json::required<std::vector<Planned>>(value, "gates");
    // The lenient date reader gives nothing instead of throwing, so a missing or unreadable
    // startedAt is turned into a DecodeError here.
    auto startedAt = JsonFields::member(value, "startedAt", TarnJSON::date);
    if (!startedAt) throw Json::DecodeError("startedAt", "no value");
    run.startedAt = *startedAt;
    return run;
}

Json::Value GateRun::toJson() const {
    return Json::Value{{"id", id}, {"gates", Json::encode(gates)}, {"startedAt", TarnJSON::encode(startedAt)}};
}

namespace GateScript {

Blocked::Blocked(std::string gate)
    : std::runtime_error("The gate \u201C" + gate +
                         "\u201D has \u201C<log>\u201D in its command, and this terminal isn't working on a log, so "
                         "there is nothing to fill it in with."),
      gate(std::move(gate)) {}

bool isRef(std::string_view text) {
    // "ABC-123" passes, while "-12", "AB-", "AB" and "AB-1-2" fail. Only ASCII letters count.
    if (text.size() > 40) return false;
    size_t dash = text.find('-');
    if (dash == std::string_view::npos || dash == 0 || dash + 1 == text.size()) return false;
    std::string_view letters = text.substr(0, dash), digits = text.substr(dash + 1);
    for (char c : letters)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    for (char c : digits)
        if (c < '0' || c > '9') return false;  // a second "-" fails here too
    return true;
}

std::optional<std::string> command(const Harness::Gate& gate, const std::optional<std::string>& ref) {
    static constexpr std::string_view placeholder = "<log>";
    // A command without "<log>" is returned unchanged, even when ref is absent.
    if (gate.cmd.find(placeholder) == std::string::npos) return gate.cmd;
    if (!ref || !isRef(*ref)) return std::nullopt;
    std::string filled;
    size_t start = 0;
    // Each search runs over the original command, so inserted text is never rescanned. For
    // example, "check <log>; tail <log>" with "QM-12" becomes "check QM-12; tail QM-12".
    for (size_t at = gate.cmd.find(placeholder); at != std::string::npos; at = gate.cmd.find(placeholder, start)) {
        filled.append(gate.cmd, start, at - start).append(*ref);
        start = at + placeholder.size();
    }
    return filled.append(gate.cmd, start);
}

GateRun run(const std::vector<Harness::Gate>& gates, const std::optional<std::string>& ref, const std::string& id,
            Date now) {
    GateRun planned{id, {}, now};
    for (const auto& gate : gates) {
        auto filled = command(gate, ref);
        // The first blocked gate fails the whole plan; no partial plan comes back.
        if (!filled) throw Blocked(gate.name);
        planned.gates.push_back({gate.name, std::move(*filled)});
    }
    return planned;
}

void write(const GateRun& run, const Harness& harness, const Files& files, const std::optional<fs::path>& worktree) {
    fs::create_directories(files.directory);
    std::error_code ignored;
    // Old gate-N.sh files are removed so a shorter plan leaves none of a longer earlier run
    // behind. Listing and removal errors are ignored.
    for (auto it = fs::directory_iterator(files.directory, ignored); !ignored && it != fs::directory_iterator();
         it.increment(ignored)) {
        if (it->path().filename().string().starts_with("gate-")) {
            std::error_code notRemoved;
            fs::remove(it->path(), notRemoved);
        }
    }
    // Commands are written byte for byte, with no line feed added.
    for (size_t i = 0; i < run.gates.size(); ++i) ::Files::writeAtomically(files.command(i), run.gates[i].command);

    // Ports count only when they hold more than spaces. Otherwise a leftover ports.sh is removed,
    // matching the ports flag given to script.
    bool ports = harness.builderPorts && !Text::trimmedSpaces(*harness.builderPorts).empty();
    if (ports)
        ::Files::writeAtomically(files.ports(), *harness.builderPorts + "\n");
    else
        fs::remove(files.ports(), ignored);

    // Truncation puts the events file at size 0, so a LineTail with a saved offset finds it
    // shorter and starts over. run.sh is written after everything it reads.
    truncate(files.events());
    ::Files::writeAtomically(files.manifest(), JSONEncoder::tarn(run.toJson()));
    ::Files::writeAtomically(files.script(), script(run, files, ports, worktree));
}

std::string script(const GateRun& run, const Files& files, bool ports, const std::optional<fs::path>& worktree) {
    std::vector<std::string> lines{
        "#!/bin/sh",
        "# Written by Quillmarsh for one run of this worktree's gates (.pennoak/harness/harness.yaml).",
        "# Each gate's command is in its own file beside this one, as the harness has it.",
        "here=" + singleQuoted(folderPath(files.directory)),
    };
    // Without a worktree the script runs in the terminal's current folder. With one, a failed cd
    // ends it with status 97 before any gate.
    if (worktree) lines.push_back("cd " + singleQuoted(folderPath(*worktree)) + " || exit 97");
    auto rest = body(run, ports);
    lines.insert(lines.end(), rest.begin(), rest.end());
    for (size_t i = 0; i < run.gates.size(); ++i)
        lines.push_back("gate " + std::to_string(i) + " " + singleQuoted(run.gates[i].name));
    // The closing line is printed only for two or more gates. Reaching it means every gate passed,
    // since gate exits the script on the first that doesn't.
    if (run.gates.size() >= 2) lines.push_back("printf '\\n%s\\n' 'Quillmarsh: every gate passed.'");
    return Text::joined(lines, "\n") + "\n";
}

}
