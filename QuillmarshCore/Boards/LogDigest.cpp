/*
 * Builds a short digest of a log for its card: a lead line, a few key points of one kind,
 * out-of-scope points, and facts such as section, table and code counts and reading time. make
 * picks the lead first (summary, then problem, then the first real paragraph). It then flattens
 * the Markdown blocks into named sections and tries acceptance sections before goals sections.
 * When neither gives points, it falls back to the document outline. Section names are normalised
 * before the keyword tests, so the tests see lower-case words joined by single spaces.
 */
#include "QuillmarshCore/Boards/LogDigest.h"

#include "Platform/Text.h"
#include "Platform/TextPhrases.h"
#include "QuillmarshCore/Markdown/MarkdownInline.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

struct Section {
    std::string name;
    std::string anchor;
    std::vector<MarkdownBlock> blocks;
};

// Words are split at spaces and line feeds only, and need a letter: "42" or "—" are not words.
// Splitting by characters keeps a CR LF pair whole, so it does not split.
std::size_t words(std::string_view text) {
    // Counts words only for spaces and line feeds, so tabs do not split: "Fix 42 bugs" gives 2, as
    // "42" has no letter.
    std::size_t count = 0;
    bool letter = false;
    for (auto character : Text::characters(text)) {
        if (character == " " || character == "\n") {
            count += letter;
            letter = false;
        } else if (!letter && Text::isLetter(character)) {
            letter = true;
        }
    }
    // Adds the last word when the text does not end in a separator.
    return count + letter;
}

// A heading or label made comparable: plain, lower-cased, and every run of other characters than
// letters and numbers one space ("Won't do" reads "won t do").
std::string normal(std::string_view text) {
    // E.g. "**Won't** do!" becomes plain, lower-case "won't do!", then "won t do"; dropping empty
    // pieces removes leading and trailing spaces.
    const std::string lower = Text::lowercased(MarkdownInline::plain(text));
    std::string spaced;
    for (auto character : Text::characters(lower))
        spaced += Text::isLetter(character) || Text::isNumber(character) ? std::string(character) : " ";
    return Text::joined(Text::nonEmptyPieces(spaced, " "), " ");
}

// At most `limit` characters: up to the last sentence end when that keeps over a third of them,
// else whole words and an ellipsis.
std::string cut(std::string_view text, std::size_t limit) {
    if (Text::characterCount(text) <= limit) return std::string(text);
    const std::string prefix = Text::firstCharacters(text, limit);
    // The stop is searched in bytes and measured in characters; the kept text ends with the full
    // stop.
    if (const auto stop = prefix.rfind(". "); stop != std::string::npos) {
        if (Text::characterCount(std::string_view(prefix).substr(0, stop)) > limit / 3)
            return prefix.substr(0, stop + 1);
    }
    // The last piece is dropped because the character cut may have split it; a single long word
    // leaves only the ellipsis.
    auto pieces = Text::nonEmptyPieces(prefix, " ");
    if (!pieces.empty()) pieces.pop_back();
    return Text::joined(pieces, " ") + "\u2026";
}

void collectSections(const std::vector<MarkdownBlock>& blocks, std::vector<Section>& out) {
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        // A heading's section takes the following blocks up to the next heading of the same or a
        // higher level (a lower number). Deeper headings stay in it and also become sections of
        // their own when the loop reaches them.
        if (const auto* heading = std::get_if<MarkdownBlock::Heading>(&blocks[i].value)) {
            Section section{normal(heading->text), heading->anchor, {}};
            for (std::size_t j = i + 1; j < blocks.size(); ++j) {
                const auto* next = std::get_if<MarkdownBlock::Heading>(&blocks[j].value);
                if (next && next->level <= heading->level) break;
                section.blocks.push_back(blocks[j]);
            }
            out.push_back(std::move(section));
        } else if (const auto* block = std::get_if<MarkdownBlock::Section>(&blocks[i].value)) {
            // A section block is added before its nested sections, so outer names are tested
            // first.
            out.push_back({normal(block->label), block->anchor, block->blocks});
            collectSections(block->blocks, out);
        }
    }
}

