/*
 * Tests for CodeEditorChannel. decode turns a page message into a CodeEditorEvent or a drop
 * reason. Inbox wraps decode: it checks the sender, counts and remembers drops, and writes one log
 * line per drop. The log line shows the body escaped onto one line, clipped at 200 user-perceived
 * characters, and reduced to a character count for save and edit messages.
 */
#include "QuillmarshCore/Code/CodeEditorMessage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Event = CodeEditorEvent;
using Side = Event::Side;
using CodeEditorChannel::Body;
using CodeEditorChannel::Drop;
using CodeEditorChannel::Inbox;

// replaced defaults to false, which is what a decoded save always has.
Event::Save saving(std::string text, std::optional<std::int64_t> version = std::nullopt,
                   std::optional<std::string> doc = std::nullopt, bool replaced = false) {
    return {std::move(text), version, std::move(doc), replaced};
}

TEST(CodeEditorChannelDecode, TakesEachTypeAsTheProtocolSays) {
    struct Row {
        const char* body;
        Event event;
    };
    // Several inputs are lenient. Extra keys are ignored and the version and versionId may be
    // written as 1.0 or 4.0. A rendered without "changes" reads 0, and a lineComment without
    // endLine ends on its line. A null doc reads as absent. A save drops "replaced": true and
    // decodes with replaced false, while an edit keeps it.
    const Row rows[] = {
        {R"({"v":1,"type":"ready"})", Event::ready()},
        {R"({"type":"ready","v":1.0,"extra":[1,2]})", Event::ready()},
        {R"({"v":1,"type":"rendered","mode":"diff","lines":12,"changes":3})", Event::rendered({Event::Rendered::Mode::diff, 12, 3})},
        {R"({"v":1,"type":"rendered","mode":"file","lines":0})", Event::rendered({Event::Rendered::Mode::file, 0, 0})},
        {R"({"v":1,"type":"save","text":"a\nb","versionId":4,"doc":"D","replaced":true})", Event::save(saving("a\nb", 4, "D"))},
        {R"({"v":1,"type":"save","text":"","doc":null})", Event::save(saving(""))},
        {R"({"v":1,"type":"edit","text":"x","replaced":true})", Event::edit(saving("x", std::nullopt, std::nullopt, true))},
        {R"({"v":1,"type":"edit","text":"x","versionId":4.0})", Event::edit(saving("x", 4))},
        {R"({"v":1,"type":"selection","side":"modified","startLine":5,"startColumn":9,"endLine":6,"endColumn":1})",
         Event::selection({Side::modified, 5, 9, 6, 1})},
        {R"({"v":1,"type":"selection","side":"file","startLine":5,"startColumn":2,"endLine":5,"endColumn":2})",
         Event::selection({Side::file, 5, 2, 5, 2})},
        {R"({"v":1,"type":"workOnThis","side":"original","startLine":1,"startColumn":1,"endLine":3,"endColumn":4})",
         Event::workOnThis({Side::original, 1, 1, 3, 4})},
        {R"({"v":1,"type":"lineComment","side":"file","line":4})", Event::lineComment({Side::file, 4, 4})},
        {R"({"v":1,"type":"lineComment","side":"modified","line":4,"endLine":9})", Event::lineComment({Side::modified, 4, 9})},
        {R"({"v":1,"type":"error","message":"boom"})", Event::pageError("boom")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.body);
        auto decoded = CodeEditorChannel::decode(row.body);
        ASSERT_TRUE(decoded.has_value()) << decoded.error().description();
        EXPECT_EQ(*decoded, row.event);
    }
}

