#pragma once
// What the code editor page reports to the workbench, and the channel that takes it in. The page
// posts each event as a JSON object text (protocol version 1) to the script message handler "qm";
// the application hands every body to `CodeEditorChannel::Inbox::receive`, which answers the event
// or drops the message, counts it and logs one line. Nothing from the page is ever thrown.
#include "Platform/EnumWords.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

struct CodeEditorEvent {
    // The two sides of a diff, or the single text of a plain file view.
    enum class Side { original, modified, file };

    // The page has finished showing what it was sent.
    struct Rendered {
        enum class Mode { diff, file };
        Mode mode = Mode::file;
        std::int64_t lines = 0;
        std::int64_t changes = 0;  // changes shown in a diff
        bool operator==(const Rendered&) const = default;
    };

    // The editor's whole text, for a save or after an edit.
    struct Save {
        std::string text;
        std::optional<std::int64_t> versionId;  // the page's version number of its text
        std::optional<std::string> doc;         // the token of the document it belongs to
        bool replaced = false;                  // the page's "replaced" mark on an edit
        bool operator==(const Save&) const = default;
    };

    // A selection as the page reports it; lines and columns count from 1.
    struct Selection {
        Side side = Side::file;
        int startLine = 1;
        int startColumn = 1;
        int endLine = 1;
        int endColumn = 1;
        bool isEmpty() const { return startLine == endLine && startColumn == endColumn; }
        bool operator==(const Selection&) const = default;
    };

    // A request to comment on lines `line` to `endLine`.
    struct LineComment {
        Side side = Side::file;
        std::int64_t line = 1;
        std::int64_t endLine = 1;  // never before `line`
        LineComment() = default;
        // Without an end line the comment is on `line` alone.
        LineComment(Side side, std::int64_t line, std::optional<std::int64_t> endLine);
        bool operator==(const LineComment&) const = default;
    };

    // The cases, one struct each.
    struct Saving {
        Save save;
        bool operator==(const Saving&) const = default;
    };
    struct Editing {
        Save save;
        bool operator==(const Editing&) const = default;
    };
    struct Selecting {
        Selection selection;
        bool operator==(const Selecting&) const = default;
    };
    struct WorkingOn {
        Selection selection;
        bool operator==(const WorkingOn&) const = default;
    };
    struct PageError {
        std::string message;
        bool operator==(const PageError&) const = default;
    };
    struct Ready {
        bool operator==(const Ready&) const = default;
    };

    std::variant<Rendered, Saving, Editing, Selecting, LineComment, WorkingOn, PageError, Ready> value;

    static CodeEditorEvent rendered(Rendered rendered) { return {rendered}; }
    static CodeEditorEvent save(Save save) { return {Saving{std::move(save)}}; }
    static CodeEditorEvent edit(Save save) { return {Editing{std::move(save)}}; }
    static CodeEditorEvent selection(Selection selection) { return {Selecting{selection}}; }
    static CodeEditorEvent lineComment(LineComment comment) { return {comment}; }
    static CodeEditorEvent workOnThis(Selection selection) { return {WorkingOn{selection}}; }
    static CodeEditorEvent pageError(std::string message) { return {PageError{std::move(message)}}; }
    static CodeEditorEvent ready() { return {Ready{}}; }

    bool operator==(const CodeEditorEvent&) const = default;
};

namespace CodeEditorChannel {

inline constexpr int version = 1;
inline constexpr std::string_view handlerName = "qm";

// Why a message from the page was not taken.
struct Drop {
    struct NotAString {
        std::string kind;  // the name of the body's kind
        bool operator==(const NotAString&) const = default;
    };
    struct UnsupportedVersion {
        std::optional<std::int64_t> version;
        bool operator==(const UnsupportedVersion&) const = default;
    };
    struct UnknownType {
        std::optional<std::string> type;
        bool operator==(const UnknownType&) const = default;
    };
    struct Invalid {
        std::string type;  // the message's type
        bool operator==(const Invalid&) const = default;
    };
    struct NotJSON {
        bool operator==(const NotJSON&) const = default;
    };
    // Posted by a frame other than the editor page's main frame.
    struct NotFromPage {
        bool operator==(const NotFromPage&) const = default;
    };
    std::variant<NotAString, UnsupportedVersion, UnknownType, Invalid, NotJSON, NotFromPage> value;

