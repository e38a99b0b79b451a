#include "QuillmarshCore/Map/MapInspectorPlayback.h"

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
    if (playing_) {
        pause();
    } else {
        play();
    }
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

void MapFlowPlayback::advance(double elapsed) {
    if (!playing_ || stepCount < 1) return;
    double budget = speed * elapsed;
    // Each phase takes what it needs; a budget used up exactly ends the call before the next phase
    // starts, so a rest completed to the last bit leaves the playback finished but still playing.
    while (budget > 0) {
        if (progress_ < 1) {
            double needed = (1 - progress_) * travelTime;
            if (budget < needed) {
                progress_ += budget / travelTime;
                return;
            }
            budget -= needed;
            progress_ = 1;
            if (!(budget > 0)) return;
        }
        if (dwell_ < dwellTime) {
            double rest = dwellTime - dwell_;
            if (budget < rest) {
                dwell_ += budget;
                return;
            }
            budget -= rest;
            dwell_ = dwellTime;
            if (!(budget > 0)) return;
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
