// Optimistic writes of logs: the loaded board and detail change first, the service call follows,
// its answer replaces the local change, and a refusal rolls it back with a sentence under the
// log's key in `refusals`.
#include "Platform/Text.h"
#include "Platform/Uuid.h"
#include "PennoakCore/Models/ItemPatch.h"
#include "PennoakCore/Models/ItemEndpoints.h"
#include "QuillmarshCore/Account/TarnAccount.h"

#include <algorithm>
#include <thread>

namespace {

constexpr std::string_view signInToChange = "Sign in to change this log.";
constexpr std::chrono::milliseconds sampleRefusalDelay{300};

// The server cannot change a log's epic (it ignored the change, or had nothing to update).
constexpr std::string_view epicUnsupported =
    "This pennoak server can't change a log's epic from Quillmarsh yet. Change it in Pennoak.";

std::int64_t* statusCount(Pennoak::EpicProgress& progress, Pennoak::Status status) {
    switch (status) {
    case Pennoak::Status::backlog: return &progress.backlog;
    case Pennoak::Status::inProgress: return &progress.inProgress;
    case Pennoak::Status::stuck: return &progress.stuck;
    case Pennoak::Status::done: return &progress.done;
    case Pennoak::Status::unknown: break;
    }
    return nullptr;
}

// Adds `delta` to `count` without going below zero; answers what was really added.
std::int64_t addClamped(std::int64_t& count, std::int64_t delta) {
    auto before = count;
    count = std::max<std::int64_t>(0, count + delta);
    return count - before;
}

}

Async::Task<RefusableOutcome<TarnAccount::Change>>
TarnAccount::write(std::string itemKey, std::optional<std::string> puts, std::function<void()> apply,
                   std::function<Async::Task<Sent>(PennoakClient)> send, std::function<void()> undo) {
    auto self = shared_from_this();
    if (!isSample_ && !token_) {
        publishEntry(refusals_, itemKey, std::string(signInToChange), Property::refusals);
        co_return refuse(std::string(signInToChange));
    }
    ++logWrites_[itemKey];
    // Undo only while no later write of the same part of the log began: a late refusal never rolls
    // back over it.
    const auto part = itemKey + "\n" + puts.value_or("");
    const auto begun = puts ? ++writesBegun_[part] : 0;
    auto rollBack = [&] {
        if (!puts || writesBegun_[part] == begun) undo();
    };
    apply();
    if (isSample_) {
        if (sampleRefusal_) {
            auto refusal = *sampleRefusal_;
            auto wait = ask([] { std::this_thread::sleep_for(sampleRefusalDelay); });
            co_await wait;
            rollBack();
            publishEntry(refusals_, itemKey, refusal, Property::refusals);
            ++logWrites_[itemKey];
            co_return refuse(refusal);
        }
        ++logWrites_[itemKey];
        co_return Change::stands;
    }
    auto sending = send(client());
    auto sent = co_await sending;
    if (sent) {
        eraseEntry(refusals_, itemKey, Property::refusals);
        ++logWrites_[itemKey];
        co_return Change::stands;
    }
    rollBack();
    publishEntry(refusals_, itemKey, sent.error().sentence, Property::refusals);
    if (sent.error().tokenRefused()) fail(sent.error());
    ++logWrites_[itemKey];
    co_return refuse(sent.error().sentence);
}

void TarnAccount::change(const std::string& taskId, const std::string& itemKey,
                         const std::function<void(Pennoak::Task&)>& edit) {
    auto found = details_.find(itemKey);
    if (found == details_.end()) return;
    auto detail = found->second;
    auto task = std::find_if(detail.tasks.begin(), detail.tasks.end(), [&](const auto& t) { return t.id == taskId; });
    if (task == detail.tasks.end()) return;
    edit(*task);
    publishEntry(details_, itemKey, std::move(detail), Property::details);
}

