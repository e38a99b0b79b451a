#pragma once
// Harness writes belong to the person signed in. When the sign-in changes, the workbench tells
// the person what became of every harness change pending on any board: what was never sent,
// which undo offers are gone, which writes were under way with no answer, which stage removals
// were cut short, and how each write already on its way ended. `HarnessNoticeOrder` keeps a
// board's notice ahead of the sign-in notice. Pure text building: the owner gathers the pending
// values when the account's sign-in count moves on.
#include "QuillmarshCore/Account/TarnAccount.h"
#include "QuillmarshCore/Harness/HarnessEdit.h"
#include "QuillmarshCore/Harness/HarnessRetiring.h"
#include "QuillmarshCore/Harness/HarnessStageEdit.h"

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace HarnessSignInChange {

enum class Change { signedOut, wasSignedOut, signedInAgain };

// Signed in now: signed in again; otherwise by why the account signed out (no reason: it was
// signed out).
Change of(bool signedIn, std::optional<TarnAccount::SignedOutBy> signedOutBy);
// "You signed out", "You were signed out", "You signed in again".
std::string_view who(Change change);

// A write already sent when the sign-in changed.
struct Save {
    HarnessEditDraft draft;
    bool operator==(const Save&) const = default;
};
struct Retire {
    std::string title;
    bool operator==(const Retire&) const = default;
};
struct Unretire {
    std::string title;
    bool operator==(const Unretire&) const = default;
};
struct Restore {
    std::string title;
    std::int64_t version = 0;
    bool operator==(const Restore&) const = default;
};
struct Stage {
    HarnessStageDraft draft;
    bool operator==(const Stage&) const = default;
};
struct MoveStage {
    std::string name;
    bool operator==(const MoveStage&) const = default;
};
using Write = std::variant<Save, Retire, Unretire, Restore, Stage, MoveStage>;

template <class T>
using OnBoard = std::vector<std::pair<std::string, T>>;  // (the board as the sentences name it, value)

// What was lost, in up to four sentences; none when nothing was pending.
std::optional<std::string> notice(const OnBoard<HarnessEdit>& edits, const OnBoard<HarnessStageEdit>& stageEdits,
                                  const OnBoard<HarnessRetiring>& retiring, Change change);

// Whether a failed write may have gone through all the same: no answer came (a gateway that
// timed out or failed, or no answer at all from the transport).
bool outcomeUnknown(const std::exception& error);

// The sentence for one write that was on its way.
std::string failed(const Write& write, std::string_view board, Change change, std::string_view reason,
                   bool outcomeUnknown);

}

// The board's notice first; the sign-in notice waits behind it until it is dismissed.
struct HarnessNoticeOrder {
    enum class Source { board, signIn };
    struct Shown {
        std::string text;
        Source source = Source::board;
        bool operator==(const Shown&) const = default;
    };

    std::optional<std::string> board{};
    std::optional<std::string> signIn{};

    std::optional<Shown> shown() const;
    bool waiting() const { return board && signIn; }
    HarnessNoticeOrder dismissing() const;

    // The sign-in notice: what was lost, then each failure sentence; none when there is neither.
    static std::optional<std::string> signInNotice(const std::optional<std::string>& lost,
                                                   const std::vector<std::string>& failures);

    bool operator==(const HarnessNoticeOrder&) const = default;
};
