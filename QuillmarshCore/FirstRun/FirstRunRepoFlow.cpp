/*
 * Applies one event to a copy of the repository link flow and returns the new flow with the
 * effects the host is to run, in order. `reduce` drops the person's actions while the screen is
 * hidden and dispatches the event to the matching `Transition` overload, which reads the old flow
 * and builds `next`. It then filters board-list reads so that only one read per key is
 * outstanding, tracked in `reading`. Helpers such as `startLink`, `released` and `cloneAsFolder`
 * are shared by several events, so a link attempt or a clone's arrival resets the same fields
 * whichever event causes it. The accessor methods derive their answers from whichever step variant
 * is held.
 */
#include "QuillmarshCore/FirstRun/FirstRunRepoFlow.h"

#include <algorithm>

namespace FirstRun {

namespace {

using Path = RepoFlow::Path;
using FlowStep = RepoFlow::Step;
using Effects = std::vector<RepoFlowEffect>;
using Event = RepoFlowEvent;
using Kind = PennoakRepoFile::GitState::Kind;

// Every rejected or stale event returns this, so the result equals the input flow and carries no
// effects.
RepoFlowChange unchanged(const RepoFlow& flow) { return {flow, {}}; }

// `readBoards` of the person's current key, when it is known.
Effects readMe(const RepoFlow& flow) {
    if (!flow.me) return {};
    return {RepoFlowEffect::readBoards(*flow.me)};
}

// A new link attempt under the next ticket; nothing while one is under way, a board is being
// made, or there is no folder or repository to link.
RepoFlowChange startLink(RepoFlow flow, const std::string& board, bool overwrite) {
    auto folder = flow.folder();
    if (flow.linking() || flow.creatingBoard || !folder || !flow.root) return unchanged(flow);
    // A fresh ticket makes the answer to any earlier attempt fail the ticket check in the
    // `LinkResult` rule: with ticket 3 raised to 4, a late result for 3 is dropped.
    flow.ticket += 1;
    flow.retryDue = false;
    flow.step = FlowStep::linking(*folder, board, overwrite);
    flow.choosing = false;
    // Disarmed so that a later `Replace` needs two presses again.
    flow.replaceArmed = false;
    return {flow, {RepoFlowEffect::link(flow.ticket, *folder, *flow.root, board, overwrite)}};
}

// Look at the folder, then read the person's boards.
Effects lookThenReadMe(const RepoFlow& flow, const Path& folder) {
    Effects effects{RepoFlowEffect::look(folder)};
    // Adds nothing when no key is known, leaving the look as the only effect.
    for (auto& e : readMe(flow)) effects.push_back(std::move(e));
    return effects;
}

// A clone taken as the folder of a flow that had none.
RepoFlowChange cloneAsFolder(RepoFlow flow, const Path& clone) {
    flow.step = FlowStep::folder(clone);
    // The old root belonged to the previous folder; no link can start until the clone's `Looked`
    // answer sets a root again.
    flow.root.reset();
    flow.unusedClone.reset();
    auto effects = lookThenReadMe(flow, clone);
    return {std::move(flow), std::move(effects)};
}

// Takes up a clone that finished while the flow was busy: as the folder when there is none yet,
// else set aside as unused.
RepoFlowChange released(RepoFlow flow) {
    // Called once board creation ends; while still busy, or with no clone queued, the flow is left
    // as it is.
    if (flow.linking() || flow.creatingBoard || !flow.queued) return unchanged(flow);
    Path clone = *flow.queued;
    flow.queued.reset();
    if (flow.step.as<FlowStep::NoFolder>()) return cloneAsFolder(std::move(flow), clone);
    // Replaces any clone set aside earlier.
    flow.unusedClone = clone;
    return {std::move(flow), {}};
}

// A kept link's result records the conflict that left the link file as it was.
RepoConnect::Result keptFile(const PennoakRepoFile::Conflict& conflict) {
    return {RepoConnect::Result::FileConflict{conflict}};
}

// The link file still asks something of the person: to be committed, or no longer ignored by git.
bool linkFileUnsettled(const PennoakRepoFile::GitState& git) {
    // Any other git state counts as settled, which is one condition for `Recorded` to emit
    // `moveOn`.
    return git.kind == Kind::untracked || git.kind == Kind::modified || git.kind == Kind::staged ||
           git.kind == Kind::ignored;
}

// The per-event rules, reading the flow as it was before the event.
struct Transition {
    // The flow before the event; each overload copies it into `next` and never changes it.
    const RepoFlow& flow;