void TarnAccount::beginBoardWrite(const std::string& board) {
    ++boardWrites_[board];
    ++boardWritesOpen_[board];
}

void TarnAccount::endBoardWrite(const std::string& board) {
    ++boardWrites_[board];
    --boardWritesOpen_[board];
}

void TarnAccount::replace(const Pennoak::Item& item) {
    const auto& slug = item.project.slug;
    if (auto loaded = boards_.find(slug); loaded != boards_.end()) {
        auto board = loaded->second;
        for (auto& column : board.columns)
            std::erase_if(column.items, [&](const Pennoak::Item& other) { return other.id == item.id; });
        auto column = std::find_if(board.columns.begin(), board.columns.end(),
                                   [&](const auto& c) { return c.status == item.status; });
        if (column != board.columns.end()) {
            column->items.push_back(item);
            std::stable_sort(column->items.begin(), column->items.end(),
                             [](const auto& a, const auto& b) { return a.sortOrder < b.sortOrder; });
        }
        publishEntry(boards_, slug, std::move(board), Property::boards);
    }
    auto itemKey = key(slug, item.number);
    if (auto detail = details_.find(itemKey); detail != details_.end()) {
        auto updated = detail->second;
        updated.item = item;
        publishEntry(details_, itemKey, std::move(updated), Property::details);
    }
}

std::vector<TarnAccount::CountChange> TarnAccount::count(const Pennoak::Item& item, std::optional<std::int64_t> leaving,
                                                         std::optional<std::int64_t> joining) {
    std::vector<CountChange> applied;
    const auto& slug = item.project.slug;
    auto loaded = boards_.find(slug);
    if (leaving == joining || item.id.starts_with(Pennoak::Item::pendingPrefix) || loaded == boards_.end())
        return applied;
    auto board = loaded->second;
    for (auto& column : board.columns)
        for (auto& epic : column.items) {
            if (!epic.isEpic() || !epic.progress) continue;
            std::int64_t delta = epic.number == joining ? 1 : epic.number == leaving ? -1 : 0;
            if (delta == 0) continue;
            CountChange change{epic.number, item.status, 0, 0};
            if (auto count = statusCount(*epic.progress, item.status)) change.statusDelta = addClamped(*count, delta);
            change.totalDelta = addClamped(epic.progress->total, delta);
            applied.push_back(change);
        }
    publishEntry(boards_, slug, std::move(board), Property::boards);
    return applied;
}

void TarnAccount::uncount(const std::string& slug, const std::vector<CountChange>& changes) {
    auto loaded = boards_.find(slug);
    if (changes.empty() || loaded == boards_.end()) return;
    auto board = loaded->second;
    for (const auto& change : changes)
        for (auto& column : board.columns)
            for (auto& epic : column.items) {
                if (!epic.isEpic() || !epic.progress || epic.number != change.epic) continue;
                if (auto count = statusCount(*epic.progress, change.status)) addClamped(*count, -change.statusDelta);
                addClamped(epic.progress->total, -change.totalDelta);
            }
    publishEntry(boards_, slug, std::move(board), Property::boards);
}

Async::Task<RefusableOutcome<TarnAccount::Change>> TarnAccount::setTask(std::string board, std::int64_t number,
                                                                        Pennoak::Task task, bool done) {
    auto self = shared_from_this();
    auto itemKey = key(board, number);
    auto detail = details_.find(itemKey);
    if (detail == details_.end() || std::none_of(detail->second.tasks.begin(), detail->second.tasks.end(),
                                                 [&](const auto& t) { return t.id == task.id; }))
        co_return Change::notAttempted;
    std::optional<std::string> doneBy = done && me_ ? std::optional(me_->user.name) : std::nullopt;
    auto apply = [this, itemKey, id = task.id, done, doneBy] {
        change(id, itemKey, [&](Pennoak::Task& t) {
            t.done = done;
            t.doneBy = doneBy;
        });
    };
    auto send = [this, board, number, itemKey, id = task.id, done](PennoakClient service) -> Async::Task<Sent> {
        auto request = ask(
            [service, board, number, id, done] { return ItemEndpoints::updateTask(service, board, number, id, done); });
        auto answered = co_await request;
        if (!answered) co_return std::unexpected(answered.error());
        change(answered->id, itemKey, [&](Pennoak::Task& t) { t = *answered; });
        co_return Sent();
    };
    auto undo = [this, itemKey, task] { change(task.id, itemKey, [&](Pennoak::Task& t) { t = task; }); };
    auto writing = write(itemKey, "task " + task.id, apply, send, undo);
    co_return co_await writing;
}

