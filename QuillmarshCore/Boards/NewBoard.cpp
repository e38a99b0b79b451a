/*
 * Checks a proposed board name after trimming it and turns each problem into the sentence shown to
 * the person.
 */
#include "QuillmarshCore/Boards/NewBoard.h"

#include "Platform/Text.h"

namespace NewBoard {

std::string message(NameProblem problem) {
    if (problem == NameProblem::empty) return "Give the board a name.";
    // The count comes from `nameLimit`, so the sentence and the check in `problem` always agree.
    return "Keep it under " + std::to_string(nameLimit) + " characters.";
}

std::optional<NameProblem> problem(std::string_view name) {
    const std::string trimmed = Text::trimmed(name);
    if (trimmed.empty()) return NameProblem::empty;
    // Only the trimmed text is counted, so white space around a name never pushes it over the
    // limit.
    if (Text::characterCount(trimmed) > nameLimit) return NameProblem::tooLong;
    return std::nullopt;
}

}
