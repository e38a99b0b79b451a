#pragma once
// The one failure rule for what a person sees. An operation the person started and waits on (a
// model's asynchronous operation, a check before a write) answers `std::expected<T, Refusal>`:
// the value when it worked, else the one sentence the person reads. Exceptions stay inside the
// blocking layers (HTTP, files, processes) and are turned into a refusal where the answer comes
// back to the model, so no caller of a model catches anything.
//
// Sum types follow one rule: an enum where no case carries data, a `std::variant` of small structs
// where one does. A refusal whose caller must tell cases apart says so in its value type, not by
// the words of its sentence.
#include <expected>
#include <optional>
#include <string>
#include <type_traits>

struct Refusal {
    std::string sentence;
    bool operator==(const Refusal&) const = default;
};

template <class T = void>
using Refusable = std::expected<T, Refusal>;

// `return refuse("Sign in to change this log.");` in a function answering `Refusable<T>`.
inline std::unexpected<Refusal> refuse(std::string sentence) { return std::unexpected(Refusal{std::move(sentence)}); }

// The answer of an operation whose result, when not refused, is one of a few named outcomes (a
// write whose change stands, or that had nothing to change). `Refusable<Outcome>` would convert to
// a truth value meaning "not refused", which a caller easily reads as one of the outcomes; this
// holds the same and has no truth value, so `if (answer)` does not compile and the caller names
// what it asks for: `answer == Outcome::x`, `outcome()`, `refusal()`. The outcome is a scoped enum,
// which has none either.
template <class Outcome>
class RefusableOutcome {
    static_assert(std::is_scoped_enum_v<Outcome>, "outcomes are the cases of a scoped enum");

public:
    RefusableOutcome(Outcome outcome) : answer_(outcome) {}
    RefusableOutcome(std::unexpected<Refusal> refusal) : answer_(std::move(refusal)) {}

    // None when refused.
    std::optional<Outcome> outcome() const { return answer_ ? std::optional(*answer_) : std::nullopt; }
    // None when not refused.
    std::optional<Refusal> refusal() const { return answer_ ? std::nullopt : std::optional(answer_.error()); }

    // Also against an outcome (`answer == Outcome::x`) or a refusal (`answer == refuse("...")`).
    bool operator==(const RefusableOutcome&) const = default;

private:
    Refusable<Outcome> answer_;
};
