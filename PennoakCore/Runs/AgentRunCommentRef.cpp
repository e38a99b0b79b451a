/*
 * Turns the place a run comment points at into its stored text and back, checks the paths of line
 * references, labels stored references for display, and finds a run's comments on a place. `parse`
 * splits on the "line:" prefix or the first colon; line text goes through `parseLine`, which reads
 * the numbers after the last "#L" and leaves every range and path check to `lineRef`. `raw` writes
 * the same forms, and `comments` matches stored text against `raw`, so the two must stay inverse.
 */
#include "PennoakCore/Runs/AgentRunCommentRef.h"

#include "PennoakCore/Runs/AgentRunRepos.h"
#include "Platform/Text.h"

#include <algorithm>
#include <charconv>

using namespace Pennoak;

namespace AgentRunReview {

namespace {

constexpr std::string_view linePrefix = "line:";
constexpr std::string_view lineMark = "#L";

// C0 controls, DEL and the Unicode line and paragraph separators are refused; a scalar of -1 is
// not.
bool isRefused(int32_t scalar) {
    return (scalar >= 0 && scalar <= 0x1F) || scalar == 0x7F || scalar == 0x2028 || scalar == 0x2029;
}

// A run of ASCII digits as a number; nothing for any other text or past 64 bits.
std::optional<std::int64_t> lineNumber(std::string_view digits) {
    // The digit check comes first because `from_chars` would accept a leading minus and would stop
    // quietly at a trailing letter, so "-3" and "3a" are rejected here; values past INT64_MAX fail
    // in `from_chars` with an error.
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

std::optional<CommentRef> parseLine(std::string_view text) {
    std::size_t scalars = 0;
    // The callback stops the walk once three scalars are counted, so long texts are not scanned;
    // fewer than three is rejected outright.
    Text::forEachScalar(text, [&](std::size_t, std::size_t, int32_t) { return ++scalars < 3; });
    if (scalars < 3) return std::nullopt;
    // The last mark, so that a path may hold one itself.
    auto mark = text.rfind(lineMark);
    if (mark == std::string_view::npos) return std::nullopt;
    // "3-9" gives two pieces and "3-9-12" three, which is refused; "3" gives one.
    auto pieces = Text::allPieces(text.substr(mark + lineMark.size()), '-');
    if (pieces.size() > 2) return std::nullopt;
    auto start = lineNumber(pieces[0]);
    std::optional<std::int64_t> end = start;
    if (pieces.size() == 2) end = lineNumber(pieces[1]);
    if (!start || !end) return std::nullopt;
    return CommentRef::lineRef(std::string(text.substr(0, mark)), *start, *end);
}

}

std::optional<CommentRef> CommentRef::parse(const std::optional<std::string>& raw) {
    if (!raw) return std::nullopt;
    std::string_view text = *raw;
    // The "line:" prefix is tested before the colon split because a line path may itself hold
    // colons.
    if (text.starts_with(linePrefix)) return parseLine(text.substr(linePrefix.size()));
    auto colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    auto kind = text.substr(0, colon);
    // Only the first colon splits, so "criterion:a:b" gives the id "a:b".
    std::string value(text.substr(colon + 1));
    if (value.empty()) return std::nullopt;
    if (kind == "tab") {
        auto tab = fromRawValue<Tab>(value);
        if (!tab) return std::nullopt;
        return CommentRef{TabPlace{*tab}};
    }
    if (kind == "criterion") return CommentRef{Criterion{std::move(value)}};
    if (kind == "decision") return CommentRef{Decision{std::move(value)}};
    if (kind == "artifact") return CommentRef{Artifact{std::move(value)}};
    return std::nullopt;
}

std::optional<CommentRef> CommentRef::lineRef(std::string path, std::int64_t start, std::optional<std::int64_t> end) {
    auto last = end.value_or(start);
    // The checks need 1 <= start <= last <= lineNumberLimit: start 9 with end 3 is refused, as is
    // start 0.
    if (!isLinePath(path) || start < 1 || start > last || last > lineNumberLimit) return std::nullopt;
    return CommentRef{Line{std::move(path), start, last}};
}

bool CommentRef::isLinePath(std::string_view path) {
    if (path.empty() || path.front() == '/') return false;
    std::size_t units = 0;
    bool refused = false;
    // Units are UTF-16 code units: a scalar above U+FFFF counts as a surrogate pair. The walk
    // stops at the first refused scalar or once the count passes the limit.
    Text::forEachScalar(path, [&](std::size_t, std::size_t, int32_t scalar) {
        units += scalar > 0xFFFF ? 2 : 1;  // an ill-formed byte run counts as the one U+FFFD it shows as
        refused = isRefused(scalar) || units > linePathLimit;
        return !refused;
    });
    if (refused) return false;
    std::string slashed(path);
    // Backslashes become slashes so that ".." is found between either separator: "a\..\b" is
    // refused, while "..." and "a..b" pass.
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    auto pieces = Text::allPieces(slashed, '/');
    return std::none_of(pieces.begin(), pieces.end(), [](std::string_view piece) { return piece == ".."; });
}

std::string CommentRef::raw() const {
    struct Writer {
        std::string operator()(const TabPlace& p) const { return "tab:" + std::string(rawValue(p.tab)); }
        std::string operator()(const Criterion& p) const { return "criterion:" + p.id; }
        std::string operator()(const Decision& p) const { return "decision:" + p.id; }
        std::string operator()(const Artifact& p) const { return "artifact:" + p.id; }
        std::string operator()(const Line& p) const {
            auto text = std::string(linePrefix) + p.path + std::string(lineMark) + std::to_string(p.start);
            // The end is written only when it differs, so Line{p, 3, 3} writes "#L3"; parsing
            // "#L3-3" gives an equal value but writes back as "#L3".
            if (p.end != p.start) text += "-" + std::to_string(p.end);
            return text;
        }
    };
    return std::visit(Writer{}, place);
}

std::optional<std::string> CommentRef::lineLabel() const {
    const auto* line = std::get_if<Line>(&place);
    if (!line) return std::nullopt;
    auto label = line->path + ":" + std::to_string(line->start);
    if (line->end != line->start) label += "-" + std::to_string(line->end);
    return label;
}

Tab CommentRef::tab() const {
    struct Where {
        Tab operator()(const TabPlace& p) const { return p.tab; }
        Tab operator()(const Criterion&) const { return Tab::overview; }
        Tab operator()(const Decision&) const { return Tab::decisions; }
        Tab operator()(const Artifact&) const { return Tab::screenshots; }
        Tab operator()(const Line&) const { return Tab::changes; }
    };
    return std::visit(Where{}, place);
}

std::optional<std::string> refLabel(const std::optional<std::string>& stored, const RunDetail& detail,
                                    const std::vector<RunProgress::Criterion>& derived) {
    // A stored text that does not parse is shown unchanged.
    if (!stored) return std::nullopt;
    auto ref = CommentRef::parse(stored);
    if (!ref) return stored;
    if (const auto* p = std::get_if<CommentRef::TabPlace>(&ref->place)) return title(p->tab) + " tab";
    if (const auto* p = std::get_if<CommentRef::Criterion>(&ref->place)) {
        auto labelled = [&](const std::string& text) {
            // The id is upper-cased before the separator: "c1" shows as "C1" followed by the
            // criterion's text.
            return Text::uppercased(p->id) + std::string(dotSeparator) + text;
        };
        // The package's criteria are searched before `derived`, so the package's text wins when
        // both hold the same id.
        if (detail.package)
            for (const auto& criterion : detail.package->criteria)
                if (criterion.id == p->id) return labelled(criterion.text);
        for (const auto& criterion : derived)
            if (criterion.id == p->id) return labelled(criterion.text);
        return stored;
    }
    if (const auto* p = std::get_if<CommentRef::Decision>(&ref->place)) {
        for (const auto& decision : detail.decisions)
            if (decision.id == p->id) return "Decision" + std::string(dotSeparator) + decision.question;
        return stored;
    }
    if (const auto* p = std::get_if<CommentRef::Artifact>(&ref->place)) {
        if (auto found = artifact(p->id, detail)) return found->filename;
        return stored;
    }
    // Only a line place is left here, and it always has a label.
    return ref->lineLabel();
}

std::vector<RunComment> comments(const CommentRef& ref, const RunDetail& detail) {
    // The match is on exact text, so a comment stored as "line:a.c#L3-3" is not found for the
    // reference that writes "line:a.c#L3".
    auto raw = ref.raw();
    std::vector<RunComment> out;
    for (const auto& comment : detail.comments)
        if (comment.ref == raw) out.push_back(comment);
    return out;
}

}
