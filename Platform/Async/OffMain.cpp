/*
 * Starts a detached thread that runs the given work to its end.
 */
#include "Platform/Async/OffMain.h"

#include <thread>

namespace Async::Detail {

void runDetached(std::function<void()> work) { std::thread(std::move(work)).detach(); }

}
