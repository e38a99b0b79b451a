/*
 * Writes and reads back the visible set-up run. `prepare` creates the private run folder and
 * writes the script from `render`, plus a key file when one is needed. `terminal` gives the
 * command and variables that start the script, and the script signals its progress by touching
 * `started` and `finished`, which `hasStarted` and `hasFinished` test. `outcomes` later reads
 * `results.tsv` and the per-step logs into one outcome per step. `sweep` clears leftover key files
 * and old runs, and `shellEnvironment` strips secret-carrying variables from a terminal's
 * environment.
 */
#include "QuillmarshCore/Setup/SetupScript.h"

#include "Platform/Files.h"
#include "Platform/Text.h"
#include "Platform/Uuid.h"
#include "PennoakCore/Client/ServiceKey.h"
#include "QuillmarshCore/Launch/Launch.h"

#include <sys/stat.h>

#include <algorithm>
#include <vector>

namespace SetupScript {
namespace {

using Kind = Wiring::Step::Disposition::Kind;
std::string q(std::string_view word) { return TerminalCommand::quote(word); }

// A run step with no calls gets no lines in the script and so no result row; `outcomes` then
// reports it as not run unless a log exists.
bool isRunStep(const Wiring::Step& step) { return step.disposition.kind == Kind::run && !step.calls.empty(); }

void makePrivateFolder(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    // Set after creation so the folder ends up owner-only whatever the umask; parent folders
    // created on the way keep their default mode.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
}

// The lines of a results file split into fields: empty lines and fields dropped, fields trimmed.
std::vector<std::vector<std::string>> fieldsOf(std::string_view text) {
    std::vector<std::vector<std::string>> rows;
    for (const auto& line : Text::nonEmptyPieces(text, "\n")) {
        std::vector<std::string> fields;
        // Because empty fields are dropped, a missing middle field shifts the later ones left:
        // "a\t\t3" gives the fields "a" and "3".
        for (const auto& field : Text::nonEmptyPieces(line, "\t")) fields.push_back(Text::trimmedSpaces(field));
        rows.push_back(std::move(fields));
    }
    return rows;
}

std::optional<std::int32_t> int32Of(std::string_view text) {
    auto number = Text::wholeNumber(text);
    // A number outside the 32-bit range is treated like text that is not a number.
    if (!number || *number < INT32_MIN || *number > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(*number);
}

void removeQuietly(const std::filesystem::path& path) {
    std::error_code ignored;
    // A missing file or a failed removal is not reported.
    std::filesystem::remove(path, ignored);
}

}

const std::set<std::string, std::less<>>& paneVariables() {
    static const std::set<std::string, std::less<>> names{std::string(scriptVariable), std::string(logsVariable),
                                                          std::string(keyFileVariable)};
    return names;
}

std::filesystem::path runsFolder(const std::filesystem::path& support) { return support / "setup-runs"; }

std::filesystem::path newRun(const std::filesystem::path& support, Date now) {
    // Whole seconds since the clock's epoch, rounded down; the uuid's first 8 characters keep two
    // runs started in the same second apart.
    auto seconds = std::chrono::floor<std::chrono::seconds>(now.time_since_epoch()).count();
    return runsFolder(support) / (std::to_string(seconds) + "-" + Uuid::make().substr(0, 8));
}

Files files(const std::filesystem::path& folder) {
    return {folder / std::string(scriptFileName), folder / "logs", folder / std::string(keyFileName)};
}

Files prepare(const std::vector<Wiring::Step>& steps, const std::filesystem::path& folder,
              const std::optional<SetupSecret>& key) {
    makePrivateFolder(folder);
    makePrivateFolder(folder / "logs");
    // The key file stays empty here and is filled in only when one is written, so `terminal` then
    // sets no key-file variable.
    Files made{folder / std::string(scriptFileName), folder / "logs", std::nullopt};
    ::Files::writeAtomically(made.script, render(steps), 0600);
    // With no key file, the script's key variable stays empty and each keyed step prints
    // `noKeyWords` instead of running.
    if (Wiring::needsKey(steps) && key) {
        auto keyFile = folder / std::string(keyFileName);
        removeQuietly(keyFile);
        ::Files::writeAtomically(keyFile, key->value() + "\n", 0600);
        made.keyFile = keyFile;
    }
    return made;
}

TerminalCommand terminal(const Files& files) {
    TerminalCommand command;
    command.environment[std::string(scriptVariable)] = files.script.string();
    command.environment[std::string(logsVariable)] = files.logs.string();
    if (files.keyFile) command.environment[std::string(keyFileVariable)] = files.keyFile->string();
    // The script path reaches the shell through the variable, so the command line itself holds no
    // path that needs quoting.
    command.line = "sh \"$" + std::string(scriptVariable) + "\"";
    return command;
}

bool hasStarted(const Files& files) { return std::filesystem::exists(files.logs / std::string(startedFileName)); }
bool hasFinished(const Files& files) { return std::filesystem::exists(files.logs / std::string(finishedFileName)); }

void discardKey(const Files& files) {
    if (files.keyFile) removeQuietly(*files.keyFile);
}

void sweep(const std::filesystem::path& support, Date now, double keepFor) {
    std::error_code error;
    std::vector<std::filesystem::path> folders;
    // A missing runs folder or a read error just ends the listing with what was gathered; the
    // folders are collected first, so nothing is removed while the listing is still being read.
    for (std::filesystem::directory_iterator it(runsFolder(support), error), end; !error && it != end;
         it.increment(error))
        folders.push_back(it->path());
    for (const auto& folder : folders) {
        struct stat info;
        // lstat does not follow links, so a symbolic link in the runs folder is skipped, neither
        // followed nor removed.
        if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) continue;
        auto modified = std::chrono::sys_seconds(std::chrono::seconds(info.st_mtim.tv_sec)) +
                        std::chrono::nanoseconds(info.st_mtim.tv_nsec);
        // Every run's key file goes, whatever its age; `modified` was read before this, because
        // removing a file changes the folder's modification time.
        removeQuietly(folder / std::string(keyFileName));
        std::chrono::duration<double> age = now - modified;
        // For example, with keepFor 86400 a folder last changed more than a day before `now` is
        // removed.
        if (age.count() > keepFor) std::filesystem::remove_all(folder, error);
    }
}

std::string shellLine(const Wiring::Call& call) {
    std::vector<std::string> words{"env"};
    // The set sorts the names and drops duplicates, so each `-u` appears once.
    std::set<std::string> unset(call.unset.begin(), call.unset.end());
    for (const auto& name : unset) {
        words.push_back("-u");
        words.push_back(name);
    }
    for (const auto& [name, value] : call.environment) words.push_back(name + "=" + q(value));
    words.push_back(q(call.program));
    for (const auto& argument : call.arguments) words.push_back(q(argument));
    auto command = Text::joined(words, " ");
    // A call that takes no key reads /dev/null, so a tool that asks for input gets end of file
    // instead of waiting on the terminal.
    if (!call.stdin) return command + " </dev/null";
    // The key is put together by the shell's printf and piped to the command, so it is not in the
    // command's argument list; if the key variable is empty, the line prints the no-key words and
    // fails.
    return "if [ -z \"$qm_key\" ]; then echo '" + std::string(Wiring::noKeyForCommand) + "'; false; else printf '%s' " +
           q(call.stdin->prefix) + "\"$qm_key\"" + q(call.stdin->suffix) + " | " + command + "; fi";
}

std::string render(const std::vector<Wiring::Step>& steps) {
    // The EXIT trap touches `finished` however the script ends, and INT, TERM and HUP exit with
    // 130 so that trap still runs; `started` and an empty results file are written before the
    // first step.
    std::vector<std::string> lines = {
        "#!/bin/sh",
        "# Quillmarsh: setting up Pennoak in your coding agents.",
        "logs=\"$QUILLMARSH_SETUP_LOGS\"",
        "results=\"$logs/results.tsv\"",
        "# However this ends (done, an error, Ctrl-C), Quillmarsh is told it ended.",
        "trap ': > \"$logs/finished\"' EXIT",
        "trap 'exit 130' INT TERM HUP",
        ": > \"$logs/started\"",
        ": > \"$results\"",
        "failed=' '",
        "# No setup command needs the key Quillmarsh's terminals carry.",
        "unset PENNOAK_MCP_KEY",
    };
    bool keyed = Wiring::needsKey(steps);
    if (keyed) {
        // The hidden form in two quoted pieces, so the script never holds the key's prefix whole.
        std::string prefix = std::string(Pennoak::keyPrefix) + "_";
        // `qm_redact` reads line by line, keeping a last line that has no newline, and replaces
        // each occurrence of the key with `qm_hidden` using only shell pattern expansion: "x KEY y
        // KEY" comes out with both KEYs hidden.
        lines.insert(lines.end(),
                     {
                         "# Your key is read from a file only Quillmarsh can write, which is then deleted.",
                         "# It stays in this script's own memory; it is never printed, exported or written here.",
                         "unset qm_key",
                         "qm_key=",
                         "if [ -n \"$QUILLMARSH_SETUP_KEYFILE\" ] && [ -f \"$QUILLMARSH_SETUP_KEYFILE\" ]; then",
                         "  IFS= read -r qm_key < \"$QUILLMARSH_SETUP_KEYFILE\"",
                         "  rm -f \"$QUILLMARSH_SETUP_KEYFILE\"",
                         "fi",
                         "# What the command that takes the key prints is shown and kept with the key hidden,",
                         "# by the shell itself (no other program ever sees the key).",
                         "# (Split in two so this script never holds anything that looks like a key.)",
                         "qm_hidden='" + prefix.substr(0, 4) + "''" + prefix.substr(4, 1) + "…'",
                         "qm_redact() {",
                         "  if [ -z \"$qm_key\" ]; then cat; return; fi",
                         "  while IFS= read -r qm_l || [ -n \"$qm_l\" ]; do",
                         "    qm_out=",
                         "    while :; do",
                         "      case \"$qm_l\" in",
                         "        *\"$qm_key\"*) qm_out=\"$qm_out${qm_l%%\"$qm_key\"*}$qm_hidden\"; "
                         "qm_l=\"${qm_l#*\"$qm_key\"}\" ;;",
                         "        *) break ;;",
                         "      esac",
                         "    done",
                         "    printf '%s\\n' \"$qm_out$qm_l\"",
                         "  done",
                         "}",
                     });
    }
    // Only dependencies that are themselves run steps in this script are tested against `failed`;
    // the others put no test in the script.
    std::set<std::string> inScript;
    for (const auto& step : steps)
        if (isRunStep(step)) inScript.insert(step.id);
    for (const auto& step : steps) {
        if (!isRunStep(step)) continue;
        lines.push_back("");
        lines.push_back("qm_id=" + q(step.id));
        lines.push_back("qm_ok=1");
        // `failed` keeps ids between blanks, starting as a single blank, so the pattern matches
        // whole ids only: with failed " a b ", dependency "a" matches and "ab" would not.
        for (const auto& dependency : step.after)
            if (inScript.contains(dependency))
                lines.push_back("case \"$failed\" in *\" " + dependency + " \"*) qm_ok=0 ;; esac");
        lines.push_back("if [ $qm_ok = 1 ]; then");
        lines.push_back("  printf '\\n\\342\\206\\222 %s\\n' " + q(step.title));
        // The log is created before any command runs, so a run stopped during the first command
        // still leaves a log, and `outcomes` reports the step as interrupted.
        lines.push_back("  : > \"$logs/$qm_id.log\"");
        lines.push_back("  qm_status=0");
        lines.push_back("  qm_n=0");
        // Only the key variable is tested here; once it sets a non-zero status, every call in the
        // step is passed over.
        if (std::any_of(step.calls.begin(), step.calls.end(), [](auto& call) { return bool(call.stdin); })) {
            lines.push_back("  if [ -z \"$qm_key\" ]; then");
            lines.push_back("    echo '" + std::string(noKeyWords) + "' | tee -a \"$logs/$qm_id.log\"");
            lines.push_back("    qm_status=1");
            lines.push_back("  fi");
        }
        for (const auto& call : step.calls) {
            lines.push_back("  if [ \"$qm_status\" = 0 ]; then");
            lines.push_back("    qm_n=$((qm_n + 1))");
            lines.push_back("    printf '  $ %s\\n' " + q(call.display()));
            // The status is written inside the braces because after the pipe `$?` would be tee's;
            // standard error is merged so both streams pass through the redaction and into the
            // log.
            lines.push_back("    { " + shellLine(call) + "; echo $? > \"$logs/$qm_id.status\"; } 2>&1 | " +
                            (call.stdin ? "qm_redact | " : "") + "tee -a \"$logs/$qm_id.log\"");
            lines.push_back("    qm_status=$(cat \"$logs/$qm_id.status\")");
            lines.push_back("  fi");
        }
        // A row holds id, status and calls begun: a step whose second of three calls exits with 2
        // writes the id, 2 and 2.
        lines.push_back("  printf '%s\\t%s\\t%s\\n' \"$qm_id\" \"$qm_status\" \"$qm_n\" >> \"$results\"");
        lines.push_back("  [ \"$qm_status\" = 0 ] || failed=\"$failed$qm_id \"");
        lines.push_back("else");
        // "blocked" stands where the status goes, and `results` reads text that is not a number as
        // `Finished::blocked`.
        lines.push_back("  printf '%s\\tblocked\\n' \"$qm_id\" >> \"$results\"");
        lines.push_back("  failed=\"$failed$qm_id \"");
        lines.push_back("fi");
    }
    lines.push_back("");
    // The key is cleared before the closing message, so it does not stay in the shell's memory to
    // the end.
    if (keyed) lines.push_back("qm_key=; unset qm_key");
    lines.push_back("printf '\\nQuillmarsh is checking what changed.\\n'");
    return Text::joined(lines, "\n") + "\n";
}

std::map<std::string, Finished> results(std::string_view text) {
    std::map<std::string, Finished> out;
    for (const auto& fields : fieldsOf(text)) {
        // Rows with fewer than two fields are skipped, and a later row for the same id replaces an
        // earlier one.
        if (fields.size() < 2 || fields[0].empty()) continue;
        auto status = int32Of(fields[1]);
        out.insert_or_assign(fields[0], status ? Finished::exited(*status) : Finished::blocked());
    }
    return out;
}

std::map<std::string, int> commandsRun(std::string_view text) {
    std::map<std::string, int> out;
    for (const auto& fields : fieldsOf(text)) {
        if (fields.size() < 3 || fields[0].empty()) continue;
        // Blocked rows have only two fields and so give no count.
        if (auto count = int32Of(fields[2])) out.insert_or_assign(fields[0], *count);
    }
    return out;
}

Wiring::Outcomes outcomes(const std::vector<Wiring::Step>& steps, const std::filesystem::path& logs,
                          const std::optional<SetupSecret>& key) {
    // A missing or unreadable results file counts as empty, so each run step falls back to its log
    // or to not run.
    auto text = ::Files::read(logs / std::string(resultsFileName), 16 * ::Files::MiB).value_or("");
    auto finished = results(text);
    auto counts = commandsRun(text);
    Wiring::Outcomes out;
    for (const auto& step : steps) {
        switch (step.disposition.kind) {
        case Kind::skip: out[step.id] = Wiring::Outcome::skipped(step.disposition.text); continue;
        case Kind::blocked: out[step.id] = Wiring::Outcome::blocked(step.disposition.text); continue;
        case Kind::run: break;
        }
        auto result = finished.find(step.id);
        auto log = ::Files::read(logs / (step.id + ".log"), 64 * ::Files::MiB);
        // A blocked row means a dependency failed. A status row gives the usual outcome. A log
        // without a row means the run was stopped during this step. No row and no log means the
        // step never started.
        if (result != finished.end() && result->second.kind == Finished::Kind::blocked) {
            out[step.id] = Wiring::Outcome::blocked(std::string(Wiring::dependencyFailed));
        } else if (result != finished.end()) {
            std::optional<int> count;
            if (auto found = counts.find(step.id); found != counts.end()) count = found->second;
            out[step.id] =
                Wiring::outcome(step, result->second.status, Text::repairedUtf8(log.value_or("")), key, count);
        } else if (log) {
            auto shown = Text::repairedUtf8(*log);
            out[step.id] = Wiring::Outcome::failed(std::string(interruptedReason), key ? key->redact(shown) : shown);
        } else {
            out[step.id] = Wiring::Outcome::notRun();
        }
    }
    return out;
}

std::map<std::string, std::string> shellEnvironment(const std::map<std::string, std::string>& environment) {
    std::map<std::string, std::string> out;
    for (const auto& [name, value] : environment)
        if (!Launch::secretVariables().contains(name)) out.emplace(name, value);
    return out;
}

}
