/*
 * Decides whether to ask again for a run's live progress, from its status, whether it is visible
 * and the page already held.
 */
#include "PennoakCore/Runs/ProgressPolling.h"

namespace ProgressPolling {

bool shouldPoll(Pennoak::RunStatus status, bool visible) { return visible && Pennoak::isInFlight(status); }

// With no page held yet it still polls; a settled page stops polling even while the run is in
// flight.
bool shouldPoll(Pennoak::RunStatus status, const std::optional<Pennoak::RunProgress>& progress, bool visible) {
    if (!shouldPoll(status, visible)) return false;
    return !progress || !progress->isSettled();
}

}
