/*
 * Tests for CodeEditorCommand, the messages sent to the editor page. They check its exact JSON
 * against Python's sorted, compact json.dumps. They check the rules that decide whether two
 * documents are the same file, what unsaved text to carry over when a new view is shown, and when
 * a new command can be sent as an in-place update. They also check that CodeEditorRequest copies
 * share one ticket that can be spent only once, even when eight threads race for it.
 */
#include "QuillmarshCore/Code/CodeEditorCommand.h"

#include "PythonEach.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace {

using Command = CodeEditorCommand;
using Layout = Command::Diff::Layout;
using Mark = Command::Marks::Mark;

// docA and docACompare differ in UUID case, mode and base but name the same workspace and path, so
// sameFile treats them as one file.
const std::string docA = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0|e|main|src/a.c";
const std::string docACompare = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0|c|HEAD~2|src/a.c";
const std::string docB = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0|e|main|src/b.c";
const std::string otherWorkspaceA = "11111111-2222-3333-4444-555555555555|e|main|src/a.c";

// The place is always left out; the doc defaults to docA, so helper-built files count as the same
// file unless a test passes another.
Command file(std::string text, std::optional<std::string> doc = docA, bool readOnly = false,
             std::string language = "c") {
    return Command::file({std::move(text), std::move(language), readOnly, std::move(doc), std::nullopt});
}

// Labels and place are left out, so only text, layout, editable and doc vary between diffs built
// here.
Command diff(std::string original, std::string modified, std::optional<std::string> doc = docA,
             bool editable = true, Layout layout = Layout::sideBySide) {
    Command::Diff d;
    d.original = std::move(original);
    d.modified = std::move(modified);
    d.language = "c";
    d.layout = layout;
    d.editable = editable;
    d.doc = std::move(doc);
    return Command::diff(std::move(d));
}

struct JsonCase {
    const char* name;
    Command command;
    std::optional<std::string> from;
    std::string json;
};

// The plain diff is the full one with every optional key removed and editable turned off. It shows
// which keys disappear rather than being written as null or false.
std::vector<JsonCase> jsonCases() {
    Command::Diff full;
    full.original = "old";
    full.modified = "new";
    full.language = "swift";
    full.layout = Layout::inline_;
    full.originalLabel = "base";
    full.modifiedLabel = "yours";
    full.editable = true;
    full.doc = "D";
    full.place = "W|a";
    Command::Diff plain = full;
    plain.editable = false;
    plain.originalLabel.reset();
    plain.modifiedLabel.reset();
    plain.doc.reset();
    plain.place.reset();
    plain.layout = Layout::sideBySide;
    return {
        {"file with every key", Command::file({"a\tb \"q\" \\ é \x01 😀 </x>", "c", true, "D", "W|a"}), "before",
         R"({"doc":"D","from":"before","language":"c","place":"W|a","readOnly":true,"text":"a\tb \"q\" \\ é \u0001 😀 </x>","type":"file","v":1})"},
        {"file always has readOnly", Command::file({"", "plaintext", false, std::nullopt, std::nullopt}), std::nullopt,
         R"({"language":"plaintext","readOnly":false,"text":"","type":"file","v":1})"},
        {"editable diff with labels", Command::diff(full), "prev",
         R"({"doc":"D","editable":true,"from":"prev","language":"swift","layout":"inline","modified":"new","modifiedLabel":"yours","original":"old","originalLabel":"base","place":"W|a","type":"diff","v":1})"},
        {"diff that is not editable has no editable", Command::diff(plain), std::nullopt,
         R"({"language":"swift","layout":"sideBySide","modified":"new","original":"old","type":"diff","v":1})"},
        {"theme ignores from", Command::theme({"vs", {{"editor.background", "#ffffff"}, {"a.b", "#000"}}}), "x",
         R"({"theme":{"base":"vs","colors":{"a.b":"#000","editor.background":"#ffffff"}},"type":"theme","v":1})"},
        {"update with all", Command::update("D", "", "new", "old"), "ignored",
         R"({"doc":"D","from":"old","modified":"new","original":"","type":"update","v":1})"},
        {"bare update", Command::update(std::nullopt, "left", std::nullopt, std::nullopt), std::nullopt,
         R"({"original":"left","type":"update","v":1})"},
        {"reveal clamped", Command::reveal(0, -2, -5), "x", R"({"column":1,"length":0,"line":1,"type":"reveal","v":1})"},
        {"reveal kept", Command::reveal(12, 3, 4), std::nullopt, R"({"column":3,"length":4,"line":12,"type":"reveal","v":1})"},
        {"marks with a token but no reveal", Command::marks({{Mark(3, 1, true, "why?")}, true, std::nullopt, 7}), "x",
         R"({"canComment":true,"marks":[{"endLine":3,"line":3,"outdated":true,"text":"why?"}],"type":"marks","v":1})"},
        {"marks with reveal and token", Command::marks({{Mark(2, 5, false, "a"), Mark(9, 9, false, "b")}, false, 2, 7}),
         std::nullopt,
         R"({"canComment":false,"marks":[{"endLine":5,"line":2,"outdated":false,"text":"a"},{"endLine":9,"line":9,"outdated":false,"text":"b"}],"reveal":2,"revealToken":7,"type":"marks","v":1})"},
        {"marks with reveal, no token", Command::marks({{}, false, 4}), std::nullopt,
         R"({"canComment":false,"marks":[],"reveal":4,"type":"marks","v":1})"},
        {"go to line", Command::goToLine(), "x", R"({"type":"goToLine","v":1})"},
        {"outline", Command::outline(), std::nullopt, R"({"type":"outline","v":1})"},
    };
}

