/*
 * Checks `MarkdownTag`, which reads a single HTML tag, and `MarkdownInline`, which turns inline
 * HTML into Markdown (`clean`), strips Markdown to text (`plain`) and turns issue keys and numbers
 * into links (`linked`). `BytesBeforeAGuard` places input right before an unreadable page, so any
 * read past the end faults. Long inputs check that scans stay linear. The module's regular
 * expressions are checked against Python's `re` on a Unicode corpus. A random test feeds inline
 * pieces to every operation.
 */
#include "QuillmarshCore/Markdown/MarkdownInline.h"
#include "QuillmarshCore/Markdown/MarkdownTag.h"

#include "Platform/Json.h"
#include "Platform/Process.h"
#include "Platform/Regex.h"
#include "Platform/Text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <stdexcept>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Names are lowercased and attributes keep their case. The kind depends on the name: br is inline,
// div and foo are transparent, details has its own kind, and file or names with "-", "." and ":"
// are block tags. `length` counts the characters of the tag's first `bytes` bytes.
TEST(MarkdownTag, ParsesNamesAttributesAndKinds) {
    using Kind = MarkdownTag::Kind;
    struct Case {
        std::string_view text;
        std::string name, attributes;
        Kind kind;
        bool closing, selfClosing;
    };
    const Case cases[] = {
        {"<br/>", "br", "", Kind::inlineTag, false, true},
        {"<br />", "br", "", Kind::inlineTag, false, true},
        {"<foo/>", "foo", "", Kind::transparent, false, true},
        {"<Details Open>", "details", "Open", Kind::details, false, false},
        {"</div>", "div", "", Kind::transparent, true, false},
        {"<file path='a.txt'> rest", "file", "path='a.txt'", Kind::block, false, false},
        {"<x-y.z:w>", "x-y.z:w", "", Kind::block, false, false},
    };
    for (const auto& c : cases) {
        auto tag = MarkdownTag::parse(c.text);
        ASSERT_TRUE(tag) << c.text;
        EXPECT_EQ(tag->name, c.name) << c.text;
        EXPECT_EQ(tag->attributes, c.attributes) << c.text;
        EXPECT_EQ(tag->kind, c.kind) << c.text;
        EXPECT_EQ(tag->closing, c.closing) << c.text;
        EXPECT_EQ(tag->selfClosing, c.selfClosing) << c.text;
        EXPECT_EQ(tag->length, Text::characterCount(c.text.substr(0, tag->bytes))) << c.text;
    }
    // The "ü" is two bytes in UTF-8, so the tag spans 14 bytes but only 13 characters.
    EXPECT_EQ(MarkdownTag::parse("<b title='ü'>")->length, 13u);  // characters, not bytes
    EXPECT_EQ(MarkdownTag::parse("<b title='ü'>")->bytes, 14u);
}

// Refused here are: a digit or a space after "<", a tab inside the tag, a missing ">", another "<"
// or a line feed before ">", a "/" inside the name, and a non-ASCII name.
TEST(MarkdownTag, RefusesWhatIsNoTag) {
    for (std::string_view text :
         {"<3", "<a", "<b\tx>", "< b>", "<b x", "<b x<y>", "<b x\n>", "<a/b>", "b>", "<", "<é>"})
        EXPECT_FALSE(MarkdownTag::parse(text)) << text;
}

