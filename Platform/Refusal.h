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
#include <string>

struct Refusal {
    std::string sentence;
    bool operator==(const Refusal&) const = default;
};

template <class T = void>
using Refusable = std::expected<T, Refusal>;

// `return refuse("Sign in to change this log.");` in a function answering `Refusable<T>`.
inline std::unexpected<Refusal> refuse(std::string sentence) { return std::unexpected(Refusal{std::move(sentence)}); }
