#pragma once
// A thrown failure whose caller tells its cases apart by value: the reason is one of a few small
// structs, and `what()` is the sentence the person reads, made from the reason when the failure is
// made. Each use names its reasons in a struct of its own, which the failure inherits, so the cases
// are spelled through the failure's name (`LogBranch::Failure::Several`):
//
//     struct FailureReasons {
//         struct Several { ... };
//         struct NoNameMatches { ... };
//         using Reason = std::variant<Several, NoNameMatches>;
//         static std::string sentence(const Reason& reason);
//     };
//     using Failure = ReasonedFailure<FailureReasons>;
//
// Two failures are equal when their reasons are.
#include <stdexcept>
#include <string>
#include <utility>

template <class Reasons>
class ReasonedFailure : public std::runtime_error, public Reasons {
public:
    using Reason = typename Reasons::Reason;

    explicit ReasonedFailure(Reason reason)
        : std::runtime_error(Reasons::sentence(reason)), reason_(std::move(reason)) {}

    const Reason& reason() const { return reason_; }
    std::string errorDescription() const { return what(); }
    bool operator==(const ReasonedFailure& other) const { return reason_ == other.reason_; }

private:
    Reason reason_;
};
