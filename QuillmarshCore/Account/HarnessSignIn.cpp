/*
 * Words the messages shown when the sign-in changes while harness work is pending. notice sorts
 * pending edits, stage edits and retirements into four groups and writes one sentence for each
 * non-empty group, with the first sentence opened by who(change). failed words a single write that
 * was already sent by visiting the Write variant, and outcomeUnknown decides which ending it uses.
 * HarnessNoticeOrder holds a board notice and a sign-in notice and shows the board one first,
 * while signInNotice joins the lost-work text with the failure sentences.
 */
#include "QuillmarshCore/Account/HarnessSignIn.h"

#include "PennoakCore/Client/PennoakClient.h"
#include "Platform/Text.h"

#include <cctype>

namespace HarnessSignInChange {

namespace {

// Typographic single quotes placed around titles and names in every sentence.
const std::string open = "\u2018";
const std::string close = "\u2019";

// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& items) {
    // Zero items give an empty string and one item gives itself; {a, b, c} gives "a, b and c",
    // with no comma before "and".
    if (items.size() < 2) return items.empty() ? "" : items.front();
    std::vector<std::string> head(items.begin(), items.end() - 1);
    return Text::joined(head, ", ") + " and " + items.back();
}

std::string onBoard(std::string_view title, std::string_view board) {
    return open + std::string(title) + close + " on " + std::string(board);
}

}

Change of(bool signedIn, std::optional<TarnAccount::SignedOutBy> signedOutBy) {
    if (signedIn) return Change::signedInAgain;
    // Only a sign-out the person made is signedOut; any other reason, or no reason, is
    // wasSignedOut.
    return signedOutBy == TarnAccount::SignedOutBy::person ? Change::signedOut : Change::wasSignedOut;
}

std::string_view who(Change change) {
    switch (change) {
    case Change::signedOut: return "You signed out";
    case Change::wasSignedOut: return "You were signed out";
    case Change::signedInAgain: return "You signed in again";
    }
    // Reached only for a value outside the three cases, and it falls back to the plain sign-out
    // wording.
    return "You were signed out";
}

std::optional<std::string> notice(const OnBoard<HarnessEdit>& edits, const OnBoard<HarnessStageEdit>& stageEdits,
                                  const OnBoard<HarnessRetiring>& retiring, Change change) {
    std::vector<std::string> unsent, undoGone, unanswered, cutShort;
    for (const auto& [board, edit] : edits) {
        // An edit that is mid-save is left out of this list, and an unchanged draft has nothing to
        // lose.
        if (edit.isSaving() || !edit.draft.isDirty()) continue;
        if (edit.draft.isNew())
            unsent.push_back("your new " + edit.draft.kind + " on " + board + " wasn't saved");
        else
            unsent.push_back("your changes to " + onBoard(edit.draft.start().title, board) + " weren't saved");
    }
    for (const auto& [board, edit] : stageEdits) {
        if (edit.isBusy() || !edit.draft.isDirty()) continue;
        if (edit.draft.isNew())
            unsent.push_back("your new stage on " + board + " wasn't added");
        else
            unsent.push_back("your changes to the stage " + onBoard(edit.draft.start().name, board) +
                             " weren't saved");
    }
    for (const auto& [board, r] : retiring) {
        // A retirement whose undo was still offered, or whose undo failed, has gone through and
        // loses only its undo; any other retirement is still waiting for the service's answer.
        if (r.canUndo() || r.isUndoFailed())
            undoGone.push_back(onBoard(r.entry.title, board));
        else
            unanswered.push_back(onBoard(r.entry.title, board));
    }
    // This check runs apart from the dirty-draft loop, so a stage in its Removing phase is
    // reported whatever its draft holds.
    for (const auto& [board, edit] : stageEdits)
        if (std::holds_alternative<HarnessStageEdit::Removing>(edit.phase))
            cutShort.push_back("the stage " + onBoard(edit.draft.start().name, board));

    std::vector<std::string> sentences;
    // The first sentence gets the who() opening joined by ", so"; each later one stands alone with
    // only its first letter capitalised.
    auto add = [&](std::string text) {
        if (sentences.empty())
            sentences.push_back(std::string(who(change)) + ", so " + text);
        else {
            // Every such sentence starts with an ASCII letter.
            text.front() = char(std::toupper(static_cast<unsigned char>(text.front())));
            sentences.push_back(std::move(text));
        }
    };
    // For example: "You signed out, so nothing was sent: your changes to ‘Intro’ on Main weren't
    // saved."
    if (!unsent.empty()) add("nothing was sent: " + listed(unsent) + ".");
    if (!undoGone.empty()) {
        bool one = undoGone.size() == 1;
        add("Undo is gone: " + listed(undoGone) + (one ? " stays" : " stay") + " retired, and Retired can bring " +
            (one ? "it" : "them") + " back.");
    }
    if (!unanswered.empty()) {
        // This group bypasses add, so when it comes first it reads "You signed out before Pennoak
        // answered for …" rather than taking the ", so" form.
        std::string text = sentences.empty() ? std::string(who(change)) + " before Pennoak answered for "
                                             : "Pennoak hadn't answered for ";
        text += listed(unanswered) + ": read the harness again to see whether " +
                (unanswered.size() == 1 ? "it is" : "they are") + " retired.";
        sentences.push_back(std::move(text));
    }
    if (!cutShort.empty())
        add("removing " + listed(cutShort) + " was cut short: any entries already moved out of " +
            (cutShort.size() == 1 ? "it" : "them") + " stay moved.");
    if (sentences.empty()) return std::nullopt;
    return Text::joined(sentences, " ");
}