// `bytes` at the end of a readable page, followed by a page that may not be read at all: whatever
// reads past the bytes faults at once.
class BytesBeforeAGuard {
public:
    // The mapping is rounded up to whole pages with one page to spare. With a page of 4096 and 10
    // bytes, `size_` is (0 + 2) * 4096 = 8192. The last page is made unreadable, and the bytes are
    // copied so they end exactly where it begins. A failed mapping or protection throws instead of
    // running unguarded.
    explicit BytesBeforeAGuard(std::string_view bytes) {
        page_ = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        size_ = (bytes.size() / page_ + 2) * page_;
        memory_ =
            static_cast<char*>(::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        if (memory_ == MAP_FAILED) throw std::runtime_error("no memory to map");
        if (::mprotect(memory_ + size_ - page_, page_, PROT_NONE) != 0) throw std::runtime_error("no guard page");
        start_ = memory_ + size_ - page_ - bytes.size();
        std::memcpy(start_, bytes.data(), bytes.size());
        bytes_ = bytes.size();
    }
    // Unmaps the whole region, guard page included.
    ~BytesBeforeAGuard() { ::munmap(memory_, size_); }
    // Copying is deleted because a copy would share `memory_`, and both destructors would unmap
    // the same region.
    BytesBeforeAGuard(const BytesBeforeAGuard&) = delete;
    BytesBeforeAGuard& operator=(const BytesBeforeAGuard&) = delete;
    // The bytes as the start of a longer text, whose rest lies in the guard page.
    std::string_view runningOn() const { return {start_, bytes_ + page_}; }

private:
    // `page_` is the system page size, `size_` the whole mapping, and `bytes_` the length of the
    // copied input.
    std::size_t page_ = 0, size_ = 0, bytes_ = 0;
    char* memory_ = nullptr;
    char* start_ = nullptr;
};

// A "<" or a line feed before any ">" settles that no tag stands there, and the text behind it is
// never read: a text of many unclosed tags is read once, not once for each of them (cleaning "x <c d"
// repeated to 3.2 MB once took 14 s).
TEST(MarkdownTag, AnUnclosedTagIsSettledWhereItsChancesEnd) {
    // Each text ends with a "<" or a line feed before any ">", so the parser must stop there. The
    // view runs on into the guard page, where any further read would fault.
    for (std::string_view text : {"<c d <", "<c d\n", "<c/ x<"}) {
        SCOPED_TRACE(text);
        BytesBeforeAGuard guarded(text);
        EXPECT_FALSE(MarkdownTag::parse(guarded.runningOn()));
    }
    std::string unclosed, escaped;
    // 100,000 copies of "x <c d" make 600,000 bytes. None of them holds a tag, so `clean` escapes
    // every "<" as "\<", within one pass.
    for (int tag = 0; tag < 100'000; ++tag) {
        unclosed += "x <c d";
        escaped += "x \\<c d";
    }
    EXPECT_EQ(MarkdownInline::clean(unclosed), escaped);
}

TEST(MarkdownTag, AttributesAndLabel) {
    // Dereferences without a check, since every text below parses as a tag.
    auto tag = [](std::string_view text) { return *MarkdownTag::parse(text); };
    EXPECT_EQ(tag("<x data-id=1 id=2>").attribute("id"), std::nullopt);
    // Attribute names match in any case. An empty value counts as absent, a quoted value keeps its
    // spaces, and an unclosed quote runs up to the ">".
    EXPECT_EQ(tag("<x ID='7'>").attribute("id"), "7");
    EXPECT_EQ(tag("<x id=>").attribute("id"), std::nullopt);
    EXPECT_EQ(tag("<x id=\"a b\" c=d>").attribute("id"), "a b");
    EXPECT_EQ(tag("<x id='open>").attribute("id"), "open");
    EXPECT_EQ(tag("<x c=d id=e f>").attribute("id"), "e");
    // Underscores and runs of "-" or "." become single spaces and the first letter is capitalised.
    // The title or path attribute follows after a middle dot, and other attributes such as id do
    // not appear.
    EXPECT_EQ(tag("<file_name title=T>").label(), "File name \u00B7 T");
    EXPECT_EQ(tag("<file path='a.txt' id=9>").label(), "File \u00B7 a.txt");
    EXPECT_EQ(tag("<my--odd.tag>").label(), "My odd tag");
}

// `offset` and `bytes` are byte counts: "a <b> " is 6 bytes and "<summary x>" is 11. A tag of the
// name without its ">" is not found.
TEST(MarkdownTag, NextFindsTheFirstTagOfAName) {
    auto found = MarkdownTag::next("summary", "a <b> <summary x> </summary>");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->offset, 6u);
    EXPECT_EQ(found->bytes, 11u);
    EXPECT_FALSE(found->closing);
    EXPECT_TRUE(MarkdownTag::next("summary", "x</summary>")->closing);
    EXPECT_FALSE(MarkdownTag::next("summary", "<summary"));
}

