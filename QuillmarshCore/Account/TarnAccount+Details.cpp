// Reading one log's detail, guarded against answers that a sign-in change or a write overtook.
#include "PennoakCore/Models/ItemEndpoints.h"
#include "QuillmarshCore/Account/TarnAccount.h"

namespace {

template <class Map>
std::optional<typename Map::mapped_type> lookUp(const Map& map, const std::string& key) {
    auto found = map.find(key);
    if (found == map.end()) return std::nullopt;
    return found->second;
}

}

Async::Task<std::optional<TarnAccount::DetailRead>> TarnAccount::fetchDetail(std::string board, std::int64_t number) {
    auto self = shared_from_this();
    auto itemKey = key(board, number);
    auto writes = lookUp(logWrites_, itemKey);
    const auto began = mark();
    auto request = ask([service = client(), board, number] { return ItemEndpoints::item(service, board, number); });
    auto answer = co_await request;
    if (!current(began)) co_return std::nullopt;
    if (!answer) co_return answer;
    // A write of the log began or ended meanwhile: its edit of the stored detail wins.
    if (lookUp(logWrites_, itemKey) != writes && details_.count(itemKey)) co_return details_.at(itemKey);
    publishEntry(details_, itemKey, *answer, Property::details);
    co_return answer;
}

Async::Task<std::optional<Pennoak::ItemDetail>> TarnAccount::loadDetail(std::string board, std::int64_t number) {
    auto self = shared_from_this();
    auto itemKey = key(board, number);
    if (isSample_) co_return lookUp(details_, itemKey);
    if (!token_) {
        publishEntry(detailErrors_, itemKey, APIError::unauthorized(), Property::detailErrors);
        co_return std::nullopt;
    }
    if (!me_) {
        auto reading = meRead_ ? *meRead_ : refreshMe();
        co_await reading;
    }
    if (!mayRead(board)) co_return lookUp(details_, itemKey);
    auto fetching = fetchDetail(board, number);
    auto detail = co_await fetching;
    if (!detail) co_return std::nullopt;  // read for an earlier sign-in
    if (*detail) {
        setLastError(std::nullopt);
        eraseEntry(detailErrors_, itemKey, Property::detailErrors);
        co_return **detail;
    }
    publishEntry(detailErrors_, itemKey, detail->error().asError(), Property::detailErrors);
    fail(detail->error());
    co_return lookUp(details_, itemKey);
}

Async::Task<void> TarnAccount::refreshDetail(std::string board, std::int64_t number) {
    auto self = shared_from_this();
    if (isSample_ || !token_ || !mayRead(board)) co_return;
    auto fetching = fetchDetail(board, number);
    auto detail = co_await fetching;
    // A silent re-read: every failure but a refused token leaves no trace.
    if (detail && !*detail && (*detail).error().tokenRefused()) fail(APIError::unauthorized());
}
