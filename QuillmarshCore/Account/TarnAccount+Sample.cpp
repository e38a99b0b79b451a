// Sample mode: an account made from a person, boards and details that never talks to the
// service, and the controls that play back what a real server does.
#include "QuillmarshCore/Account/TarnAccount.h"

namespace {

// Under the top-level name reserved for invalid names, so that it can never be reached.
constexpr std::string_view sampleServer = "https://sample.pennoak.invalid/";

}

std::shared_ptr<TarnAccount> TarnAccount::sample(std::shared_ptr<Async::Executor> main, Sample sample) {
    auto account = std::shared_ptr<TarnAccount>(new TarnAccount(
        std::move(main), std::string(sampleServer), std::nullopt, std::move(sample.defaults), std::move(sample.now)));
    account->isSample_ = true;
    account->me_ = std::move(sample.me);
    account->boards_ = std::move(sample.boards);
    account->details_ = std::move(sample.details);
    account->phase_ = Phase::signedIn;
    return account;
}

void TarnAccount::sampleSignInAgain() {
    if (isSample_) newGeneration(Property::signIns);
}

void TarnAccount::sampleTokenRefused() {
    if (isSample_ && phase_ == Phase::signedIn) forget(SignedOutBy::refused);
}

void TarnAccount::setSampleBoardError(const std::optional<APIError>& error, const std::string& board) {
    if (!isSample_) return;
    if (!error) {
        sampleBoardFailures_.erase(board);
        auto errors = boardErrors_;
        errors.erase(board);
        publish(boardErrors_, std::move(errors), Property::boardErrors);
        return;
    }
    if (error->as<APIError::Unauthorized>()) return;
    sampleBoardFailures_.insert_or_assign(board, *error);
    auto errors = boardErrors_;
    errors.insert_or_assign(board, *error);
    publish(boardErrors_, std::move(errors), Property::boardErrors);
}

void TarnAccount::setSampleBoard(const Pennoak::Board& board) {
    if (!isSample_) return;
    auto boards = boards_;
    boards.insert_or_assign(board.project.slug, board);
    publish(boards_, std::move(boards), Property::boards);
    boardReadStarted_.insert_or_assign(board.project.slug, now());
}

void TarnAccount::queueSampleFeed(const std::vector<Pennoak::FeedEvent>& events) {
    if (isSample_) sampleFeed_.insert(sampleFeed_.end(), events.begin(), events.end());
}

std::optional<std::string> TarnAccount::sampleRefusesWrites() const {
    return isSample_ ? sampleRefusal_ : std::nullopt;
}

void TarnAccount::setSampleRefusesWrites(std::optional<std::string> sentence) {
    if (isSample_) sampleRefusal_ = std::move(sentence);
}

std::set<std::string> TarnAccount::sampleBoardReadsCrossed() const {
    return isSample_ ? sampleBoardCrossed_ : std::set<std::string>{};
}

void TarnAccount::setSampleBoardReadsCrossed(std::set<std::string> boards) {
    if (isSample_) sampleBoardCrossed_ = std::move(boards);
}

void TarnAccount::setSampleServerPredatesEpics(bool on) {
    publish(sampleServerPredatesEpics_, on, Property::sampleServerPredatesEpics);
}

void TarnAccount::setSampleFeedHistory(std::vector<Pennoak::FeedEvent> events) {
    publish(sampleFeedHistory_, std::move(events), Property::sampleFeedHistory);
}

void TarnAccount::setSampleFeedOff(bool off) { publish(sampleFeedOff_, off, Property::sampleFeedOff); }

void TarnAccount::setSampleFeedRefusesCursor(bool refuses) {
    publish(sampleFeedRefusesCursor_, refuses, Property::sampleFeedRefusesCursor);
}