// Searches skip tags that `mayBeNamed` rules out, so it must never rule out a tag of that name.
TEST(MarkdownTag, MayBeNamedRulesOutOnlyOtherNames) {
    const std::string_view texts[] = {"<details>", "</DETAILS >", "<Details/>", "<details-x>", "<detail>",
                                      "<d>",       "</d>",        "<d.e>",      "<details",    "<det ails>"};
    for (auto text : texts) {
        for (std::string_view name : {"details", "detail", "d", "d.e", "det"}) {
            auto tag = MarkdownTag::parse(text);
            bool named = tag && tag->name == name;
            EXPECT_TRUE(!named || MarkdownTag::mayBeNamed(text, name)) << text << " " << name;
        }
    }
    EXPECT_FALSE(MarkdownTag::mayBeNamed("<detailsx>", "details"));
    EXPECT_FALSE(MarkdownTag::mayBeNamed("<summary>", "details"));
}

// A tag straight after a letter, a ")" or a "]" is escaped as text, as in "List\<Item>". Code
// spans protect their tags, but an unclosed backtick does not. An autolink stays unless it holds a
// space. https and mailto anchors become links, while other schemes keep only their text. A nested
// anchor is dropped, and an image leaves its alt text or nothing.
TEST(MarkdownInline, CleanTurnsHtmlIntoMarkdown) {
    struct Case {
        std::string_view text, cleaned;
    };
    const Case cases[] = {
        {"no tags at all", "no tags at all"},
        {"a <b>bold</b> c", "a **bold** c"},
        {"x<br>y", "x\ny"},
        {"<em>e</em><code>c</code><del>d</del><kbd>k</kbd>", "*e*`c`~~d~~`k`"},
        {"List<Item>", "List\\<Item>"},
        {"f(x)<T> and [a]<T>", "f(x)\\<T> and [a]\\<T>"},
        {"type <T> here", "type  here"},  // a block tag after a space is still a tag
        {"1 < 2", "1 \\< 2"},
        {"a \\<b> c", "a \\<b> c"},
        {"`<b>` stays", "`<b>` stays"},
        {"``a ` <b>`` <i>", "``a ` <b>`` *"},
        {"`<b> unclosed", "`** unclosed"},
        {"see <https://x.org/a?b> ok", "see <https://x.org/a?b> ok"},
        {"<https://x.org a>", "\\<https://x.org a>"},
        {"<a href=\"https://x.org\">X</a>", "[X](https://x.org)"},
        {"<a href='ftp://x'>X</a>", "X"},
        {"<a href=mailto:me@x>me", "[me](mailto:me@x)"},
        {"<a href=https://o><a href=javascript:x>in</a>out", "[inout](https://o)"},
        {"</a> stray", " stray"},
        {"<img alt=x src=y>", "x"},
        {"<img src=y>", ""},
        {"<div><span>t</span></div>", "t"},
        {"é<T>", "é\\<T>"},
        {"e\u0301<T>", "e\u0301\\<T>"},  // the last character is a letter though its last scalar is a mark
    };
    for (const auto& c : cases) EXPECT_EQ(MarkdownInline::clean(c.text), c.cleaned) << c.text;
}