TEST(CodeEditorCommandJson, WritesEachCommandExactly) {
    for (const auto& row : jsonCases()) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.command.json(row.from), row.json);
    }
    // Called with no argument, json writes no "from".
    EXPECT_EQ(Command::outline().json(), R"({"type":"outline","v":1})");
}

TEST(CodeEditorCommandJson, MatchesPythonsCompactSortedWriting) {
    auto cases = jsonCases();
    std::vector<std::string> texts;
    for (const auto& row : cases) texts.push_back(row.command.json(row.from));
    // Each produced text is parsed and rewritten by Python with sorted keys, ":" and ","
    // separators and raw non-ASCII. Equality with the expected strings shows the writer matches
    // that form byte for byte.
    auto python = TestSupport::pythonEach(
        R"(json.dumps(json.loads(t), sort_keys=True, separators=(",", ":"), ensure_ascii=False))", texts);
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(python[i], cases[i].json) << cases[i].name;
}

// Only the workspace UUID, compared without regard to case, and the path decide. Mode and base are
// ignored. An absent or unparsable token on either side, including both absent, means not the same
// file.
TEST(CodeEditorCommandRules, SameFileComparesWorkspaceAndPathOnly) {
    struct Row {
        const char* name;
        std::optional<std::string> a, b;
        bool same;
    };
    const Row rows[] = {
        {"edit and compare views of one file", docA, docACompare, true},
        {"other path", docA, docB, false},
        {"other workspace", docA, otherWorkspaceA, false},
        {"one absent", docA, std::nullopt, false},
        {"one malformed", docA, "not a token", false},
        {"both absent", std::nullopt, std::nullopt, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Command::sameFile(row.a, row.b), row.same);
    }
}

// onShow returns the text to carry into the next view: an editable file's text, or an editable
// diff's modified side. It does so only when the next command is a file of the same file; a
// read-only view, another file or a non-file command gives nothing.
TEST(CodeEditorCommandRules, OnShowIsAnEditableTextOfTheSameFile) {
    struct Row {
        const char* name;
        std::optional<Command> previous;
        Command next;
        std::optional<std::string> shown;
    };
    const Row rows[] = {
        {"nothing before", std::nullopt, file("x"), std::nullopt},
        {"editable file", file("mine"), file("new"), "mine"},
        {"read-only file", file("mine", docA, true), file("new"), std::nullopt},
        {"editable diff, then a file", diff("l", "right"), file("x", docACompare), "right"},
        {"diff that is not editable", diff("l", "right", docA, false), file("x"), std::nullopt},
        {"another file", file("mine"), file("new", docB), std::nullopt},
        {"next is no file", file("mine"), Command::reveal(1, 1, 0), std::nullopt},
        {"previous is no file", Command::goToLine(), file("new"), std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Command::onShow(row.previous, row.next), row.shown);
    }
}

