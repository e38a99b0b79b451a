#pragma once
// The last step of making the areas layout, for MapAreasPlacement.cpp only: with regions, frames,
// cards, grid and ports placed, turns the system's edges into the layout's lines and bundles.
#include "QuillmarshCore/Map/MapAreasLayout.h"

namespace MapAreasRouting {

// `blocked` holds, per grid row, the x extents of the boxes placed in it, in box order.
void route(MapAreasLayout& layout, const MapSystem& system, const std::map<MapNodeKey, MapHub>& hubs,
           std::vector<std::vector<std::pair<double, double>>> blocked);

}