// Points are the first paragraph of each top-level list item, anchored at the item. Empty texts
// are skipped, and lists nested in other blocks are not read.
std::vector<LogDigest::Point> pointsIn(const Section& section) {
    std::vector<LogDigest::Point> points;
    for (const auto& block : section.blocks)
        if (const auto* list = std::get_if<MarkdownBlock::List>(&block.value))
            for (const auto& item : list->items) {
                const auto first = std::ranges::find_if(item.blocks, [](const auto& b) {
                    return std::holds_alternative<MarkdownBlock::Paragraph>(b.value);
                });
                if (first == item.blocks.end()) continue;
                const auto& text = std::get<MarkdownBlock::Paragraph>(first->value).text;
                if (!text.empty()) points.push_back({text, item.anchor});
            }
    if (!points.empty()) return points;
    // Without list points, each top-level paragraph becomes a point anchored at the section.
    for (const auto& block : section.blocks)
        if (const auto* paragraph = std::get_if<MarkdownBlock::Paragraph>(&block.value))
            points.push_back({paragraph->text, section.anchor});
    return points;
}

bool containsAny(const std::string& name, std::initializer_list<const char*> parts) {
    return std::ranges::any_of(parts, [&](const char* part) { return name.find(part) != std::string::npos; });
}

bool isAcceptance(const std::string& name) {
    return containsAny(name, {"acceptance", "criteria", "done when", "definition of done", "done looks like"});
}

bool isOutOfScope(const std::string& name) {
    return containsAny(name, {"out of scope", "non goal", "nongoal", "not in scope", "not doing", "won t do"});
}

bool isGoals(const std::string& name) {
    // Out-of-scope names are excluded first because "not in scope" contains "scope" and "non goal"
    // contains "goal".
    return !isOutOfScope(name) &&
           containsAny(name, {"goal", "scope", "requirement", "objective", "what to build", "deliverable"});
}

std::optional<std::string> firstParagraph(const std::vector<MarkdownBlock>& blocks) {
    for (const auto& block : blocks) {
        // Depth first through section blocks only; paragraphs inside lists or quotes are never the
        // lead.
        if (const auto* section = std::get_if<MarkdownBlock::Section>(&block.value)) {
            if (auto found = firstParagraph(section->blocks)) return found;
        } else if (const auto* paragraph = std::get_if<MarkdownBlock::Paragraph>(&block.value)) {
            const auto& text = paragraph->text;
            const bool boldLabel = text.starts_with("**") && text.find(":**") != std::string::npos;
            // Skips bold labels such as "**Status:** open" and paragraphs with fewer than six
            // words.
            if (boldLabel || words(text) < 6) continue;
            return cut(text, 320);
        }
    }
    return std::nullopt;
}

struct Counts {
    std::size_t tables = 0;
    std::size_t code = 0;
};

void count(const std::vector<MarkdownBlock>& blocks, Counts& counts) {
    for (const auto& block : blocks) {
        std::visit(
            [&](const auto& value) {
                using T = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<T, MarkdownTable>) ++counts.tables;
                if constexpr (std::is_same_v<T, MarkdownBlock::Code>) ++counts.code;
                // Tables and code blocks are counted through lists, quotes, details and sections
                // at any depth.
                if constexpr (std::is_same_v<T, MarkdownBlock::List>)
                    for (const auto& item : value.items) count(item.blocks, counts);
                if constexpr (std::is_same_v<T, MarkdownBlock::Quote> || std::is_same_v<T, MarkdownBlock::Details> ||
                              std::is_same_v<T, MarkdownBlock::Section>)
                    count(value.blocks, counts);
            },
            block.value);
    }
}

}

std::optional<std::string> LogDigest::title() const {
    if (!kind) return std::nullopt;
    switch (*kind) {
    case Kind::acceptance: return "Done when";
    case Kind::goals: return "Goals";
    case Kind::outline: return "In this log";
    }
    // Reached only for a value outside the three named kinds.
    return std::nullopt;
}

