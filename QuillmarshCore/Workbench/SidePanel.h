#pragma once
// The side panel each centre view keeps: whether it is open and how wide it is. `SidePanels` keeps
// them by the centre's raw word inside the workbench document, with a standard panel for every
// centre that has none stored.
#include "Platform/JsonFwd.h"
#include "QuillmarshCore/Workbench/TarnCentre.h"

#include <map>
#include <string>

class SidePanel {
public:
    static constexpr double minimumWidth = 300;
    static constexpr double maximumWidth = 640;
    static constexpr double defaultWidth = 360;

    SidePanel(bool open = true, double width = defaultWidth) : open(open), width_(clamped(width)) {}

    bool open;
    double width() const { return width_; }
    void setWidth(double width) { width_ = clamped(width); }

    // Held between 300 and 640; a width that is not a finite number is 360.
    static double clamped(double width);

    // The width to store after dragging the panel's edge by `by` (positive narrows) from the width
    // it was drawn at; drags under 2 points change nothing, and a widening never stores less.
    double resized(double by, double drawn) const;
    // The width to draw in a window `total` wide with `beside` taken: never above the stored
    // width, never below 300.
    double drawnWidth(double total, double beside) const;

    bool operator==(const SidePanel&) const = default;

    // Fails only on a non-object; "open" that does not read is true, "width" 360.
    static SidePanel fromJson(const Json::Value& value);
    Json::Value toJson() const;

private:
    double width_;
};

struct SidePanels {
    // By the raw word of a centre; an entry under a word that names no centre is kept and written
    // back, but no centre reads it.
    std::map<std::string, SidePanel> byCentre;

    static SidePanels from(const std::map<TarnCentre, SidePanel>& panels);

    // The stored panel of `centre`, else its standard one.
    SidePanel operator[](TarnCentre centre) const;
    // Stores `panel` for `centre`, even when it equals the standard one.
    void set(TarnCentre centre, SidePanel panel);

    // code: open, 320; lab: closed, 360; every other centre: open, 360.
    static SidePanel standard(TarnCentre centre);
    // For a document that kept one flag: true stores nothing; false stores terminals, board, pull
    // requests and tollgrave closed at 360.
    static SidePanels legacy(bool showsPanel);

    bool operator==(const SidePanels&) const = default;

    // Never fails: a value that is not an object is empty, an entry that is not an object is dropped.
    static SidePanels fromJson(const Json::Value& value);
    Json::Value toJson() const;
};