    static Drop notAString(std::string kind) { return {NotAString{std::move(kind)}}; }
    static Drop unsupportedVersion(std::optional<std::int64_t> version) { return {UnsupportedVersion{version}}; }
    static Drop unknownType(std::optional<std::string> type) { return {UnknownType{std::move(type)}}; }
    static Drop invalid(std::string type) { return {Invalid{std::move(type)}}; }
    static Drop notJSON() { return {NotJSON{}}; }
    static Drop notFromPage() { return {NotFromPage{}}; }

    // "not JSON", "unsupported version 2", "a save with a field missing or the wrong shape", ...
    std::string description() const;

    bool operator==(const Drop&) const = default;
};

// One message text: the event, or why it was dropped.
std::expected<CodeEditorEvent, Drop> decode(std::string_view text);

// A message body as the web view delivers it: a text, or a value of another kind, which is never
// a message. Each kind other than a text carries its own description for the log.
struct Body {
    enum class Kind { text, number, flag, list, map, null };
    Kind kind = Kind::null;
    std::string content;  // a text's own text; for the other kinds the value's description

    static Body text(std::string text) { return {Kind::text, std::move(text)}; }
    static Body number(double number);
    static Body flag(bool flag) { return {Kind::flag, flag ? "true" : "false"}; }
    static Body list(std::string description) { return {Kind::list, std::move(description)}; }
    static Body map(std::string description) { return {Kind::map, std::move(description)}; }
    static Body null() { return {Kind::null, "null"}; }
};

// The frame that posted a body: its address and whether it is the web view's main frame.
struct Sender {
    std::string address;
    bool isMainFrame = false;
};

// Takes in the page's messages for one editor view, counting and logging what it drops.
class Inbox {
public:
    explicit Inbox(std::function<void(const std::string&)> log);

    // The event of `body`, or nothing when it was dropped. With a sender, a body from anything but
    // the main frame of the editor page is dropped unread.
    std::optional<CodeEditorEvent> receive(const Body& body, const std::optional<Sender>& sender = std::nullopt);

    std::int64_t dropped() const { return dropped_; }
    const std::optional<Drop>& lastDrop() const { return lastDrop_; }

private:
    std::int64_t dropped_ = 0;
    std::optional<Drop> lastDrop_;
    std::function<void(const std::string&)> log_;
};

}

template <>
struct EnumWords<CodeEditorEvent::Side> {
    static constexpr std::pair<CodeEditorEvent::Side, std::string_view> cases[] = {
        {CodeEditorEvent::Side::original, "original"},
        {CodeEditorEvent::Side::modified, "modified"},
        {CodeEditorEvent::Side::file, "file"},
    };
};

template <>
struct EnumWords<CodeEditorEvent::Rendered::Mode> {
    static constexpr std::pair<CodeEditorEvent::Rendered::Mode, std::string_view> cases[] = {
        {CodeEditorEvent::Rendered::Mode::diff, "diff"},
        {CodeEditorEvent::Rendered::Mode::file, "file"},
    };
};

template <>
struct EnumWords<CodeEditorChannel::Body::Kind> {
    static constexpr std::pair<CodeEditorChannel::Body::Kind, std::string_view> cases[] = {
        {CodeEditorChannel::Body::Kind::text, "text"},     {CodeEditorChannel::Body::Kind::number, "number"},
        {CodeEditorChannel::Body::Kind::flag, "flag"},     {CodeEditorChannel::Body::Kind::list, "list"},
        {CodeEditorChannel::Body::Kind::map, "map"},       {CodeEditorChannel::Body::Kind::null, "null"},
    };
};
