/*
 * Lays out a node card's text at a given width and composes its context line and chip texts from
 * the system. layout wraps the title into the space left by the glyph and flags, clips title and
 * summary, and fits chips into one row with a "+N" reserve. It then sums the struct's line
 * constants into the height. contextOf and chipsOf build their strings from the system's nodes and
 * the hub map.
 */
#include "QuillmarshCore/Map/MapCardText.h"

#include "Platform/Text.h"

#include <algorithm>

namespace {

const std::string ellipsis = "…";

// A hub's name on a chip: its title up to the first joining word, at most 16 characters.
std::string chipName(const MapNodeKey& hub, const MapSystem& system) {
    const MapNode* node = system.node(hub);
    std::string name = node ? node->title : hub.id;
    // Each joint cuts at its first occurrence in turn, so the name ends before the earliest one:
    // "Payments and Billing" becomes "Payments". Past 16 characters, 15 are kept plus the
    // ellipsis.
    for (const char* joint : {" and ", " & ", ", "})
        if (auto at = name.find(joint); at != std::string::npos) name.resize(at);
    if (Text::characterCount(name) > 16) name = Text::firstCharacters(name, 15) + ellipsis;
    return name;
}

std::string plural(std::size_t count, const std::string& word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

}  // namespace

std::vector<std::string> MapCardText::clip(std::vector<std::string> lines, int limit, MapTextStyle style, double width,
                                           const MapMeasure& measure) {
    // Lines within the limit return untouched, with no ellipsis. Otherwise the last line loses one
    // whole character at a time, by the byte length of its last character, until it fits with "…"
    // or only the ellipsis is left.
    limit = std::max(limit, 1);
    if (lines.size() <= std::size_t(limit)) return lines;
    lines.resize(std::size_t(limit));
    std::string kept = lines.back();
    while (true) {
        std::string line = kept + ellipsis;
        if (measure(line, style).width <= width || Text::characterCount(line) <= 1) break;
        kept.resize(kept.size() - Text::lastCharacter(kept).size());
    }
    lines.back() = kept + ellipsis;
    return lines;
}

MapCardText MapCardText::layout(const std::string& title, const std::optional<std::string>& context, const std::string& summary,
                                const std::vector<std::string>& chips, double width, double flags, const MapMeasure& measure) {
    MapCardText text;
    double inner = width - 2 * padSide;
    double titleWidth = std::max(inner - glyph - glyphGap - flags, 20.0);
    text.title = MapText::wrap(title, MapTextStyle::cardTitle, titleWidth, measure);
    if (text.title.size() > 1) text.title = clip(std::move(text.title), 2, MapTextStyle::cardTitle, titleWidth, measure);
    bool twoLineTitle = text.title.size() == 2;
    text.context = context;
    if (!summary.empty()) {
        // A context line or a two-line title leaves room for one summary line only.
        int limit = context || twoLineTitle ? 1 : 2;
        text.summary = clip(MapText::wrap(summary, MapTextStyle::summary, inner, measure), limit, MapTextStyle::summary, inner, measure);
    }

    auto chipWidth = [&](const std::string& chip) { return measure(chip, MapTextStyle::chip).width + 2 * chipPad; };
    double used = 0;
    // A chip stays only if it still fits alongside a "+N" chip for those after it. With three
    // chips, the first must leave room for "+2". The first misfit stops the row, and moreChips
    // counts it and every chip after it.
    for (std::size_t i = 0; i < chips.size(); ++i) {
        std::size_t after = chips.size() - i - 1;
        double own = chipWidth(chips[i]);
        double reserve = after == 0 ? 0 : chipWidth("+" + std::to_string(after)) + chipGap;
        if (used + own + reserve > inner) {
            text.moreChips = int(chips.size() - i);
            break;
        }
        text.chips.push_back(chips[i]);
        used += own + chipGap;
    }

    // One title line and nothing else gives 7 + 16 + 7 = 30. Chips swap the bottom pad for the
    // 24-unit row, giving 47.
    text.height = padTop + (twoLineTitle ? 2 * titleLineLong : titleLine) + (context ? contextLine : 0) +
                  (text.summary.empty() ? 0 : summaryGap + double(text.summary.size()) * summaryLine) +
                  (chips.empty() ? padBottom : chipsRow);
    return text;
}

std::optional<std::string> MapCardText::contextOf(const MapNodeKey& key, const MapSystem& system, bool parentShown) {
    auto found = system.nodes.find(key);
    if (found == system.nodes.end()) return std::nullopt;
    const auto& node = found->second;
    // standsFor wins over an unloaded repo, and both win over the parent, which is named only when
    // not shown and found in the same map.
    if (node.standsFor) return "stands for " + system.title(*node.standsFor);
    if (node.unloadedRepo) return "another repo, not loaded";
    if (!parentShown && node.node.parent)
        if (const MapNode* parent = system.node({key.map, *node.node.parent})) return "in " + parent->title;
    return std::nullopt;
}

std::vector<std::string> MapCardText::chipsOf(const MapNodeKey& key, const MapSystem& system, const std::map<MapNodeKey, MapHub>& hubs) {
    // A hub's own chip ignores hub chips, so they are not computed for it.
    if (hubs.contains(key)) return chipsOf(key, system, hubs, {});
    return chipsOf(key, system, hubs, MapFacts::hubChips(key, system, hubs));
}

std::vector<std::string> MapCardText::chipsOf(const MapNodeKey& key, const MapSystem& system, const std::map<MapNodeKey, MapHub>& hubs,
                                              const std::vector<MapHubChip>& hubChips) {
    if (auto hub = hubs.find(key); hub != hubs.end())
        return {"shared · " + plural(hub->second.users.size(), "user") + " in " + plural(hub->second.areas.size(), "area")};
    std::vector<std::string> texts;
    for (const auto& chip : hubChips) texts.push_back(std::string(chip.uses ? "→" : "←") + " " + chipName(chip.hub, system));
    return texts;
}

double MapCardText::flagsWidth(int highRisks, int children, const MapMeasure& measure) {
    double width = 0;
    if (highRisks >= 1) width += measure("▲" + std::to_string(highRisks), MapTextStyle::chip).width + 6;
    if (children >= 1) width += measure(std::to_string(children) + " ▸", MapTextStyle::chip).width + 14;
    return width;
}