    RepoFlowChange operator()(const Event::FolderChosen& e) const {
        // A running link or board creation keeps its folder.
        if (flow.busy()) return unchanged(flow);
        RepoFlow next = flow;
        next.step = FlowStep::folder(e.folder);
        // Cleared until the `Looked` answer for the new folder arrives, so `Link` and `Replace`
        // wait for it.
        next.root.reset();
        next.unusedClone.reset();
        next.choosing = next.replaceArmed = next.retryDue = false;
        return {next, lookThenReadMe(flow, e.folder)};
    }

    RepoFlowChange operator()(const Event::Looked& e) const {
        // Drops a stale look, e.g. the answer for folder A arriving after B was chosen; with no
        // folder, `folder()` is empty and never equals `e.folder`.
        if (flow.folder() != e.folder) return unchanged(flow);
        // The attempt under way links the root it was started with; an answer that no repository
        // is there would strand its result, so it waits for the folder to be looked at again.
        if (flow.linking()) return unchanged(flow);
        RepoFlow next = flow;
        // May be set to empty, meaning no repository, which blocks `Link`, `Replace` and
        // `RetryLink`.
        next.root = e.root;
        return {next, {}};
    }

    RepoFlowChange operator()(const Event::BoardPicked& e) const {
        if (flow.busy()) return unchanged(flow);
        RepoFlow next = flow;
        next.picked = e.board;
        next.choosing = next.replaceArmed = next.retryDue = false;
        // A Linked or Failed outcome falls back to a bare Folder step, so the old result no longer
        // shows; with no folder the step stays `NoFolder`.
        if (auto folder = flow.folder()) next.step = FlowStep::folder(*folder);
        return {next, {}};
    }

    RepoFlowChange operator()(const Event::Link& e) const { return startLink(flow, e.board, false); }

    RepoFlowChange operator()(const Event::Replace& e) const {
        // The first press only arms; the second links with `overwrite` set, using the board named
        // by that second press.
        if (flow.busy() || !flow.root) return unchanged(flow);
        if (flow.replaceArmed) return startLink(flow, e.board, true);
        RepoFlow next = flow;
        next.replaceArmed = true;
        return {next, {}};
    }

    RepoFlowChange operator()(const Event::LinkResult& e) const {
        auto attempt = flow.step.as<FlowStep::Linking>();
        // Accepts only the current ticket while a step is `Linking`; results from attempts made
        // before an `AccountChanged` fail here because that event raises the ticket.
        if (e.ticket != flow.ticket || !attempt || !flow.root) return unchanged(flow);
        RepoFlow next = flow;
        // The folder is already chosen, so a clone queued during the attempt is set aside as
        // unused.
        if (next.queued) next.unusedClone = next.queued;
        next.queued.reset();
        next.retryDue = false;
        if (e.result.as<RepoConnect::Linked>()) {
            next.step = FlowStep::linked({attempt->folder, attempt->board, e.result});
            next.picked.reset();
            // `made` is cleared only when the linked board is the one made here, which ends the
            // retry offer for it.
            if (next.made && next.made->slug == attempt->board) next.made.reset();
            // While hidden the record is deferred; `Shown` emits it through `recordDue`.
            if (!flow.shown) {
                next.recordDue = true;
                return {next, {}};
            }
            return {next, {RepoFlowEffect::record(*flow.root, attempt->board)}};
        }
        // `overwrite` is kept so a retry repeats a replacing attempt; `kept` starts false.
        next.step = FlowStep::failed({attempt->folder, attempt->board, e.result, false, attempt->overwrite});
        // Asks the host for the current key, answered by `boardsChanged`.
        if (e.result.as<RepoConnect::Result::SignedOut>()) return {next, {RepoFlowEffect::refreshMe()}};
        return {next, {}};
    }

