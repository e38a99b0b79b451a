#pragma once
// What a node card shows at a given width: at most two title lines, an optional context line, at
// most two summary lines and the chips that fit in one row, with the card's height; and the two
// texts composed from the system for it (the context line and the hub chips). The layouts place
// cards by this height and the drawing side draws exactly these lines with the same constants.
#include "QuillmarshCore/Map/MapGeometry.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

struct MapCardText {
    std::vector<std::string> title;  // at most 2 lines
    std::optional<std::string> context;
    std::vector<std::string> summary;  // at most 2 lines
    std::vector<std::string> chips;    // those that fit, in the given order
    int moreChips = 0;                 // how many did not fit
    double height = 0;

    static constexpr double padTop = 7;
    static constexpr double padSide = 9;
    static constexpr double padBottom = 7;
    static constexpr double glyph = 12;
    static constexpr double glyphGap = 6;
    static constexpr double titleLine = 16;
    static constexpr double titleLineLong = 14.5;
    static constexpr double contextLine = 13;
    static constexpr double summaryLine = 13.5;
    static constexpr double summaryGap = 3;
    static constexpr double chipHeight = 14;
    static constexpr double chipGap = 4;
    static constexpr double chipPad = 4;
    static constexpr double chipsRow = 24;

    // The text of a card `width` wide, `flags` of its title row taken by the flags.
    static MapCardText layout(const std::string& title, const std::optional<std::string>& context, const std::string& summary,
                              const std::vector<std::string>& chips, double width, double flags, const MapMeasure& measure);
    // The texts composed from the system (named apart from the fields `context` and `chips`).
    // "stands for <map>", "another repo, not loaded", or "in <parent>" when the parent is not shown.
    static std::optional<std::string> contextOf(const MapNodeKey& key, const MapSystem& system, bool parentShown);
    // A hub's own "shared · 3 users in 2 areas", else "→ Auth" / "← Billing" per hub chip.
    static std::vector<std::string> chipsOf(const MapNodeKey& key, const MapSystem& system, const std::map<MapNodeKey, MapHub>& hubs);
    // The same from the card's hub chips found beforehand (`MapFacts::hubChips` of the system).
    static std::vector<std::string> chipsOf(const MapNodeKey& key, const MapSystem& system, const std::map<MapNodeKey, MapHub>& hubs,
                                            const std::vector<MapHubChip>& hubChips);
    // The width of the high-risk and children flags in the title row.
    static double flagsWidth(int highRisks, int children, const MapMeasure& measure);
    // The first `limit` lines, the last ending in "…" and shortened until it fits `width`.
    static std::vector<std::string> clip(std::vector<std::string> lines, int limit, MapTextStyle style, double width,
                                         const MapMeasure& measure);

    bool operator==(const MapCardText&) const = default;
};
