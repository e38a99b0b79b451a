/*
 * Reads the target's variant: each accessor returns its payload only when that case is held, and
 * `description` names the case and appends its payload.
 */
#include "QuillmarshCore/Workbench/Keyboard/KeyboardTarget.h"

std::optional<std::string> KeyboardTarget::terminalPane() const {
    if (const auto* t = std::get_if<Terminal>(&value_)) return t->pane;
    return std::nullopt;
}

std::optional<KeyboardTarget::FieldID> KeyboardTarget::fieldID() const {
    if (const auto* f = std::get_if<FieldID>(&value_)) return *f;
    return std::nullopt;
}

std::optional<KeyboardTarget::OverlayID> KeyboardTarget::overlayID() const {
    if (const auto* o = std::get_if<OverlayID>(&value_)) return *o;
    return std::nullopt;
}

std::string KeyboardTarget::description() const {
    static constexpr const char* names[] = {"terminal", "field",  "list",   "overlay",
                                            "canvas",   "editor", "window", "foreign"};
    // Indexes by variant position, so `names` must follow the alternatives' order.
    std::string out = names[value_.index()];
    std::visit(
        [&](const auto& payload) {
            using T = std::decay_t<decltype(payload)>;
            // Appends the pane or numbers: a find bar on pane p2 gives "field(0 p2)", the batch
            // overlay "overlay(3)"; window and foreign get no parentheses.
            if constexpr (std::is_same_v<T, Terminal>)
                out += "(" + payload.pane + ")";
            else if constexpr (std::is_same_v<T, FieldID>)
                out += "(" + std::to_string(int(payload.kind)) + (payload.pane.empty() ? "" : " " + payload.pane) + ")";
            else if constexpr (std::is_enum_v<T>)
                out += "(" + std::to_string(int(payload)) + ")";
        },
        value_);
    return out;
}
