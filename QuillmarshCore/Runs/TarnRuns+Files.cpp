// A run's files: bytes fetched once and kept in the store's bounded cache, and streaming links
// asked for afresh every time.
#include "QuillmarshCore/Runs/TarnRuns.h"

Async::Task<std::string> TarnRuns::data(std::string run, Pennoak::Artifact artifact) {
    auto self = shared_from_this();
    if (auto held = files_.find(run, artifact.id)) co_return *held;
    if (auto refused = unreachable("Sample data has no files to fetch.", "Sign in to see this run's files."))
        throw Refusal(std::move(*refused));
    const auto generation = generation_;
    auto asking =
        ask([client = *account_->pennoakClient(), artifact] { return RunEndpoints::artifact(client, artifact); });
    auto answer = co_await asking;
    auto& [bytes, failure] = answer;
    if (failure) throw Refusal(refusal(failure, generation));
    // Bytes fetched for an earlier person go to the caller that asked, never into the cache.
    if (generation == generation_) files_.hold(run, artifact.id, *bytes);
    co_return std::move(*bytes);
}

Async::Task<Url> TarnRuns::streamURL(std::string run, Pennoak::Artifact artifact) {
    auto self = shared_from_this();
    if (auto refused = unreachable("Sample data has no videos to play.", "Sign in to play this run's videos."))
        throw Refusal(std::move(*refused));
    const auto generation = generation_;
    auto asking = ask([client = *account_->pennoakClient(), run, id = artifact.id] {
        return RunEndpoints::artifactLink(client, run, id);
    });
    auto answer = co_await asking;
    auto& [link, failure] = answer;
    if (failure) throw Refusal(refusal(failure, generation));
    co_return link->url;
}
