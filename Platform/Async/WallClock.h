#pragma once
// The calendar time a model stamps on what it keeps (when a list was loaded, when a log was
// filed), injected so that tests fix it. Not for measuring waits: a wall clock jumps when the
// system's time is set.
#include "Platform/Iso8601.h"

#include <functional>

namespace Async {

using WallClock = std::function<Date()>;

// The system's clock; what a model uses when it is given none.
inline WallClock systemWallClock() {
    return [] { return Iso8601::now(); };
}

}
