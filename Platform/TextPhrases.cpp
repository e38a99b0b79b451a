#include "Platform/TextPhrases.h"

namespace Text {

namespace {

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
    return listedWith(items, items.size() == 2 ? " and " : ", and ");
}

}
