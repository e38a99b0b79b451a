// The person's review actions on a run. Approving, sending back, answering, withdrawing an answer
// and asking for reviewers share one write path whose answer, the run's new record, replaces the
// held one; comments change the held record themselves and then reload it.
#include "Platform/Text.h"
#include "QuillmarshCore/Runs/TarnRuns.h"

#include <algorithm>

namespace {

// Used by every review action and by the comment actions as the refusal when only sample data is
// shown.
constexpr std::string_view sampleCannotAnswer = "Sample data has no Tollgrave to answer.";
constexpr std::string_view gone = "That run, or that part of it, is gone, or you can no longer see it.";

// The sentence a refused review action says instead of the general one, if any.
std::optional<std::string> ownSentence(const Pennoak::ServiceFailure& failure) {
    // A 409 from the server is passed through verbatim only when its text is not empty; an empty
    // text falls back to the general sentence.
    if (auto server = failure.as<APIError::Server>(); server && server->status == 409 && !server->text.empty())
        return server->text;
    if (failure.is<APIError::NotFound>()) return std::string(gone);
    return std::nullopt;
}

}

// Prefers the action's own sentence and falls back to the general one.
std::string TarnRuns::refusal(const Pennoak::ServiceFailure& failure, Mark began) {
    auto general = sentence(failure, began);  // always: a refused token signs out whatever is shown
    return ownSentence(failure).value_or(general);
}

// Shared write path. It refuses before any request when only sample data is shown or no one is
// signed in. It calls bump for the run before sending and again once the answer is handled, unless
// the store has meanwhile moved on to another person.
Async::Task<Refusable<>> TarnRuns::decide(std::string run, std::string_view signedOut,
                                          std::function<Pennoak::RunDetail(const PennoakClient&)> request) {
    auto self = shared_from_this();
    if (auto refused = unreachable(sampleCannotAnswer, signedOut)) co_return refuse(std::move(*refused));
    bump(run);
    const auto began = mark();
    // The client is captured by value here, so the request uses the client as it was when the
    // action began.
    auto asking = ask([client = *account_->pennoakClient(), request] { return request(client); });
    auto detail = co_await asking;
    if (detail) {
        // A write of an earlier person's store neither lands nor moves the fresh counters.
        if (!current(began)) co_return Refusable<>();
        store(*detail, false);
        bump(run);
        co_return Refusable<>();
    }
    // The refusal text is built before the check, and bump runs only if the store still belongs to
    // the same person.
    auto text = refusal(detail.error(), began);
    if (current(began)) bump(run);
    co_return refuse(std::move(text));
}

Async::Task<Refusable<>> TarnRuns::approve(std::string run) {
    return decide(run, "Sign in to approve a run.",
                  [run](const PennoakClient& client) { return RunEndpoints::approve(client, run); });
}

Async::Task<Refusable<>> TarnRuns::sendBack(std::string run, std::string note,
                                            std::optional<std::vector<std::string>> logs) {
    return decide(run, "Sign in to send a run back.",
                  [run, note = Text::trimmed(note), logs](const PennoakClient& client) {
                      return RunEndpoints::sendBack(client, run, note, logs);
                  });
}

Async::Task<Refusable<>> TarnRuns::answer(std::string run, std::string decision, std::string answer, std::string note) {
    return decide(run, "Sign in to answer.", [run, decision, answer, note](const PennoakClient& client) {
        return RunEndpoints::answerDecision(client, run, decision, answer, note);
    });
}

Async::Task<Refusable<>> TarnRuns::clearAnswer(std::string run, std::string decision) {
    return decide(run, "Sign in to change an answer.", [run, decision](const PennoakClient& client) {
        return RunEndpoints::clearDecision(client, run, decision);
    });
}

Async::Task<Refusable<>> TarnRuns::setReviewers(std::string run, std::vector<std::string> people) {
    return decide(run, "Sign in to ask someone to review.", [run, people](const PennoakClient& client) {
        return RunEndpoints::setReviewers(client, run, people);
    });
}

// The service answers with the comment rather than the run's record. So the held detail is patched
// locally first and then reloaded.
Async::Task<Refusable<Pennoak::RunComment>> TarnRuns::postComment(std::string run, std::string body,
                                                                  std::optional<std::string> ref) {
    auto self = shared_from_this();
    if (auto refused = unreachable(sampleCannotAnswer, "Sign in to comment.")) co_return refuse(std::move(*refused));
    const auto began = mark();
    auto asking = ask([client = *account_->pennoakClient(), run, body, ref] {
        return RunEndpoints::addComment(client, run, body, ref);
    });
    auto posted = co_await asking;
    if (!posted) co_return refuse(refusal(posted.error(), began));
    // A comment posted for an earlier person is returned to the caller without touching the held
    // record.
    if (!current(began)) co_return std::move(*posted);
    if (auto held = details_.find(run); held != details_.end()) {
        const auto& comments = held->second.comments;
        // The id check stops the comment from being added twice when the held record already lists
        // it, and the count rises only together with the append.
        if (std::none_of(comments.begin(), comments.end(), [&](const auto& c) { return c.id == posted->id; }))
            edit(
                held->second,
                [&](auto& detail) {
                    detail.comments.push_back(*posted);
                    ++detail.summary.commentCount;
                },
                Property::details);
    }
    // The reload's result is not checked, and the posted comment is returned whatever it gives.
    auto reload = loadRun(run);
    co_await reload;
    co_return std::move(*posted);
}

Async::Task<Refusable<>> TarnRuns::comment(std::string run, std::string body, std::optional<std::string> ref) {
    auto self = shared_from_this();
    // Same path as postComment, keeping only success or the refusal text.
    auto posting = postComment(std::move(run), std::move(body), std::move(ref));
    auto posted = co_await posting;
    if (!posted) co_return std::unexpected(posted.error());
    co_return Refusable<>();
}

Async::Task<Refusable<>> TarnRuns::deleteComment(std::string run, std::string comment) {
    auto self = shared_from_this();
    if (auto refused = unreachable(sampleCannotAnswer, "Sign in to delete a comment."))
        co_return refuse(std::move(*refused));
    const auto began = mark();
    auto asking =
        ask([client = *account_->pennoakClient(), run, comment] { RunEndpoints::deleteComment(client, run, comment); });
    auto deleted = co_await asking;
    if (!deleted) co_return refuse(refusal(deleted.error(), began));
    if (!current(began)) co_return Refusable<>();
    // Only a held run is patched; the reload below runs either way.
    if (auto held = details_.find(run); held != details_.end())
        edit(
            held->second,
            [&](auto& detail) {
                // Removes every listed comment with this id.
                std::erase_if(detail.comments, [&](const auto& c) { return c.id == comment; });
                // Lowered even when the comment was not listed: the service's count is what it deleted from.
                detail.summary.commentCount = std::max<std::int64_t>(0, detail.summary.commentCount - 1);
            },
            Property::details);
    auto reload = loadRun(run);
    co_await reload;
    co_return Refusable<>();
}
