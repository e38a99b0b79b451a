#pragma once
// Where a comment on a run points: a tab of the review screen, an acceptance criterion, a
// decision, an artifact or a range of lines of a changed file. The service stores the place as
// the comment's `ref` text, so `raw` and `parse` are a wire format: "tab:tests", "criterion:C1",
// "decision:d1", "artifact:a1", "line:src/a.c#L3" or "line:src/a.c#L3-9". Parsing is lenient
// about leading zeros and equal range ends and gives nothing for any other text; it never fails.
#include "PennoakCore/Runs/AgentRunReview.h"
#include "PennoakCore/Runs/RunComments.h"
#include "PennoakCore/Runs/RunDetail.h"
#include "PennoakCore/Runs/RunProgress.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace AgentRunReview {

struct CommentRef {
    struct TabPlace {
        Tab tab = Tab::overview;
        bool operator==(const TabPlace&) const = default;
    };
    struct Criterion {
        std::string id;
        bool operator==(const Criterion&) const = default;
    };
    struct Decision {
        std::string id;
        bool operator==(const Decision&) const = default;
    };
    struct Artifact {
        std::string id;
        bool operator==(const Artifact&) const = default;
    };
    // Made by `lineRef` or `parse`: 1 <= start <= end <= lineNumberLimit, and `isLinePath(path)`.
    struct Line {
        std::string path;
        std::int64_t start = 1;
        std::int64_t end = 1;
        bool operator==(const Line&) const = default;
    };

    std::variant<TabPlace, Criterion, Decision, Artifact, Line> place;

    // The most UTF-16 code units a line path may have.
    static constexpr std::size_t linePathLimit = 500;
    // The largest line number: 2^53 - 1, the largest integer a double holds exactly, so the
    // number reads back the same in any JSON reader.
    static constexpr std::int64_t lineNumberLimit = 9'007'199'254'740'991;

    // Nothing for an absent text and for a text of no known form.
    static std::optional<CommentRef> parse(const std::optional<std::string>& raw);
    // A line reference when the path and the lines are valid; an absent end means one line.
    static std::optional<CommentRef> lineRef(std::string path, std::int64_t start,
                                             std::optional<std::int64_t> end = std::nullopt);
    // Not empty, at most `linePathLimit` UTF-16 units, not starting with "/", no control
    // character (U+0000 to U+001F, U+007F, U+2028, U+2029), and no ".." between "/" or "\".
    // Lexical only: whoever opens such a path still keeps it inside the worktree after links.
    static bool isLinePath(std::string_view path);

    std::string raw() const;
    // "src/a.c:3" or "src/a.c:3-9" for a line reference.
    std::optional<std::string> lineLabel() const;
    // The tab the place is on.
    Tab tab() const;

    bool operator==(const CommentRef&) const = default;
};

// The label shown for a comment's stored `ref`: absent without one, the text itself when it does
// not parse or names something the run does not have, else the tab's title and " tab", the
// criterion's id in capitals with its text (from the package, else from the live progress's
// `derived` criteria), "Decision · " and the question, the artifact's file name, or the line label.
std::optional<std::string> refLabel(const std::optional<std::string>& ref, const Pennoak::RunDetail&,
                                    const std::vector<Pennoak::RunProgress::Criterion>& derived);

// The run's comments whose stored `ref` is exactly the reference's raw text.
std::vector<Pennoak::RunComment> comments(const CommentRef&, const Pennoak::RunDetail&);

}

template <>
struct std::hash<AgentRunReview::CommentRef> {
    // The raw text tells references apart exactly as equality does.
    std::size_t operator()(const AgentRunReview::CommentRef& ref) const { return std::hash<std::string>{}(ref.raw()); }
};
