#pragma once
// A gate run in a terminal: the harness gates chosen for one run become a plan (`GateRun`), which
// `write` lays out in the session's gates folder (one file per gate command, the builder ports,
// the plan as "run.json", an empty "events.jsonl" and the driver "run.sh"). The terminal gets
// QUILLMARSH_GATES with the path of run.sh and the typed line `sh "$QUILLMARSH_GATES"`; the script
// runs the gates in order inside the worktree, shows each command and its output, stops at the
// first that does not pass, and appends one JSON line when a gate starts and one when it finishes.
// Every value the script holds is single-quoted; the commands stay in their own files.
#include "Platform/Iso8601.h"
#include "Platform/JsonFwd.h"
#include "QuillmarshCore/Harness/Harness.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The gates of one run, in the order they run; a gate's index is its number in the script, its
// file name and the events lines.
struct GateRun {
    struct Planned {
        std::string name;
        std::string command;  // exactly as it runs, the log's key filled in
        bool operator==(const Planned&) const = default;
        static Planned fromJson(const Json::Value& value);
        Json::Value toJson() const;
    };
    std::string id;  // carried by every events line; needs no escaping inside a JSON string
    std::vector<Planned> gates;
    Date startedAt{};

    bool operator==(const GateRun&) const = default;

    // "id", "gates" (objects of "name" and "command") and "startedAt", all required.
    static GateRun fromJson(const Json::Value& value);
    Json::Value toJson() const;
};

namespace GateScript {

inline constexpr std::string_view variable = "QUILLMARSH_GATES";
inline constexpr std::string_view typedLine = "sh \"$QUILLMARSH_GATES\"";
inline constexpr std::string_view folder = "gates";

// The gates folder of a session folder and the files in it.
struct Files {
    std::filesystem::path directory;

    explicit Files(const std::filesystem::path& session) : directory(session / folder) {}

    std::filesystem::path script() const { return directory / "run.sh"; }
    std::filesystem::path events() const { return directory / "events.jsonl"; }
    std::filesystem::path manifest() const { return directory / "run.json"; }
    std::filesystem::path ports() const { return directory / "ports.sh"; }
    std::filesystem::path command(std::size_t index) const {
        return directory / ("gate-" + std::to_string(index) + ".sh");
    }
    bool operator==(const Files&) const = default;
};

// A gate needs the log's key and the terminal has none to give.
class Blocked : public std::runtime_error {
public:
    explicit Blocked(std::string gate);
    std::string gate;
    bool operator==(const Blocked& other) const { return gate == other.gate; }
};

// Letters, one "-", digits; at most 40 characters.
bool isRef(std::string_view text);

// The gate's command for the log `ref`: every "<log>" replaced by the key; nothing when the
// command has one and `ref` is absent or no key.
std::optional<std::string> command(const Harness::Gate& gate, const std::optional<std::string>& ref);

// The plan; throws `Blocked` for the first gate whose command can't be filled in.
GateRun run(const std::vector<Harness::Gate>& gates, const std::optional<std::string>& ref, const std::string& id,
            Date now);

// Lays out the gates folder, run.sh last; throws the file system's error (what was written stays).
void write(const GateRun& run, const Harness& harness, const Files& files,
           const std::optional<std::filesystem::path>& worktree);

// The text of run.sh.
std::string script(const GateRun& run, const Files& files, bool ports,
                   const std::optional<std::filesystem::path>& worktree);

}