    RepoFlowChange operator()(const Event::Recorded& e) const {
        auto linked = flow.step.as<RepoFlow::Linked>();
        if (!linked) return unchanged(flow);
        RepoFlow::Linked updated = *linked;
        updated.alsoUnlinked = e.alsoUnlinked;
        RepoFlow next = flow;
        next.step = FlowStep::linked(updated);
        // A link taken over by `Reopened` has no result, so it never leads to `moveOn`.
        auto success = linked->result ? linked->result->as<RepoConnect::Linked>() : nullptr;
        // Moves on only when shown, the link succeeded, its file is settled and no other project
        // lost the board; otherwise the person stays to see the outcome.
        if (flow.shown && success && !linkFileUnsettled(success->git) && e.alsoUnlinked.empty())
            return {next, {RepoFlowEffect::moveOn()}};
        return {next, {}};
    }

    RepoFlowChange operator()(const Event::Keep& e) const {
        auto folder = flow.folder();
        if (flow.busy() || !folder) return unchanged(flow);
        RepoFlow next = flow;
        if (auto server = std::get_if<RepoFlow::Keep::ServerBoard>(&e.answer.value)) {
            // The record effect needs the repository root.
            if (!flow.root) return unchanged(flow);
            next.step = FlowStep::linked({*folder, server->board, keptFile(server->conflict), true});
            next.picked.reset();
            next.replaceArmed = false;
            return {next, {RepoFlowEffect::record(*flow.root, server->board)}};
        }
        if (auto here = std::get_if<RepoFlow::Keep::LinkedHere>(&e.answer.value)) {
            next.step = FlowStep::linked({*folder, here->board, keptFile(here->conflict), true});
            next.replaceArmed = false;
            return {next, {}};
        }
        auto failed = flow.step.as<RepoFlow::Failed>();
        // Only a failed attempt with a file conflict, not already kept, can be stopped; any other
        // state ignores this answer.
        if (!failed || failed->kept || !failed->result.as<RepoConnect::Result::FileConflict>()) return unchanged(flow);
        RepoFlow::Failed stopped = *failed;
        stopped.kept = true;
        next.step = FlowStep::failed(stopped);
        next.picked.reset();
        next.replaceArmed = false;
        return {next, {}};
    }

    RepoFlowChange operator()(const Event::NewBoardMade& e) const {
        // Only answers a creation started by `NewBoardStarted`; a repeated answer is ignored.
        if (!flow.creatingBoard) return unchanged(flow);
        RepoFlow next = flow;
        next.creatingBoard = false;
        // A board that was found rather than created is not held in `made`, so no retry is offered
        // for it.
        if (e.created) next.made = e.board;
        next.picked = e.board.slug;
        next.choosing = next.replaceArmed = false;
        // With a known list and a key from the event, the new board is appended with no
        // repositories when missing and the list is keyed by that key, matching `next.me` so
        // `boards()` offers it.
        if (auto known = flow.list.asKnown(); known && e.me) {
            auto boards = known->boards;
            bool listed = std::any_of(boards.begin(), boards.end(),
                                      [&](const auto& b) { return b.project.slug == e.board.slug; });
            if (!listed) boards.push_back({e.board, std::vector<std::string>{}});
            next.me = e.me;
            next.list = RepoFlow::List::known(*e.me, std::move(boards));
        }
        auto folder = flow.folder();
        if (folder) next.step = FlowStep::folder(*folder);
        // Links at once when a repository is known; on this path a queued clone stays queued until
        // the link result sets it aside.
        if (folder && flow.root) return startLink(std::move(next), e.board.slug, false);
        return released(std::move(next));
    }

