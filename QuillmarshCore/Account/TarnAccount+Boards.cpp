// Reading boards and keeping the person's project list in step with boards changed elsewhere.
#include "PennoakCore/Models/BoardEndpoints.h"
#include "QuillmarshCore/Account/TarnAccount.h"

#include <algorithm>

Async::Task<void> TarnAccount::refreshBoard(std::string board, bool quiet) {
    auto self = shared_from_this();
    auto started = now();
    if (isSample_) {
        if (auto failure = sampleBoardFailures_.find(board); failure != sampleBoardFailures_.end()) {
            publishEntry(boardErrors_, board, failure->second, Property::boardErrors);
            if (!quiet) {
                setLastError(failure->second.errorDescription());
                sampleFailureShown_ = true;
            }
            co_return;
        }
        if (!quiet && sampleFailureShown_) {
            setLastError(std::nullopt);
            sampleFailureShown_ = false;
        }
        if (boards_.count(board) && !sampleBoardCrossed_.count(board))
            boardReadStarted_.insert_or_assign(board, started);
        co_return;
    }
    const auto began = mark();
    auto writes = counter(boardWrites_, board);
    if (!token_) co_return;
    auto request = ask([service = client(), board] { return BoardEndpoints::board(service, board); });
    auto answer = co_await request;
    if (!current(began)) co_return;  // an answer of an earlier sign-in
    if (answer) {
        eraseEntry(boardErrors_, board, Property::boardErrors);
        // A write that began or ended meanwhile left the newer board in place.
        if (counter(boardWrites_, board) != writes) co_return;
        publishEntry(boards_, board, std::move(*answer), Property::boards);
        boardReadStarted_.insert_or_assign(board, started);
        if (!quiet) setLastError(std::nullopt);
        co_return;
    }
    const auto& failure = answer.error();
    publishEntry(boardErrors_, board, failure.asError(), Property::boardErrors);
    if (!quiet || failure.tokenRefused()) fail(failure);
}

bool TarnAccount::adopt(const Pennoak::ProjectRef& board, std::int64_t signIn) {
    if (signIn != signIns() || !me_) return false;
    auto& projects = me_->projects;
    if (std::none_of(projects.begin(), projects.end(), [&](const auto& p) { return p.slug == board.slug; })) {
        auto me = *me_;
        me.projects.push_back(board);
        publish(me_, std::move(me), Property::me);
    }
    return true;
}

bool TarnAccount::renamed(const Pennoak::ProjectRef& board, std::int64_t signIn) {
    if (signIn != signIns() || !me_) return false;
    auto me = *me_;
    auto found =
        std::find_if(me.projects.begin(), me.projects.end(), [&](const auto& p) { return p.slug == board.slug; });
    if (found != me.projects.end()) {
        auto replacement = board;
        if (!replacement.accent) replacement.accent = found->accent;
        *found = std::move(replacement);
        publish(me_, std::move(me), Property::me);
    }
    if (auto loaded = boards_.find(board.slug); loaded != boards_.end()) {
        auto renamedBoard = loaded->second;
        renamedBoard.project.name = board.name;
        publishEntry(boards_, board.slug, std::move(renamedBoard), Property::boards);
    }
    return true;
}

bool TarnAccount::deleted(const std::string& board, std::int64_t signIn) {
    if (signIn != signIns() || !me_) return false;
    auto me = *me_;
    std::erase_if(me.projects, [&](const auto& p) { return p.slug == board; });
    publish(me_, std::move(me), Property::me);
    eraseEntry(boards_, board, Property::boards);
    eraseEntry(boardErrors_, board, Property::boardErrors);
    return true;
}
