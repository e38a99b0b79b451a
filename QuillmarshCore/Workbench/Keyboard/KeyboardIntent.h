#pragma once
// Which part of the workbench window should own the keyboard: a pure decision model with no views,
// no clock and no side effects. The caller reports inputs through `handle` and what the window
// shows through `reconcile`, and carries out the effects each returns, in order.
//
// The model keeps a stack of levels: a base owner and one frame per open overlay above it; the top
// level is the owner the keyboard should be with. Every decision that sets or confirms an owner
// starts a new epoch, and focus requests carry their epoch as token, so late answers to old
// requests can be told from current ones. Unexplained grabs of the keyboard are resisted until
// `valve` of them come within `valveWindow` seconds; then the grabbing target is adopted.
#include "QuillmarshCore/Workbench/Keyboard/KeyboardTarget.h"

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <variant>
#include <vector>

class KeyboardIntent {
public:
    using OverlayID = KeyboardTarget::OverlayID;

    static constexpr std::size_t valve = 3;    // grabs
    static constexpr double valveWindow = 10;  // in the unit of the caller's times (seconds)

    struct Level {
        KeyboardTarget owner;
        std::uint64_t opening = 0;  // an overlay frame's opening number; 0 for the base
        bool held = false;          // its owner has held the keyboard since the level was made
        bool operator==(const Level&) const = default;
    };

    // Whom the keyboard should be with; hands off when the top owner is the window or foreign.
    struct Owner {
        std::optional<KeyboardTarget> target;
        static Owner handsOff() { return {}; }
        bool isHandsOff() const { return !target; }
        bool operator==(const Owner&) const = default;
    };

    // Why a command was sent; the model only carries it.
    enum class Reason {
        select,
        pick,
        newTerminal,
        workOnThis,
        showPanel,
        closeTab,
        find,
        findClosed,
        filter,
        search,
        comment,
        editor,
        write,
        harnessEdit,
        showingEnded,
    };
    static constexpr std::array<Reason, 15> allReasons{
        Reason::select,   Reason::pick,   Reason::newTerminal, Reason::workOnThis,  Reason::showPanel,
        Reason::closeTab, Reason::find,   Reason::findClosed,  Reason::filter,      Reason::search,
        Reason::comment,  Reason::editor, Reason::write,       Reason::harnessEdit, Reason::showingEnded,
    };

    // Why the keyboard's holder changed (see `KeyboardDriverRules::cause`).
    struct Cause {
        enum class Kind { driver, dropped, person, legacy, assistive, background, unknownWhileAssistive };
        Kind kind = Kind::background;
        std::uint64_t token = 0;  // for `driver`: the focus request it answers

        static Cause driver(std::uint64_t token) { return {Kind::driver, token}; }
        static Cause of(Kind kind) { return {kind, 0}; }
        bool operator==(const Cause& other) const {
            return kind == other.kind && (kind != Kind::driver || token == other.token);
        }
    };

    // A focus request for a setter-focused target that has not landed yet.
    struct Setter {
        KeyboardTarget target;
        std::uint64_t token = 0;
        bool operator==(const Setter&) const = default;
    };

    // What the window could give the keyboard to right now, each with a presence number the caller
    // changes whenever that target is made anew, and who holds the keyboard.
    struct Snapshot {
        std::map<KeyboardTarget, std::uint64_t> inWindow;
        KeyboardTarget actual = KeyboardTarget::window();
    };

    // A text field's selection and scroll position, for the caller to keep and restore when a
    // `focus` asks for the caret back. The model neither makes nor reads it.
    struct FieldEditing {
        struct Selection {
            std::int64_t location = 0;
            std::int64_t length = 0;
            bool operator==(const Selection&) const = default;
        };
        struct Scroll {
            double x = 0;
            double y = 0;
            bool operator==(const Scroll&) const = default;
        };
        std::vector<Selection> selection;
        std::optional<Scroll> scroll;
        bool operator==(const FieldEditing&) const = default;
    };

    struct Input {
        struct Command {
            KeyboardTarget target;
            Reason reason;
        };
        struct CommandKeeping {
            std::set<KeyboardTarget> keep;
            KeyboardTarget orElse;
            Reason reason;
        };
        struct CommandIfOwner {
            std::set<KeyboardTarget> owners;
            KeyboardTarget then;
            Reason reason;
        };
        struct OverlayOpened {
            OverlayID id;
            std::uint64_t opening;
        };
        struct OverlayClosed {
            OverlayID id;
            std::uint64_t opening;
        };
        struct Settled {
            std::set<KeyboardTarget> drawn;
        };
        struct Changed {
            KeyboardTarget holder;
            Cause cause;
            double at;
        };
        struct Reaffirmed {
            KeyboardTarget target;
        };
        struct FocusFailed {
            std::uint64_t token;
        };
        std::variant<Command, CommandKeeping, CommandIfOwner, OverlayOpened, OverlayClosed, Settled, Changed,
                     Reaffirmed, FocusFailed>
            value;

