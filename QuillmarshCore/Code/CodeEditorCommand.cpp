/*
 * Encodes editor commands into versioned JSON by visiting the command's variant with `Keys`, and
 * compares a previous command with the next one. `sameFile` compares document tokens by workspace
 * and path; `onShow` uses `shown` to find text that was editable before; `inPlace` turns a new
 * file or diff of the same view into an "update" when nothing but the texts differ. `Ticket`
 * guards one-shot requests with a mutex so only the first `spend` succeeds.
 */
#include "QuillmarshCore/Code/CodeEditorCommand.h"

#include "Platform/Json.h"
#include "QuillmarshCore/Code/CodeEdit.h"
#include "QuillmarshCore/Code/CodeEditorMessage.h"

#include <algorithm>

namespace {

using Command = CodeEditorCommand;

// The keys of each command beside "v" and "type"; the table of the protocol says which are always there.
struct Keys {
    // The message object being filled; "v" is already in it when the visit starts.
    Json::Value& out;
    std::optional<std::string_view> from;

    void operator()(const Command::File& file) {
        out["type"] = "file";
        out["text"] = file.text;
        out["language"] = file.language;
        out["readOnly"] = file.readOnly;
        Json::put(out, "doc", file.doc);
        Json::put(out, "place", file.place);
        // Only "file" and "diff" take `from` from the caller; an update carries its own `from`
        // field instead.
        if (from) out["from"] = std::string(*from);
    }
    void operator()(const Command::Diff& diff) {
        out["type"] = "diff";
        out["original"] = diff.original;
        out["modified"] = diff.modified;
        out["language"] = diff.language;
        out["layout"] = std::string(rawValue(diff.layout));
        Json::put(out, "originalLabel", diff.originalLabel);
        Json::put(out, "modifiedLabel", diff.modifiedLabel);
        // Written only when true, so a diff that cannot be edited leaves the key out.
        if (diff.editable) out["editable"] = true;
        Json::put(out, "doc", diff.doc);
        Json::put(out, "place", diff.place);
        if (from) out["from"] = std::string(*from);
    }
    void operator()(const CodeEditorTheme& theme) {
        out["type"] = "theme";
        out["theme"] = Json::Value{{"base", theme.base}, {"colors", Json::encode(theme.colors)}};
    }
    void operator()(const Command::Update& update) {
        out["type"] = "update";
        out["original"] = update.original;
        Json::put(out, "doc", update.doc);
        Json::put(out, "modified", update.modified);
        Json::put(out, "from", update.from);
    }
    void operator()(const Command::Reveal& reveal) {
        out["type"] = "reveal";
        out["line"] = std::max<std::int64_t>(reveal.line, 1);
        out["column"] = std::max<std::int64_t>(reveal.column, 1);
        out["length"] = std::max<std::int64_t>(reveal.length, 0);
    }
    void operator()(const Command::Marks& marks) {
        out["type"] = "marks";
        // An empty mark list is still sent as an empty array rather than left out.
        Json::Value list = Json::Value::array();
        for (const auto& mark : marks.marks)
            list.push_back(Json::Value{
                {"line", mark.line}, {"endLine", mark.endLine}, {"outdated", mark.outdated}, {"text", mark.text}});
        out["marks"] = std::move(list);
        out["canComment"] = marks.canComment;
        Json::put(out, "reveal", marks.reveal);
        // Guarded here as well as in the constructor, since fields can be set after construction.
        if (marks.reveal) Json::put(out, "revealToken", marks.revealToken);
    }
    void operator()(const Command::GoToLine&) { out["type"] = "goToLine"; }
    void operator()(const Command::Outline&) { out["type"] = "outline"; }
};

// The token and editable text a command shows, for a file or a diff; nothing for the others.
struct Shown {
    std::optional<std::string> doc;
    std::optional<std::string> editableText;
};

std::optional<Shown> shown(const Command& command) {
    if (const auto* file = std::get_if<Command::File>(&command.value))
        return Shown{file->doc, file->readOnly ? std::nullopt : std::optional(file->text)};
    if (const auto* diff = std::get_if<Command::Diff>(&command.value))
        return Shown{diff->doc, diff->editable ? std::optional(diff->modified) : std::nullopt};
    return std::nullopt;
}

}

CodeEditorCommand::Marks::Mark::Mark(std::int64_t line, std::int64_t endLine, bool outdated, std::string text)
    : line(line), endLine(std::max(endLine, line)), outdated(outdated), text(std::move(text)) {}

