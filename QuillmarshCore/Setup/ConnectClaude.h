/*
 * Declares the values that pass between the desktop application and these rules, and the free
 * functions over them. Where an outcome has several shapes it is either a variant or an enum kind
 * with optional payload fields, and every value type except Discovery and Event has defaulted
 * equality. The declared functions cover the stages of a run. `availability` decides whether the
 * command is offered, and `targets` turns a Discovery into Wiring targets or a Failure. `advance`
 * maps a Phase and an Event to an optional Transition, `summary` builds the finished outcome from
 * Wiring steps and outcomes, and `notice` renders a Phase.
 */
#pragma once
// The "Connect Claude Code…" run as values and pure rules: whether the command is available and for
// which board, which Claude Code logins it targets, the state machine of the run's phases, the
// summary of its outcome, and the notice to show at each moment. The desktop application owns the
// terminal, the timers and the calls into the other parts; it reports what happens as events to
// `advance` and shows `notice` of the current phase. Nothing shown here holds the key in clear.
#include "PennoakCore/Models/Item.h"
#include "PennoakCore/Models/Person.h"
#include "Platform/Url.h"
#include "QuillmarshCore/Agents/AgentAccount.h"
#include "QuillmarshCore/Agents/AgentBinaries.h"
#include "QuillmarshCore/Setup/Wiring.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ConnectClaude {

// The menu title ends in a single ellipsis character, which the terminal title does not have.
inline constexpr std::string_view menuTitle = "Connect Claude Code…";
inline constexpr std::string_view terminalTitle = "Connect Claude Code";
inline constexpr double startGrace = 10;
inline constexpr double startLimit = 60;
inline constexpr std::size_t shownProblems = 3;

inline constexpr std::string_view sampleReason = "Not available with sample data.";
inline constexpr std::string_view signedOutReason = "Sign in to Pennoak first.";
inline constexpr std::string_view loadingReason = "Quillmarsh is still loading your boards. Try again in a moment.";
inline constexpr std::string_view noProjectReason = "Open a project folder first: setup runs in one of its terminals.";
inline constexpr std::string_view noBoardReason =
    "Make a board in Pennoak first: Quillmarsh connects Claude Code to a team board.";
inline constexpr std::string_view personalOnlyReason =
    "Join or make a team in Pennoak first. Quillmarsh won't pick your Personal board for you.";
inline constexpr std::string_view updateReadyLine =
    "Claude Code is connected to Pennoak, and an update is ready: with it, Claude Code in Quillmarsh's terminals uses "
    "each project's own board.";
inline constexpr std::string_view notRunReason = "Setup stopped before this step ran.";
inline constexpr std::string_view preparingLine = "Getting your Pennoak key and checking Claude Code…";
inline constexpr std::string_view runningLine = "Setting up Claude Code. You can watch each step below.";
inline constexpr std::string_view waitingLine =
    "Still waiting for the terminal's shell to start setup… If something else is running there, choose Retry.";
inline constexpr std::string_view checkingLine = "Checking that Claude Code can reach Pennoak…";
inline constexpr std::string_view connectedLine =
    "Claude Code is connected to Pennoak. Restart any Claude Code sessions already open so they pick it up.";
inline constexpr std::string_view updatedLine =
    "Claude Code's Pennoak connection is updated: in Quillmarsh's terminals it now uses each project's own board. "
    "Restart any Claude Code sessions already open so they pick it up.";
inline constexpr std::string_view alreadyLine =
    "Claude Code was already connected to Pennoak. Nothing needed changing.";
inline constexpr std::string_view leftAsIsLine =
    "Claude Code is connected to Pennoak, but it doesn't use each project's board yet.";
inline constexpr std::string_view needsYouLine = "Claude Code isn't fully connected yet.";
inline constexpr std::string_view notInstalledLine =
    "Claude Code isn't installed on this Mac. Install it, then choose Retry.";
inline constexpr std::string_view needsNodeLine =
    "Claude Code is installed but can't run: it needs Node.js. Install Node, then choose Retry.";
inline constexpr std::string_view didNotStartLine =
    "The setup didn't start in its terminal: something else was running there, or text typed into it got in the way. "
    "Choose Retry to run it in a fresh terminal.";
inline constexpr std::string_view shellEndedLine =
    "The setup terminal's shell ended before setup finished. Choose Retry to run it in a fresh terminal.";

// Holds exactly one of three cases: a reason the command can't run, the single board it would use,
// or a list of boards to choose among.
struct Availability {
    struct Unavailable {
        std::string reason;
        bool operator==(const Unavailable&) const = default;
    };
    struct Board {
        Pennoak::ProjectRef board;
        bool operator==(const Board&) const = default;
    };
    struct Choose {
        std::vector<Pennoak::ProjectRef> boards;
        bool operator==(const Choose&) const = default;
    };
    std::variant<Unavailable, Board, Choose> value;
    std::optional<std::string> reason() const;
    bool operator==(const Availability&) const = default;
};

