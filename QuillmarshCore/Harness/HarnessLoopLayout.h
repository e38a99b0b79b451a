#pragma once
// The geometry of the harness loop: the board's default stages as a ring of nodes round a core
// disc, the custom stages as satellites outside the ring tethered to the stages they attach to,
// and a label beside every node. Lengths are points, angles radians; y grows downwards, so −π/2
// is straight up and angles grow clockwise. The desktop application draws it, animates between
// two layouts with `between` and asks `hit` what lies under the pointer. Label sizes come from the
// caller's measure, or from a fixed estimate.
#include "Platform/Geometry.h"
#include "QuillmarshCore/Harness/BoardHarness.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct HarnessLoopLayout {
    enum class Align { leading, trailing, centre };

    struct Node {
        std::string key{};
        Geometry::Point centre{};
        double radius = 0;
        double angle = 0;
        bool isSatellite = false;
        Geometry::Rect label{};
        Align align = Align::leading;

        // The dot with a margin, and the label.
        Geometry::Rect hitBox() const;
        bool operator==(const Node&) const = default;
    };
    struct Tether {
        std::string satellite{};
        std::string host{};
        Geometry::Point from{};
        Geometry::Point to{};
        bool operator==(const Tether&) const = default;
    };
    // A label's size for a stage key and the compact flag.
    using Measure = std::function<Geometry::Size(std::string_view key, bool compact)>;

    Geometry::Rect bounds{};
    bool compact = false;
    Geometry::Point centre{};
    double radius = 0;
    double coreRadius = 0;
    std::vector<Node> nodes{};  // ring nodes in ring order, then satellites
    std::vector<Tether> tethers{};

    HarnessLoopLayout() = default;
    HarnessLoopLayout(const BoardHarness& harness, Geometry::Rect bounds, bool compact,
                      const Measure& measure = nullptr);

    // A label showing `name` over a line of `counts`.
    static Geometry::Size estimate(std::string_view name, std::string_view counts);
    const Node* node(std::string_view key) const;
    // A point on the ring, one turn per unit, starting straight up.
    Geometry::Point point(double phase) const;
    // The node under `point` (satellites before ring nodes), else "@core" within the core's reach.
    std::optional<std::string> hit(Geometry::Point point) const;
    // Part way from `a` to `b`: the structure of the nearer one, positions interpolated.
    static HarnessLoopLayout between(const HarnessLoopLayout& a, const HarnessLoopLayout& b, double t);

    bool operator==(const HarnessLoopLayout&) const = default;
};
