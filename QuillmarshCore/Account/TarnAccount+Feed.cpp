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
            set(sampleFeedRefusesCursor_, false, Property::sampleFeedRefusesCursor);
            co_return FeedRead::badCursor(takeAll(sampleFeed_));
        }
        ++sampleFeedReads_;
        co_return FeedRead::read("sample-" + std::to_string(sampleFeedReads_), takeAll(sampleFeed_));
    }
    if (!token_) co_return FeedRead::failed();
    const int limit = pages > 1 ? pages : 1;
    // Pages read for another sign-in never join this one's.
    const auto generation = signIns_;
    std::vector<Pennoak::FeedEvent> events;
    auto cursor = after;
    for (int read = 1;; ++read) {
        auto service = client();
        std::optional<Pennoak::FeedPage> page;
        std::optional<APIError> refusal;
        try {
            auto request = offMain([service, cursor] { return FeedEndpoints::feed(service, cursor); });
            page = co_await request;
        } catch (const APIError& error) { refusal = error; } catch (...) {
        }
        if (signIns_ != generation) co_return FeedRead::failed();
        if (!page) {
            if (refusal && refusal->as<APIError::Invalid>())
                co_return cursor ? FeedRead::badCursor(std::move(events)) : FeedRead::failed();
            if (refusal && refusal->as<APIError::NotFound>()) co_return FeedRead::off();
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
    auto service = client();
    try {
        auto request = offMain([service, count] { return FeedEndpoints::recentFeed(service, count); });
        auto page = co_await request;
        co_return page.events;
    } catch (...) { co_return std::vector<Pennoak::FeedEvent>{}; }
}