    RepoFlowChange operator()(const Event::CloneFinished& e) const {
        RepoFlow next = flow;
        // Replaces any earlier queued clone.
        if (flow.busy()) {
            next.queued = e.folder;
            return {next, {}};
        }
        if (flow.step.as<FlowStep::NoFolder>()) return cloneAsFolder(flow, e.folder);
        next.unusedClone = e.folder;
        return {next, {}};
    }

    RepoFlowChange operator()(const Event::BoardsChanged& e) const {
        RepoFlow next = flow;
        // Set even when unchanged.
        next.me = e.key;
        if (!e.key) {
            next.list = RepoFlow::List::unknown();
            return {next, {}};
        }
        // The known list already matches the key, so no read is needed.
        if (auto known = flow.list.asKnown(); known && known->key == *e.key) return {next, {}};
        next.list = RepoFlow::List::unknown();
        return {next, {RepoFlowEffect::readBoards(*e.key)}};
    }

    RepoFlowChange operator()(const Event::BoardsRead& e) const {
        RepoFlow next = flow;
        // Only the answer for the key being read frees the read slot.
        if (flow.reading == e.key) next.reading.reset();
        // A list read for a key other than the current one is dropped.
        if (flow.me == e.key) next.list = RepoFlow::List::known(e.key, e.boards);
        return {next, {}};
    }

    RepoFlowChange operator()(const Event::AccountChanged& e) const {
        if (e.signIn == flow.signIn) return unchanged(flow);
        // Starts over for the new sign-in with every field at its default except the ones copied
        // below.
        RepoFlow next(e.signIn);
        next.ticket = flow.ticket + 1;
        next.shown = flow.shown;
        // Only a queued clone carries over, as unused; an earlier unused clone is dropped.
        next.unusedClone = flow.queued;
        return {next, {}};
    }

    RepoFlowChange operator()(const Event::Reopened& e) const {
        // While busy only the board list is refreshed.
        if (flow.busy()) return {flow, readMe(flow)};
        // The workbench's link is taken over only when no folder is chosen; it has no result, and
        // its root is looked up again.
        if (flow.step.as<FlowStep::NoFolder>() && e.linked && e.board) {
            RepoFlow next = flow;
            next.step = FlowStep::linked({*e.linked, *e.board});
            next.root.reset();
            return {next, lookThenReadMe(flow, *e.linked)};
        }
        // Re-looks the current folder, whose repository may have changed.
        if (auto folder = flow.folder()) return {flow, lookThenReadMe(flow, *folder)};
        return {flow, readMe(flow)};
    }

    RepoFlowChange operator()(const Event::ChangeBoard&) const {
        if (flow.busy()) return unchanged(flow);
        RepoFlow next = flow;
        next.choosing = true;
        next.replaceArmed = false;
        return {next, {}};
    }

    RepoFlowChange operator()(const Event::ChooserClosed&) const {
        // Not a person action, so it applies even while hidden or busy.
        RepoFlow next = flow;
        next.choosing = false;
        return {next, {}};
    }

    RepoFlowChange operator()(const Event::RetryLink&) const {
        // Needs a board made in this flow and a known root; a failure because the repository is
        // taken is not retried.
        if (!flow.made || flow.linking() || flow.creatingBoard || !flow.root) return unchanged(flow);
        if (auto failed = flow.step.as<RepoFlow::Failed>();
            failed && failed->result.as<RepoConnect::Result::RepoTaken>())
            return unchanged(flow);
        RepoFlow next = flow;
        next.picked = flow.made->slug;
        return startLink(std::move(next), flow.made->slug, false);
    }