CodeEditorCommand::Marks::Marks(std::vector<Mark> marks, bool canComment, std::optional<std::int64_t> reveal,
                                std::optional<std::int64_t> revealToken)
    : marks(std::move(marks)), canComment(canComment), reveal(reveal),
      revealToken(reveal ? revealToken : std::nullopt) {}

std::string CodeEditorCommand::json(std::optional<std::string_view> from) const {
    try {
        Json::Value out = Json::Value::object();
        out["v"] = CodeEditorChannel::version;
        // Each visitor case adds its keys to the same object that already holds "v".
        std::visit(Keys{out, from}, value);
        return Json::compact(out);
    } catch (const std::exception&) { return "{}"; }
}

bool CodeEditorCommand::sameFile(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (!a || !b) return false;
    auto first = CodeEditDoc::fromToken(*a);
    auto second = CodeEditDoc::fromToken(*b);
    return first && second && first->workspace == second->workspace && first->path == second->path;
}

std::optional<std::string> CodeEditorCommand::onShow(const std::optional<CodeEditorCommand>& previous,
                                                     const CodeEditorCommand& next) {
    if (!previous) return std::nullopt;
    auto before = shown(*previous);
    auto after = shown(next);
    // Switching from an editable file to a diff of the same path hands back the file's text, which
    // the caller can pass to `json` as `from`.
    if (!before || !before->editableText || !after || !sameFile(before->doc, after->doc)) return std::nullopt;
    return before->editableText;
}

std::optional<CodeEditorCommand> CodeEditorCommand::inPlace(const std::optional<CodeEditorCommand>& previous,
                                                            const CodeEditorCommand& next) {
    if (!previous) return std::nullopt;
    // Only file to file and diff to diff can become updates; any other pairing reaches the final
    // nothing.
    const auto* oldFile = std::get_if<File>(&previous->value);
    const auto* newFile = std::get_if<File>(&next.value);
    if (oldFile && newFile) {
        // A different file, language or read-only state needs the view rebuilt.
        if (!sameFile(oldFile->doc, newFile->doc) || oldFile->language != newFile->language ||
            oldFile->readOnly != newFile->readOnly)
            return std::nullopt;
        // A single file's update has an empty original; with unchanged text both `modified` and
        // `from` are left absent.
        if (oldFile->text == newFile->text) return update(newFile->doc, "", std::nullopt, std::nullopt);
        // The new text goes as `modified`, the text it replaces as `from`.
        return update(newFile->doc, "", newFile->text, oldFile->text);
    }
    const auto* oldDiff = std::get_if<Diff>(&previous->value);
    const auto* newDiff = std::get_if<Diff>(&next.value);
    if (oldDiff && newDiff) {
        // Any change to layout, editability or labels needs the view rebuilt, not just new texts.
        if (!sameFile(oldDiff->doc, newDiff->doc) || oldDiff->language != newDiff->language ||
            oldDiff->layout != newDiff->layout || oldDiff->editable != newDiff->editable ||
            oldDiff->originalLabel != newDiff->originalLabel || oldDiff->modifiedLabel != newDiff->modifiedLabel)
            return std::nullopt;
        // The left side always goes along, changed or not.
        if (oldDiff->modified == newDiff->modified)
            return update(newDiff->doc, newDiff->original, std::nullopt, std::nullopt);
        return update(newDiff->doc, newDiff->original, newDiff->modified, oldDiff->modified);
    }
    return std::nullopt;
}

std::string CodeEditorPlace::key(std::string_view workspace, std::string_view path) {
    // Workspace "W" and path "src/a.c" give "W|src/a.c".
    return std::string(workspace) + "|" + std::string(path);
}

bool CodeEditorRequest::Ticket::isSpent() const {
    std::lock_guard guard(lock_);
    return spent_;
}

bool CodeEditorRequest::Ticket::spend() {
    std::lock_guard guard(lock_);
    // Check and set happen under one lock, so two racing threads cannot both get true.
    if (spent_) return false;
    spent_ = true;
    return true;
}

CodeEditorRequest::CodeEditorRequest(std::int64_t id, CodeEditorCommand command)
    : id(id), command(std::move(command)), ticket(std::make_shared<Ticket>()) {}

bool CodeEditorRequest::isRequest(const CodeEditorCommand& command) {
    // All other commands describe what is shown and may be sent again.
    return std::holds_alternative<Command::Reveal>(command.value) ||
           std::holds_alternative<Command::GoToLine>(command.value) ||
           std::holds_alternative<Command::Outline>(command.value);
}
