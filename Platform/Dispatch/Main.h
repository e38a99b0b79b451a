#pragma once
// The process-wide parts of dispatch: a global queue for work that belongs to no object (the
// executable's signal sources), and the main loop the main thread parks in.
#include "Platform/Dispatch/SerialQueue.h"

#include <signal.h>

namespace Dispatch {

// Made on first use and never destroyed, so exit() from any queue finds it still there.
SerialQueue& globalQueue();

// The signal mask of the threads we start to run blocks or jobs (queue threads, worker threads):
// they take no asynchronous signal, so a process-directed signal stays pending until a signal
// source's signalfd reads it, instead of being handled (or ignored) on one of them.
sigset_t threadSignalMask();

// Parks the calling (main) thread for good; the process ends when some queue calls exit().
[[noreturn]] void main();

}
