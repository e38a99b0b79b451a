// Reading the activity feed by cursor; the account only answers, it keeps no feed.
#include "PennoakCore/Models/FeedEndpoints.h"
#include "QuillmarshCore/Account/TarnAccount.h"

namespace {

constexpr size_t fullPage = 50;

std::vector<Pennoak::FeedEvent> takeAll(std::vector<Pennoak::FeedEvent>& events) {
    auto taken = std::move(events);
    events.clear();
    return taken;
}

}

Async::Task<TarnAccount::FeedRead> TarnAccount::readFeed(std::optional<std::string> after, int pages) {
    auto self = shared_from_this();
    if (isSample_) {
        if (sampleFeedOff_) co_return FeedRead::off();
        if (after && sampleFeedRefusesCursor_) {
            publish(sampleFeedRefusesCursor_, false, Property::sampleFeedRefusesCursor);
            co_return FeedRead::badCursor(takeAll(sampleFeed_));
        }
        ++sampleFeedReads_;
        co_return FeedRead::read("sample-" + std::to_string(sampleFeedReads_), takeAll(sampleFeed_));
    }
    if (!token_) co_return FeedRead::failed();
    const int limit = pages > 1 ? pages : 1;
    // Pages read for another sign-in never join this one's.
    const auto began = mark();
    std::vector<Pennoak::FeedEvent> events;
    auto cursor = after;
    for (int read = 1;; ++read) {
        auto request = ask([service = client(), cursor] { return FeedEndpoints::feed(service, cursor); });
        auto page = co_await request;
        if (!current(began)) co_return FeedRead::failed();
        if (!page) {
            if (page.error().is<APIError::Invalid>())
                co_return cursor ? FeedRead::badCursor(std::move(events)) : FeedRead::failed();
            if (page.error().is<APIError::NotFound>()) co_return FeedRead::off();
            co_return FeedRead::failed();
        }
        events.insert(events.end(), page->events.begin(), page->events.end());
        if (page->events.size() < fullPage || read >= limit) co_return FeedRead::read(page->cursor, std::move(events));
        cursor = page->cursor;
    }
}

Async::Task<std::vector<Pennoak::FeedEvent>> TarnAccount::recentFeed(std::int64_t count) {
    auto self = shared_from_this();
    if (isSample_) co_return sampleFeedHistory_;
    if (!token_) co_return std::vector<Pennoak::FeedEvent>{};
    auto request = ask([service = client(), count] { return FeedEndpoints::recentFeed(service, count); });
    auto page = co_await request;
    if (!page) co_return std::vector<Pennoak::FeedEvent>{};
    co_return page->events;
}
