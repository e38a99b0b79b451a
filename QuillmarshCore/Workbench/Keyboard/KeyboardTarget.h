#pragma once
// Who can own the workbench window's keyboard: a terminal (by its pane), a text field, a list
// driven by the keyboard, an overlay with keys of its own, a drawn canvas, the code editor, the
// window itself, or a holder that is none of the system's own. Nothing here is stored or sent.
#include <compare>
#include <optional>
#include <string>
#include <variant>

class KeyboardTarget {
public:
    enum class Kind { terminal, field, list, overlay, canvas, editor, window, foreign };

    struct FieldID {
        enum class Kind {
            findBar,  // a terminal pane's find bar
            codeSearch,
            commentBox,
            sidebarFilter,
            boardFilter,
            mapSearch,
            quickOpen,
            explorerFilter,
            reviewNote,
            logNote,
            newLogTitle,
            newLogDescription,
            sendBack,
            harnessTitle,
            harnessBody,
            harnessStageName,
            harnessStagePurpose,
        };
        Kind kind = Kind::codeSearch;
        std::string pane;  // the find bar's terminal pane; empty for every other field

        static FieldID findBar(std::string pane) { return {Kind::findBar, std::move(pane)}; }
        static FieldID named(Kind kind) { return {kind, {}}; }
        auto operator<=>(const FieldID&) const = default;
    };
    enum class ListID { explorerTree, searchResults, reviewOrder };
    enum class OverlayID {
        panelSwitcher,
        accountPicker,
        whereChooser,
        batch,
        projectSwitcher,
        newTerminal,
        boardPicker,
        clone,
        newBoard,
        previousSessions,
        renameBoard,
        deleteBoard,
        setup,
    };
    enum class CanvasID { map, harness };
    enum class EditorID { code };

    static KeyboardTarget terminal(std::string pane) { return KeyboardTarget(Terminal{std::move(pane)}); }
    static KeyboardTarget field(FieldID id) { return KeyboardTarget(std::move(id)); }
    static KeyboardTarget field(FieldID::Kind kind) { return KeyboardTarget(FieldID::named(kind)); }
    static KeyboardTarget list(ListID id) { return KeyboardTarget(id); }
    static KeyboardTarget overlay(OverlayID id) { return KeyboardTarget(id); }
    static KeyboardTarget canvas(CanvasID id) { return KeyboardTarget(id); }
    static KeyboardTarget editor(EditorID id = EditorID::code) { return KeyboardTarget(id); }
    static KeyboardTarget window() { return KeyboardTarget(Window{}); }
    static KeyboardTarget foreign() { return KeyboardTarget(Foreign{}); }

    Kind kind() const { return Kind(value_.index()); }
    std::optional<std::string> terminalPane() const;
    std::optional<FieldID> fieldID() const;
    std::optional<OverlayID> overlayID() const;

    // Every target but the window and a foreign holder. A target that is not concrete means hands
    // off: nothing is asked of the window.
    bool isConcrete() const { return kind() != Kind::window && kind() != Kind::foreign; }
    // Fields, lists and overlays take the keyboard through a focus setting whose result lands later;
    // the other concrete targets are focused by a direct call.
    bool focusedBySetter() const { return kind() == Kind::field || kind() == Kind::list || kind() == Kind::overlay; }

    // The case's name and payload, for logs and test reports: "terminal(ID)", "overlay(3)".
    std::string description() const;

    auto operator<=>(const KeyboardTarget&) const = default;

private:
    struct Terminal {
        std::string pane;
        auto operator<=>(const Terminal&) const = default;
    };
    struct Window {
        auto operator<=>(const Window&) const = default;
    };
    struct Foreign {
        auto operator<=>(const Foreign&) const = default;
    };
    // In the order of `Kind`.
    using Value = std::variant<Terminal, FieldID, ListID, OverlayID, CanvasID, EditorID, Window, Foreign>;

    explicit KeyboardTarget(Value value) : value_(std::move(value)) {}

    Value value_;
};
