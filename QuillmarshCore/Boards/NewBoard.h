#pragma once
// What a new (or renamed) board's name must be, and the organisations a board can be made in.
#include <optional>
#include <string>
#include <string_view>

namespace NewBoard {

inline constexpr std::size_t nameLimit = 60;

enum class NameProblem { empty, tooLong };

// "Give the board a name." or "Keep it under 60 characters."
std::string message(NameProblem problem);

// Trimmed of white space and line breaks: nothing left is `empty`, over 60 characters `tooLong`.
std::optional<NameProblem> problem(std::string_view name);

struct Org {
    std::string id;
    std::string name;
    bool operator==(const Org&) const = default;
};

}
