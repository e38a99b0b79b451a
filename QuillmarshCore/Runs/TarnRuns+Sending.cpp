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

std::optional<std::string> TarnRuns::unreachable(std::string_view sample, std::string_view signedOut) const {
    if (account_->isSample()) return std::string(sample);
    if (!account_->pennoakClient()) return std::string(signedOut);
    return std::nullopt;
}

Async::Task<bool> TarnRuns::cancel(std::string run) {
    auto self = shared_from_this();
    auto before = this->run(run);
    if (!before || !AgentRunReview::canCancel(before->status)) co_return false;
    auto client = account_->pennoakClient();
    if (!account_->isSample() && !client) {
        refusals_.insert_or_assign(run, std::string(signInToCancel));
        changed(Property::refusals);
        co_return false;
    }
    std::optional<Pennoak::RunDetail> remembered;
    if (auto held = details_.find(run); held != details_.end()) remembered = held->second;
    bump(run);
    auto cancelled = *before;
    cancelled.status = Pennoak::RunStatus::cancelled;
    cancelled.finishedAt = now_();
    cancelled.progress.reset();
    put(cancelled, false);
    if (refusals_.erase(run) > 0) changed(Property::refusals);
    if (account_->isSample()) {
        bump(run);
        co_return true;
    }

    const auto generation = generation_;
    auto asking = ask([client = *client, run] { return RunEndpoints::cancel(client, run); });
    auto answer = co_await asking;
    auto& [record, failure] = answer;
    if (!failure) {
        if (generation != generation_) co_return true;
        store(*record, false);
        bump(run);
        co_return true;
    }
    auto text = sentence(failure, generation);
    if (generation != generation_) co_return false;
    // Whatever happened meanwhile, the run goes back to what it was when the cancellation began.
    if (remembered) {
        details_.insert_or_assign(run, *remembered);
        changed(Property::details);
    }
    put(*before, false);
    refusals_.insert_or_assign(run, std::move(text));
    changed(Property::refusals);
    bump(run);
    co_return false;
}

void TarnRuns::dismissRefusal(const std::string& run) {
    if (refusals_.erase(run) > 0) changed(Property::refusals);
}

std::optional<Pennoak::RunSummary> TarnRuns::activeRun(const std::string& board, std::int64_t number) const {
    return AgentRunReview::activeRun(runs_, board, number);
}

Async::Task<TarnRuns::Sending> TarnRuns::send(std::string board, std::int64_t number,
                                              std::optional<std::vector<std::string>> repos, bool confirm) {
    auto self = shared_from_this();
    if (auto refused = unreachable(sampleCannotSend, signInToSend)) co_return Sending::refused(std::move(*refused));
    const auto generation = generation_;
    auto asking = ask([client = *account_->pennoakClient(), board, number, repos, confirm] {
        return RunEndpoints::escalate(client, board, number, repos, confirm);
    });
    auto answer = co_await asking;
    auto& [opened, failure] = answer;
    if (failure) {
        auto refusing = sendRefused(failure, generation);
        co_return co_await refusing;
    }
    if (generation == generation_) store(*opened, true);
    co_return Sending::queued(opened->summary.id);
}

Async::Task<TarnRuns::Sending> TarnRuns::sendTogether(std::string board, std::vector<std::int64_t> numbers,
                                                      std::optional<std::vector<std::string>> repos, bool confirm) {
    auto self = shared_from_this();
    if (auto refused = unreachable(sampleCannotSend, signInToSend)) co_return Sending::refused(std::move(*refused));
    const auto generation = generation_;
    // The person chose the logs: the service adds none of its own and is named no epic.
    auto asking = ask([client = *account_->pennoakClient(), board, numbers, repos, confirm] {
        return RunEndpoints::escalateGroup(client, board, std::nullopt, numbers, false, repos, confirm);
    });
    auto answer = co_await asking;
    auto& [opened, failure] = answer;
    if (failure) {
        auto refusing = sendRefused(failure, generation);
        co_return co_await refusing;
    }
    if (generation == generation_) {
        auto list = loadList();
        co_await list;
        auto detail = loadRun(opened->runId);
        co_await detail;
    }
    co_return Sending::queued(opened->runId);
}

Async::Task<TarnRuns::Sending> TarnRuns::sendRefused(std::exception_ptr failure, std::uint64_t generation) {
    auto self = shared_from_this();
    std::optional<std::string> running;
    try {
        std::rethrow_exception(failure);
    } catch (const APIError& error) {
        if (auto merged = error.as<APIError::AlreadyMerged>())
            co_return Sending::alreadyMerged(merged->prs, merged->message);
        if (auto active = error.as<APIError::AlreadyRunning>()) running = active->activeRunId;
    } catch (...) {}
    if (!running) co_return Sending::refused(sentence(failure, generation));
    // The answer names a run the store may not hold yet: it is loaded before the caller hears of it.
    if (generation == generation_) {
        auto list = loadList();
        co_await list;
        auto detail = loadRun(*running);
        co_await detail;
    }
    co_return Sending::alreadyRunning(*running);
}

Async::Task<Pennoak::LinkedPreview> TarnRuns::linked(std::string board, std::int64_t number) {
    auto self = shared_from_this();
    auto client = account_->pennoakClient();
    if (!client) throw Refusal(std::string(signInForLinked));
    const auto generation = generation_;
    auto asking = ask([client = *client, board, number] { return RunEndpoints::linkedLogs(client, board, number); });
    auto answer = co_await asking;
    auto& [preview, failure] = answer;
    if (failure) throw Refusal(sentence(failure, generation));
    co_return std::move(*preview);
}
