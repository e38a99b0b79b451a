#pragma once
// Unified diffs as git writes them, read into one patch per file with its paths, change status and
// hunks, each line tagged and numbered on the old and the new side. Any text parses: what is not
// recognised is skipped, nothing is rejected. Paths are kept as git wrote them, so a name git
// quotes (non-ASCII, control characters) stays in its quotes.
#include "Platform/EnumWords.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace UnifiedDiff {

enum class Status { modified, added, deleted, renamed, binary };

}

template <>
struct EnumWords<UnifiedDiff::Status> {
    using Status = UnifiedDiff::Status;
    static constexpr std::pair<Status, std::string_view> cases[] = {{Status::modified, "modified"},
                                                                    {Status::added, "added"},
                                                                    {Status::deleted, "deleted"},
                                                                    {Status::renamed, "renamed"},
                                                                    {Status::binary, "binary"}};
};

namespace UnifiedDiff {

struct Line {
    enum class Kind { context, addition, deletion, noNewline };

    Kind kind = Kind::context;
    std::string text;  // without the marker character; a no-newline marker's remark, trimmed
    std::optional<std::int64_t> oldNumber = std::nullopt;  // context and deletion lines
    std::optional<std::int64_t> newNumber = std::nullopt;  // context and addition lines

    bool operator==(const Line&) const = default;
};

struct Hunk {
    std::string header;  // the whole "@@ ... @@" line, with any text after it
    std::vector<Line> lines;

    bool operator==(const Hunk&) const = default;
};

struct FilePatch {
    std::optional<std::string> repo = std::nullopt;
    std::optional<std::string> oldPath = std::nullopt;  // absent for a created file
    std::optional<std::string> newPath = std::nullopt;  // absent for a deleted file
    Status status = Status::modified;
    std::vector<Hunk> hunks;  // none for binary files, pure renames and mode changes

    const std::string& path() const;  // the new path, else the old one, else ""
    std::optional<std::string> renamedFrom() const;
    std::int64_t additions() const;
    std::int64_t deletions() const;
    std::int64_t lineCount() const;  // lines of all hunks, each header counting as one
    std::string id() const;          // repo (or "") "|" path

    bool operator==(const FilePatch&) const = default;
};

// The file patches of `text` in order of appearance, each carrying `repo`.
std::vector<FilePatch> parse(std::string_view text, const std::optional<std::string>& repo = std::nullopt);

}
