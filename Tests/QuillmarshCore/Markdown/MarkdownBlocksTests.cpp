/*
 * Checks `MarkdownBlocks`, which parses a Markdown text into a tree of blocks, removes HTML
 * comments with `withoutComments` and builds a heading outline with `outline`. `describe` renders
 * a block tree as a compact string, `parsed` parses and describes, and `check` compares
 * table-driven cases against the expected rendering. Other tests compare the CR LF and LF forms of
 * a text and run a deep text on a small thread stack. Several tests time the parser on very long
 * inputs. `cmarkStructure` and `ourStructure` reduce both cmark's output and this parser's output
 * to one vocabulary of words, so the two can be compared.
 */
#include "QuillmarshCore/Markdown/MarkdownBlocks.h"

#include "Platform/Process.h"
#include "Platform/Text.h"

#include <gtest/gtest.h>

#include <functional>
#include <pthread.h>
#include <random>

namespace {

// These are declared ahead because list items, quotes and sections call `describe` on their own
// child blocks, and because some tests use the cmark helpers before they are defined.
std::string describe(const std::vector<MarkdownBlock>& blocks);
std::string cmarkStructure(std::string_view text);
std::string ourStructure(std::string_view text);

// Renders one block as a short tag and its content. A heading reads "hN:text#anchor" and a
// paragraph "p:text". A list reads "list[marker anchor{children}, …]" and a code block
// "code(language):text". Quotes, details and sections wrap their children in square brackets.
// `std::visit` needs a `Visitor` overload for every alternative of `block.value`.
std::string describe(const MarkdownBlock& block) {
    struct Visitor {
        std::string operator()(const MarkdownBlock::Heading& h) const {
            return "h" + std::to_string(h.level) + ":" + h.text + "#" + h.anchor;
        }
        std::string operator()(const MarkdownBlock::Paragraph& p) const { return "p:" + p.text; }
        std::string operator()(const MarkdownBlock::List& list) const {
            std::string out = "list[";
            for (const auto& item : list.items) {
                // The comparison is by address, so the ", " separator goes before every item
                // except the first, even when two items hold equal content.
                if (&item != &list.items.front()) out += ", ";
                using Kind = MarkdownListItem::Marker::Kind;
                // A numbered marker keeps its digits as written, so "07)" shows as "07.". A task
                // marker shows its done state. Every other marker prints as "-", so "-" and "*"
                // bullets read alike here.
                out += item.marker.kind == Kind::number ? item.marker.digits + "."
                       : item.marker.kind == Kind::task ? (item.marker.done ? "[x]" : "[ ]")
                                                        : "-";
                out += item.anchor + "{" + describe(item.blocks) + "}";
            }
            return out + "]";
        }
        std::string operator()(const MarkdownBlock::Code& code) const {
            return "code(" + code.language.value_or("") + "):" + code.text;
        }
        std::string operator()(const MarkdownBlock::Quote& quote) const {
            // An absent kind prints "quote()", while a kind that is present but empty prints
            // "quote('')". Tests can therefore tell "[!]" apart from no kind at all.
            return "quote(" + (quote.kind ? "'" + *quote.kind + "'" : "") + ")[" + describe(quote.blocks) + "]";
        }
        // A table reads as its header cells, then one letter per column alignment (c for center, r
        // for trailing, l for anything else), then each row after a ";".
        std::string operator()(const MarkdownTable& table) const {
            std::string out = "table(";
            for (const auto& cell : table.header) out += cell + "|";
            for (auto alignment : table.alignments)
                out += alignment == MarkdownTable::Alignment::center     ? "c"
                       : alignment == MarkdownTable::Alignment::trailing ? "r"
                                                                         : "l";
            for (const auto& row : table.rows) {
                out += ";";
                for (const auto& cell : row) out += cell + "|";
            }
            return out + ")";
        }
        std::string operator()(const MarkdownBlock::Details& d) const {
            return "details(" + d.summary + (d.open ? ",open" : "") + ")[" + describe(d.blocks) + "]";
        }
        std::string operator()(const MarkdownBlock::Section& s) const {
            return "section(" + s.label + "#" + s.anchor + ")[" + describe(s.blocks) + "]";
        }
        std::string operator()(const MarkdownBlock::Rule&) const { return "rule"; }
    };
    return std::visit(Visitor{}, block.value);
}

// Joins sibling blocks with " / ". An empty list of blocks gives the empty string, which is the
// expected rendering of texts that hold no blocks.
std::string describe(const std::vector<MarkdownBlock>& blocks) {
    std::string out;
    for (const auto& block : blocks) out += (out.empty() ? "" : " / ") + describe(block);
    return out;
}

// The limit of 1000 top-level blocks is well above what any case here produces. Breaks default to
// soft, so single line feeds inside paragraphs join with a space.
std::string parsed(std::string_view text, MarkdownBlocks::Breaks breaks = MarkdownBlocks::Breaks::soft) {
    return describe(MarkdownBlocks::parse(text, 1000, breaks).blocks);
}

struct Case {
    std::string_view text, blocks;
};

void check(const std::vector<Case>& cases) {
    for (const auto& c : cases) EXPECT_EQ(parsed(c.text), c.blocks) << c.text;
}

// Two trailing spaces or a trailing backslash make a hard break, but a backslash at the very end
// stays as text. A lone CR is no line break. Block HTML tags are dropped and <b> turns into **.
TEST(MarkdownBlocks, ParagraphsAndBreaks) {
    check({
        {"", ""},
        {"\n\n  \n", ""},
        {"Line one  \nline two", "p:Line one\nline two"},
        {"a\nb", "p:a b"},
        {"a\\\nb", "p:a\nb"},
        {"a \\\nb\\", "p:a \nb\\"},
        {"   indented\n        more", "p:indented more"},
        {"a\r\nb\rc", "p:a b\rc"},
        {"<div>\ntext\n</div>", "p:text"},
        {"a <b>bold</b>", "p:a **bold**"},
    });
    // In hard mode every line feed inside a paragraph stays a line break.
    EXPECT_EQ(parsed("a\nb", MarkdownBlocks::Breaks::hard), "p:a\nb");
}

// Anchors are lowercased, with runs of punctuation and spaces turned into one hyphen, and letters
// such as "ö" kept. A repeated anchor gets "-2", then "-3", counted across heading levels. A
// heading with nothing left for its anchor gets "section". A "===" underline makes a level-1
// heading, but "---" under text stays a paragraph followed by a rule.
TEST(MarkdownBlocks, HeadingsRulesAndAnchors) {
    check({
        {"# C#", "h1:C#c"},
        {"#Title", "p:#Title"},
        {"####### x", "p:####### x"},
        {"# ###", "p:# ###"},
        {"### A *b* ##", "h3:A *b*#a-b"},
        {"# Intro\n## Intro\n# Intro", "h1:Intro#intro / h2:Intro#intro-2 / h1:Intro#intro-3"},
        {"# !!!", "h1:!!!#section"},
        {"# Größe & Übel 2", "h1:Größe & Übel 2#größe-übel-2"},
        {"# A·B \u00B7 c", "h1:A·B \u00B7 c#a-b-c"},
        {"# ·", "h1:·#section"},
        {"# a·\u0301B·é", "h1:a·\u0301B·é#a-b-é"},
        {"text\n===", "h1:text#text"},
        {"text\n---", "p:text / rule"},
        {"- - -\n* * *\n___", "rule / rule / rule"},
        {"--", "p:--"},
    });
}

// Words after the language are dropped, and a backtick fence whose info holds a backtick is no
// fence. Content loses up to the fence's own indentation: with a fence indented by 10, "  x"
// becomes "x" and a line indented by 12 keeps 2 spaces. An unclosed fence runs to the end and
// keeps its blank lines.
TEST(MarkdownBlocks, FencedCode) {
    check({
        {"```js {.x}\nlet a\n```", "code(js):let a"},
        {"``` a`b\nx", "p:``` a`b x"},
        {"```\nx\n~~~\n```\nafter", "code():x\n~~~ / p:after"},
        {"          ```\n  x\n            y\n```", "code():x\n  y"},
        {"~~~~ py,x\nopen to the end\n\n", "code(py):open to the end\n\n"},
        {"```\n```", "code():"},
    });
}

// Lines are trimmed of Unicode spaces too, not only of ASCII ones.
TEST(MarkdownBlocks, UnicodeSpacesAroundLinesAreTrimmed) {
    // Each case puts a no-break, ideographic or em space where only an ASCII space would normally
    // be trimmed. The list, the fence, the heading and the table must still be recognised.
    check({
        {"\u3000- a\u00a0\n\u00a0```\nx\n```\u2003", "list[-item-1{p:a}] / code():x"},
        {"\u00a0\u00a0\n# T\u3000", "h1:T#t"},
        {"é\u00a0 \n\u2003|a|b|\n|-|-|", "p:é / table(a|b|ll)"},
    });
}

// "<!-->" only opens a comment, so the comment runs on to the later "-->". An unclosed comment
// removes everything to the end. Comments inside fences stay, but a backtick code span does not
// protect one.
TEST(MarkdownBlocks, CommentsAreRemovedOutsideFences) {
    struct Case {
        std::string_view text, kept;
    };
    const Case cases[] = {
        {"<!-- a -->b", "b"},  {"<!-->x-->y", "y"},       {"```\n<!-- kept -->\n```\n", "```\n<!-- kept -->\n```\n"},
        {"x <!-- open", "x "}, {"`<!--` then text", "`"}, {"plain", "plain"},
    };
    for (const auto& c : cases) EXPECT_EQ(MarkdownBlocks::withoutComments(c.text), c.kept) << c.text;
}

// Reserves room for the whole result first, because one test repeats its text 200,000 times.
std::string repeated(std::string_view text, std::size_t times) {
    std::string out;
    out.reserve(text.size() * times);
    for (std::size_t time = 0; time < times; ++time) out += text;
    return out;
}

// Turns each LF into CR LF and copies every other byte, CRs included, as it is.
std::string withCarriageReturns(std::string_view text) {
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

// Comments go before line endings are normalised, yet a text reads the same with either ending:
// its CR LF form keeps and drops the comments its LF form does, and gives the same blocks. The long
// text of many comments once took time growing with its square in the CR LF form.
TEST(MarkdownBlocks, CarriageReturnLineFeedsReadAsLineFeeds) {
    const std::string texts[] = {
        "a\n```\n<!-- x -->\n```\n",
        "<!-- a\nb -->c\n```\n<!-- kept -->\n```\nafter <!-- gone -->\n",
        "```\n<!--\n```\n-->\nx",
        "~~~\n<!-- a -->\n~~~\n<!-- b\n~~~\n-->~~~\ny\n",
        "  ```js\n  x <!-- c --> y\n  ```\n<!-- z -->\n",
        "| a | b |\n|:-|-:|\n| 1 <!-- c --> | 2 |\n| <!-- d\n--> 3 | 4 |\n",
        "> [!note]\n> <!-- hidden -->\n> shown\n\n> ```\n> <!-- kept -->\n> ```\n",
        "- a\n  ```\n  <!-- x -->\n  ```\n- b <!-- y -->\n",
        "<details>\n<summary>S</summary>\n<!-- c -->\nbody\n</details>\n",
        "line one  \nline two\n<!-- c -->\n# Head\ntext\n===\n",
        "x <!-- open\n```\ncode\n",
        repeated("text\n<!-- c -->\n", 20'000),
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(text.substr(0, 80));
        const auto crlf = withCarriageReturns(text);
        // Removing comments from the CR LF form must give exactly the LF form's result converted
        // to CR LF. So removal treats CR LF as a single line ending.
        EXPECT_EQ(MarkdownBlocks::withoutComments(crlf), withCarriageReturns(MarkdownBlocks::withoutComments(text)));
        // The 20,000-fold text leaves 20,000 paragraphs once its comments go. The limit of 100,000
        // keeps it from being truncated, so whole trees are compared.
        EXPECT_EQ(MarkdownBlocks::parse(crlf, 100'000), MarkdownBlocks::parse(text, 100'000));
    }
    EXPECT_EQ(parsed("a\r\n```\r\n<!-- x -->\r\n```\r\n"), "p:a / code():<!-- x -->");
}

// A line holding many comments is read once: the remover once searched again for the line's end
// after each comment closed on it, taking time that grew with the square of the line. A rest that
// starts with a non-ASCII character, a Unicode space or not, or with the rest of one that comments
// split, is judged for a fence as quickly.
TEST(MarkdownBlocks, ManyCommentsOnOneLineAreRemovedInOnePass) {
    // At 200,000 repetitions, a remover that rescans the line after each comment would take far
    // too long. One pass finishes quickly.
    constexpr std::size_t times = 200'000;
    struct Case {
        std::string text, kept, blocks;
    };
    // The last case splits the three bytes of U+3000 with comments. Once they are removed, the
    // bytes join into the ideographic space again, and the fence after them still opens a code
    // block. The third case reaches the same result from an unsplit space. In the first two, the
    // paragraph loses the trailing space of its last "a ", which is why the expected text ends in
    // a bare "a" or "é".
    const Case cases[] = {
        {repeated("<!---->a ", times), repeated("a ", times), "p:" + repeated("a ", times - 1) + "a"},
        {repeated("<!-- c -->é ", times), repeated("é ", times), "p:" + repeated("é ", times - 1) + "é"},
        {repeated("\u3000<!---->", times) + "```\n<!-- kept -->\n```",
         repeated("\u3000", times) + "```\n<!-- kept -->\n```", "code():<!-- kept -->"},
        {repeated("\xE3\x80<!---->\x80<!---->", times) + "```\n<!-- kept -->\n```",
         repeated("\u3000", times) + "```\n<!-- kept -->\n```", "code():<!-- kept -->"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        EXPECT_EQ(MarkdownBlocks::withoutComments(c.text), c.kept);
        EXPECT_EQ(parsed(c.text), c.blocks);
    }
}

// A comment closed mid-line leaves its rest on the line that held it, and the fences the remover
// follows are the lines the reader sees once comments are gone: a rest opens a fence together with
// what was left of its line before it, spaces alone or the start of a fence that a comment split.
// CommonMark reads the comments as HTML, and agrees on the blocks wherever it trims the same spaces
// and no comment splits a fence.
TEST(MarkdownBlocks, FencesFollowTheLinesLeftOnceCommentsAreGone) {
    // `likeCmark` is false where cmark trims Unicode spaces differently or a comment splits a
    // fence. For those cases only this parser's own expectations are checked.
    struct Case {
        std::string_view text, kept, blocks;
        bool likeCmark = true;
    };
    const Case cases[] = {
        {"x <!-- c --> ```\n<!-- d -->\ny\n", "x  ```\n\ny\n", "p:x  ``` / p:y"},
        {"x <!-- c\n--> ```\n<!-- d\n# h\n-->\ny\n", "x  ```\n\ny\n", "p:x  ``` / p:y"},
        {"é<!-- c -->~~~\n<!-- d -->\n", "é~~~\n\n", "p:é~~~"},
        {"a<!-- x\ny -->```\nb <!-- c\n", "a```\nb ", "p:a``` b"},
        {"<!-- c -->```\n<!-- d -->\n```\n", "```\n<!-- d -->\n```\n", "code():<!-- d -->"},
        {" <!-- a --> <!-- b -->  ~~~\n<!-- d -->\n~~~\n", "    ~~~\n<!-- d -->\n~~~\n", "code():<!-- d -->"},
        {"<!-- a\nb -->```\n<!-- d -->\n```\n", "```\n<!-- d -->\n```\n", "code():<!-- d -->"},
        {"\u3000<!-- c -->```\n<!-- d -->\n```\n", "\u3000```\n<!-- d -->\n```\n", "code():<!-- d -->", false},
        // A fence that comments split is whole on the line the reader sees.
        {"``<!-- c -->`\nA\n```\n<!-- secret -->\n", "```\nA\n```\n\n", "code():A", false},
        {"``<!-- c -->`\n<!-- d -->\n```\n", "```\n<!-- d -->\n```\n", "code():<!-- d -->", false},
        {"~<!---->~~\n<!-- d -->\n~~~\n", "~~~\n<!-- d -->\n~~~\n", "code():<!-- d -->", false},
        {"\xE3\x80<!---->\x80<!---->```\n<!-- d -->\n```\n", "\u3000```\n<!-- d -->\n```\n", "code():<!-- d -->", false},
        // A line is a fence once at most: a closing one stays closing whatever follows its comment.
        {"```\nA\n```<!-- c -->```\n<!-- d -->\n", "```\nA\n``````\n\n", "code():A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MarkdownBlocks::withoutComments(c.text), c.kept);
        EXPECT_EQ(parsed(c.text), c.blocks);
        // This comparison runs the `cmark` program from PATH, so these cases need it installed.
        if (c.likeCmark) { EXPECT_EQ(ourStructure(c.text), cmarkStructure(c.text)); }
    }
}

// Kinds are title-cased, an empty "[!]" gives an empty kind, and a blank ">" line separates blocks
// inside the quote. A line without ">" ends the quote and starts a paragraph of its own.
TEST(MarkdownBlocks, QuotesWithKinds) {
    check({
        {"> [!warning]\n> careful", "quote('Warning')[p:careful]"},
        {"> [!NOTE]\n>x", "quote('Note')[p:x]"},
        {"> [!]\n> x", "quote('')[p:x]"},
        {"> a\nlazy", "quote()[p:a] / p:lazy"},
        {"> a\n>\n> # b", "quote()[p:a / h1:b#b]"},
    });
}

// Kinds of ASCII letters alone are title-cased without ICU: every kind must read as
// `Text::capitalized` has it, whichever way it is settled.
TEST(MarkdownBlocks, QuoteKindsReadAsCapitalized) {
    // The kinds mix case, a lone letter, a hyphen, a space, an apostrophe, a leading digit and
    // non-ASCII letters. Both the ASCII path and the Unicode path are therefore reached, and each
    // must give exactly what `Text::capitalized` gives.
    for (std::string kind :
         {"warning", "NOTE", "tIP", "x", "Z", "side-note", "side note", "don't", "2fa", "é", "ǆemal"}) {
        auto blocks = MarkdownBlocks::parse("> [!" + kind + "]\n> x", 10).blocks;
        EXPECT_EQ(std::get<MarkdownBlock::Quote>(blocks.at(0).value).kind, Text::capitalized(kind)) << kind;
    }
}

// A paragraph is trimmed of Unicode white space and line breaks; one with an ASCII character that is
// no space at both ends, or a line of markup with one, is settled without the Unicode tables.
TEST(MarkdownBlocks, ParagraphEndsAreTrimmedByUnicodeRules) {
    // Form feed, vertical tab, line separator, NEL, no-break space and ideographic space all count
    // as white space at the ends of a paragraph. A line of markup that holds only such space, or
    // only <br>, leaves no paragraph.
    check({
        {"x\f", "p:x"},
        {"a\x0b", "p:a"},
        {"\u2028x\u0085", "p:x"},
        {"\u00a0<b>a</b>\u3000", "p:**a**"},
        {"<span>\u3000</span>\nx", "p:x"},
        {"<br>\nx", "p:x"},
        {"<span>y</span>\nx", "p:y x"},
    });
}

// A <details> without a <summary> gets the label "Details", and "Open" written in capitals does
// not set the open flag. Any other tag becomes a section, labelled by its capitalised name plus
// its path, with an anchor that shares numbering with headings, as in "intro-2". A section left
// empty disappears. A closing tag inside a fence does not close the section.
TEST(MarkdownBlocks, HtmlSections) {
    check({
        {"<details open>\n<summary>More</summary>\nbody\n</details>", "details(More,open)[p:body]"},
        {"<details>\nbody\n</details>", "details(Details)[p:body]"},
        {"<Details Open>\nx\n</details>", "details(Details)[p:x]"},
        {"<details><summary>A\n<b>B</b></summary> tail\n</details>", "details(A **B**)[p:tail]"},
        {"<context>\n# Intro\n</context>", "section(Context#context)[h1:Intro#intro]"},
        {"<intro>\n# Intro\n</intro>", "section(Intro#intro)[h1:Intro#intro-2]"},
        {"<file path='a.txt'>\nx\n</file>", "section(File · a.txt#file-a-txt)[p:x]"},
        {"<file path='Ünï.txt'>\nx\n</file>", "section(File · Ünï.txt#file-ünï-txt)[p:x]"},
        {"<x>\n<x/>\n</x>", ""},
        {"<x>a <x>b</x> c</x> trailing", "section(X#x)[p:a b c] / p:trailing"},
        {"<x>\n```\n</x>\n```\n</x>", "section(X#x)[code():</x>]"},
        {"<x>\n    deep\n      deeper\n</x>", "section(X#x)[p:deep deeper]"},
    });
}

// A row with too many cells folds the extra ones into its last cell, as in "2 | 3". A short row is
// padded with empty cells. An escaped pipe, or one inside a code span, splits no cell. A delimiter
// row that does not match the header's column count, or that is malformed, leaves the whole text
// as a paragraph.
TEST(MarkdownBlocks, Tables) {
    check({
        {"| a | b |\n|:-|-:|", "table(a|b|lr)"},
        {"| a | b |\n|:-:|---|\n| 1 | 2 | 3 |\n| x |\nafter", "table(a|b|cl;1|2 | 3|;x||) / p:after"},
        {"a | b\n--|--\n`x|y` | a \\| b", "table(a|b|ll;`x|y`|a | b|)"},
        {"| a |\n| - |\n| 1 |", "table(a|l;1|)"},
        {"a\n-|-", "p:a -|-"},
        {"| a | b |\n| -:- |", "p:| a | b | | -:- |"},
        {"one | two\n|---|", "p:one | two |---|"},
    });
}

// Inside a paragraph, only an ordered marker starting at 1 may open a list, and an empty bullet
// never does. Item anchors count on across separate lists, so "item-2" can be the first item of a
// second list. A change between number, task and bullet starts a new list, but "-" and "*" share
// one. Five digits are too many for a marker.
TEST(MarkdownBlocks, Lists) {
    check({
        {"text\n1. a", "p:text / list[1.item-1{p:a}]"},
        {"text\n2. a", "p:text 2. a"},
        {"text\n- ", "p:text -"},
        {"- a\nlazy", "list[-item-1{p:a lazy}]"},
        {"- a\n\npara", "list[-item-1{p:a}] / p:para"},
        {"- a\n\n  more", "list[-item-1{p:a / p:more}]"},
        {"-\ntext", "list[-item-1{}] / p:text"},
        {"- [x] done\n3. [ ] x", "list[[x]item-1{p:done}] / list[[ ]item-2{p:x}]"},
        {"1. a\n7. b", "list[1.item-1{p:a}, 7.item-2{p:b}]"},
        {"- a\n* b", "list[-item-1{p:a}, -item-2{p:b}]"},
        {"- a\n  - b\n- c", "list[-item-1{p:a / list[-item-2{p:b}]}, -item-3{p:c}]"},
        {"- a\n1. b", "list[-item-1{p:a}] / list[1.item-2{p:b}]"},
        {"12345. x", "p:12345. x"},
        {"07) x\n08.", "list[07.item-1{p:x}, 08.item-2{}]"},
        {"- a\n  ```\n\n  - not a list\n  ```", "list[-item-1{p:a / code():\n- not a list}]"},
        {"- a\n# h", "list[-item-1{p:a}] / h1:h#h"},
    });
}

// `text()` gives the first paragraph of an item, skipping a heading before it, and gives "" for an
// item with no paragraph.
TEST(MarkdownBlocks, ItemTextIsTheFirstParagraph) {
    auto blocks = MarkdownBlocks::parse("- # h\n  body", 10).blocks;
    auto& list = std::get<MarkdownBlock::List>(blocks.at(0).value);
    EXPECT_EQ(list.items.at(0).text(), "body");
    auto empty = MarkdownBlocks::parse("-", 10).blocks;
    EXPECT_EQ(std::get<MarkdownBlock::List>(empty.at(0).value).items.at(0).text(), "");
}

// The limit counts top-level blocks, and a list of two items is one block, so 3 takes in the whole
// text. `truncated` is set only when blocks are left over, so a limit of 0 on an empty or
// all-blank text is not truncated.
TEST(MarkdownBlocks, LimitCountsTopLevelBlocks) {
    auto all = MarkdownBlocks::parse("a\n\nb\n\n- c\n- d", 3);
    EXPECT_EQ(all.blocks.size(), 3u);
    EXPECT_FALSE(all.truncated);
    auto cut = MarkdownBlocks::parse("a\n\nb\n\n- c\n- d", 2);
    EXPECT_EQ(describe(cut.blocks), "p:a / p:b");
    EXPECT_TRUE(cut.truncated);
    EXPECT_TRUE(MarkdownBlocks::parse("a", 0).truncated);
    EXPECT_FALSE(MarkdownBlocks::parse("", 0).truncated);
    EXPECT_FALSE(MarkdownBlocks::parse("\n \n", 0).truncated);
}

// Runs `body` on a thread with a stack of `bytes`, as small as a worker thread's may be.
void onStackOf(std::size_t bytes, std::function<void()> body) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, bytes);
    pthread_t thread;
    auto run = [](void* argument) -> void* {
        (*static_cast<std::function<void()>*>(argument))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, run, &body), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

// How deep the first block of each level nests, and the text of the paragraph at the bottom.
std::pair<std::size_t, std::string> deepest(const std::vector<MarkdownBlock>& top) {
    std::size_t depth = 0;
    const std::vector<MarkdownBlock>* blocks = &top;
    while (!blocks->empty()) {
        const auto& value = blocks->back().value;
        if (auto quote = std::get_if<MarkdownBlock::Quote>(&value))
            blocks = &quote->blocks;
        else if (auto list = std::get_if<MarkdownBlock::List>(&value))
            blocks = &list->items.front().blocks;
        else if (auto details = std::get_if<MarkdownBlock::Details>(&value))
            blocks = &details->blocks;
        else if (auto section = std::get_if<MarkdownBlock::Section>(&value))
            blocks = &section->blocks;
        else if (auto paragraph = std::get_if<MarkdownBlock::Paragraph>(&value))
            return {depth, paragraph->text};
        else
            break;
        ++depth;
    }
    return {depth, ""};
}

TEST(MarkdownBlocks, DeepNestingReadsAsTextOnASmallStack) {
    // `deepestNesting` is the parser's own cap on nesting, and each expectation below is computed
    // from it.
    const auto levels = MarkdownBlocks::deepestNesting;
    // There are 100,000 quote markers. Past the cap, the remaining 100,000 - levels markers stay
    // as literal text in front of " a" in the deepest paragraph.
    std::string quotes = std::string(100'000, '>') + " a";
    std::string items, sections;
    // Each of the 850 items is indented two spaces more than the one before, so every item nests
    // inside the last.
    for (std::size_t level = 0; level < 850; ++level) items += std::string(2 * level, ' ') + "- a\n";
    for (std::size_t level = 0; level < 2'000; ++level) sections += "<part>\n";
    sections += "x\n";
    for (std::size_t level = 0; level < 2'000; ++level) sections += "</part>\n";
    std::string itemsTail = "a";
    // Items past the cap are no longer lists. Each of their lines joins the deepest paragraph as "
    // - a", which gives "a - a - a …".
    for (std::size_t level = levels; level < 850; ++level) itemsTail += " - a";

    std::vector<std::pair<std::size_t, std::string>> found;
    // 512 KiB stands in for a small worker stack. Parsing and outlining all three texts must
    // finish on it without overflowing.
    onStackOf(512 * 1024, [&] {
        for (const auto& text : {quotes, items, sections}) {
            auto parsed = MarkdownBlocks::parse(text, 10);
            MarkdownBlocks::outline(parsed.blocks);
            found.push_back(deepest(parsed.blocks));
        }
    });
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0], std::pair(levels, std::string(100'000 - levels, '>') + " a"));
    EXPECT_EQ(found[1], std::pair(levels, itemsTail));
    // Only the depth of the sections is checked, since their bottom paragraph holds just "x".
    EXPECT_EQ(found[2].first, levels);
}

// Unclosed tags and links without their ")" once cost time growing with the square of the text.
TEST(MarkdownBlocks, UnclosedTagsAndLinksReadInOnePass) {
    // There are 20,000 unclosed opening tags. The closed <details> pair after them must still be
    // found, and within one pass.
    std::string details, heading = "# ", anchor = "a";
    for (int line = 0; line < 20'000; ++line) details += line % 3 ? "<details>\n" : "<section>\n";
    EXPECT_EQ(parsed(details + "<details>\nx\n</details>"), "details(Details)[p:x]");
    std::string fenced, tildes = "p:~~~";
    // Each "<details>~~~" line loses its tag, yet none of the resulting "~~~" lines opens a fence.
    // All 20,000 join into one paragraph of "~~~" separated by spaces.
    for (int line = 0; line < 20'000; ++line) fenced += "<details>~~~\n";
    for (int line = 1; line < 20'000; ++line) tildes += " ~~~";
    EXPECT_EQ(parsed(fenced), tildes);
    // A heading of 40,000 unclosed "[a](" gives an anchor of 40,000 "a"s joined by hyphens,
    // because the punctuation between them collapses.
    for (int link = 0; link < 40'000; ++link) heading += "[a](";
    for (int link = 1; link < 40'000; ++link) anchor += "-a";
    auto blocks = MarkdownBlocks::parse(heading, 10).blocks;
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(std::get<MarkdownBlock::Heading>(blocks[0].value).anchor, anchor);

    // An opening tag inside one that stays open may still close, also where fences differ.
    check({
        {"<details>\n<details>\nx\n</details>", "details(Details)[p:x]"},
        {"<details>\n<details>```\n</details>\n```\n</details>\n", "details(Details)[code():</details>]"},
        {"<part>\n<part>\n</part> after\n<part>\ny\n</part>",
         "section(Part#part)[] / p:after / section(Part#part-2)[p:y]"},
        {"<part>\n<part>\n</part> <part>\ny\n</part>", "section(Part#part)[] / section(Part#part-2)[p:y]"},
        {"<part>\n```\n<part>\n```\n<part>\n</part>", "code():<part> / section(Part#part)[]"},
    });
}

// Headings inside a quote or a list item are left out. Sections appear as entries under their
// label, and levels are not raw heading levels: "# In" inside <ctx> comes out at level 3. Titles
// are plain text, so "**Top**" reads "Top".
TEST(MarkdownBlocks, OutlineOfHeadingsAndSections) {
    auto blocks =
        MarkdownBlocks::parse(
            "# **Top**\n> # quoted\n<ctx>\n# In\n<part>\n#### Deep\n</part>\n</ctx>\n- # listed\n### Three", 100)
            .blocks;
    std::vector<MarkdownBlocks::Entry> expected = {{1, "Top", "top"},   {2, "Ctx", "ctx"},   {3, "In", "in"},
                                                   {3, "Part", "part"}, {4, "Deep", "deep"}, {3, "Three", "three"}};
    EXPECT_EQ(MarkdownBlocks::outline(blocks), expected);
    // `id()` of the section entry gives its anchor "ctx".
    EXPECT_EQ(expected[1].id(), "ctx");
}

// cmark, the reference CommonMark reader, as a second opinion on the block structure.
std::string cmarkStructure(std::string_view text) {
    // Runs `cmark -t xml` with the text on standard input and a 30-second limit, then scans each
    // tag name in the XML. Closing tags read as names starting with "/", and the XML declaration
    // and document tags match no case. All of these add no word.
    Process::Options options;
    options.executable = "cmark";
    options.searchPath = true;
    options.arguments = {"-t", "xml"};
    options.standardInput = Process::Stream::pipe;
    options.input = std::string(text);
    options.timeLimit = Process::Seconds(30);
    auto result = Process::run(options);
    EXPECT_EQ(result.status, 0) << result.error;
    std::string out;
    std::size_t at = 0;
    while ((at = result.output.find('<', at)) != std::string::npos) {
        auto end = result.output.find_first_of(" />", at + 1);
        auto name = result.output.substr(at + 1, end - at - 1);
        at = end;
        std::string word;
        // The level is the one digit after the first `level="` following the tag name, which is
        // enough for levels 1 to 6.
        if (name == "heading")
            word = "h" + result.output.substr(result.output.find("level=\"", at) + 7, 1);
        else if (name == "paragraph")
            word = "p";
        else if (name == "list")
            word = result.output.compare(at, 13, " type=\"bullet") == 0 ? "ul" : "ol";
        else if (name == "item")
            word = "li";
        else if (name == "code_block")
            word = "code";
        else if (name == "block_quote")
            word = "quote";
        else if (name == "thematic_break")
            word = "rule";
        if (!word.empty()) out += (out.empty() ? "" : " ") + word;
    }
    return out;
}

// Uses cmark's vocabulary so the two strings can be compared directly. Details, sections and
// tables have no counterpart there and print "other". A list is "ol" when its first item is
// numbered, so a task list reads "ul".
void structureInto(const std::vector<MarkdownBlock>& blocks, std::string& out) {
    auto add = [&](const std::string& word) { out += (out.empty() ? "" : " ") + word; };
    for (const auto& block : blocks) {
        if (auto h = std::get_if<MarkdownBlock::Heading>(&block.value))
            add("h" + std::to_string(h->level));
        else if (std::holds_alternative<MarkdownBlock::Paragraph>(block.value))
            add("p");
        else if (std::holds_alternative<MarkdownBlock::Code>(block.value))
            add("code");
        else if (std::holds_alternative<MarkdownBlock::Rule>(block.value))
            add("rule");
        else if (auto q = std::get_if<MarkdownBlock::Quote>(&block.value)) {
            add("quote");
            structureInto(q->blocks, out);
        } else if (auto list = std::get_if<MarkdownBlock::List>(&block.value)) {
            add(list->items.front().marker.kind == MarkdownListItem::Marker::Kind::number ? "ol" : "ul");
            for (const auto& item : list->items) {
                add("li");
                structureInto(item.blocks, out);
            }
        } else {
            add("other");
        }
    }
}

std::string ourStructure(std::string_view text) {
    std::string out;
    structureInto(MarkdownBlocks::parse(text, 1000).blocks, out);
    return out;
}

// These texts are read the same way by CommonMark and by this parser, and the structures must
// match word for word.
TEST(MarkdownBlocks, AgreesWithCmarkWhereCommonMarkAgrees) {
    const std::string_view texts[] = {
        "# One\n\ntext\nmore text\n\n## Two ##\n",
        "```js\ncode\n\n  more\n```\nafter\n",
        "~~~\nx\n~~~\n***\n- - -\n",
        "- a\n- b\n\n1. c\n2. d\n",
        "> quoted\n> # head\n\n> again\n",
        "- a\n  - nested\n- b\n",
        "para\n\n---\n\n### h3\n",
        "text\n===\n",
    };
    for (auto text : texts) EXPECT_EQ(ourStructure(text), cmarkStructure(text)) << text;
}

// Each case records cmark's structure as well as this parser's, so a change on either side shows
// up.
TEST(MarkdownBlocks, DiffersFromCmarkOnPurpose) {
    struct Difference {
        std::string_view text, cmark, ours;
    };
    const Difference differences[] = {
        {"para\n\n    indented\n", "p code", "p p"},        // indentation alone never makes code
        {"text\n---\n", "h2", "p rule"},                    // no level-2 underline
        {"> quoted\nlazy line\n", "quote p", "quote p p"},  // no lazy quote lines
    };
    for (const auto& d : differences) {
        EXPECT_EQ(cmarkStructure(d.text), d.cmark) << d.text;
        EXPECT_EQ(ourStructure(d.text), d.ours) << d.text;
    }
}

// Random texts made of the pieces the reader reacts to; any crash, hang or sanitizer report fails.
TEST(MarkdownBlocks, SurvivesRandomInput) {
    // The pieces mix markers, fences, comment ends, HTML tags, escapes, line endings, multi-byte
    // text, a lone invalid byte and a truncated UTF-8 sequence. The seed 23 fixes the 300 texts,
    // each built from up to 59 pieces.
    const std::vector<std::string> pieces = {
        "#",       "# ",   "-",         "- ",        "* ",         "1. ",        "1) ",  "> ",
        "[!x]",    "|",    "|-|",       ":",         "```",        "~~~",        "<!--", "-->",
        "<x>",     "</x>", "<details>", "<summary>", "</summary>", "</details>", "<b>",  "<a href=https://x>",
        "</a>",    "`",    "\\",        "  ",        "    ",       "\n",         "\n\n", "\t",
        "\r\n",    "\r",   "text",      "KEP-1",     "#2",         "é",          "日本", "👩‍💻",
        "e\u0301", "[x]",  "[a](b)",    "**",        "_",          "=",          "===",  "\xff",
        "\xe2\x82"};
    std::mt19937 random(23);
    for (int round = 0; round < 300; ++round) {
        std::string text;
        int count = static_cast<int>(random() % 60);
        for (int k = 0; k < count; ++k) text += pieces[random() % pieces.size()];
        // Each text is parsed with a limit of 50 blocks and then outlined. Nothing is compared, so
        // only crashes, hangs and sanitizer reports fail the test.
        auto result = MarkdownBlocks::parse(text, 50);
        MarkdownBlocks::outline(result.blocks);
    }
}

}