// A star or underscore between word characters, or with spaces on both sides, stays as text. Links
// and images leave their text, an escape leaves its character, and line breaks and outer spaces
// collapse. "*日本*語" keeps both stars because a word character follows the closing one.
TEST(MarkdownInline, PlainDropsMarkdown) {
    struct Case {
        std::string_view text, plain;
    };
    const Case cases[] = {
        {"**Bold** [text](u) ![alt](p) `code` *em*", "Bold text alt code em"},
        {"a * b", "a * b"},
        {"2*3", "2*3"},
        {"__init__", "init"},
        {"snake_case_name", "snake_case_name"},
        {"~~gone~~ \\<T>", "gone <T>"},
        {" line\nbreak \n", "line break"},
        {"*日本* 語", "日本 語"},
        {"*日本*語", "日本*語"},  // a closing star before a word character stays
        {"[a](b) and ](", "a and ]("},
    };
    for (const auto& c : cases) EXPECT_EQ(MarkdownInline::plain(c.text), c.plain) << c.text;
}

// Links are read in one pass: a text of many "[a](" without a ")" once took time growing with its
// square. The pass reads them as `linkText` does, which random texts of link pieces compare.
TEST(MarkdownInline, PlainReadsLinksInOnePass) {
    // 20,000 "[a](" with no ")" come back unchanged. One ")" at the end makes the whole text read
    // as the single link text "a".
    std::string open;
    for (int link = 0; link < 20'000; ++link) open += "[a](";
    EXPECT_EQ(MarkdownInline::plain(open), open);
    EXPECT_EQ(MarkdownInline::plain(open + ")"), "a");

    // The reference is `linkText` replaced by its first group, applied only where "](" occurs and
    // then trimmed. The seed 31 fixes 2,000 texts of up to 15 pieces each.
    auto expression = Regex::Pattern::compile(MarkdownInline::linkText);
    ASSERT_TRUE(expression);
    const std::vector<std::string> pieces = {"[", "]", "(", ")", "](", "!", "![", "a", " ", "é", "日本", "\xe2\x82"};
    std::mt19937 random(31);
    for (int round = 0; round < 2'000; ++round) {
        std::string text;
        int count = static_cast<int>(random() % 16);
        for (int k = 0; k < count; ++k) text += pieces[random() % pieces.size()];
        auto expected = text.find("](") == std::string::npos ? text : expression->replacingAll(text, "$1");
        EXPECT_EQ(MarkdownInline::plain(text), Text::trimmed(expected)) << text;
    }
}

TEST(MarkdownInline, LinkedReadsUnclosedLinksInOnePass) {
    // Accepts every number, so only the position of a key decides whether it is linked.
    auto accept = [](std::int64_t) { return true; };
    std::string open = "KEP-1 ", brackets = "KEP-1 ";
    for (int link = 0; link < 20'000; ++link) {
        open += "[a](";
        brackets += "[";
    }
    // A key becomes a link to "quillmarsh-log:" followed by its number. The 6 bytes of "KEP-1 "
    // are cut off the rest for comparison.
    const std::string linkedKey = "[KEP-1](quillmarsh-log:1) ";
    EXPECT_EQ(MarkdownInline::linked(open, accept, std::nullopt), linkedKey + open.substr(6));
    EXPECT_EQ(MarkdownInline::linked(brackets + "]x) KEP-2", accept, std::nullopt),
              linkedKey + brackets.substr(6) + "]x) [KEP-2](quillmarsh-log:2)");
    // A link still hides the keys inside it, however many dead brackets come before it.
    EXPECT_EQ(MarkdownInline::linked("[[ [KEP-3](x) KEP-4", accept, std::nullopt),
              "[[ [KEP-3](x) [KEP-4](quillmarsh-log:4)");
}

TEST(MarkdownInline, LinkedTurnsKeysAndNumbersIntoLinks) {
    std::vector<std::int64_t> asked;
    // Records each number it is asked about and refuses only 99, so the tests can see which keys
    // were looked up.
    auto accept = [&](std::int64_t n) {
        asked.push_back(n);
        return n != 99;
    };
    std::optional<std::string> pulls = "P";
    struct Case {
        std::string_view text;
        bool withPulls;
        std::string_view linked;
    };
    // Leading zeros are dropped from keys. A key directly after a letter, "/", "-" or a CJK
    // character is not linked, and neither is an eight-digit number. Code spans, links, autolinks
    // and URLs keep their keys as text. "#N" becomes a link to "pulls base/N" only when a base is
    // given.
    const Case cases[] = {
        {"see KEP-12 and #4", true, "see [KEP-12](quillmarsh-log:12) and [#4](P/4)"},
        {"see KEP-12 and #4", false, "see [KEP-12](quillmarsh-log:12) and #4"},
        {"KEP-007", false, "[KEP-7](quillmarsh-log:7)"},
        {"KEP-99 is not a log", false, "KEP-99 is not a log"},
        {"xKEP-12 a/KEP-1 -KEP-2 KEP-12345678", false, "xKEP-12 a/KEP-1 -KEP-2 KEP-12345678"},
        {"`KEP-12` [KEP-12](u) <KEP-12> https://x/KEP-12", true, "`KEP-12` [KEP-12](u) <KEP-12> https://x/KEP-12"},
        {"&#39; a#1 ##2 /#3", true, "&#39; a#1 ##2 /#3"},
        {"(KEP-3), #5.", true, "([KEP-3](quillmarsh-log:3)), [#5](P/5)."},
        {"日本KEP-4", false, "日本KEP-4"},
        {"no key here #4", false, "no key here #4"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MarkdownInline::linked(c.text, accept, c.withPulls ? pulls : std::nullopt), c.linked) << c.text;
    // Cleared so that the check below sees only its own lookups. Arabic-Indic digits must never
    // reach `accept`.
    asked.clear();
    // Arabic-Indic digits are decimal digits to the expression but no number to read.
    EXPECT_EQ(MarkdownInline::linked("KEP-\u0661\u0662 #\u0663", accept, pulls), "KEP-\u0661\u0662 #\u0663");
    EXPECT_TRUE(asked.empty());
}

TEST(MarkdownInline, LogNumberReadsLogLinksOnly) {
    struct Case {
        std::string_view url;
        std::optional<std::int64_t> number;
    };
    // A negative number is read, and an empty or non-numeric rest is not. In these cases only the
    // exact lowercase "quillmarsh-log" form gives a number.
    const Case cases[] = {{"quillmarsh-log:42", 42},          {"quillmarsh-log:-3", -3},
                          {"quillmarsh-log:", std::nullopt},  {"quillmarsh-log:x", std::nullopt},
                          {"https://x.org/42", std::nullopt}, {"Quillmarsh-Log:4", std::nullopt}};
    for (const auto& c : cases) {
        auto url = Url::parse(c.url);
        // Where `Url::parse` refuses a string, the case must expect no number.
        if (!url) {
            EXPECT_EQ(c.number, std::nullopt) << c.url;
            continue;
        }
        EXPECT_EQ(MarkdownInline::logNumber(*url), c.number) << c.url;
    }
}

// Python's `re` is a second, independent engine with the same Unicode meanings of \w, \d, \s and \b
// for these texts; both must find the same spans and groups.
TEST(MarkdownInline, ExpressionsMatchLikePythonRe) {
    // The corpus mixes keys, numbers, markup and code spans with CJK text, Arabic-Indic digits,
    // emoji, a no-break space and an ideographic space. These are the places where Unicode
    // meanings of \w, \d, \s and \b could differ between engines.
    const std::vector<std::string> corpus = {
        "see KEP-12 and #4, not xKEP-3 or a/#5 or &#39;",
        "`KEP-1` [KEP-2](u) <KEP-3> https://x.org/KEP-4) KEP-12345678 KEP-5_ #6x",
        "日本語のKEP-7と #8 、KEP-9。",
        "KEP-\u0661\u0662\u0663 and #\u0664 with ٣",
        "emoji 👩‍💻 KEP-10 🎉#11 *bold* **x** a * b 2*3 *日本*",
        "**Bold** [text](u) ![alt](p) `code` *em* [a]](b) ![](",
        "tabs\tKEP-13\u00A0#14\u3000*x*",
    };
    // For each pattern and text, the script lists each match's groups as [byte offset, byte
    // length] in UTF-8. A group that took no part is written as None. Python counts offsets in
    // characters, so each one is converted by encoding the text before it.
    auto script = R"PY(
import json, re, sys
data = json.load(sys.stdin)
out = []
for pattern in data["patterns"]:
    rows = []
    for text in data["texts"]:
        found = []
        for m in re.finditer(pattern, text):
            spans = []
            for g in range(len(m.groups()) + 1):
                if m.start(g) < 0:
                    spans.append(None)
                else:
                    a = len(text[:m.start(g)].encode()); b = len(text[:m.end(g)].encode())
                    spans.append([a, b - a])
            found.append(spans)
        rows.append(found)
    out.append(rows)
print(json.dumps(out))
)PY";
    const std::vector<std::string_view> patterns = {MarkdownInline::references, MarkdownInline::linkText,
                                                    MarkdownInline::emphasisStar};
    // The input is sent as JSON on standard input: the three patterns under "patterns" and the
    // corpus under "texts".
    Json::Value input = {{"patterns", Json::Value::array()}, {"texts", corpus}};
    for (auto pattern : patterns) input["patterns"].push_back(std::string(pattern));
    Process::Options options;
    options.executable = "python3";
    options.searchPath = true;
    options.arguments = {"-c", script};
    options.standardInput = Process::Stream::pipe;
    options.input = input.dump();
    options.timeLimit = Process::Seconds(30);
    auto result = Process::run(options);
    // The test needs `python3` on PATH and stops if the script fails or runs past 30 seconds.
    ASSERT_EQ(result.status, 0) << result.error;
    auto expected = Json::Value::parse(result.output);
    for (std::size_t p = 0; p < patterns.size(); ++p) {
        auto compiled = Regex::Pattern::compile(patterns[p]);
        ASSERT_TRUE(compiled) << patterns[p];
        for (std::size_t t = 0; t < corpus.size(); ++t) {
            Json::Value mine = Json::Value::array();
            for (const auto& match : compiled->matches(corpus[t])) {
                Json::Value spans = Json::Value::array();
                // A group that took no part becomes JSON null, mirroring the script's None.
                for (const auto& group : match.groups)
                    spans.push_back(group ? Json::Value{group->offset, group->length} : Json::Value());
                mine.push_back(spans);
            }
            EXPECT_EQ(mine, expected[p][t]) << patterns[p] << " on " << corpus[t];
        }
    }
}

// Random texts of the pieces the inline operations react to; a crash, hang or sanitizer report fails.
TEST(MarkdownInline, SurvivesRandomInput) {
    // The pieces cover tags, autolinks, code spans, escapes, link brackets, emphasis, keys,
    // Arabic-Indic digits, multi-byte text, an invalid byte and a truncated UTF-8 sequence. The
    // seed 102 fixes 500 texts of up to 49 pieces each.
    const std::vector<std::string> pieces = {"<",    ">",           "</",        "<b>",  "<a href=https://x>",
                                             "</a>", "<img alt=",   "<https://", "`",    "``",
                                             "\\",   "\\<",         "[",         "]",    "(",
                                             ")",    "](",          "!",         "*",    "**",
                                             "_",    "KEP-",        "#",         "1",    "١",
                                             "&",    "/",           " ",         "\n",   "é",
                                             "日本", "👩‍💻", "e\u0301",   "\xff", "\xe2\x82"};
    std::mt19937 random(102);
    for (int round = 0; round < 500; ++round) {
        std::string text;
        int count = static_cast<int>(random() % 50);
        for (int k = 0; k < count; ++k) text += pieces[random() % pieces.size()];
        MarkdownInline::clean(text);
        MarkdownInline::plain(text);
        // The accept function takes even numbers only, so both the accepted and the refused paths
        // are reached.
        MarkdownInline::linked(
            text, [](std::int64_t n) { return n % 2 == 0; }, std::string("P"));
        // `parse` is only called on texts that start with "<", the case it reads.
        if (!text.empty() && text[0] == '<') MarkdownTag::parse(text);
    }
}

}
