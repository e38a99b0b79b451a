#pragma once
// Text search over a worktree, through ripgrep (a genuine one found on this machine) or git grep.
// The query always follows "-e" and the options end with "--", so a query is never read as an
// option. The engine's output is cut into line records while it runs, and the records become
// files of hits: UTF-16 columns, previews that never cut a character, highlights, and a cap on the
// number of matches that stops the engine once reached. `CodeSearch::run` blocks its caller; a
// `CodeSearchCancel` lets another thread stop it. Every end of a run is one `CodeSearchOutcome`.
#include "Platform/EnumWords.h"
#include "Platform/Regex.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace Process {
class Child;
}

struct CodeSearchQuery {
    std::string text;  // exactly as typed, never trimmed
    bool regex = false;
    bool matchCase = false;
    bool isEmpty() const { return text.empty(); }
    bool operator==(const CodeSearchQuery&) const = default;
};

// A half-open range lower ..< upper.
struct CodeSearchRange {
    std::int64_t lower = 0;
    std::int64_t upper = 0;
    bool operator==(const CodeSearchRange&) const = default;
};

// One matching line as the result list shows it; positions in UTF-16 units.
struct CodeSearchHit {
    std::int64_t line = 0;
    std::int64_t column = 1;  // of the first match, from 1; 1 when nothing is known
    std::int64_t length = 0;  // of the first match; 0 when nothing is known
    std::string preview;      // at most `previewLength` units of the line, "…" where cut
    std::vector<CodeSearchRange> highlights;  // inside `preview`
    std::int64_t count = 1;   // matches this line adds to the total
    std::int64_t id() const { return line; }
    bool operator==(const CodeSearchHit&) const = default;
};

struct CodeSearchFile {
    std::string path;  // relative to the search root
    std::vector<CodeSearchHit> hits;
    const std::string& id() const { return path; }
    std::int64_t matches() const;
    std::string name() const;
    std::string folder() const;
    bool operator==(const CodeSearchFile&) const = default;
};

namespace CodeSearch {

struct Engine {
    enum class Kind { gitGrep, ripgrep };
    std::optional<std::filesystem::path> ripgrep;  // the rg to run; none for git grep

    static Engine gitGrep() { return {}; }
    static Engine ripgrepAt(std::filesystem::path program) { return {std::move(program)}; }
    Kind kind() const { return ripgrep ? Kind::ripgrep : Kind::gitGrep; }

    using Environment = std::map<std::string, std::string>;
    using IsExecutable = std::function<bool(const std::string& path)>;
    using Version = std::function<std::optional<std::string>(const std::filesystem::path& program)>;
    // The first genuine ripgrep on PATH or in the usual install folders; git grep when none.
    // Never fails.
    static Engine locate(const Environment& environment, const IsExecutable& isExecutable = {},
                         const Version& version = {});
    // This process's engine, located once and kept.
    static Engine found();

    bool operator==(const Engine&) const = default;
};

}

template <>
struct EnumWords<CodeSearch::Engine::Kind> {
    static constexpr std::pair<CodeSearch::Engine::Kind, std::string_view> cases[] = {
        {CodeSearch::Engine::Kind::gitGrep, "gitGrep"},
        {CodeSearch::Engine::Kind::ripgrep, "ripgrep"},
    };
};

struct CodeSearchResult {
    CodeSearchQuery query;
    std::vector<CodeSearchFile> files;  // in the order the engine first reported each
    bool capped = false;
    CodeSearch::Engine::Kind engine = CodeSearch::Engine::Kind::gitGrep;
    // The engine ended badly (a crash, a kill, unreadable files) after finding some files: they
    // are kept, and `message` says that some may be missing.
    bool partial = false;
    std::string message;
    std::int64_t matches() const;
    bool operator==(const CodeSearchResult&) const = default;
};

struct CodeSearchOutcome {
    struct Results {
        CodeSearchResult result;
        bool operator==(const Results&) const = default;
    };
    struct Failed {
        std::string message;
        bool operator==(const Failed&) const = default;
    };
    struct NotRepository {
        bool operator==(const NotRepository&) const = default;
    };
    struct Cancelled {
        bool operator==(const Cancelled&) const = default;
    };
    std::variant<Results, Failed, NotRepository, Cancelled> value;

    static CodeSearchOutcome results(CodeSearchResult result) { return {Results{std::move(result)}}; }
    static CodeSearchOutcome failed(std::string message) { return {Failed{std::move(message)}}; }
    static CodeSearchOutcome notRepository() { return {NotRepository{}}; }
    static CodeSearchOutcome cancelled() { return {Cancelled{}}; }
    bool operator==(const CodeSearchOutcome&) const = default;
};

