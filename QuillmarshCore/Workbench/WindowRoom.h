#pragma once
// How a window's width is shared between the sidebar, the centre view and the side panel: each
// centre's least width, how far the sidebar and the code explorer may grow, where a dragged
// divider lands, when the sidebar steps aside for the centre, and how wide the panel is drawn.
// Pure arithmetic over widths; numbers that are not finite fall back to the stated defaults.
#include "QuillmarshCore/Workbench/SidePanel.h"
#include "QuillmarshCore/Workbench/TarnCentre.h"

#include <optional>

struct WindowRoom {
    static constexpr double sidebarWidth = 320;
    static constexpr double sidebarMinimum = 272;
    static constexpr double sidebarMaximum = 400;
    static constexpr double splitDivider = 1;
    static constexpr double codeExplorerWidth = 300;
    static constexpr double codeEditorMinimum = 481;

    bool showsSidebar = false;
    std::optional<double> panelWidth;  // absent when no panel is shown

    bool operator==(const WindowRoom&) const = default;

    // The stored width held between 272 and 400; 320 when absent or not finite.
    static double startingSidebarWidth(std::optional<double> stored);
    static double sidebarCap(double total, double centreMinimum, bool panelShown);
    // Where a sidebar drag by `by` (positive widens) from `drawn` lands under `cap`.
    static double sidebarLanding(double drawn, double by, double cap);
    // The sidebar width to store after that drag; drags under 2 points keep `stored`.
    static double sidebarResized(double stored, double drawn, double by, double cap);
    static double codeExplorerCap(double total, std::optional<double> sidebar, bool panelShown);
    static double centreMinimum(TarnCentre centre, double codeExplorer);
    static double centreFloor(TarnCentre centre, double codeExplorer);
    // Only the code view may push the sidebar out of the way.
    static bool sidebarStepsAside(TarnCentre centre) { return centre == TarnCentre::code; }

    // The layout of a window `total` wide: `sidebar` is absent when the sidebar is hidden, `panel`
    // absent when no panel is shown. The panel is never planned below 300.
    static WindowRoom plan(double total, std::optional<double> sidebar, double centreMinimum,
                           std::optional<SidePanel> panel, bool sidebarStepsAside,
                           std::optional<double> centreFloor = std::nullopt);

    // The person asked for the sidebar and the plan does not show it.
    static bool sidebarSteppedAside(const WindowRoom& room, bool asked) { return asked && !room.showsSidebar; }
};
