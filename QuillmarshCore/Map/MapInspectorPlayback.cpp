#include "QuillmarshCore/Map/MapInspectorPlayback.h"

#include <utility>

MapFlowPlayback::MapFlowPlayback(int map, std::string flowID, int stepCount, bool travels)
    : map(map), flowID(std::move(flowID)), stepCount(stepCount), travels(travels), progress_(travels ? 0 : 1) {}

void MapFlowPlayback::rewind() {
    step_ = 0;
    progress_ = travels ? 0 : 1;
    dwell_ = 0;
}

void MapFlowPlayback::play() {
    if (atEnd()) rewind();
    playing_ = stepCount > 0;
}

void MapFlowPlayback::toggle() {
    if (playing_)
        pause();
    else
        play();
}

void MapFlowPlayback::restart() { rewind(); }

void MapFlowPlayback::forward() {
    playing_ = false;
    if (progress_ < 1) {
        progress_ = 1;
    } else if (step_ < stepCount - 1) {
        ++step_;
        progress_ = 1;
    }
    dwell_ = 0;
}

void MapFlowPlayback::back() {
    playing_ = false;
    if (step_ > 0) --step_;
    progress_ = 1;
    dwell_ = 0;
}

// The arithmetic is kept in this order on purpose: at speed 1, 2.0 seconds minus the 1.1 of travel
// leaves slightly less than 0.9 in doubles, so 2.0 s falls just short of a whole step, and every
// caller sees the same figures.
void MapFlowPlayback::advance(double seconds) {
    if (!playing_ || stepCount < 1) return;
    double budget = speed * seconds;
    while (budget > 0) {
        if (progress_ < 1) {
            double needed = (1 - progress_) * travelTime;
            if (budget < needed) {
                progress_ += budget / travelTime;
                return;
            }
            budget -= needed;
            progress_ = 1;
            if (budget <= 0) return;
        }
        if (dwell_ < dwellTime) {
            double left = dwellTime - dwell_;
            if (budget < left) {
                dwell_ += budget;
                return;
            }
            budget -= left;
            dwell_ = dwellTime;
            if (budget <= 0) return;
        }
        if (step_ >= stepCount - 1) {
            playing_ = false;
            return;
        }
        ++step_;
        progress_ = travels ? 0 : 1;
        dwell_ = 0;
    }
}