    RepoFlowChange operator()(const Event::NewBoardPressed&) const {
        // Offered only while the list is known for the current key.
        if (flow.busy() || !flow.boards()) return unchanged(flow);
        return {flow, {RepoFlowEffect::openNewBoard()}};
    }

    RepoFlowChange operator()(const Event::NewBoardStarted&) const {
        if (flow.busy()) return unchanged(flow);
        RepoFlow next = flow;
        // Makes `busy()` true, blocking folder, board and link changes until `NewBoardMade` or
        // `NewBoardFailed`.
        next.creatingBoard = true;
        return {next, {}};
    }

    RepoFlowChange operator()(const Event::NewBoardFailed&) const {
        if (!flow.creatingBoard) return unchanged(flow);
        RepoFlow next = flow;
        next.creatingBoard = false;
        // The queued clone, if any, is taken up now that the flow is free.
        return released(std::move(next));
    }

    RepoFlowChange operator()(const Event::CheckAgain&) const {
        if (flow.busy()) return unchanged(flow);
        RepoFlow next = flow;
        // With the list unknown, the `boardsChanged` that answers `refreshMe` cannot match it, so
        // it triggers a fresh read.
        next.list = RepoFlow::List::unknown();
        return {next, {RepoFlowEffect::refreshMe()}};
    }

    RepoFlowChange operator()(const Event::ServerAnswered&) const {
        auto failed = flow.step.as<RepoFlow::Failed>();
        // Only an unreachable-service failure the person did not stop is retried.
        if (!failed || !failed->retriesOnProbe() || failed->kept) return unchanged(flow);
        if (!flow.shown) {
            RepoFlow next = flow;
            // `Shown` starts the retry later.
            next.retryDue = true;
            return {next, {}};
        }
        // With the chooser open no retry starts and none is marked due.
        if (flow.choosing) return unchanged(flow);
        return startLink(flow, failed->board, failed->overwrite);
    }

    RepoFlowChange operator()(const Event::Shown&) const {
        if (flow.shown) return unchanged(flow);
        RepoFlow next = flow;
        next.shown = true;
        // A record deferred by a link that succeeded while hidden is sent first.
        if (auto linked = flow.step.as<RepoFlow::Linked>(); flow.recordDue && linked && flow.root) {
            next.recordDue = false;
            return {next, {RepoFlowEffect::record(*flow.root, linked->board)}};
        }
        auto failed = flow.step.as<RepoFlow::Failed>();
        // Repeats the checks of `ServerAnswered`, since the chooser or board creation may have
        // started meanwhile.
        if (flow.retryDue && failed && failed->retriesOnProbe() && !failed->kept && !flow.choosing &&
            !flow.creatingBoard)
            return startLink(std::move(next), failed->board, failed->overwrite);
        return {next, {}};
    }

