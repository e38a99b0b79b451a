/*
 * Reads unified diff text into FilePatch values by cutting it into lines and feeding each to a
 * Parser. The Parser keeps one open patch: header lines start it or fill in its paths and flags,
 * an "@@" line opens a hunk with expected old and new line counts, and body lines are taken while
 * either count is positive. A new file header closes the open patch, giving it a status and moving
 * it to the result; finished() closes the last one.
 */
#include "PennoakCore/Runs/UnifiedDiff.h"

#include "Platform/Regex.h"

#include <charconv>
#include <limits>
#include <utility>

namespace UnifiedDiff {

namespace {

bool startsWith(std::string_view line, std::string_view prefix) { return line.substr(0, prefix.size()) == prefix; }

// Without leading and trailing spaces and tabs.
std::string_view trimmedBlanks(std::string_view text) {
    // A text of only blanks, or an empty one, gives an empty view.
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string_view withoutPrefix(std::string_view text, std::string_view prefix) {
    return startsWith(text, prefix) ? text.substr(prefix.size()) : text;
}

// The path of a "--- " or "+++ " line: its first piece between tabs (a time stamp follows a tab),
// nothing for /dev/null, without one leading "a/" or "b/".
std::optional<std::string> headerPath(std::string_view rest) {
    std::string_view path = rest;
    // Takes the first non-empty piece between tabs, so leading tabs are skipped; if no piece is
    // non-empty the whole rest is kept. "a/src/m.c", a tab and a stamp give "src/m.c".
    for (std::size_t at = 0; at <= rest.size();) {
        const auto tab = std::min(rest.find('\t', at), rest.size());
        if (tab > at) {
            path = rest.substr(at, tab - at);
            break;
        }
        at = tab + 1;
    }
    if (path == "/dev/null") return std::nullopt;
    if (startsWith(path, "a/") || startsWith(path, "b/")) path.remove_prefix(2);
    return std::string(path);
}

struct HunkRange {
    // Counts default to 1 because a hunk header leaves out ",count" when it is one.
    std::int64_t oldStart = 0, oldCount = 1, newStart = 0, newCount = 1;
};

// ICU's \d takes any decimal digit; digits that are not ASCII or do not fit give `fallback`.
std::int64_t number(std::string_view line, const std::optional<Regex::Pattern::Span>& span, std::int64_t fallback) {
    // An absent group, such as an omitted count, gives `fallback`; from_chars must consume the
    // whole group.
    if (!span) return fallback;
    const char* first = line.data() + span->offset;
    const char* last = first + span->length;
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(first, last, value);
    return error == std::errc() && end == last ? value : fallback;
}

std::optional<HunkRange> hunkRange(std::string_view line) {
    // Compiled once; groups 1 to 4 are old start, old count, new start, new count, so "@@ -3 +4,2
    // @@ f" gives 3, 1, 4, 2.
    static const Regex::Pattern pattern = *Regex::Pattern::compile(R"(^@@ -(\d+)(?:,(\d+))? \+(\d+)(?:,(\d+))? @@)");
    const auto found = pattern.matches(line);
    if (found.empty()) return std::nullopt;
    const auto& groups = found.front().groups;
    return HunkRange{number(line, groups[1], 0), number(line, groups[2], 1), number(line, groups[3], 0),
                     number(line, groups[4], 1)};
}

// Held at the int64 maximum rather than overflowing.
std::int64_t advanced(std::int64_t n) { return n < std::numeric_limits<std::int64_t>::max() ? n + 1 : n; }

class Parser {
public:
    explicit Parser(const std::optional<std::string>& repo) : repo_(repo) {}

    void line(std::string_view line) {
        // A line that is not a body line zeroes both counts and is read as a header instead, so a
        // "diff --git" line ends a hunk whose counts were not used up.
        if ((expectOld_ > 0 || expectNew_ > 0) && current_ && !current_->hunks.empty()) {
            if (body(line)) return;
            expectOld_ = expectNew_ = 0;
        }
        header(line);
    }

    // Callable only on an rvalue, since it moves the result out; it first closes the open patch.
    std::vector<FilePatch> finished() && {
        finish();
        return std::move(result_);
    }

private:
    std::optional<std::string> repo_;
    std::vector<FilePatch> result_;
    std::optional<FilePatch> current_;
    // Cleared by finish() when a patch is moved out.
    bool binary_ = false, renamed_ = false;
    // Running numbers for the next old and new line, and how many old and new lines the hunk
    // header still promises.
    std::int64_t nextOld_ = 0, nextNew_ = 0, expectOld_ = 0, expectNew_ = 0;

    // Needs an open patch with at least one hunk.
    std::vector<Line>& lines() { return current_->hunks.back().lines; }

    void noNewline(std::string_view line) {
        lines().push_back({Line::Kind::noNewline, std::string(trimmedBlanks(line.substr(1)))});
    }

    // A line of the open hunk; false for a line that ends it.
    bool body(std::string_view line) {
        // An empty line counts as a context line with empty text, as for a blank context line
        // whose leading space was dropped.
        const char first = line.empty() ? ' ' : line.front();
        const std::string_view text = line.empty() ? line : line.substr(1);
        switch (first) {
        case ' ':
            lines().push_back({Line::Kind::context, std::string(text), nextOld_, nextNew_});
            nextOld_ = advanced(nextOld_), nextNew_ = advanced(nextNew_);
            // Context uses one line of each side, additions and deletions only their own, so one
            // count may go negative while the other stays positive.
            --expectOld_, --expectNew_;
            return true;
        case '+':
            lines().push_back({Line::Kind::addition, std::string(text), std::nullopt, nextNew_});
            nextNew_ = advanced(nextNew_);
            --expectNew_;
            return true;
        case '-':
            lines().push_back({Line::Kind::deletion, std::string(text), nextOld_, std::nullopt});
            nextOld_ = advanced(nextOld_);
            --expectOld_;
            return true;
        // A remark neither numbers nor counts.
        case '\\': noNewline(line); return true;
        default: return false;
        }
    }

    void finish() {
        if (!current_) return;
        // Binary wins over renamed, renamed over added and deleted; a missing old path means
        // added, a missing new one deleted.
        current_->status = binary_              ? Status::binary
                           : renamed_           ? Status::renamed
                           : !current_->oldPath ? Status::added
                           : !current_->newPath ? Status::deleted
                                                : Status::modified;
        result_.push_back(std::move(*current_));
        current_.reset();
        binary_ = renamed_ = false;
    }

    void begin(std::optional<std::string> oldPath, std::optional<std::string> newPath) {
        // Closes the open patch first, so patches are pushed in order of appearance.
        finish();
        current_ = FilePatch{repo_, std::move(oldPath), std::move(newPath), Status::modified, {}};
    }

    void header(std::string_view line) {
        if (startsWith(line, "diff --git ")) {
            // Splits at the last " b/" and drops one leading "a/": "a/src/m.c b/src/m.c" gives
            // "src/m.c" twice. Without " b/" the patch opens with no paths for "---" and "+++" to
            // fill.
            const std::string_view rest = line.substr(11);
            const auto cut = rest.rfind(" b/");
            if (cut == std::string_view::npos) return begin(std::nullopt, std::nullopt);
            return begin(std::string(withoutPrefix(rest.substr(0, cut), "a/")), std::string(rest.substr(cut + 3)));
        }
        if (startsWith(line, "--- ")) {
            auto path = headerPath(line.substr(4));
            // With no open patch, or one that already has hunks, "---" starts a new patch, as in a
            // diff without git headers; otherwise it sets the old path.
            if (!current_ || !current_->hunks.empty()) return begin(std::move(path), std::nullopt);
            current_->oldPath = std::move(path);
            return;
        }
        if (current_ && startsWith(line, "+++ ")) {
            current_->newPath = headerPath(line.substr(4));
        } else if (current_ && startsWith(line, "new file mode")) {
            // Clearing a path is what later makes finish() choose added or deleted.
            current_->oldPath.reset();
        } else if (current_ && startsWith(line, "deleted file mode")) {
            current_->newPath.reset();
        } else if (current_ && startsWith(line, "rename from ")) {
            // Rename paths are taken as written, with no tab cutting or prefix stripping.
            current_->oldPath = std::string(line.substr(12));
            renamed_ = true;
        } else if (current_ && startsWith(line, "rename to ")) {
            current_->newPath = std::string(line.substr(10));
            renamed_ = true;
        } else if (startsWith(line, "Binary files ") || startsWith(line, "GIT binary patch")) {
            binary_ = true;
        } else if (current_ && startsWith(line, "@@")) {
            // An "@@" line the pattern rejects opens no hunk, so the lines after it reach header
            // handling and are ignored.
            if (auto range = hunkRange(line)) {
                expectOld_ = range->oldCount, expectNew_ = range->newCount;
                nextOld_ = range->oldStart, nextNew_ = range->newStart;
                current_->hunks.push_back({std::string(line), {}});
            }
        } else if (current_ && !current_->hunks.empty() && startsWith(line, "\\")) {
            // A remark after the hunk's counts are used up still joins the last hunk.
            noNewline(line);
        }
    }
};

}

const std::string& FilePatch::path() const {
    // A static empty string, so the returned reference stays valid.
    static const std::string none;
    return newPath ? *newPath : oldPath ? *oldPath : none;
}

std::optional<std::string> FilePatch::renamedFrom() const { return status == Status::renamed ? oldPath : std::nullopt; }

namespace {

std::int64_t countOf(const FilePatch& patch, Line::Kind kind) {
    std::int64_t count = 0;
    for (const auto& hunk : patch.hunks)
        for (const auto& line : hunk.lines) count += line.kind == kind;
    return count;
}

}

std::int64_t FilePatch::additions() const { return countOf(*this, Line::Kind::addition); }
std::int64_t FilePatch::deletions() const { return countOf(*this, Line::Kind::deletion); }

std::int64_t FilePatch::lineCount() const {
    std::int64_t count = 0;
    // Each hunk adds one for its header plus all its lines, no-newline remarks included.
    for (const auto& hunk : hunks) count += 1 + static_cast<std::int64_t>(hunk.lines.size());
    return count;
}

std::string FilePatch::id() const { return repo.value_or("") + "|" + path(); }

// A GCC 12 -O3 false positive: the parser's optional open patch is destroyed only when it holds a built one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
std::vector<FilePatch> parse(std::string_view text, const std::optional<std::string>& repo) {
    Parser parser(repo);
    // Text ending in LF feeds a final empty line, read as context only if the last hunk still
    // expects lines; empty text yields no patches.
    for (std::size_t at = 0;;) {
        const auto feed = text.find('\n', at);
        std::string_view line = text.substr(at, feed == std::string_view::npos ? std::string_view::npos : feed - at);
        // One trailing CR per line is dropped, so CRLF text reads like LF text.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        parser.line(line);
        if (feed == std::string_view::npos) break;
        at = feed + 1;
    }
    return std::move(parser).finished();
}
#pragma GCC diagnostic pop

}
