#pragma once
// What the workbench asks of the code editor page, and the rules for sending it. A command is a
// value; `json` is the one compact JSON object text (protocol version 1, keys sorted) that the
// application hands to the page. The rules decide when a new file or diff may be sent as an
// "update" of what the page already shows, which text was on show for a document, and that a
// request meant to happen once (reveal, go to line, outline) happens once.
#include "Platform/EnumWords.h"
#include "QuillmarshCore/Code/CodeEditorTheme.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct CodeEditorCommand {
    // Two texts side by side or inline; the right side may be editable.
    struct Diff {
        // How a diff is laid out; read leniently: any word but "inline" is side by side.
        enum class Layout { sideBySide, inline_ };

        std::string original;
        std::string modified;
        std::string language;
        Layout layout = Layout::sideBySide;
        std::optional<std::string> originalLabel;
        std::optional<std::string> modifiedLabel;
        bool editable = false;
        std::optional<std::string> doc;    // the document's token
        std::optional<std::string> place;  // where the page keeps this view's scroll and cursor
        bool operator==(const Diff&) const = default;
    };

    // One text.
    struct File {
        std::string text;
        std::string language;
        bool readOnly = false;
        std::optional<std::string> doc;
        std::optional<std::string> place;
        bool operator==(const File&) const = default;
    };

    // New texts for the view already shown, without rebuilding it.
    struct Update {
        std::optional<std::string> doc;
        std::string original;
        std::optional<std::string> modified;
        std::optional<std::string> from;
        bool operator==(const Update&) const = default;
    };

    // A position to bring into view, with `length` characters from it highlighted. Sent clamped:
    // line and column at least 1, length at least 0.
    struct Reveal {
        std::int64_t line = 1;
        std::int64_t column = 1;
        std::int64_t length = 0;
        bool operator==(const Reveal&) const = default;
    };

    // The comment marks of the shown text.
    struct Marks {
        struct Mark {
            std::int64_t line = 1;
            std::int64_t endLine = 1;  // never before `line`
            bool outdated = false;     // written against text that has changed since
            std::string text;
            Mark() = default;
            Mark(std::int64_t line, std::int64_t endLine, bool outdated, std::string text);
            bool operator==(const Mark&) const = default;
        };
        std::vector<Mark> marks;
        bool canComment = false;
        std::optional<std::int64_t> reveal;       // a mark's line to bring into view
        std::optional<std::int64_t> revealToken;  // tells one reveal from the next; none without `reveal`
        Marks() = default;
        Marks(std::vector<Mark> marks, bool canComment, std::optional<std::int64_t> reveal = std::nullopt,
              std::optional<std::int64_t> revealToken = std::nullopt);
        bool operator==(const Marks&) const = default;
    };

    struct GoToLine {
        bool operator==(const GoToLine&) const = default;
    };
    struct Outline {
        bool operator==(const Outline&) const = default;
    };

    std::variant<Diff, File, CodeEditorTheme, Update, Reveal, Marks, GoToLine, Outline> value;

    static CodeEditorCommand diff(Diff diff) { return {std::move(diff)}; }
    static CodeEditorCommand file(File file) { return {std::move(file)}; }
    static CodeEditorCommand theme(CodeEditorTheme theme) { return {std::move(theme)}; }
    static CodeEditorCommand update(std::optional<std::string> doc, std::string original,
                                    std::optional<std::string> modified, std::optional<std::string> from) {
        return {Update{std::move(doc), std::move(original), std::move(modified), std::move(from)}};
    }
    static CodeEditorCommand reveal(std::int64_t line, std::int64_t column, std::int64_t length) {
        return {Reveal{line, column, length}};
    }
    static CodeEditorCommand marks(Marks marks) { return {std::move(marks)}; }
    static CodeEditorCommand goToLine() { return {GoToLine{}}; }
    static CodeEditorCommand outline() { return {Outline{}}; }

    // The message text. `from`, the text the editor showed for the same document before, is added
    // to "file" and "diff" messages only. "{}" should the text ever fail to encode.
    std::string json(std::optional<std::string_view> from = std::nullopt) const;

    // Whether two document tokens name the same file: same workspace and path, whatever the mode
    // and base. False when either is absent or is not a token.
    static bool sameFile(const std::optional<std::string>& a, const std::optional<std::string>& b);
    // The editable text that was on show for `next`'s document after `previous`, or nothing.
    static std::optional<std::string> onShow(const std::optional<CodeEditorCommand>& previous,
                                             const CodeEditorCommand& next);
    // An "update" that brings the page from `previous` to `next` without rebuilding the view, or
    // nothing when `next` must be sent in full.
    static std::optional<CodeEditorCommand> inPlace(const std::optional<CodeEditorCommand>& previous,
                                                    const CodeEditorCommand& next);

    bool operator==(const CodeEditorCommand&) const = default;
};

// The page remembers each view's scroll and cursor under a place key.
namespace CodeEditorPlace {
inline constexpr int kept = 64;  // the most places remembered at one time
// The workspace's name, "|", then the path.
std::string key(std::string_view workspace, std::string_view path);
}

// A command with a one-shot ticket: the sender sends a request only when `spend()` answers true,
// so a request met again (after a refresh, or through a copy) is carried out once. Copies share
// the ticket; two requests are equal only when they share it.
struct CodeEditorRequest {
    class Ticket {
    public:
        bool isSpent() const;
        // True for the first call only, whichever thread makes it.
        bool spend();

    private:
        mutable std::mutex lock_;
        bool spent_ = false;
    };

    std::int64_t id = 0;
    CodeEditorCommand command;
    std::shared_ptr<Ticket> ticket;

    // A request with a fresh, unspent ticket.
    CodeEditorRequest(std::int64_t id, CodeEditorCommand command);

    // Reveal, go to line and outline are one-shot; the others describe what is shown.
    static bool isRequest(const CodeEditorCommand& command);

    bool operator==(const CodeEditorRequest& other) const {
        return id == other.id && command == other.command && ticket == other.ticket;
    }
};

template <>
struct EnumWords<CodeEditorCommand::Diff::Layout> {
    static constexpr std::pair<CodeEditorCommand::Diff::Layout, std::string_view> cases[] = {
        {CodeEditorCommand::Diff::Layout::sideBySide, "sideBySide"},
        {CodeEditorCommand::Diff::Layout::inline_, "inline"},
    };
    static constexpr CodeEditorCommand::Diff::Layout unknown = CodeEditorCommand::Diff::Layout::sideBySide;
};