TEST(CodeEditorChannelDecode, DropsWithTheExactReason) {
    struct Row {
        const char* body;
        const char* reason;
    };
    // Anything but a JSON object is "not JSON", including a body that is not valid UTF-8. A
    // version that is missing, a string, a boolean or fractional is "none"; other integers are
    // named. The type must be a string and matches case-sensitively. Shape checks refuse lines
    // below 1, an end before its start, negative counts, non-integral numbers, sides or modes
    // outside the known set, and missing fields. The article stays "a" even before "edit" and
    // "error".
    const Row rows[] = {
        {R"([{"v":1,"type":"ready"}])", "not JSON"},
        {"type: ready", "not JSON"},
        {R"("ready")", "not JSON"},
        {"", "not JSON"},
        {"{\"v\":1,\"type\":\"error\",\"message\":\"\xff\"}", "not JSON"},
        {R"({"type":"ready"})", "unsupported version none"},
        {R"({"v":"1","type":"ready"})", "unsupported version none"},
        {R"({"v":true,"type":"ready"})", "unsupported version none"},
        {R"({"v":1.5,"type":"ready"})", "unsupported version none"},
        {R"({"v":2,"type":"ready"})", "unsupported version 2"},
        {R"({"v":-1,"type":"ready"})", "unsupported version -1"},
        {R"({"v":1})", "unknown type none"},
        {R"({"v":1,"type":7})", "unknown type none"},
        {R"({"v":1,"type":"scroll"})", "unknown type scroll"},
        {R"({"v":1,"type":"Ready"})", "unknown type Ready"},
        {R"({"v":1,"type":"lineComment","side":"file","line":4,"endLine":3})", "a lineComment with a field missing or the wrong shape"},
        {R"({"v":1,"type":"lineComment","side":"file","line":0})", "a lineComment with a field missing or the wrong shape"},
        {R"({"v":1,"type":"lineComment","side":"left","line":2})", "a lineComment with a field missing or the wrong shape"},
        {R"({"v":1,"type":"selection","side":"file","startLine":5,"startColumn":9,"endLine":5,"endColumn":2})",
         "a selection with a field missing or the wrong shape"},
        {R"({"v":1,"type":"selection","side":"file","startLine":0,"startColumn":1,"endLine":1,"endColumn":1})",
         "a selection with a field missing or the wrong shape"},
        {R"({"v":1,"type":"workOnThis","side":"file","startLine":1,"startColumn":1,"endLine":1})",
         "a workOnThis with a field missing or the wrong shape"},
        {R"({"v":1,"type":"rendered","mode":"file","lines":-1})", "a rendered with a field missing or the wrong shape"},
        {R"({"v":1,"type":"rendered","mode":"file","lines":1,"changes":-2})", "a rendered with a field missing or the wrong shape"},
        {R"({"v":1,"type":"rendered","mode":"page","lines":1})", "a rendered with a field missing or the wrong shape"},
        {R"({"v":1,"type":"rendered","mode":"file","lines":1.5})", "a rendered with a field missing or the wrong shape"},
        {R"({"v":1,"type":"rendered","mode":"file","lines":true})", "a rendered with a field missing or the wrong shape"},
        {R"({"v":1,"type":"save"})", "a save with a field missing or the wrong shape"},
        {R"({"v":1,"type":"save","text":"a","replaced":"yes"})", "a save with a field missing or the wrong shape"},
        {R"({"v":1,"type":"edit","text":3})", "a edit with a field missing or the wrong shape"},
        {R"({"v":1,"type":"error","message":null})", "a error with a field missing or the wrong shape"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.body);
        auto decoded = CodeEditorChannel::decode(row.body);
        ASSERT_FALSE(decoded.has_value());
        EXPECT_EQ(decoded.error().description(), row.reason);
    }
}

// The inbox's callback captures this, so a Logged must stay where it was made; a copy would still
// log into the original's lines.
struct Logged {
    std::vector<std::string> lines;
    Inbox inbox{[this](const std::string& line) { lines.push_back(line); }};
};

TEST(CodeEditorChannelInbox, CountsAndLogsEveryDrop) {
    Logged logged;
    auto& inbox = logged.inbox;
    // A good message returns its event and leaves the drop count and last drop untouched.
    EXPECT_EQ(inbox.receive(Body::text(R"({"v":1,"type":"ready"})")), Event::ready());
    EXPECT_EQ(inbox.dropped(), 0);
    EXPECT_EQ(inbox.lastDrop(), std::nullopt);

    const std::string bad = R"({"v":1,"type":"lineComment","side":"file","line":4,"endLine":3})";
    EXPECT_EQ(inbox.receive(Body::text(bad)), std::nullopt);
    EXPECT_EQ(inbox.dropped(), 1);
    EXPECT_EQ(inbox.lastDrop(), Drop::invalid("lineComment"));
    ASSERT_EQ(logged.lines.size(), 1u);
    EXPECT_EQ(logged.lines[0],
              "code editor: dropped a message, a lineComment with a field missing or the wrong shape: " + bad);

    // A body that is not a string is dropped with its kind named, and is shown in the log after
    // the reason.
    EXPECT_EQ(inbox.receive(Body::number(4)), std::nullopt);
    EXPECT_EQ(inbox.lastDrop(), Drop::notAString("number"));
    EXPECT_EQ(logged.lines.back(), "code editor: dropped a message, not a JSON string (number): 4");
    EXPECT_EQ(inbox.receive(Body::map(R"({"v":1})")), std::nullopt);
    EXPECT_EQ(logged.lines.back(), R"(code editor: dropped a message, not a JSON string (map): {"v":1})");
    EXPECT_EQ(inbox.receive(Body::null()), std::nullopt);
    EXPECT_EQ(logged.lines.back(), "code editor: dropped a message, not a JSON string (null): null");
    EXPECT_EQ(inbox.dropped(), 4);
}

