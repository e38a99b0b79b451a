#pragma once
// The process-wide parts of dispatch: a global queue for work that belongs to no object (the
// executable's signal sources), and the main loop the main thread parks in.
#include "Platform/Dispatch/SerialQueue.h"

namespace Dispatch {

// Made on first use and never destroyed, so exit() from any queue finds it still there.
SerialQueue& globalQueue();

// Parks the calling (main) thread for good; the process ends when some queue calls exit().
[[noreturn]] void main();

}
