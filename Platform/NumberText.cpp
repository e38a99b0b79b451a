#include "Platform/NumberText.h"

#include <algorithm>
#include <charconv>

namespace Text {

std::string fixed(double number, int places) {
    char buffer[400];  // the largest double in fixed notation, with room for the decimals allowed
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::fixed,
                                      std::clamp(places, 0, 60));
    if (error != std::errc()) return "0";
    return std::string(buffer, end);
}

}
