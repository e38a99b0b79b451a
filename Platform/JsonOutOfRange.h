#pragma once
// Reading a document whose records are read one by one, where a number beyond a double's range
// (1e999) is to fail only the record holding it rather than the whole text.
#include "Platform/Json.h"

#include <optional>
#include <string_view>

namespace Json {

// How `parse` meets a number beyond a double's range. `failsParse`: the whole text is bad, as
// `parse(text, numbers)` has it. `failsItsReader`: the number is kept as written, and whatever reads
// it fails ("the number 1e999 is beyond the range of a double"). Every other fault of the text
// fails the parse either way.
enum class OutOfRange { failsParse, failsItsReader };

Value parse(std::string_view text, Numbers numbers, OutOfRange outOfRange);

// The text of a number kept by `OutOfRange::failsItsReader`; nothing for any other value. It is no
// number to any reader, and `compact` and `pretty` write its text unchanged.
std::optional<std::string_view> outOfRangeNumberText(const Value& value);

}
