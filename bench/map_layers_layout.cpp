// How long the layers view of one map takes to lay out with every line routed, at growing sizes
// (arguments: the node counts), on a tidy map whose lines join near neighbours and on a tangled one
// whose lines also cross the whole map. The time per node should stay flat as the map grows.
#include "QuillmarshCore/Map/MapLayersLayout.h"
#include "ScaledMaps.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    auto measure = MapText::fixedWidth(0.6);
    std::printf("| Map | Nodes | Layers layout | Per node | Lines |\n|---|---|---|---|---|\n");
    for (auto [shape, name] : {std::pair{ScaledMaps::Shape::tidy, "tidy"}, std::pair{ScaledMaps::Shape::tangled, "tangled"}}) {
        for (int count : ScaledMaps::sizes(argc, argv)) {
            MapSystem system(ScaledMaps::make(count, shape, false));
            std::size_t lines = 0;
            double ms = ScaledMaps::timed(count, [&] { lines = MapLayersLayout(system, 0, {}, measure).edges.size(); });
            ScaledMaps::row(name, count, ms, std::to_string(lines));
        }
    }
}
