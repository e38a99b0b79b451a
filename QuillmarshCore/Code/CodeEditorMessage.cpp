/*
 * Turns the text bodies the editor page posts into typed `CodeEditorEvent`s, or into a `Drop` that
 * says why one was refused. `decodeMessage` checks that the text is a JSON object, then its "v"
 * field, then its "type" field, and finally hands the object to `payload`. The small readers
 * `need`, `mayHave`, `check` and `word` turn every decoding failure into the local `Unreadable`,
 * which `decodeMessage` catches once and reports as an invalid message of that type.
 * `Inbox::receive` adds the sender check on top, then counts, remembers and logs each drop,
 * showing a file-carrying message only by its length.
 */
#include "QuillmarshCore/Code/CodeEditorMessage.h"

#include "Platform/Json.h"
#include "Platform/Text.h"
#include "Platform/Url.h"
#include "QuillmarshCore/Code/CodeEditorResources.h"

#include <algorithm>
#include <charconv>

namespace CodeEditorChannel {

namespace {

using Event = CodeEditorEvent;

// A message whose keys do not read or whose checks fail.
struct Unreadable {};

// Converts the JSON library's `DecodeError` into `Unreadable`, so `payload` has a single failure
// to catch whichever field went wrong.
template <class T>
T need(const Json::Value& object, std::string_view key) {
    try {
        return Json::required<T>(object, key);
    } catch (const Json::DecodeError&) { throw Unreadable{}; }
}

// Whatever `Json::optional` rejects also becomes `Unreadable`, so a present but mistyped key fails
// the whole message instead of reading as absent.
template <class T>
std::optional<T> mayHave(const Json::Value& object, std::string_view key) {
    try {
        return Json::optional<T>(object, key);
    } catch (const Json::DecodeError&) { throw Unreadable{}; }
}

void check(bool holds) {
    if (!holds) throw Unreadable{};
}

// Reads the key as a string and maps it through the enum's word table. A word outside the table,
// such as "side": "left", fails the `check`.
template <WordedEnum E>
E word(const Json::Value& object, std::string_view key) {
    auto found = fromRawValue<E>(need<std::string>(object, key));
    check(found.has_value());
    return *found;
}

// Only "text" is required. "versionId" and "doc" stay empty when absent, and a missing "replaced"
// reads as false.
Event::Save save(const Json::Value& object) {
    Event::Save save;
    save.text = need<std::string>(object, "text");
    save.versionId = mayHave<std::int64_t>(object, "versionId");
    save.doc = mayHave<std::string>(object, "doc");
    save.replaced = mayHave<bool>(object, "replaced").value_or(false);
    return save;
}

// Positions count from 1 and the end may not come before the start. For example, start 3:5 with
// end 3:4 fails, end 3:5 (an empty selection) passes, and end 4:1 passes because its line is
// later.
Event::Selection selection(const Json::Value& object) {
    Event::Selection selection;
    selection.side = word<Event::Side>(object, "side");
    selection.startLine = need<int>(object, "startLine");
    selection.startColumn = need<int>(object, "startColumn");
    selection.endLine = need<int>(object, "endLine");
    selection.endColumn = need<int>(object, "endColumn");
    check(selection.startLine >= 1 && selection.startColumn >= 1 && selection.endLine >= 1 &&
          selection.endColumn >= 1);
    check(selection.endLine > selection.startLine ||
          (selection.endLine == selection.startLine && selection.endColumn >= selection.startColumn));
    return selection;
}

// The event of a message of a known type other than "ready"; throws `Unreadable`.
Event payload(std::string_view type, const Json::Value& object) {
    // A missing "changes" counts as 0. A negative "lines" or "changes" fails the message.
    if (type == "rendered") {
        Event::Rendered rendered;
        rendered.mode = word<Event::Rendered::Mode>(object, "mode");
        rendered.lines = need<std::int64_t>(object, "lines");
        auto changes = mayHave<std::int64_t>(object, "changes");
        check(rendered.lines >= 0 && changes.value_or(0) >= 0);
        rendered.changes = changes.value_or(0);
        return Event::rendered(rendered);
    }
    if (type == "save") {
        // The page's "replaced" mark is read, so a mistyped one fails, but means nothing on a save.
        auto saving = save(object);
        saving.replaced = false;
        return Event::save(std::move(saving));
    }
    // An edit, unlike a save, keeps the page's "replaced" mark.
    if (type == "edit") return Event::edit(save(object));
    if (type == "selection") return Event::selection(selection(object));
    if (type == "workOnThis") return Event::workOnThis(selection(object));
    if (type == "lineComment") {
        auto side = word<Event::Side>(object, "side");
        auto line = need<std::int64_t>(object, "line");
        auto endLine = mayHave<std::int64_t>(object, "endLine");
        check(line >= 1 && endLine.value_or(line) >= line);
        return Event::lineComment({side, line, endLine});
    }
    // Only "error" can reach this line, because `decodeMessage` has already refused unknown types
    // and answered "ready" itself.
    return Event::pageError(need<std::string>(object, "message"));  // "error"
}

// Every type `decodeMessage` accepts. A type missing from this list is dropped as unknown before
// `payload` sees it.
constexpr std::string_view types[] = {"ready", "rendered", "save", "edit", "selection", "workOnThis",
                                      "lineComment", "error"};

// The decoded message, and its type when it names one: a "save" or "edit" carries a whole file,
// which a log line must not repeat.
struct Decoded {
    std::expected<CodeEditorEvent, Drop> outcome;
    std::optional<std::string> type;
};

// The type is read before any other check, so even a message dropped for its version or shape
// carries its type, and `receive` can tell that it holds a whole file.
Decoded decodeMessage(std::string_view text) {
    auto parsed = Json::tryParse(text);
    if (!parsed || !parsed->is_object()) return {std::unexpected(Drop::notJSON()), std::nullopt};
    const auto& object = *parsed;

    const auto* typeValue = Json::member(object, "type");
    std::optional<std::string> type;
    // A "type" that is not a string is treated as absent.
    if (typeValue && typeValue->is_string()) type = typeValue->get<std::string>();

    std::optional<std::int64_t> version;
    try {
        version = Json::optional<std::int64_t>(object, "v");
    } catch (const Json::DecodeError&) {}
    if (version != CodeEditorChannel::version) return {std::unexpected(Drop::unsupportedVersion(version)), type};

    if (!type || std::ranges::find(types, *type) == std::end(types))
        return {std::unexpected(Drop::unknownType(type)), type};
    // "ready" has no fields, so its object is never read further.
    if (*type == "ready") return {CodeEditorEvent::ready(), type};
    try {
        return {payload(*type, object), type};
    } catch (const Unreadable&) { return {std::unexpected(Drop::invalid(*type)), type}; }
}

// Whether a frame's address is the editor page's: its scheme and host in any letter case, no port
// and the page's path; a query or fragment is the page's own business.
bool isEditorPage(const Sender& sender) {
    if (!sender.isMainFrame) return false;
    auto address = Url::parse(sender.address);
    auto page = Url::parse(CodeEditorResources::pageURL);
    auto lower = [](std::string text) {
        std::ranges::transform(text, text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        return text;
    };
    return address && page && lower(address->scheme) == page->scheme && address->host &&
           lower(*address->host) == *page->host && !address->port && address->path == page->path;
}

constexpr std::size_t shownCharacters = 200;

// Counts characters with `Text`, not bytes. A 250-character body shows its first 200 characters
// followed by "…".
std::string clipped(const std::string& text) {
    if (Text::characterCount(text) <= shownCharacters) return text;
    return Text::firstCharacters(text, shownCharacters) + "\u2026";
}

}

// The variant's six cases each have a branch here, and each branch returns its own text.
std::string Drop::description() const {
    return std::visit(
        [](const auto& drop) -> std::string {
            using Case = std::decay_t<decltype(drop)>;
            if constexpr (std::is_same_v<Case, NotAString>) return "not a JSON string (" + drop.kind + ")";
            if constexpr (std::is_same_v<Case, UnsupportedVersion>)
                return "unsupported version " + (drop.version ? std::to_string(*drop.version) : "none");
            if constexpr (std::is_same_v<Case, UnknownType>) return "unknown type " + drop.type.value_or("none");
            if constexpr (std::is_same_v<Case, Invalid>) return "a " + drop.type + " with a field missing or the wrong shape";
            if constexpr (std::is_same_v<Case, NotJSON>) return "not JSON";
            if constexpr (std::is_same_v<Case, NotFromPage>) return "not from the editor page";
        },
        value);
}

// Keeps only the outcome. The type is needed only by `receive`'s log line.
std::expected<CodeEditorEvent, Drop> decode(std::string_view text) { return decodeMessage(text).outcome; }

Body Body::number(double number) {
    char digits[32];
    auto written = std::to_chars(std::begin(digits), std::end(digits), number);
    return {Kind::number, std::string(digits, written.ptr)};
}

Inbox::Inbox(std::function<void(const std::string&)> log) : log_(std::move(log)) {}

// The body is decoded before the sender is checked. The sender check still takes precedence, but
// the decoded type lets a foreign save also be logged by its length only.
std::optional<CodeEditorEvent> Inbox::receive(const Body& body, const std::optional<Sender>& sender) {
    std::optional<Decoded> decoded;
    if (body.kind == Body::Kind::text) decoded = decodeMessage(body.content);
    Drop drop;
    if (sender && !isEditorPage(*sender))
        drop = Drop::notFromPage();
    else if (!decoded)
        drop = Drop::notAString(std::string(rawValue(body.kind)));
    else if (decoded->outcome)
        return std::move(*decoded->outcome);
    else
        drop = decoded->outcome.error();
    // A save or an edit holds the whole file, which may hold anything: only its length is told.
    bool wholeFile = decoded && (decoded->type == "save" || decoded->type == "edit");
    std::string shown =
        wholeFile ? std::to_string(Text::characterCount(body.content)) + " characters" : clipped(body.content);
    // The count and the last drop are updated whether or not a log function was supplied.
    ++dropped_;
    lastDrop_ = drop;
    // Control characters from the page are escaped across the whole line before it is logged.
    if (log_) log_(Text::escapedControls("code editor: dropped a message, " + drop.description() + ": " + shown));
    return std::nullopt;
}

}

// Clamps the end to at least `line`, so (5, 3) becomes 5 to 5. This keeps the header's rule for
// callers other than `payload`, which already refuses such input.
CodeEditorEvent::LineComment::LineComment(Side side, std::int64_t line, std::optional<std::int64_t> endLine)
    : side(side), line(line), endLine(std::max(endLine.value_or(line), line)) {}