template <class Entry>
Async::Task<RefusableOutcome<TarnAccount::Change>>
TarnAccount::addToDetail(std::string itemKey, Entry placeholder, std::vector<Entry> Pennoak::ItemDetail::*list,
                         std::function<Entry(const PennoakClient&)> request) {
    auto self = shared_from_this();
    // Every change goes through `details` and does nothing once the detail has left it.
    auto edit = [this, itemKey, list](const std::function<void(std::vector<Entry>&)>& change) {
        auto found = details_.find(itemKey);
        if (found == details_.end()) return;
        auto detail = found->second;
        change(detail.*list);
        publishEntry(details_, itemKey, std::move(detail), Property::details);
    };
    auto apply = [edit, placeholder] { edit([&](auto& entries) { entries.push_back(placeholder); }); };
    auto send = [this, edit, request, id = placeholder.id](PennoakClient service) -> Async::Task<Sent> {
        auto asking = ask([service, request] { return request(service); });
        auto added = co_await asking;
        if (!added) co_return std::unexpected(added.error());
        // Exactly one copy of the answer, even when a detail read already brought it in.
        edit([&](auto& entries) {
            std::erase_if(entries, [&](const auto& e) { return e.id == id || e.id == added->id; });
            entries.push_back(*added);
        });
        co_return Sent();
    };
    auto undo = [edit, id = placeholder.id] {
        edit([&](auto& entries) { std::erase_if(entries, [&](const auto& e) { return e.id == id; }); });
    };
    auto writing = write(itemKey, std::nullopt, apply, send, undo);
    co_return co_await writing;
}

Async::Task<RefusableOutcome<TarnAccount::Change>> TarnAccount::addTask(std::string board, std::int64_t number,
                                                                        std::string title) {
    auto self = shared_from_this();
    auto trimmed = Text::trimmed(title);
    auto itemKey = key(board, number);
    if (trimmed.empty() || !details_.count(itemKey)) co_return Change::notAttempted;
    Pennoak::Task placeholder{std::string(Pennoak::Item::pendingPrefix) + Uuid::make(), trimmed, false, std::nullopt};
    auto adding = addToDetail<Pennoak::Task>(itemKey, placeholder, &Pennoak::ItemDetail::tasks,
                                             [board, number, trimmed](const PennoakClient& service) {
                                                 return ItemEndpoints::addTask(service, board, number, trimmed);
                                             });
    co_return co_await adding;
}

Async::Task<RefusableOutcome<TarnAccount::Change>> TarnAccount::addNote(std::string board, std::int64_t number,
                                                                        std::string body) {
    auto self = shared_from_this();
    auto trimmed = Text::trimmed(body);
    auto itemKey = key(board, number);
    if (trimmed.empty() || !details_.count(itemKey)) co_return Change::notAttempted;
    Pennoak::Note placeholder{std::string(Pennoak::Item::pendingPrefix) + Uuid::make(), me_ ? me_->user.name : "You",
                              trimmed, std::chrono::floor<std::chrono::milliseconds>(now())};
    auto adding = addToDetail<Pennoak::Note>(itemKey, placeholder, &Pennoak::ItemDetail::notes,
                                             [board, number, trimmed](const PennoakClient& service) {
                                                 return ItemEndpoints::addNote(service, board, number, trimmed);
                                             });
    co_return co_await adding;
}

