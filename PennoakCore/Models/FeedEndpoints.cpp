/*
 * Builds the feed paths and sends each as one GET through the client.
 */
#include "PennoakCore/Models/FeedEndpoints.h"

#include "Platform/Url.h"

using Pennoak::FeedPage;

namespace FeedEndpoints {

FeedPage feed(const PennoakClient& client, const std::optional<std::string>& after) {
    std::string path = "api/desktop/feed";
    if (after)
        if (auto cursor = Percent::encode(*after, Percent::Allowed::queryValue)) path += "?after=" + *cursor;
    return client.send<FeedPage>("GET", path);
}

FeedPage recentFeed(const PennoakClient& client, std::int64_t count) {
    // `count` goes into the query as written; zero or a negative number is not checked here.
    return client.send<FeedPage>("GET", "api/desktop/feed?recent=" + std::to_string(count));
}

}