    RepoFlowChange operator()(const Event::Hidden&) const {
        // Attempts under way continue; their answers while hidden set `recordDue` or `retryDue`.
        if (!flow.shown) return unchanged(flow);
        RepoFlow next = flow;
        next.shown = false;
        return {next, {}};
    }
};

}

bool RepoFlow::Failed::retriesOnProbe() const { return result.as<RepoConnect::Result::Unreachable>() != nullptr; }

std::optional<RepoFlow::Path> RepoFlow::folder() const {
    // Only `NoFolder` yields none.
    if (auto f = step.as<Step::Folder>()) return f->folder;
    if (auto l = step.as<Step::Linking>()) return l->folder;
    if (auto l = step.as<Linked>()) return l->folder;
    if (auto f = step.as<Failed>()) return f->folder;
    return std::nullopt;
}

std::optional<std::vector<RepoConnect::BoardRepos>> RepoFlow::boards() const {
    auto known = list.asKnown();
    // A list read for a key other than `me` is not offered.
    if (!known || !me || *me != known->key) return std::nullopt;
    return known->boards;
}

// A bare Folder step has no target even when a board is picked.
std::optional<std::string> RepoFlow::target() const {
    if (auto l = step.as<Step::Linking>()) return l->board;
    if (auto l = step.as<Linked>()) return l->board;
    if (auto f = step.as<Failed>()) return f->board;
    return std::nullopt;
}

std::optional<RepoConnect::Result> RepoFlow::result() const {
    if (auto l = step.as<Linked>()) return l->result;
    if (auto f = step.as<Failed>()) return f->result;
    return std::nullopt;
}

bool RepoFlow::kept() const {
    if (auto l = step.as<Linked>()) return l->kept;
    if (auto f = step.as<Failed>()) return f->kept;
    return false;
}

std::vector<std::string> RepoFlow::alsoUnlinked() const {
    if (auto l = step.as<Linked>()) return l->alsoUnlinked;
    return {};
}

std::optional<Pennoak::ProjectRef> RepoFlow::madeUnlinked() const {
    auto failed = step.as<Failed>();
    // Empty unless the step is Failed for the board made in this flow.
    if (!made || !failed || failed->board != made->slug) return std::nullopt;
    return made;
}

bool RepoFlow::retryOffered() const {
    auto failed = step.as<Failed>();
    // `failed` is non-null here because `madeUnlinked` is set only in a Failed step.
    return madeUnlinked() && !failed->result.as<RepoConnect::Result::RepoTaken>();
}

bool RepoFlowEvent::isPersonAction() const {
    return std::holds_alternative<FolderChosen>(value) || std::holds_alternative<BoardPicked>(value) ||
           std::holds_alternative<Link>(value) || std::holds_alternative<Replace>(value) ||
           std::holds_alternative<Keep>(value) || std::holds_alternative<ChangeBoard>(value) ||
           std::holds_alternative<RetryLink>(value) || std::holds_alternative<NewBoardPressed>(value) ||
           std::holds_alternative<NewBoardStarted>(value) || std::holds_alternative<CheckAgain>(value);
}

RepoFlowChange RepoFlow::reduce(const RepoFlow& flow, const RepoFlowEvent& event) {
    // Hidden person actions are dropped before any rule runs.
    if (!flow.shown && event.isPersonAction()) return unchanged(flow);
    auto [next, effects] = std::visit(Transition{flow}, event.value);
    // A new key voids the outstanding read so a read for that key can go out.
    if (next.me != flow.me) next.reading.reset();
    // One read per key at a time: a request for the key being read waits for its answer.
    Effects kept;
    for (auto& effect : effects) {
        if (auto read = std::get_if<RepoFlowEffect::ReadBoards>(&effect.value)) {
            // E.g. with key K being read, a second `readBoards(K)` is dropped; a `readBoards(K2)`
            // goes out and takes over `reading`.
            if (next.reading == read->key) continue;
            next.reading = read->key;
        }
        kept.push_back(std::move(effect));
    }
    return {std::move(next), std::move(kept)};
}

std::string RepoFlowEffect::description() const {
    // Paths are quoted so spaces in them stay readable in logs.
    auto quoted = [](const Path& path) { return "\"" + path.string() + "\""; };
    if (auto e = std::get_if<Look>(&value)) return "look " + quoted(e->folder);
    if (auto e = std::get_if<ReadBoards>(&value)) {
        std::string text = "readBoards " + std::to_string(e->key.signIn);
        for (const auto& slug : e->key.slugs) text += " " + slug;
        return text;
    }
    if (auto e = std::get_if<Link>(&value))
        return "link #" + std::to_string(e->ticket) + " " + quoted(e->folder) + " at " + quoted(e->root) + " to " +
               e->board + (e->overwrite ? " replacing the file" : "");
    if (auto e = std::get_if<Record>(&value)) return "record " + quoted(e->root) + " on " + e->board;
    if (std::holds_alternative<OpenNewBoard>(value)) return "openNewBoard";
    if (std::holds_alternative<RefreshMe>(value)) return "refreshMe";
    // The last variant left is `MoveOn`.
    return "moveOn";
}

}
