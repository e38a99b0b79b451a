// The person's review actions on a run. Approving, sending back, answering, withdrawing an answer
// and asking for reviewers share one write path whose answer, the run's new record, replaces the
// held one; comments change the held record themselves and then reload it.
#include "Platform/Text.h"
#include "QuillmarshCore/Runs/TarnRuns.h"

#include <algorithm>

namespace {

constexpr std::string_view sampleCannotAnswer = "Sample data has no Tollgrave to answer.";
constexpr std::string_view gone = "That run, or that part of it, is gone, or you can no longer see it.";

// The sentence a refused review action says instead of the general one, if any.
std::optional<std::string> ownSentence(const std::exception& error) {
    auto api = dynamic_cast<const APIError*>(&error);
    if (!api) return std::nullopt;
    if (auto server = api->as<APIError::Server>(); server && server->status == 409 && !server->text.empty())
        return server->text;
    if (api->as<APIError::NotFound>()) return std::string(gone);
    return std::nullopt;
}

}

std::string TarnRuns::refusal(const std::exception& error) {
    auto general = sentence(error);  // always: a refused token signs out whatever is shown
    return ownSentence(error).value_or(general);
}

std::string TarnRuns::refusal(std::exception_ptr failure, std::uint64_t generation) {
    auto general = sentence(failure, generation);
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) { return ownSentence(error).value_or(general); } catch (...) {
    }
    return general;
}

Async::Task<std::optional<std::string>>
TarnRuns::decide(std::string run, std::string_view signedOut,
                 std::function<Pennoak::RunDetail(const PennoakClient&)> request) {
    auto self = shared_from_this();
    if (auto refused = unreachable(sampleCannotAnswer, signedOut)) co_return refused;
    bump(run);
    const auto generation = generation_;
    auto asking = ask([client = *account_->pennoakClient(), request] { return request(client); });
    auto answer = co_await asking;
    auto& [detail, failure] = answer;
    if (!failure) {
        // A write of an earlier person's store neither lands nor moves the fresh counters.
        if (generation != generation_) co_return std::nullopt;
        store(*detail, false);
        bump(run);
        co_return std::nullopt;
    }
    auto text = refusal(failure, generation);
    if (generation == generation_) bump(run);
    co_return text;
}

Async::Task<std::optional<std::string>> TarnRuns::approve(std::string run) {
    return decide(run, "Sign in to approve a run.",
                  [run](const PennoakClient& client) { return RunEndpoints::approve(client, run); });
}

Async::Task<std::optional<std::string>> TarnRuns::sendBack(std::string run, std::string note,
                                                           std::optional<std::vector<std::string>> logs) {
    return decide(run, "Sign in to send a run back.",
                  [run, note = Text::trimmed(note), logs](const PennoakClient& client) {
                      return RunEndpoints::sendBack(client, run, note, logs);
                  });
}

Async::Task<std::optional<std::string>> TarnRuns::answer(std::string run, std::string decision, std::string answer,
                                                         std::string note) {
    return decide(run, "Sign in to answer.", [run, decision, answer, note](const PennoakClient& client) {
        return RunEndpoints::answerDecision(client, run, decision, answer, note);
    });
}

Async::Task<std::optional<std::string>> TarnRuns::clearAnswer(std::string run, std::string decision) {
    return decide(run, "Sign in to change an answer.", [run, decision](const PennoakClient& client) {
        return RunEndpoints::clearDecision(client, run, decision);
    });
}

Async::Task<std::optional<std::string>> TarnRuns::setReviewers(std::string run, std::vector<std::string> people) {
    return decide(run, "Sign in to ask someone to review.", [run, people](const PennoakClient& client) {
        return RunEndpoints::setReviewers(client, run, people);
    });
}

Async::Task<std::expected<Pennoak::RunComment, TarnRuns::Refusal>>
TarnRuns::postComment(std::string run, std::string body, std::optional<std::string> ref) {
    auto self = shared_from_this();
    if (auto refused = unreachable(sampleCannotAnswer, "Sign in to comment."))
        co_return std::unexpected(Refusal(std::move(*refused)));
    const auto generation = generation_;
    auto asking = ask([client = *account_->pennoakClient(), run, body, ref] {
        return RunEndpoints::addComment(client, run, body, ref);
    });
    auto answer = co_await asking;
    auto& [posted, failure] = answer;
    if (failure) co_return std::unexpected(Refusal(refusal(failure, generation)));
    if (generation != generation_) co_return std::move(*posted);
    if (auto held = details_.find(run); held != details_.end()) {
        auto& comments = held->second.comments;
        if (std::none_of(comments.begin(), comments.end(), [&](const auto& c) { return c.id == posted->id; })) {
            comments.push_back(*posted);
            ++held->second.summary.commentCount;
            changed(Property::details);
        }
    }
    auto reload = loadRun(run);
    co_await reload;
    co_return std::move(*posted);
}

Async::Task<std::optional<std::string>> TarnRuns::comment(std::string run, std::string body,
                                                          std::optional<std::string> ref) {
    auto self = shared_from_this();
    auto posting = postComment(std::move(run), std::move(body), std::move(ref));
    auto posted = co_await posting;
    if (!posted) co_return posted.error().message;
    co_return std::nullopt;
}

Async::Task<std::optional<std::string>> TarnRuns::deleteComment(std::string run, std::string comment) {
    auto self = shared_from_this();
    if (auto refused = unreachable(sampleCannotAnswer, "Sign in to delete a comment.")) co_return refused;
    const auto generation = generation_;
    auto asking = ask([client = *account_->pennoakClient(), run, comment] {
        RunEndpoints::deleteComment(client, run, comment);
        return true;
    });
    auto answer = co_await asking;
    auto failure = answer.failure;
    if (failure) co_return refusal(failure, generation);
    if (generation != generation_) co_return std::nullopt;
    if (auto held = details_.find(run); held != details_.end()) {
        std::erase_if(held->second.comments, [&](const auto& c) { return c.id == comment; });
        // Lowered even when the comment was not listed: the service's count is what it deleted from.
        auto& count = held->second.summary.commentCount;
        count = std::max<std::int64_t>(0, count - 1);
        changed(Property::details);
    }
    auto reload = loadRun(run);
    co_await reload;
    co_return std::nullopt;
}
