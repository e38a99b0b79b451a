#pragma once
// Review comments a person leaves on lines of a worktree's files, the file that keeps them, where
// their lines are in the texts as they read now, and the brief that hands them to an agent.
//
// A comment quotes the lines it was made on and the commit the worktree was on, so the lines can be
// found again after the file changed (`CodeCommentLines`). `CodeCommentStore` reads and writes the
// whole list as "comments.json" in a folder the caller names: pretty-printed JSON with sorted keys,
// written owner-only through an exclusive temporary file that is renamed over the old file. A
// damaged file reads as nothing and stays on disk: the caller moves it aside (`Files::moveAside`)
// before it saves over it. Only the store, `head` and `places` touch the disk or git; they block.
#include "Platform/Iso8601.h"
#include "Platform/JsonFwd.h"
#include "PennoakCore/Runs/AgentRunCommentRef.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

struct CodeComment {
    struct Delivery {
        struct Sent {
            Date at;
            bool operator==(const Sent&) const = default;
        };
        struct Posted {
            std::string id;  // what it was posted under
            bool operator==(const Posted&) const = default;
        };
        struct Unsent {
            bool operator==(const Unsent&) const = default;
        };
        std::variant<Sent, Posted, Unsent> value = Unsent{};

        static Delivery sent(Date at) { return {Sent{at}}; }
        static Delivery posted(std::string id) { return {Posted{std::move(id)}}; }
        static Delivery unsent() { return {Unsent{}}; }
        bool operator==(const Delivery&) const = default;
    };

    std::string id;        // a UUID text in upper case
    std::string path;      // as the Code tab showed it
    std::string repoPath;  // relative to the repository's top folder; what places and briefs use
    std::int64_t startLine = 1;  // counted from 1
    std::int64_t endLine = 1;    // inclusive, never below `startLine`
    std::string body;
    std::optional<std::string> commit;  // the worktree's HEAD when the comment was made
    std::string lines;  // the lines as they read then, joined with line feeds; empty when unknown
    Date createdAt;
    Delivery delivery;

    // The smaller line becomes `startLine`; no `repoPath` means `path`.
    CodeComment(std::string id, std::string path, std::optional<std::string> repoPath, std::int64_t startLine,
                std::int64_t endLine, std::string body, std::optional<std::string> commit, std::string lines,
                Date createdAt, Delivery delivery = Delivery::unsent());

    // "line 4", or "lines 4–9" with an en dash.
    static std::string linesWords(std::int64_t start, std::int64_t end);
    std::string linesWords() const { return linesWords(startLine, endLine); }
    // "main.c:7", or "main.c:10-12" for a range.
    std::string label() const;
    // The run comment's line reference, when `repoPath` and the lines make a valid one.
    std::optional<AgentRunReview::CommentRef> ref() const;
    bool isUnsent() const { return std::holds_alternative<Delivery::Unsent>(delivery.value); }

    // Throws Json::DecodeError when a key needed is missing or any key holds a value of another kind.
    static CodeComment fromJson(const Json::Value& value);
    Json::Value toJson() const;

    bool operator==(const CodeComment&) const = default;
};

namespace CodeCommentStore {

inline constexpr std::string_view fileName = "comments.json";

std::filesystem::path file(const std::filesystem::path& folder);

// The folder's comments: empty when there is no file or it cannot be read, nothing when it is
// damaged (not JSON, not an object, or any comment unreadable) or larger than 64 MiB. Never
// changes the file; it first removes what saves killed before their rename left beside it
// (`Files::sweepTemporaries`).
std::optional<std::vector<CodeComment>> load(const std::filesystem::path& folder);

// Replaces the folder's file with `comments`, making the folder (owner-only) when it is missing.
// Throws std::system_error; the old file is then untouched and no temporary file is left.
void save(const std::vector<CodeComment>& comments, const std::filesystem::path& folder);

}

namespace CodeCommentLines {

// Where a comment's quoted lines are in the text as it reads now.
struct Place {
    struct Moved {
        std::int64_t start = 1, end = 1;
        bool operator==(const Moved&) const = default;
    };
    struct Current {
        bool operator==(const Current&) const = default;
    };
    struct Outdated {
        bool operator==(const Outdated&) const = default;
    };
    std::variant<Moved, Current, Outdated> value;

    static Place moved(std::int64_t start, std::int64_t end) { return {Moved{start, end}}; }
    static Place current() { return {Current{}}; }
    static Place outdated() { return {Outdated{}}; }
    bool isOutdated() const { return std::holds_alternative<Outdated>(value); }
    bool operator==(const Place&) const = default;
};

// Lines `start` to `end` (from 1, inclusive) of `text` joined with line feeds; nothing for a range
// that is empty, starts below 1 or runs past the text. Carriage returns count as line ends.
std::optional<std::string> lines(std::string_view text, std::int64_t start, std::int64_t end);

// The commit id of the folder's HEAD; nothing outside git, without commits, or for an odd answer.
std::optional<std::string> head(const std::filesystem::path& folder);

// `current` when the quote still stands at the comment's lines; `moved` when it stands exactly once
// elsewhere; `outdated` when there is no text, the quote does not fit the range, is blank, or
// stands nowhere or more than once.
Place place(const CodeComment& comment, const std::optional<std::string>& text);
bool isOutdated(const CodeComment& comment, const std::optional<std::string>& now);

// Each comment's place by id, against `texts` (by repository path: what an editor holds that the
// disk may not) or else the file under `root`. Each path is read once. Only a regular file of at
// most `CodeChanges::sizeLimit` bytes inside `root` is read: a path that is no line path, leads out
// of `root` through a link, or names a pipe or a device leaves its comments `outdated`.
std::map<std::string, Place> places(const std::vector<CodeComment>& comments, const std::filesystem::path& root,
                                    const std::map<std::string, std::string>& texts);
std::set<std::string> outdated(const std::vector<CodeComment>& comments, const std::filesystem::path& root,
                               const std::map<std::string, std::string>& texts);

}

// The brief that hands review comments to an agent: what to do, then each comment with its file,
// commit, place, quoted lines and body. Pure.
struct CodeCommentReview {
    struct Item {
        CodeComment comment;
        std::filesystem::path file;  // where the comment's file is on this computer
        bool outdated = false;
        std::optional<std::pair<std::int64_t, std::int64_t>> movedTo;
        bool operator==(const Item&) const = default;
    };

    std::vector<Item> items;  // in the brief's order
    std::optional<std::string> branch;
    std::optional<std::string> log;

    // The whole brief, ending with one line feed.
    std::string markdown() const;

    bool operator==(const CodeCommentReview&) const = default;
};
