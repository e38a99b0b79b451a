#pragma once
// Reading a board's harness for the harness view: ask the service for every entry, active and
// retired; keep a good answer as the board's offline copy; and turn every outcome into one
// `HarnessLoad`. Unreachable, the offline copy is shown; refused, the copy is shown beside the
// service's sentence; signed out or not found, nothing is shown. The staleness of what is shown is
// a matter of the case alone, never of its age.
//
// `HarnessLoader::read` blocks on the service call and the file; callers run it off the main
// executor. It never throws. The clock is read once, after a good answer: every fallback carries
// the copy's own time.
#include "PennoakCore/Client/PennoakClient.h"
#include "QuillmarshCore/Harness/HarnessAPI.h"
#include "QuillmarshCore/Harness/HarnessCache.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

class HarnessLoad {
public:
    struct Fresh {  // the service answered; `at` is when
        Pennoak::HarnessRead read;
        Date at;
        bool operator==(const Fresh&) const = default;
    };
    struct Offline {  // the service was not reachable; the copy saved at `at`
        Pennoak::HarnessRead read;
        Date at;
        bool operator==(const Offline&) const = default;
    };
    struct Refused {  // the service refused; the copy saved at `at`, beside the service's sentence
        Pennoak::HarnessRead read;
        Date at;
        std::string message;
        bool operator==(const Refused&) const = default;
    };
    struct Unreachable {  // not reachable and no copy; the transport's description
        std::string text;
        bool operator==(const Unreachable&) const = default;
    };
    struct Failed {  // refused and no copy; the service's sentence
        std::string text;
        bool operator==(const Failed&) const = default;
    };
    struct NotFound {  // no such board or harness for this person
        bool operator==(const NotFound&) const = default;
    };
    struct SignedOut {  // the sign-in is not accepted, or none is held
        bool operator==(const SignedOut&) const = default;
    };
    using Case = std::variant<Fresh, Offline, Refused, Unreachable, Failed, NotFound, SignedOut>;

    // Any case converts to a load.
    template <class C>
    requires std::is_constructible_v<Case, C> HarnessLoad(C value) : value_(std::move(value)) {}
    const Case& value() const { return value_; }
    template <class C>
    const C* as() const {
        return std::get_if<C>(&value_);
    }

    // The read and its time for `Fresh`, `Offline` and `Refused`.
    std::optional<HarnessCache::Copy> shown() const;
    bool isStale() const { return as<Offline>() || as<Refused>(); }
    // The same case with `change` applied to what it shows.
    HarnessLoad applying(const std::function<Pennoak::HarnessRead(const Pennoak::HarnessRead&)>& change) const;

    bool operator==(const HarnessLoad&) const = default;

private:
    Case value_;
};

namespace HarnessLoader {

// Said when a refusal comes without a sentence of its own.
inline constexpr std::string_view noSentence = "Pennoak returned an error.";

HarnessLoad read(std::string_view board, const HarnessAPI& api, const HarnessCache& cache,
                 const std::function<Date()>& now);

// What to show for the service's refusal `error`, with the board's offline copy if there is one.
HarnessLoad fallback(const APIError& error, const std::optional<HarnessCache::Copy>& cached);

}
