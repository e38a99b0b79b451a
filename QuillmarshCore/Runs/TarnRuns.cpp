// The run store's state and loads: the list, one run, live progress, polling, sample data, and
// the reset that empties it for another person.
#include "QuillmarshCore/Runs/TarnRuns.h"

#include "PennoakCore/Runs/ProgressPolling.h"

#include <algorithm>

namespace {

// Interval for a list on screen while no run is in flight.
constexpr std::chrono::seconds shownInterval{30};

}

// The constructor is private, so every store is made here under a shared owner, which
// shared_from_this needs. The observer holds only a weak pointer, so the account does not keep the
// store alive, and once the store is gone the callback does nothing.
std::shared_ptr<TarnRuns> TarnRuns::make(std::shared_ptr<Async::Executor> main, std::shared_ptr<TarnAccount> account,
                                         Clock now) {
    auto store = std::shared_ptr<TarnRuns>(new TarnRuns(std::move(main), std::move(account), std::move(now)));
    std::weak_ptr<TarnRuns> weak = store;
    store->accountWatch_ = store->account_->observe([weak](TarnAccount::Property property) {
        if (auto runs = weak.lock()) runs->accountChanged(property);
    });
    return store;
}

TarnRuns::TarnRuns(std::shared_ptr<Async::Executor> main, std::shared_ptr<TarnAccount> account, Clock now)
    : Model(std::move(main), Pennoak::ServiceFailure::read, std::move(now)), account_(std::move(account)) {}

// Sign-out empties the store and forgets the person. A newly known person empties it only when a
// different person was recorded; with none recorded, userID_ stays empty here and loadList records
// it.
void TarnRuns::accountChanged(TarnAccount::Property property) {
    if (property == TarnAccount::Property::phase && account_->phase() == TarnAccount::Phase::signedOut) {
        reset();
        userID_.reset();
    } else if (property == TarnAccount::Property::me && account_->me()) {
        const auto& person = account_->me()->user.id;
        if (userID_ && *userID_ != person) {
            reset();
            userID_ = person;
        }
    }
}

bool TarnRuns::isEnabled() const {
    const auto& me = account_->me();
    return account_->phase() == TarnAccount::Phase::signedIn && me && me->agentRunsEnabled();
}

bool TarnRuns::isEnabled(const std::string& org) const {
    const auto& me = account_->me();
    return account_->phase() == TarnAccount::Phase::signedIn && me && me->agentRunsEnabled(org);
}

std::optional<std::int64_t> TarnRuns::counter(const std::string& run) const {
    auto found = writes_.find(run);
    if (found == writes_.end()) return std::nullopt;
    return found->second;
}

// Example: a load records 2, then a write goes out (3) and is handled (4); 4 is not 2, so the
// answer is dropped. A recorded 3 with nothing changed still fails, because a write is under way.
// No counter before and none after passes.
bool TarnRuns::settled(const std::string& run, std::optional<std::int64_t> recorded) const {
    auto current = counter(run);
    return current == recorded && (!current || *current % 2 == 0);
}

Async::Task<void> TarnRuns::loadList() {
    auto self = shared_from_this();
    if (!isEnabled()) co_return;
    auto client = account_->pennoakClient();
    if (!client) co_return;
    const auto person = account_->me()->user.id;
    // A person other than the one recorded empties the store before this load, and then the
    // current person is recorded.
    if (userID_ && *userID_ != person) reset();
    userID_ = person;
    // The loading state shows only while nothing is held and the list was never loaded, so a
    // refresh keeps the list on screen.
    if (runs_.empty() && listState_.kind != ListState::Kind::loaded)
        publish(listState_, ListState::loading(), Property::listState);
    // The whole counter map is copied before asking, so each row is checked against the counter it
    // had when the request left.
    const auto recorded = writes_;
    const auto began = mark();

    auto asking = ask([client = *client] { return RunEndpoints::agentRuns(client, false); });
    auto rows = co_await asking;
    // An answer that arrives after a reset is dropped, whatever it is.
    if (!current(began)) co_return;
    if (!rows) {
        auto text = sentence(rows.error(), began);
        // sentence may sign the account out, so the generation is checked again; only an empty
        // list is marked failed, so a failed refresh leaves the held list shown.
        if (current(began) && runs_.empty())
            publish(listState_, ListState::failed(std::move(text)), Property::listState);
        co_return;
    }

    std::vector<Pennoak::RunSummary> list;
    list.reserve(rows->size());
    // Rows keep the service's order. A run written since the request left keeps the held summary,
    // which already shows the write; if such a run is not held, it takes the service's row. For
    // example, a run cancelled meanwhile stays cancelled.
    for (auto& row : *rows) {
        auto asked = recorded.find(row.id);
        if (!settled(row.id, asked == recorded.end() ? std::nullopt : std::optional(asked->second))) {
            auto held = std::find_if(runs_.begin(), runs_.end(), [&](const auto& run) { return run.id == row.id; });
            if (held != runs_.end()) {
                list.push_back(*held);
                continue;
            }
        }
        list.push_back(std::move(row));
    }
    showList(std::move(list));
}

void TarnRuns::showList(std::vector<Pennoak::RunSummary> runs) {
    publish(runs_, std::move(runs), Property::runs);
    publish(listState_, ListState::loaded(), Property::listState);
    publish(loadedAt_, now(), Property::loadedAt);
}

