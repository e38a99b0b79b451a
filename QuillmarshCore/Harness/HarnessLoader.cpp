/*
 * Gives `HarnessLoad` access to its read and a way to rewrite it, and turns a service read into a
 * `HarnessLoad`. `read` asks the service, saves a good answer as the board's copy and returns
 * `Fresh`. An `APIError` goes through `fallback`, which maps it to a case using the copy if one
 * loads. Any other exception is treated like a network failure.
 */
#include "QuillmarshCore/Harness/HarnessLoader.h"

std::optional<HarnessCache::Copy> HarnessLoad::shown() const {
    // Only `Fresh`, `Offline` and `Refused` carry a read; every other case shows nothing.
    if (auto fresh = as<Fresh>()) return HarnessCache::Copy{fresh->read, fresh->at};
    if (auto offline = as<Offline>()) return HarnessCache::Copy{offline->read, offline->at};
    if (auto refused = as<Refused>()) return HarnessCache::Copy{refused->read, refused->at};
    return std::nullopt;
}

HarnessLoad
HarnessLoad::applying(const std::function<Pennoak::HarnessRead(const Pennoak::HarnessRead&)>& change) const {
    if (auto fresh = as<Fresh>()) return Fresh{change(fresh->read), fresh->at};
    if (auto offline = as<Offline>()) return Offline{change(offline->read), offline->at};
    // The refusal's message survives the change untouched.
    if (auto refused = as<Refused>()) return Refused{change(refused->read), refused->at, refused->message};
    // Cases without a read come back as they were, and `change` is not called.
    return *this;
}

HarnessLoad HarnessLoader::fallback(const APIError& error, const std::optional<HarnessCache::Copy>& cached) {
    // A network error shows the copy as offline when there is one, else the transport's text.
    if (auto network = error.as<APIError::Network>()) {
        if (cached) return HarnessLoad::Offline{cached->read, cached->at};
        return HarnessLoad::Unreachable{network->text};
    }
    if (error.as<APIError::Unauthorized>()) return HarnessLoad::SignedOut{};
    if (error.as<APIError::NotFound>()) return HarnessLoad::NotFound{};
    // An empty description is replaced by `noSentence`, so a refusal always has a sentence to
    // show.
    std::string message = error.errorDescription().empty() ? std::string(noSentence) : error.errorDescription();
    if (cached) return HarnessLoad::Refused{cached->read, cached->at, std::move(message)};
    return HarnessLoad::Failed{std::move(message)};
}

HarnessLoad HarnessLoader::read(std::string_view board, const HarnessAPI& api, const HarnessCache& cache,
                                const std::function<Date()>& now) {
    try {
        auto read = api.harness(board, Pennoak::HarnessReadStatus::all);
        // The clock is read only after the service answered, so `at` is the time of the answer
        // that gets saved.
        Date at = now();
        cache.save({read, at}, board);
        return HarnessLoad::Fresh{std::move(read), at};
    } catch (const APIError& error) { return fallback(error, cache.load(board)); } catch (const std::exception& error) {
        if (auto cached = cache.load(board)) return HarnessLoad::Offline{cached->read, cached->at};
        return HarnessLoad::Unreachable{error.what()};
    }
}
