// Starting and stopping runs: cancelling (applied at once, put back when refused), sending one log
// or several to the service, and the logs linked to a log.
#include "PennoakCore/Runs/AgentRunList.h"
#include "PennoakCore/Runs/AgentRunReview.h"
#include "QuillmarshCore/Runs/TarnRuns.h"

namespace {

constexpr std::string_view signInToCancel = "Sign in to cancel a run.";
constexpr std::string_view sampleCannotSend = "Sample data has no Tollgrave to send to.";
constexpr std::string_view signInToSend = "Sign in to send a log to Tollgrave.";
constexpr std::string_view signInForLinked = "Sign in to see this log's linked logs.";

}

// Sample mode is checked first, so a sample account gets the sample sentence; otherwise a missing
// client gives the signed-out sentence, and none means the service may be asked.
std::optional<std::string> TarnRuns::unreachable(std::string_view sample, std::string_view signedOut) const {
    if (account_->isSample()) return std::string(sample);
    if (!account_->pennoakClient()) return std::string(signedOut);
    return std::nullopt;
}

Async::Task<RefusableOutcome<TarnRuns::Cancelling>> TarnRuns::cancel(std::string run) {
    // Keeps the store alive across the awaits below, as in every coroutine here.
    auto self = shared_from_this();
    auto before = this->run(run);
    // A run not held, or one whose status AgentRunReview::canCancel rejects, answers
    // nothingToCancel before any counter or screen change.
    if (!before || !AgentRunReview::canCancel(before->status)) co_return Cancelling::nothingToCancel;
    auto client = account_->pennoakClient();
    // Sample mode cancels with no client; a real account without one is refused, and the sentence
    // is also left in refusals for the run.
    if (!account_->isSample() && !client) {
        publishEntry(refusals_, run, std::string(signInToCancel), Property::refusals);
        co_return refuse(std::string(signInToCancel));
    }
    // The held record is copied before put rewrites its summary, so a refusal can put it back
    // whole.
    std::optional<Pennoak::RunDetail> remembered;
    if (auto held = details_.find(run); held != details_.end()) remembered = held->second;
    // First raise of the write counter, which makes it odd: a list or run load that answers
    // meanwhile keeps the held, cancelled row instead of its answer.
    bump(run);
    auto cancelled = *before;
    cancelled.status = Pennoak::RunStatus::cancelled;
    cancelled.finishedAt = now();
    cancelled.progress.reset();
    put(cancelled, false);
    eraseEntry(refusals_, run, Property::refusals);
    if (account_->isSample()) {
        // Sample mode ends the write here; the second raise makes the counter even again, as in 0
        // to 1 to 2.
        bump(run);
        co_return Cancelling::cancelled;
    }

    const auto began = mark();
    auto asking = ask([client = *client, run] { return RunEndpoints::cancel(client, run); });
    auto record = co_await asking;
    if (record) {
        // After a reset the answer is neither stored nor counted; the reset has already cleared
        // the counters.
        if (!current(began)) co_return Cancelling::cancelled;
        // The service's record replaces the one made on screen, then the second raise settles the
        // counter.
        store(*record, false);
        bump(run);
        co_return Cancelling::cancelled;
    }
    // sentence signs the account out on a refused token only while the generation is current.
    auto text = sentence(record.error(), began);
    if (!current(began)) co_return refuse(std::move(text));
    // Whatever happened meanwhile, the run goes back to what it was when the cancellation began.
    if (remembered) publishEntry(details_, run, *remembered, Property::details);
    // The record is restored before put, so put writes the earlier summary into the restored
    // record as well as into the list row.
    put(*before, false);
    publishEntry(refusals_, run, text, Property::refusals);
    // The counter is settled on refusal too, so later loads are kept again.
    bump(run);
    co_return refuse(std::move(text));
}

void TarnRuns::dismissRefusal(const std::string& run) { eraseEntry(refusals_, run, Property::refusals); }

std::optional<Pennoak::RunSummary> TarnRuns::activeRun(const std::string& board, std::int64_t number) const {
    return AgentRunReview::activeRun(runs_, board, number);
}

Async::Task<Refusable<TarnRuns::Sent>> TarnRuns::send(std::string board, std::int64_t number,
                                                      std::optional<std::vector<std::string>> repos, bool confirm) {
    auto self = shared_from_this();
    if (auto refused = unreachable(sampleCannotSend, signInToSend)) co_return refuse(std::move(*refused));
    const auto began = mark();
    // The client is present here, since unreachable has just returned none.
    auto asking = ask([client = *account_->pennoakClient(), board, number, repos, confirm] {
        return RunEndpoints::escalate(client, board, number, repos, confirm);
    });
    auto opened = co_await asking;
    if (!opened) {
        auto refusing = sendRefused(opened.error(), began);
        co_return co_await refusing;
    }
    // The new run goes in at the front of the list; after a reset it is not stored, but the caller
    // still learns its id.
    if (current(began)) store(*opened, true);
    co_return Queued{opened->summary.id};
}

Async::Task<Refusable<TarnRuns::Sent>> TarnRuns::sendTogether(std::string board, std::vector<std::int64_t> numbers,
                                                              std::optional<std::vector<std::string>> repos,
                                                              bool confirm) {
    auto self = shared_from_this();
    if (auto refused = unreachable(sampleCannotSend, signInToSend)) co_return refuse(std::move(*refused));
    const auto began = mark();
    // The person chose the logs: the service adds none of its own and is named no epic.
    auto asking = ask([client = *account_->pennoakClient(), board, numbers, repos, confirm] {
        return RunEndpoints::escalateGroup(client, board, std::nullopt, numbers, false, repos, confirm);
    });
    auto opened = co_await asking;
    if (!opened) {
        auto refusing = sendRefused(opened.error(), began);
        co_return co_await refusing;
    }
    // Only the id is taken from the answer: the list and that run's record are loaded instead, and
    // only while the generation is current.
    if (current(began)) {
        auto list = loadList();
        co_await list;
        auto detail = loadRun(opened->runId);
        co_await detail;
    }
    co_return Queued{opened->runId};
}

Async::Task<Refusable<TarnRuns::Sent>> TarnRuns::sendRefused(Pennoak::ServiceFailure failure, Mark began) {
    auto self = shared_from_this();
    // A merged answer is a result, not a refusal, carrying the service's pull requests and
    // message.
    if (auto merged = failure.as<APIError::AlreadyMerged>()) co_return AlreadyMerged{merged->prs, merged->message};
    auto active = failure.as<APIError::AlreadyRunning>();
    if (!active) co_return refuse(sentence(failure, began));
    auto running = active->activeRunId;
    // The answer names a run the store may not hold yet: it is loaded before the caller hears of it.
    if (current(began)) {
        auto list = loadList();
        co_await list;
        auto detail = loadRun(running);
        co_await detail;
    }
    co_return AlreadyRunning{running};
}

Async::Task<Refusable<Pennoak::LinkedPreview>> TarnRuns::linked(std::string board, std::int64_t number) {
    auto self = shared_from_this();
    auto client = account_->pennoakClient();
    // Only the client is checked here, not sample mode.
    if (!client) co_return refuse(std::string(signInForLinked));
    const auto began = mark();
    auto asking = ask([client = *client, board, number] { return RunEndpoints::linkedLogs(client, board, number); });
    auto preview = co_await asking;
    if (!preview) co_return refuse(sentence(preview.error(), began));
    co_return std::move(*preview);
}