// Shared between the searching thread and one that may cancel. Once cancelled, it stays so.
class CodeSearchCancel {
public:
    bool isCancelled() const;
    // Marks the token and ends the engine that runs, if any.
    void cancel();

private:
    friend struct CodeSearchCancelAccess;
    mutable std::mutex lock_;
    std::shared_ptr<Process::Child> process_;
    bool cancelled_ = false;
};

namespace CodeSearch {

inline constexpr std::int64_t cap = 1000;            // matches, not lines
inline constexpr std::int64_t previewLength = 160;   // UTF-16 units

// One matching line, as either engine or the in-memory search reports it.
struct Record {
    std::string path;
    std::int64_t line = 0;
    std::string text;  // may still end in a line break
    std::optional<std::vector<CodeSearchRange>> byteRanges;  // ripgrep's matches, bytes into `text`
    std::optional<std::int64_t> firstByteColumn;             // git grep's first match, from 1
    bool operator==(const Record&) const = default;
};

// ---- engines and their command lines ----

// The first non-empty line of `program --version`; none when it cannot start, prints nothing or
// does not end within `timeout` seconds (it is then killed).
std::optional<std::string> version(const std::filesystem::path& program, double timeout);
std::vector<std::string> gitGrepArguments(const CodeSearchQuery& query, bool pcre);
std::vector<std::string> ripgrepArguments(const CodeSearchQuery& query);

// ---- running ----

// Searches the worktree folder `in`; never throws. A text holding a line feed fails before any
// engine starts.
CodeSearchOutcome run(const CodeSearchQuery& query, const std::filesystem::path& in, const Engine& engine,
                      std::int64_t cap, CodeSearchCancel& cancel);
// An engine's error text as shown: without a leading "fatal: ", "error: " or "rg: ", capitalised.
std::string plain(std::string_view message);

// ---- output records ----

enum class Parser { gitGrep, ripgrep };
// The records that `buffer` completes, their bytes taken off its front; with `atEnd` a last
// record without its final line feed counts too.
std::vector<Record> records(Parser parser, std::string& buffer, bool atEnd);
std::vector<Record> gitGrepRecords(std::string& buffer, bool atEnd);
std::vector<Record> ripgrepRecords(std::string& buffer, bool atEnd);
// One line of ripgrep's JSON output; none unless it is a readable "match" event.
std::optional<Record> ripgrepRecord(std::string_view line);

// ---- hits ----

// (location, length) in UTF-16 units.
struct Span {
    std::int64_t location = 0;
    std::int64_t length = 0;
    bool operator==(const Span&) const = default;
};
struct Preview {
    std::string text;
    std::int64_t shift = 0;  // a line offset x stands at x + shift in the preview
    Span window;             // the part of the line shown
    bool operator==(const Preview&) const = default;
};

// The query compiled for highlights (ICU syntax); none for a literal query or one that does not compile.
std::optional<Regex::Pattern> pattern(const CodeSearchQuery& query);
CodeSearchHit hit(const Record& record, const CodeSearchQuery& query, const std::optional<Regex::Pattern>& pattern);
std::vector<Span> matches(std::string_view line, const CodeSearchQuery& query,
                          const std::optional<Regex::Pattern>& pattern);
Preview preview(std::string_view line, std::int64_t first);
std::optional<std::int64_t> utf16Offset(std::int64_t byte, std::string_view text);

// Groups hits by file until the cap on matches is reached.
class Collector {
public:
    Collector(CodeSearchQuery query, std::int64_t cap);
    void add(const Record& record);
    bool stopped() const { return stopped_; }
    bool capped() const { return capped_; }
    const std::vector<CodeSearchFile>& files() const { return files_; }
    std::vector<CodeSearchFile> takeFiles() { return std::move(files_); }

private:
    CodeSearchQuery query_;
    std::int64_t cap_;
    std::vector<CodeSearchFile> files_;
    std::map<std::string, std::size_t> index_;
    std::size_t last_ = SIZE_MAX;  // the file the last hit went to
    std::int64_t total_ = 0;
    bool capped_ = false;
    bool stopped_ = false;
    std::optional<Regex::Pattern> pattern_;
};

CodeSearchResult collect(const std::vector<Record>& records, const CodeSearchQuery& query, std::int64_t cap,
                         Engine::Kind engine);
// The records git grep would give for one file's text.
std::vector<Record> records(std::string_view in, const std::string& path, const CodeSearchQuery& query);
// Where line `line` of `from` stands in `onto`; none when it cannot be told.
std::optional<std::int64_t> line(std::int64_t line, std::string_view from, std::string_view onto);

}