Async::Task<void> TarnRuns::loadRun(std::string run) {
    auto self = shared_from_this();
    if (!isEnabled()) co_return;
    auto client = account_->pennoakClient();
    if (!client) co_return;
    // Recorded before asking: the record is stored only if no write has moved the counter since
    // and none is under way.
    const auto recorded = counter(run);
    const auto began = mark();
    auto asking = ask([client = *client, run] { return RunEndpoints::agentRun(client, run); });
    auto detail = co_await asking;
    if (!detail) {
        // A failed load shows nothing; sentence is called only so that a refused token signs the
        // account out.
        sentence(detail.error(), began);
    } else if (current(began) && settled(run, recorded)) {
        store(*detail, false);
    }
}

Async::Task<void> TarnRuns::loadProgress(std::string run) {
    auto self = shared_from_this();
    if (!isEnabled()) co_return;
    auto client = account_->pennoakClient();
    if (!client) co_return;
    std::optional<std::int64_t> since;
    // When progress is held, its nextSeq is sent as the starting point; when none is held, no
    // starting point is sent.
    if (auto held = progress_.find(run); held != progress_.end()) since = held->second.nextSeq;
    const auto began = mark();
    auto asking = ask([client = *client, run, since] { return RunEndpoints::agentRunProgress(client, run, since); });
    auto page = co_await asking;
    if (!page) {
        sentence(page.error(), began);
        co_return;
    }
    if (!current(began)) co_return;
    // Merged into what is held now, which may have moved while the request was out.
    edit(
        progress_,
        [&](auto& progress) {
            // A held page merges the new one into itself; otherwise the page is held as it came.
            if (auto held = progress.find(run); held != progress.end())
                held->second = held->second.merging(*page);
            else
                progress.emplace(run, std::move(*page));
        },
        Property::progress);
}

std::optional<Pennoak::RunSummary> TarnRuns::run(const std::string& id) const {
    // The held record wins over the list row; put keeps the two summaries the same.
    if (auto detail = details_.find(id); detail != details_.end()) return detail->second.summary;
    auto row = std::find_if(runs_.begin(), runs_.end(), [&](const auto& run) { return run.id == id; });
    if (row != runs_.end()) return *row;
    return std::nullopt;
}

std::optional<std::chrono::seconds> TarnRuns::listInterval(bool showing) const {
    if (!isEnabled()) return std::nullopt;
    return listInterval(runs_, showing);
}

std::optional<std::chrono::seconds> TarnRuns::listInterval(const std::vector<Pennoak::RunSummary>& runs, bool showing) {
    if (std::any_of(runs.begin(), runs.end(), [](const auto& run) { return Pennoak::isInFlight(run.status); }))
        return ProgressPolling::interval;
    if (showing) return shownInterval;
    return std::nullopt;
}

// A run the store does not know is never followed; otherwise ProgressPolling::shouldPoll decides
// from its status, its held progress and whether it is shown.
bool TarnRuns::follows(const std::string& id, bool showing) const {
    if (!isEnabled()) return false;
    auto summary = run(id);
    if (!summary) return false;
    auto held = progress_.find(id);
    return ProgressPolling::shouldPoll(summary->status,
                                       held == progress_.end() ? std::nullopt : std::optional(held->second), showing);
}

void TarnRuns::showSample(std::vector<Pennoak::RunSummary> runs, const std::vector<Pennoak::RunDetail>& details,
                          std::map<std::string, Pennoak::RunProgress> progress) {
    std::map<std::string, Pennoak::RunDetail> held;
    for (const auto& detail : details) held.insert_or_assign(detail.summary.id, detail);
    publish(details_, std::move(held), Property::details);
    publish(progress_, std::move(progress), Property::progress);
    showList(std::move(runs));
}

void TarnRuns::showSample(const std::map<std::string, std::map<std::string, std::string>>& files) {
    for (const auto& [run, artifacts] : files)
        for (const auto& [artifact, bytes] : artifacts) files_.hold(run, artifact, bytes);
}

void TarnRuns::store(const Pennoak::RunDetail& detail, bool first) {
    // The record goes in first, so put's summary write lands in it as well.
    publishEntry(details_, detail.summary.id, detail, Property::details);
    put(detail.summary, first);
}

void TarnRuns::put(const Pennoak::RunSummary& summary, bool first) {
    // Both the held record's summary and the list row take the summary, so run() answers the same
    // from either; a run not yet listed goes to the front with first, else to the back.
    if (auto detail = details_.find(summary.id); detail != details_.end())
        publish(detail->second.summary, summary, Property::details);
    edit(
        runs_,
        [&](auto& runs) {
            auto row = std::find_if(runs.begin(), runs.end(), [&](const auto& run) { return run.id == summary.id; });
            if (row != runs.end())
                *row = summary;
            else if (first)
                runs.insert(runs.begin(), summary);
            else
                runs.push_back(summary);
        },
        Property::runs);
}

std::string TarnRuns::sentence(const Pennoak::ServiceFailure& failure, Mark began) {
    if (failure.tokenRefused() && current(began)) account_->fail(failure);
    return failure.sentence;
}

void TarnRuns::reset() {
    // The new generation comes first, so operations still out find current(began) false and store
    // nothing; counters and files are plain state and are cleared without notice.
    newGeneration();
    publish(runs_, {}, Property::runs);
    publish(details_, {}, Property::details);
    publish(progress_, {}, Property::progress);
    publish(refusals_, {}, Property::refusals);
    writes_.clear();
    files_ = RunFiles{};
    publish(listState_, ListState::idle(), Property::listState);
    publish(loadedAt_, std::nullopt, Property::loadedAt);
}