bool outcomeUnknown(const std::exception& error) {
    auto api = dynamic_cast<const APIError*>(&error);
    if (!api) return false;
    // A network error counts, and among server errors only 502 and 504 do; any other error, or an
    // exception that is not an APIError, means the write is known to have failed.
    if (api->as<APIError::Network>()) return true;
    auto server = api->as<APIError::Server>();
    return server && (server->status == 502 || server->status == 504);
}

std::string failed(const Write& write, std::string_view board, Change change, std::string_view reason,
                   bool unknown) {
    struct Worded {
        std::string head;
        std::string tail;
    };
    // Each kind of write gets an opening phrase and a closing sentence saying where it now stands;
    // the final else branch covers MoveStage.
    auto worded = std::visit(
        [](const auto& w) -> Worded {
            using W = std::decay_t<decltype(w)>;
            if constexpr (std::is_same_v<W, Save>) {
                if (!w.draft.isNew())
                    return {"Saving your changes to " + open + w.draft.start().title + close,
                            "They weren't saved and weren't sent again."};
                // A new draft's title is trimmed, and a blank one is dropped along with its
                // quotes, leaving just "Adding your new <kind>".
                auto title = Text::trimmed(w.draft.fields.title);
                return {"Adding your new " + w.draft.kind + (title.empty() ? "" : " " + open + title + close),
                        "It wasn't added and wasn't sent again."};
            } else if constexpr (std::is_same_v<W, Retire>) {
                return {"Retiring " + open + w.title + close, "It stays active and wasn't sent again."};
            } else if constexpr (std::is_same_v<W, Unretire>) {
                return {"Bringing back " + open + w.title + close, "It stays retired and wasn't sent again."};
            } else if constexpr (std::is_same_v<W, Restore>) {
                return {"Restoring v" + std::to_string(w.version) + " of " + open + w.title + close,
                        "It wasn't restored and wasn't sent again."};
            } else if constexpr (std::is_same_v<W, Stage>) {
                if (!w.draft.isNew())
                    return {"Saving your changes to the stage " + open + w.draft.start().name + close,
                            "They weren't saved and weren't sent again."};
                return {"Adding the stage " + open + Text::trimmed(w.draft.name) + close,
                        "It wasn't added and wasn't sent again."};
            } else {
                return {"Moving the stage " + open + w.name + close, "It stays where it was and wasn't sent again."};
            }
        },
        write);
    auto said = Text::trimmed(reason);
    // A reason that does not end in '.' or '?' gets a full stop, and an empty reason stays empty.
    if (!said.empty() && said.back() != '.' && said.back() != '?') said += '.';
    // who() always starts with "You", so dropping the "Y" lets the phrase follow "when y": "You
    // were signed out" becomes "when you were signed out".
    auto whenWho = std::string(who(change)).substr(1);
    auto out = worded.head + " on " + std::string(board) + " was already on its way when y" + whenWho;
    // When the outcome is unknown, the write's own tail is replaced by advice to read the harness
    // again.
    if (unknown)
        return out + ", and no answer came: " + said +
               " It may not have gone through, and it wasn't sent again: read the harness again to see.";
    return out + ", and failed: " + said + " " + worded.tail;
}

}

std::optional<HarnessNoticeOrder::Shown> HarnessNoticeOrder::shown() const {
    // A board notice wins, and the sign-in notice shows only once no board notice remains.
    if (board) return Shown{*board, Source::board};
    if (signIn) return Shown{*signIn, Source::signIn};
    return std::nullopt;
}

HarnessNoticeOrder HarnessNoticeOrder::dismissing() const {
    // Dismissing the board notice uncovers the waiting sign-in notice; dismissing the sign-in
    // notice clears both, because board is already empty by then.
    if (board) return {std::nullopt, signIn};
    return {};
}

std::optional<std::string> HarnessNoticeOrder::signInNotice(const std::optional<std::string>& lost,
                                                            const std::vector<std::string>& failures) {
    // The lost-work text comes first, then the failures in the order given, all joined by single
    // spaces.
    std::vector<std::string> all;
    if (lost) all.push_back(*lost);
    all.insert(all.end(), failures.begin(), failures.end());
    if (all.empty()) return std::nullopt;
    return Text::joined(all, " ");
}