TEST(CodeEditorCommandRules, InPlaceUpdatesOnlyTheSameView) {
    // Sets the modified label on a fresh diff from the helper, reaching into the variant through
    // std::get.
    auto labelled = [](std::optional<std::string> label) {
        auto command = diff("l", "r");
        std::get<Command::Diff>(command.value).modifiedLabel = std::move(label);
        return command;
    };
    // The requires check sets the language only on alternatives that have one, so it works on both
    // files and diffs.
    auto inC = [](Command command, std::string language) {
        std::visit([&](auto& c) {
            if constexpr (requires { c.language; }) c.language = language;
        }, command.value);
        return command;
    };
    struct Row {
        const char* name;
        std::optional<Command> previous;
        Command next;
        std::optional<Command> update;
    };
    // An update is given only when kind, language, read-only or editable state, layout and labels
    // all match and both views carry the same document. A file update sends its text as "modified"
    // and the old text as "from" only when the text changed. A diff always sends the new original
    // and sends the modified side the same way.
    const Row rows[] = {
        {"nothing before", std::nullopt, file("a"), std::nullopt},
        {"same file, same text", file("a"), file("a", docACompare), Command::update(docACompare, "", std::nullopt, std::nullopt)},
        {"same file, new text", file("a"), file("b"), Command::update(docA, "", "b", "a")},
        {"another file", file("a"), file("a", docB), std::nullopt},
        {"language changed", file("a"), inC(file("a"), "cpp"), std::nullopt},
        {"read-only changed", file("a"), file("a", docA, true), std::nullopt},
        {"file without a doc", file("a", std::nullopt), file("a", std::nullopt), std::nullopt},
        {"diff, right side unchanged", diff("l", "r"), diff("l2", "r"), Command::update(docA, "l2", std::nullopt, std::nullopt)},
        {"diff, right side changed", diff("l", "r"), diff("l", "r2"), Command::update(docA, "l", "r2", "r")},
        {"side by side to inline", diff("l", "r"), diff("l", "r", docA, true, Layout::inline_), std::nullopt},
        {"editable changed", diff("l", "r"), diff("l", "r", docA, false), std::nullopt},
        {"label added", diff("l", "r"), labelled("yours"), std::nullopt},
        {"label changed", labelled("a"), labelled("b"), std::nullopt},
        {"diff language changed", diff("l", "r"), inC(diff("l", "r"), "cpp"), std::nullopt},
        {"file to diff", file("r"), diff("l", "r"), std::nullopt},
        {"diff to file", diff("l", "r"), file("r"), std::nullopt},
        {"marks before", Command::marks({}), file("r"), std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Command::inPlace(row.previous, row.next), row.update);
    }
    // The update of an unchanged file says only which document it is.
    EXPECT_EQ(Command::inPlace(file("a"), file("a"))->json(),
              R"({"doc":")" + docA + R"(","original":"","type":"update","v":1})");
}

TEST(CodeEditorCommandValues, InitialisersKeepTheirRules) {
    // A Mark's end line is raised to its start line when smaller (7 and 3 give 7), and is kept
    // when larger.
    EXPECT_EQ(Mark(7, 3, false, "t").endLine, 7);
    EXPECT_EQ(Mark(7, 9, false, "t").endLine, 9);
    // Without a reveal line, the reveal token is dropped.
    EXPECT_EQ(Command::Marks({}, true, std::nullopt, 5).revealToken, std::nullopt);
    EXPECT_EQ(Command::Marks({}, true, 2, 5).revealToken, 5);
    // The key joins workspace and path with one bar and does not escape bars already in the path.
    EXPECT_EQ(CodeEditorPlace::key("W", "src/main.c"), "W|src/main.c");
    EXPECT_EQ(CodeEditorPlace::key("W", "a|b"), "W|a|b");
}

TEST(CodeEditorRequest, OneShotCommandsAndSharedTickets) {
    // Only the one-shot commands reveal, goToLine and outline are requests. Marks, files and
    // updates describe state.
    EXPECT_TRUE(CodeEditorRequest::isRequest(Command::reveal(1, 1, 0)));
    EXPECT_TRUE(CodeEditorRequest::isRequest(Command::goToLine()));
    EXPECT_TRUE(CodeEditorRequest::isRequest(Command::outline()));
    EXPECT_FALSE(CodeEditorRequest::isRequest(Command::marks({})));
    EXPECT_FALSE(CodeEditorRequest::isRequest(file("a")));
    EXPECT_FALSE(CodeEditorRequest::isRequest(Command::update(std::nullopt, "", std::nullopt, std::nullopt)));

    // Equality follows the shared ticket, not the ID and command: a copy equals the original,
    // while a twin built from the same values does not.
    CodeEditorRequest request(1, Command::outline());
    CodeEditorRequest twin(1, Command::outline());
    auto copy = request;
    EXPECT_EQ(copy, request);
    EXPECT_NE(twin, request);
    EXPECT_FALSE(copy.ticket->isSpent());
    // Spending through one holder is seen by every copy. The second spend returns false, while the
    // twin's separate ticket is still unspent.
    EXPECT_TRUE(request.ticket->spend());
    EXPECT_TRUE(copy.ticket->isSpent());
    EXPECT_FALSE(copy.ticket->spend());
    EXPECT_TRUE(twin.ticket->spend());
}

TEST(CodeEditorRequest, ExactlyOneOfEightRacingThreadsSpends) {
    // Fifty rounds of eight threads, each with its own copy of the request. The latch releases
    // them together, and across each round exactly one spend may return true.
    for (int round = 0; round < 50; ++round) {
        CodeEditorRequest request(round, Command::goToLine());
        std::atomic<int> won = 0;
        std::latch start(1);
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i)
            threads.emplace_back([copy = request, &won, &start] {
                start.wait();
                if (copy.ticket->spend()) ++won;
            });
        start.count_down();
        for (auto& thread : threads) thread.join();
        EXPECT_EQ(won.load(), 1);
    }
}

}