        static Input command(KeyboardTarget target, Reason reason) { return {Command{std::move(target), reason}}; }
        static Input commandKeeping(std::set<KeyboardTarget> keep, KeyboardTarget orElse, Reason reason) {
            return {CommandKeeping{std::move(keep), std::move(orElse), reason}};
        }
        static Input commandIfOwner(std::set<KeyboardTarget> owners, KeyboardTarget then, Reason reason) {
            return {CommandIfOwner{std::move(owners), std::move(then), reason}};
        }
        static Input overlayOpened(OverlayID id, std::uint64_t opening) { return {OverlayOpened{id, opening}}; }
        static Input overlayClosed(OverlayID id, std::uint64_t opening) { return {OverlayClosed{id, opening}}; }
        static Input settled(std::set<KeyboardTarget> drawn) { return {Settled{std::move(drawn)}}; }
        static Input changed(KeyboardTarget holder, Cause cause, double at) {
            return {Changed{std::move(holder), cause, at}};
        }
        static Input reaffirmed(KeyboardTarget target) { return {Reaffirmed{std::move(target)}}; }
        static Input focusFailed(std::uint64_t token) { return {FocusFailed{token}}; }
    };

    struct Effect {
        // Give the keyboard to the target, tagging the request with the token.
        struct Focus {
            KeyboardTarget target;
            std::uint64_t token;
            bool restoreCaret;
            bool operator==(const Focus&) const = default;
        };
        // Take back the pending setter request with that token.
        struct Withdraw {
            KeyboardTarget target;
            std::uint64_t token;
            bool operator==(const Withdraw&) const = default;
        };
        struct DismissOverlay {
            OverlayID id;
            std::uint64_t opening;
            bool operator==(const DismissOverlay&) const = default;
        };
        // The model took this target as owner without having asked for it.
        struct Adopted {
            KeyboardTarget target;
            bool operator==(const Adopted&) const = default;
        };
        // The valve tripped on an unexplained grab by this target.
        struct ValveTripped {
            KeyboardTarget target;
            bool operator==(const ValveTripped&) const = default;
        };
        std::variant<Focus, Withdraw, DismissOverlay, Adopted, ValveTripped> value;

        static Effect focus(KeyboardTarget target, std::uint64_t token, bool restoreCaret) {
            return {Focus{std::move(target), token, restoreCaret}};
        }
        static Effect withdraw(KeyboardTarget target, std::uint64_t token) {
            return {Withdraw{std::move(target), token}};
        }
        static Effect dismissOverlay(OverlayID id, std::uint64_t opening) { return {DismissOverlay{id, opening}}; }
        static Effect adopted(KeyboardTarget target) { return {Adopted{std::move(target)}}; }
        static Effect valveTripped(KeyboardTarget target) { return {ValveTripped{std::move(target)}}; }

        std::string description() const;  // for logs and test reports
        bool operator==(const Effect&) const = default;
    };

    // Base owner the window, no frames: hands off.
    KeyboardIntent() = default;

    std::vector<Effect> handle(const Input& input);
    // Asks for focus for the top owner while it does not hold the keyboard and is in the window;
    // the same attempt (epoch, holder, presence) is never made twice.
    std::vector<Effect> reconcile(const Snapshot& snapshot);

    // A change report older than one already handled.
    bool goesBack(double time) const { return time < latest_; }

    const std::vector<Level>& levels() const { return levels_; }
    const Level& base() const { return levels_.front(); }
    std::span<const Level> frames() const { return std::span<const Level>(levels_).subspan(1); }
    Owner effective() const;
    std::uint64_t epoch() const { return epoch_; }
    const std::vector<double>& grabTimes() const { return grabTimes_; }
    double latest() const { return latest_; }
    const std::optional<Setter>& setter() const { return setter_; }

    bool operator==(const KeyboardIntent&) const = default;

private:
    // The last focus attempt made by `reconcile`.
    struct Try {
        std::uint64_t epoch = 0;
        KeyboardTarget want = KeyboardTarget::window();
        KeyboardTarget actual = KeyboardTarget::window();
        std::optional<std::uint64_t> presence;
        bool operator==(const Try&) const = default;
    };

    Level& top() { return levels_.back(); }
    void newEpoch();
    void pop(std::size_t from, std::vector<Effect>& effects);
    void setBase(const KeyboardTarget& target);
    void choose(const KeyboardTarget& target, std::vector<Effect>& effects);
    void adopt(const KeyboardTarget& target, std::vector<Effect>& effects);
    void noteHolder(const KeyboardTarget& target);
    void background(const KeyboardTarget& target, double at, std::vector<Effect>& effects);

    std::vector<Level> levels_{Level{KeyboardTarget::window(), 0, false}};
    std::uint64_t epoch_ = 0;
    std::vector<double> grabTimes_;
    double latest_ = -std::numeric_limits<double>::infinity();
    std::optional<Try> lastTry_;
    std::optional<Setter> setter_;
};
