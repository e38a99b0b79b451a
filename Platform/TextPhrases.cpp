/*
 * Builds English list phrases and en_US digit grouping. Both list forms go through `listedWith`,
 * which joins every item but the last with ", " and differs only in the separator given for the
 * last item; `grouped` formats through ICU.
 */
#include "Platform/TextPhrases.h"

#include <unicode/numfmt.h>

#include <memory>

namespace Text {

namespace {

// Example: {"a","b","c"} with " or " gives "a", then ", b", then " or c", so "a, b or c"; with one
// item the last step is skipped.
std::string listedWith(const std::vector<std::string>& items, std::string_view beforeLast) {
    if (items.empty()) return {};
    std::string out = items.front();
    for (std::size_t at = 1; at + 1 < items.size(); ++at) out += ", " + items[at];
    if (items.size() > 1) out += std::string(beforeLast) + items.back();
    return out;
}

}

std::string listed(const std::vector<std::string>& items, std::string_view conjunction) {
    std::string beforeLast = " ";
    beforeLast.append(conjunction).append(" ");
    return listedWith(items, beforeLast);
}

std::string listedSerially(const std::vector<std::string>& items) {
    // Only the two-item case drops the comma, so {"a","b"} gives "a and b" and three items give
    // "a, b, and c".
    return listedWith(items, items.size() == 2 ? " and " : ", and ");
}


std::string grouped(std::int64_t number) {
    UErrorCode status = U_ZERO_ERROR;
    // A formatter is created on every call, with en_US fixed; on failure the plain digits are
    // returned.
    std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(icu::Locale("en_US"), status));
    if (U_FAILURE(status) || !format) return std::to_string(number);
    icu::UnicodeString text;
    format->format(static_cast<int64_t>(number), text);
    std::string out;
    return text.toUTF8String(out);
}

}
