// A run's files: bytes fetched once and kept in the store's bounded cache, and streaming links
// asked for afresh every time.
#include "QuillmarshCore/Runs/TarnRuns.h"

Async::Task<Refusable<std::string>> TarnRuns::data(std::string run, Pennoak::Artifact artifact) {
    auto self = shared_from_this();
    if (auto held = files_.find(run, artifact.id)) co_return *held;
    if (auto refused = unreachable("Sample data has no files to fetch.", "Sign in to see this run's files."))
        co_return refuse(std::move(*refused));
    const auto began = mark();
    auto asking =
        ask([client = *account_->pennoakClient(), artifact] { return RunEndpoints::artifact(client, artifact); });
    auto bytes = co_await asking;
    if (!bytes) co_return refuse(refusal(bytes.error(), began));
    // Bytes fetched for an earlier person go to the caller that asked, never into the cache.
    if (current(began)) files_.hold(run, artifact.id, *bytes);
    co_return std::move(*bytes);
}

Async::Task<Refusable<Url>> TarnRuns::streamURL(std::string run, Pennoak::Artifact artifact) {
    auto self = shared_from_this();
    if (auto refused = unreachable("Sample data has no videos to play.", "Sign in to play this run's videos."))
        co_return refuse(std::move(*refused));
    const auto began = mark();
    auto asking = ask([client = *account_->pennoakClient(), run, id = artifact.id] {
        return RunEndpoints::artifactLink(client, run, id);
    });
    auto link = co_await asking;
    if (!link) co_return refuse(refusal(link.error(), began));
    co_return link->url;
}
