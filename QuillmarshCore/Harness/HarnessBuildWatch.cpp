/*
 * Decides from each reported poll whether the owner should read the harness back.
 */
#include "QuillmarshCore/Harness/HarnessBuildWatch.h"

bool HarnessBuildWatch::tick(bool agentEnded, bool idle, bool shown) {
    if (phase_ != Phase::running) return false;
    if (agentEnded) {
        phase_ = Phase::finalRead;
        return true;
    }
    if (!idle) {
        idleRead_ = false;
        return shown;
    }
    // While idle, reads only once per idle spell; a busy poll clears `idleRead_` and so rearms it.
    if (!shown || idleRead_) return false;
    idleRead_ = true;
    return true;
}

bool HarnessBuildWatch::read(bool nonEmpty) {
    if (phase_ == Phase::finalRead) phase_ = Phase::done;
    if (!nonEmpty || landed_) return false;
    landed_ = true;
    return true;
}
