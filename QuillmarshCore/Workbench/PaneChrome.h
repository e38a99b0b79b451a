#pragma once
// What is drawn around one terminal pane (dimming, frame, top rule, needs-you marks), decided
// from four facts about it, and the constants of the frame shown while its agent waits.
#include <cstdint>

struct PaneChrome {
    enum class Frame { none, keyboard, waiting };

    static constexpr std::uint32_t waitingOnDark = 0xEAB308;   // 24-bit RGB
    static constexpr std::uint32_t waitingOnLight = 0xA16207;  // 24-bit RGB
    static constexpr double waitingWidth = 1.5;                // points
    static constexpr double waitingSettled = 0.85;             // opacity once it has arrived
    static constexpr double arrival = 0.6;                     // seconds

    bool dimmed = false;
    Frame frame = Frame::none;
    bool topRule = false;
    bool needsYouWord = false;   // in the pane's title
    bool needsYouStrip = false;  // on a pane without a title

    // `waiting`: its agent waits on the person; `selected`: the focused pane; `titled`: it shows
    // its title bar; `maximised`: shown maximised.
    static PaneChrome make(bool waiting, bool selected, bool titled, bool maximised);

    // Full opacity only while the frame is still arriving and motion is not reduced.
    static double waitingOpacity(bool arrived, bool reduceMotion) {
        return arrived || reduceMotion ? waitingSettled : 1.0;
    }

    bool operator==(const PaneChrome&) const = default;
};
