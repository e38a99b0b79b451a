// Reading one log's detail, guarded against answers that a sign-in change or a write overtook.
#include "PennoakCore/Models/ItemEndpoints.h"
#include "QuillmarshCore/Account/TarnAccount.h"

namespace {

// A detail read overtaken by a sign-in change; it never leaves the account.
struct StaleSignIn : std::exception {
    const char* what() const noexcept override { return "The sign-in changed while the log was read."; }
};

template <class Map>
std::optional<typename Map::mapped_type> lookUp(const Map& map, const std::string& key) {
    auto found = map.find(key);
    if (found == map.end()) return std::nullopt;
    return found->second;
}

}

Async::Task<Pennoak::ItemDetail> TarnAccount::fetchDetail(std::string board, std::int64_t number) {
    auto self = shared_from_this();
    auto itemKey = key(board, number);
    auto writes = lookUp(logWrites_, itemKey);
    auto generation = signIns_;
    auto service = client();
    auto request = offMain([service, board, number] { return ItemEndpoints::item(service, board, number); });
    std::optional<Pennoak::ItemDetail> answer;
    std::exception_ptr failure;
    try {
        answer = co_await request;
    } catch (...) { failure = std::current_exception(); }
    if (signIns_ != generation) throw StaleSignIn();
    if (failure) std::rethrow_exception(failure);
    // A write of the log began or ended meanwhile: its edit of the stored detail wins.
    if (lookUp(logWrites_, itemKey) != writes && details_.count(itemKey)) co_return details_.at(itemKey);
    setEntry(details_, itemKey, *answer, Property::details);
    co_return *answer;
}

Async::Task<std::optional<Pennoak::ItemDetail>> TarnAccount::loadDetail(std::string board, std::int64_t number) {
    auto self = shared_from_this();
    auto itemKey = key(board, number);
    if (isSample_) co_return lookUp(details_, itemKey);
    if (!token_) {
        setEntry(detailErrors_, itemKey, APIError::unauthorized(), Property::detailErrors);
        co_return std::nullopt;
    }
    if (!me_) {
        auto reading = meRead_ ? *meRead_ : refreshMe();
        co_await reading;
    }
    if (!mayRead(board)) co_return lookUp(details_, itemKey);
    std::optional<Pennoak::ItemDetail> detail;
    std::exception_ptr failure;
    try {
        auto fetching = fetchDetail(board, number);
        detail = co_await fetching;
    } catch (const StaleSignIn&) { co_return std::nullopt; } catch (...) {
        failure = std::current_exception();
    }
    if (detail) {
        setLastError(std::nullopt);
        eraseEntry(detailErrors_, itemKey, Property::detailErrors);
        co_return detail;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        setEntry(detailErrors_, itemKey, asAPIError(error), Property::detailErrors);
        fail(error);
    }
    co_return lookUp(details_, itemKey);
}

Async::Task<void> TarnAccount::refreshDetail(std::string board, std::int64_t number) {
    auto self = shared_from_this();
    if (isSample_ || !token_ || !mayRead(board)) co_return;
    bool refused = false;
    try {
        auto fetching = fetchDetail(board, number);
        co_await fetching;
    } catch (const APIError& error) { refused = error.as<APIError::Unauthorized>() != nullptr; } catch (...) {
        // A silent re-read: every other failure leaves no trace.
    }
    if (refused) fail(APIError::unauthorized());
}