TEST(CodeEditorChannelInbox, ClipsLongBodiesAndKeepsOneLine) {
    Logged logged;
    // 250 characters, one of them a cluster of two scalars: counted as people see them.
    const std::string opening = R"({"v":1,"type":"error","text":")";  // 30 characters
    const std::string body = opening + "e\u0301" + std::string(217, 'x') + "\"}";
    logged.inbox.receive(Body::text(body));
    ASSERT_EQ(logged.lines.size(), 1u);
    const std::string prefix = "code editor: dropped a message, a error with a field missing or the wrong shape: ";
    ASSERT_TRUE(logged.lines[0].starts_with(prefix));
    auto shown = logged.lines[0].substr(prefix.size());
    EXPECT_EQ(shown, opening + "e\u0301" + std::string(169, 'x') + "\u2026");

    // Exactly 200 stays whole; control characters are escaped, so a drop is one line.
    std::string twoHundred = "[\n" + std::string(197, 'y') + "]";
    logged.inbox.receive(Body::text(twoHundred));
    EXPECT_EQ(logged.lines[1], "code editor: dropped a message, not JSON: [\\n" + std::string(197, 'y') + "]");
    logged.inbox.receive(Body::text(R"({"v":1,"type":"sc\u000aroll"})"));
    EXPECT_EQ(logged.lines[2].find('\n'), std::string::npos);
    EXPECT_EQ(logged.lines[2], R"(code editor: dropped a message, unknown type sc\nroll: {"v":1,"type":"sc\u000aroll"})");
}

TEST(CodeEditorChannelInbox, LogsOnlyTheLengthOfADroppedSaveOrEdit) {
    Logged logged;
    const std::string secret = "password=hunter2e\u0301";  // 17 characters
    // Save and edit bodies are logged only as their length. The save body is 29 + 17 + 18 = 64
    // characters. The edit is dropped for its version but is still logged as 29 + 17 + 2 = 48, so
    // the type is read before the log line is chosen.
    logged.inbox.receive(Body::text(R"({"v":1,"type":"save","text":")" + secret + R"(","versionId":"x"})"));
    logged.inbox.receive(Body::text(R"({"v":2,"type":"edit","text":")" + secret + R"("})"));
    ASSERT_EQ(logged.lines.size(), 2u);
    EXPECT_EQ(logged.lines[0], "code editor: dropped a message, a save with a field missing or the wrong shape: 64 characters");
    EXPECT_EQ(logged.lines[1], "code editor: dropped a message, unsupported version 2: 48 characters");
    for (const auto& line : logged.lines) EXPECT_EQ(line.find("hunter2"), std::string::npos);
}

TEST(CodeEditorChannelInbox, TakesOnlyTheEditorPagesMainFrame) {
    using CodeEditorChannel::Sender;
    const std::string ready = R"({"v":1,"type":"ready"})";
    struct Row {
        const char* name;
        Sender sender;
        bool taken;
    };
    // Only the main frame of host.html on the editor host is taken. Scheme and host match without
    // regard to case, and a fragment is ignored. Another path, host or scheme, any port, an empty
    // address or a child frame is refused.
    const Row rows[] = {
        {"the page", {"qmcode://editor/host.html", true}, true},
        {"letter case of scheme and host", {"QMCODE://Editor/host.html", true}, true},
        {"with a fragment", {"qmcode://editor/host.html#x", true}, true},
        {"a child frame of the page", {"qmcode://editor/host.html", false}, false},
        {"another page", {"qmcode://editor/other.html", true}, false},
        {"another host", {"qmcode://evil/host.html", true}, false},
        {"a web page", {"https://example.com/host.html", true}, false},
        {"a port", {"qmcode://editor:80/host.html", true}, false},
        {"no address", {"", true}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Logged logged;
        auto event = logged.inbox.receive(Body::text(ready), row.sender);
        EXPECT_EQ(event.has_value(), row.taken);
        EXPECT_EQ(logged.inbox.dropped(), row.taken ? 0 : 1);
        // A refused sender counts as a drop and is logged with the body, even though the message
        // itself would decode.
        if (!row.taken) {
            EXPECT_EQ(logged.inbox.lastDrop(), Drop::notFromPage());
            EXPECT_EQ(logged.lines.at(0), "code editor: dropped a message, not from the editor page: " + ready);
        }
    }
}

}
