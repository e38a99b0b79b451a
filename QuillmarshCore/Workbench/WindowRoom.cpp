/*
 * Shares a window's width out among sidebar, centre and panel with pure arithmetic: the caps limit
 * how far the sidebar and code explorer may grow, the drag helpers turn a divider drag into drawn
 * and stored sidebar widths, and `plan` decides whether the sidebar shows and how wide the panel
 * is drawn. Sidebar results pass through `heldSidebar`, so they stay within 272 to 400 even when a
 * cap is smaller or not a number.
 */
#include "QuillmarshCore/Workbench/WindowRoom.h"

#include <algorithm>
#include <cmath>

namespace {

bool positiveFinite(double value) { return std::isfinite(value) && value > 0; }

// `value` held between the bounds; a value that is not a number counts as the lower one.
double held(double value, double low, double high) { return std::isnan(value) ? low : std::clamp(value, low, high); }

double heldSidebar(double value) { return held(value, WindowRoom::sidebarMinimum, WindowRoom::sidebarMaximum); }

}

double WindowRoom::startingSidebarWidth(std::optional<double> stored) {
    if (!stored || !std::isfinite(*stored)) return sidebarWidth;
    return heldSidebar(*stored);
}

double WindowRoom::sidebarCap(double total, double centreMinimum, bool panelShown) {
    if (!panelShown || !positiveFinite(total)) return sidebarMaximum;
    return heldSidebar(total - centreMinimum - SidePanel::minimumWidth - splitDivider);
}

double WindowRoom::sidebarLanding(double drawn, double by, double cap) {
    double landing = std::max(std::isfinite(by) ? drawn + by : drawn, sidebarMinimum);
    return std::min(heldSidebar(cap), landing);
}

double WindowRoom::sidebarResized(double stored, double drawn, double by, double cap) {
    if (!std::isfinite(by) || std::abs(by) < 2) return stored;
    double landed = std::min(heldSidebar(cap), std::max(drawn + by, sidebarMinimum));
    // A widening drag never stores less than before: with 380 stored but 300 drawn under a cap of
    // 400, a drag of 20 lands at 320, yet 380 stays stored.
    return by > 0 ? std::max(stored, landed) : landed;
}

double WindowRoom::codeExplorerCap(double total, std::optional<double> sidebar, bool panelShown) {
    if (!positiveFinite(total)) return 560;
    // With 1600 total, a 320 sidebar and no panel, the room is 1600 − 321 − 481 = 798, which
    // `held` brings down to 560.
    double room = total - (panelShown ? SidePanel::minimumWidth : 0) - (sidebar ? *sidebar + splitDivider : 0) -
                  codeEditorMinimum;
    return held(room, 200, 560);
}

double WindowRoom::centreMinimum(TarnCentre centre, double codeExplorer) {
    switch (centre) {
    case TarnCentre::map: return 590;
    case TarnCentre::lab: return 581;
    case TarnCentre::code: return codeExplorer + codeEditorMinimum;
    case TarnCentre::harness: return 600;
    default: return 440;
    }
}

double WindowRoom::centreFloor(TarnCentre centre, double codeExplorer) {
    if (centre == TarnCentre::code) return std::min(codeExplorer, 200.0) + codeEditorMinimum;
    return centreMinimum(centre, codeExplorer);
}

WindowRoom WindowRoom::plan(double total, std::optional<double> sidebar, double centreMinimum,
                            std::optional<SidePanel> panel, bool sidebarStepsAside, std::optional<double> centreFloor) {
    if (!panel) return {sidebar.has_value(), std::nullopt};
    double width = panel->width();
    if (!positiveFinite(total)) return {sidebar.has_value(), width};
    // The panel takes what is left beside `beside`, but never less than its minimum nor more than
    // its own width.
    auto fit = [&](double beside) {
        return std::isfinite(beside) ? std::max(SidePanel::minimumWidth, std::min(width, total - beside)) : width;
    };
    if (sidebar) {
        double drawn = std::min(*sidebar, heldSidebar(total - centreMinimum - SidePanel::minimumWidth - splitDivider));
        double least = std::min(centreFloor.value_or(centreMinimum), centreMinimum);
        // The sidebar steps aside only when even the centre's floor, the drawn sidebar, the
        // divider and the narrowest panel overflow the window; otherwise the centre keeps its full
        // minimum beside the sidebar.
        bool stepsAside = sidebarStepsAside && least + drawn + splitDivider + SidePanel::minimumWidth > total;
        if (!stepsAside) return {true, fit(drawn + splitDivider + centreMinimum)};
    }
    return {false, fit(centreMinimum)};
}