// What was found on the machine before a run. Every field defaults to empty, so a default
// Discovery has no binaries, accounts or login path.
struct Discovery {
    AgentBinaries::Found found = {};
    std::vector<AgentAccount> accounts = {};
    std::string loginPath = {};
};

struct Failure {
    enum class Kind { notInstalled, shellEnded, prepare, needsNode, didNotStart };
    // A default Failure is `didNotStart` with no text. Defaulted equality compares `text` too, so
    // two failures of the same kind with different text are unequal.
    Kind kind = Kind::didNotStart;
    std::optional<std::string> text = std::nullopt;  // notInstalled: the page; shellEnded: why; prepare: the sentence
    bool operator==(const Failure&) const = default;
};

// The three ways a run can end without an outcome share their names with the Event kinds `closed`,
// `retried` and `quitting`.
enum class Abandoned { closed, retried, quitting };
std::string_view words(Abandoned reason);

struct Summary {
    enum class Kind { connected, updated, alreadyConnected, leftAsIs, needsYou };
    // A default Summary is `alreadyConnected` with no problems and no notes.
    Kind kind = Kind::alreadyConnected;
    std::vector<std::string> problems = {};
    std::vector<std::string> notes = {};
    bool operator==(const Summary&) const = default;
};

struct Phase {
    enum class Kind { preparing, running, waiting, checking, finished, failed, abandoned };
    // Nothing in the type ties each payload to its kind; the per-field comments give the pairing,
    // and defaulted equality compares all four fields.
    Kind kind = Kind::preparing;
    std::optional<Summary> summary = std::nullopt;      // finished
    std::optional<Failure> failure = std::nullopt;      // failed
    std::optional<Abandoned> abandoned = std::nullopt;  // abandoned
    bool isUnderway() const;
    bool operator==(const Phase&) const = default;
};

struct Event {
    enum class Kind {
        typed,
        started,
        slowToStart,
        gaveUp,
        scriptEnded,
        checked,
        refused,
        shellEnded,
        quitting,
        closed,
        retried
    };
    // A flat record for every kind of event. Each payload field carries meaning only for the kind
    // noted beside it, and is otherwise left at its default.
    Kind kind = Kind::typed;
    std::optional<Summary> summary = std::nullopt;  // checked
    std::optional<Failure> failure = std::nullopt;  // refused
    // This flag is separate from the `scriptEnded` event kind: it travels with a `shellEnded`
    // event.
    bool scriptEnded = false;                       // shellEnded
    std::optional<std::string> why = std::nullopt;  // shellEnded
    bool shellLivesOn = false;                      // quitting
};

struct Transition {
    Phase phase = {};
    // Carried beside the new phase, so one result from `advance` can both change the phase and ask
    // for the key to be dropped.
    bool discardKey = false;
    bool operator==(const Transition&) const = default;
};

struct Notice {
    enum class Kind { info, warning, error };
    // A default Notice is informational, dismissable, offers no retry and has no install link.
    // `text` is declared to flatten the notice into one string.
    Kind kind = Kind::info;
    std::vector<std::string> lines = {};
    bool retry = false;
    std::optional<std::string> install = std::nullopt;
    bool dismiss = true;
    std::string text() const;
    bool operator==(const Notice&) const = default;
};

Availability availability(bool isSample, bool signedIn, const std::optional<Pennoak::Me>& me,
                          const std::optional<std::string>& linked, bool hasProject);
std::string boardTitle(const Pennoak::ProjectRef& board);
std::string boardHelp(const Pennoak::ProjectRef& board, bool updateReady);
std::string chooseHelp(bool updateReady);

// The Wiring targets a run acts on, together with a path.
struct Targets {
    std::vector<Wiring::Target> targets = {};
    std::string path = {};
    bool operator==(const Targets&) const = default;
};
// Yields either the Targets derived from `discovery` or a Failure, never both.
std::variant<Targets, Failure> targets(const Discovery& discovery);

std::optional<Transition> advance(const Phase& phase, const Event& event);
// Builds a Summary from the Wiring steps and their outcomes, the key if one exists, the list of
// signed-out entries and whether the variable is read.
Summary summary(const std::vector<Wiring::Step>& steps, const Wiring::Outcomes& outcomes,
                const std::optional<SetupSecret>& key, const std::vector<std::string>& signedOut, bool readsVariable);
std::string loginName(const AgentAccount& account);
Notice notice(const Phase& phase, const std::optional<SetupSecret>& key);
// Whether a variable of `environment` already holds a service key.
bool holdsKey(const std::map<std::string, std::string>& environment);

}
