/*
 * Applies the width rules and the JSON form of one side panel, and keeps those panels per centre.
 * Every stored width passes through `clamped`, whether it comes from the constructor, `setWidth`
 * or `fromJson`. `SidePanels` keys its entries by the centre's raw word and falls back to
 * `standard` when a centre has no entry.
 */
#include "QuillmarshCore/Workbench/SidePanel.h"

#include "Platform/LenientFields.h"
#include "Platform/TarnJSON.h"

#include <algorithm>
#include <cmath>

double SidePanel::clamped(double width) {
    // A non-finite width is tested first because `std::clamp` would pass NaN straight through;
    // comparisons with NaN are false.
    return std::isfinite(width) ? std::clamp(width, minimumWidth, maximumWidth) : defaultWidth;
}

double SidePanel::resized(double by, double drawn) const {
    if (!std::isfinite(by) || std::abs(by) < 2) return width_;
    // A positive `by` narrows the panel. Drawn at 400: by 50 lands at 350, by -50 lands at 450,
    // and both then pass through `clamped`.
    double landed = clamped(drawn - by);
    // A widening keeps the larger of the two, because the panel may have been drawn narrower than
    // stored. For example, with 500 stored and 320 drawn, a drag of -20 lands at 340 and 500
    // stays.
    return by < 0 ? std::max(width_, landed) : landed;
}

double SidePanel::drawnWidth(double total, double beside) const {
    if (!std::isfinite(total) || !std::isfinite(beside)) return width_;
    // The available room caps the width, but the minimum wins over it. With 360 stored, total 1200
    // and beside 700 gives 360; total 900 and beside 700 gives 200, raised to 300.
    return std::max(minimumWidth, std::min(width_, total - beside));
}

SidePanel SidePanel::fromJson(const Json::Value& value) {
    JsonFields::requireObject(value, "a side panel");
    // The braces go through the constructor, so a width read from the document is clamped too.
    return {JsonFields::lenient(value, "open", JsonFields::as<bool>).value_or(true),
            JsonFields::lenient(value, "width", JsonFields::as<double>).value_or(defaultWidth)};
}

Json::Value SidePanel::toJson() const { return Json::Value{{"open", open}, {"width", width_}}; }

SidePanels SidePanels::from(const std::map<TarnCentre, SidePanel>& panels) {
    SidePanels out;
    for (const auto& [centre, panel] : panels) out.set(centre, panel);
    return out;
}

SidePanel SidePanels::operator[](TarnCentre centre) const {
    // The key is the raw word, so `pullRequests` is looked up under "pulls".
    auto found = byCentre.find(std::string(rawValue(centre)));
    return found == byCentre.end() ? standard(centre) : found->second;
}

void SidePanels::set(TarnCentre centre, SidePanel panel) {
    byCentre.insert_or_assign(std::string(rawValue(centre)), panel);
}

SidePanel SidePanels::standard(TarnCentre centre) {
    switch (centre) {
    case TarnCentre::code: return {true, 320};
    case TarnCentre::lab: return {false, SidePanel::defaultWidth};
    default: return {true, SidePanel::defaultWidth};
    }
}

SidePanels SidePanels::legacy(bool showsPanel) {
    SidePanels panels;
    // With true the map stays empty and every centre reads its standard panel. With false, map,
    // lab, code and harness are also left to their standard panels.
    if (!showsPanel)
        for (auto centre : {TarnCentre::terminals, TarnCentre::board, TarnCentre::pullRequests, TarnCentre::tollgrave})
            panels.set(centre, {false, SidePanel::defaultWidth});
    return panels;
}

SidePanels SidePanels::fromJson(const Json::Value& value) {
    SidePanels panels;
    if (!value.is_object()) return panels;
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (!it.value().is_object()) continue;
        // Keys are kept verbatim, even words that name no centre. The object check above means
        // `SidePanel::fromJson` never meets a non-object here.
        panels.byCentre.insert_or_assign(it.key(), SidePanel::fromJson(it.value()));
    }
    return panels;
}

Json::Value SidePanels::toJson() const { return Json::encode(byCentre); }