Async::Task<RefusableOutcome<TarnAccount::Change>> TarnAccount::setStatus(Pennoak::Item item, Pennoak::Status status) {
    auto self = shared_from_this();
    if (item.status == status) co_return Change::stands;
    auto slug = item.project.slug;
    auto itemKey = key(slug, item.number);
    auto updated = item;
    updated.status = status;
    updated.doneAt = status == Pennoak::Status::done ? std::optional(now()) : std::nullopt;
    beginBoardWrite(slug);
    auto apply = [this, updated] { replace(updated); };
    auto send = [this, slug, number = item.number, status](PennoakClient service) -> Async::Task<Sent> {
        auto request = ask([service, slug, number, status] {
            Pennoak::ItemPatch patch;
            patch.status = status;
            return ItemEndpoints::update(service, slug, number, patch);
        });
        auto answered = co_await request;
        if (!answered) co_return std::unexpected(answered.error());
        replace(*answered);
        co_return Sent();
    };
    auto undo = [this, item] { replace(item); };
    auto writing = write(itemKey, "item", apply, send, undo);
    auto result = co_await writing;
    endBoardWrite(slug);
    co_return result;
}

Async::Task<RefusableOutcome<TarnAccount::Change>> TarnAccount::setEpic(Pennoak::Item item,
                                                                        std::optional<std::int64_t> epic) {
    auto self = shared_from_this();
    auto slug = item.project.slug;
    auto itemKey = key(slug, item.number);
    if (item.isEpic()) {
        auto sentence = item.ref + " is an epic, and an epic can't be put in another.";
        publishEntry(refusals_, itemKey, sentence, Property::refusals);
        co_return refuse(std::move(sentence));
    }
    if (epic == item.epic) co_return Change::stands;
    if (isSample_ && sampleServerPredatesEpics_) {
        publishEntry(refusals_, itemKey, std::string(epicUnsupported), Property::refusals);
        co_return refuse(std::string(epicUnsupported));
    }
    auto updated = item;
    updated.epic = epic;
    beginBoardWrite(slug);
    // What the counts really changed by, so that a refusal puts back exactly that.
    auto applied = std::make_shared<std::vector<CountChange>>();
    auto apply = [this, updated, item, epic, applied] {
        replace(updated);
        *applied = count(item, item.epic, epic);
    };
    auto send = [this, slug, number = item.number, epic](PennoakClient service) -> Async::Task<Sent> {
        auto request = ask([service, slug, number, epic] {
            Pennoak::ItemPatch patch;
            patch.epic =
                epic ? Pennoak::Clearable<std::int64_t>::set(*epic) : Pennoak::Clearable<std::int64_t>::clear();
            return ItemEndpoints::update(service, slug, number, patch);
        });
        auto answered = co_await request;
        const Pennoak::ServiceFailure unsupported{std::string(epicUnsupported), std::nullopt};
        if (!answered) {
            auto invalid = answered.error().as<APIError::Invalid>();
            if (invalid && invalid->text.starts_with("Nothing to update")) co_return std::unexpected(unsupported);
            co_return std::unexpected(answered.error());
        }
        if (answered->epic != epic) co_return std::unexpected(unsupported);  // the server ignored the change
        replace(*answered);
        co_return Sent();
    };
    auto undo = [this, item, slug, applied] {
        replace(item);
        uncount(slug, *applied);
    };
    auto writing = write(itemKey, "item", apply, send, undo);
    auto result = co_await writing;
    if (result == Change::stands) eraseEntry(notices_, itemKey, Property::notices);
    endBoardWrite(slug);
    co_return result;
}

void TarnAccount::dismissRefusal(const std::string& itemKey) { eraseEntry(refusals_, itemKey, Property::refusals); }

void TarnAccount::dismissNotice(const std::string& itemKey) { eraseEntry(notices_, itemKey, Property::notices); }
