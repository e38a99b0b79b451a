#pragma once
// Counts and lists in the sentences people read. English only, and each form exactly as the
// sentences that use it have always been worded.
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Text {

// "1 file", "0 files", "3 files": the count, a space, and `one` for exactly one, `many` otherwise.
template <std::integral N>
std::string counted(N count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// 1234 as "1,234": grouped as en_US writes numbers, whatever the environment's locale; the plain
// digits when no formatter can be had.
std::string grouped(std::int64_t number);

// Two ways of listing, because the sentences that use them differ in the comma before the last
// word. Both give "" for no items and the item itself for one.
//
// `listed`: no comma before the conjunction: "a and b", "a, b and c" (`conjunction` "or": "a, b or c").
// Batch sentences, the repository board's linking questions and the log filter's "or" phrases.
std::string listed(const std::vector<std::string>& items, std::string_view conjunction = "and");

// `listedSerially`: a comma before "and" from three items on: "a and b", "a, b, and c".
// The log filter's summary of what it shows.
std::string listedSerially(const std::vector<std::string>& items);

}