LogDigest LogDigest::make(const std::string& problem, const std::string& description,
                          const std::vector<MarkdownBlock>& blocks, const std::optional<std::string>& summary) {
    LogDigest digest;
    // A blank summary counts as none.
    const std::string shortSummary = summary ? Text::trimmed(*summary) : "";
    const std::string shortProblem = Text::trimmed(problem);
    if (!shortSummary.empty())
        digest.lead = shortSummary;
    else if (!shortProblem.empty())
        digest.lead = shortProblem;
    else
        digest.lead = firstParagraph(blocks);
    // The problem is shown separately only when the summary is the lead and says something else.
    if (!shortSummary.empty() && !shortProblem.empty() && shortSummary != shortProblem) digest.problem = shortProblem;

    std::vector<Section> sections;
    collectSections(blocks, sections);

    const std::pair<Kind, bool (*)(const std::string&)> tests[] = {{Kind::acceptance, isAcceptance},
                                                                   {Kind::goals, isGoals}};
    // Acceptance is tried before goals, and the first kind that yields points wins; within a kind,
    // the first matching section with points is used.
    for (const auto& [kind, test] : tests) {
        if (digest.kind) break;
        for (const auto& section : sections) {
            if (!test(section.name)) continue;
            auto points = pointsIn(section);
            if (points.empty()) continue;
            digest.kind = kind;
            // E.g. with 7 points and a limit of 5, more is 2 and the first 5 are kept.
            digest.more = points.size() > pointLimit ? points.size() - pointLimit : 0;
            points.resize(std::min(points.size(), pointLimit));
            digest.points = std::move(points);
            digest.moreAnchor = section.anchor;
            break;
        }
    }

    const auto outline = MarkdownBlocks::outline(blocks);
    if (!digest.kind) {
        std::map<int, std::vector<const MarkdownBlocks::Entry*>> byLevel;
        // The map orders levels from the top down, so the first level with at least two entries is
        // used: one H1 title and three H2s give the H2s.
        for (const auto& entry : outline) byLevel[entry.level].push_back(&entry);
        std::vector<const MarkdownBlocks::Entry*> candidates;
        for (const auto& [level, entries] : byLevel)
            if (entries.size() >= 2) {
                candidates = entries;
                break;
            }
        // With no level holding two entries, all entries are used, and still at least two are
        // needed, so a single heading gives no outline.
        if (candidates.empty())
            for (const auto& entry : outline) candidates.push_back(&entry);
        if (candidates.size() >= 2) {
            digest.kind = Kind::outline;
            for (std::size_t i = 0; i < candidates.size() && i < pointLimit; ++i)
                digest.points.push_back({candidates[i]->text, candidates[i]->anchor});
            digest.more = candidates.size() - digest.points.size();
        }
    }

    // The first out-of-scope section is used whatever kind was chosen, cut to the limit with no
    // count of the rest.
    if (const auto out = std::ranges::find_if(sections, [](const auto& s) { return isOutOfScope(s.name); });
        out != sections.end()) {
        digest.outOfScope = pointsIn(*out);
        if (digest.outOfScope.size() > pointLimit) digest.outOfScope.resize(pointLimit);
    }

    std::size_t sectionCount = std::ranges::count_if(outline, [](const auto& e) { return e.level <= 2; });
    // Entries at levels 1 and 2 count as sections unless there are fewer than two: one H1 and four
    // H3s give 5.
    if (sectionCount < 2) sectionCount = outline.size();
    Counts counts;
    count(blocks, counts);
    if (sectionCount) digest.facts.push_back(Text::counted(sectionCount, "section", "sections"));
    if (counts.tables) digest.facts.push_back(Text::counted(counts.tables, "table", "tables"));
    if (counts.code) digest.facts.push_back(Text::counted(counts.code, "code block", "code blocks"));
    if (const std::size_t w = words(problem) + words(description); w >= 100) {
        // 200 words a minute from 100 words up: 350 words is 1.75, rounded to 2 min.
        const long minutes = std::max(1L, std::lround(static_cast<double>(w) / 200.0));
        digest.facts.push_back("~" + std::to_string(minutes) + " min read");
    }
    return digest;
}

bool LogDigest::isLong(const std::string& text, const std::vector<MarkdownBlock>& blocks) {
    // Long when the outline has more than one entry or the text has at least 150 words.
    return MarkdownBlocks::outline(blocks).size() > 1 || words(text) >= 150;
}
