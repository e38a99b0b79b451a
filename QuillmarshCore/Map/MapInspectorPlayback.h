#pragma once
// Playing a flow step by step on the map view. Each step travels (`progress` from 0 to 1 in
// `travelTime` seconds at speed 1) and then rests for `dwellTime`; without `travels` a step starts
// travelled and only rests. The caller owns the clock: it hands `advance` the seconds elapsed since
// its last call. A plain value; the current step, progress and whether it plays change only through
// the controls.
#include <string>

class MapFlowPlayback {
public:
    static constexpr double travelTime = 1.1;
    static constexpr double dwellTime = 0.9;

    int map = 0;
    std::string flowID;
    int stepCount = 0;
    double speed = 1.0;  // multiplies the elapsed time
    bool travels = true;

    MapFlowPlayback(int map, std::string flowID, int stepCount, bool travels);

    int step() const { return step_; }
    double progress() const { return progress_; }
    bool playing() const { return playing_; }

    bool atEnd() const { return step_ == stepCount - 1 && progress_ >= 1; }
    bool isFinished() const { return atEnd() && dwell_ >= dwellTime; }
    // The step is behind the current one, or is the current one travelled.
    bool reached(int index) const { return index < step_ || (index == step_ && progress_ >= 1); }

    // Starts again from the first step when at the end; a flow without steps never plays.
    void play();
    void pause() { playing_ = false; }
    void toggle();
    void restart();  // to the first step, playing or not as before
    // Pause, then finish the current step's travel, or else show the next step travelled.
    void forward();
    // Pause, then show the previous step (or the first) travelled.
    void back();
    // Moves on by `seconds` × `speed`, across as many steps as that covers. Stops playing at the
    // end of the last step's rest only on a call with time left over, so a call that ends the rest
    // exactly leaves the playback finished and still playing.
    void advance(double seconds);

    bool operator==(const MapFlowPlayback&) const = default;

private:
    int step_ = 0;
    double progress_ = 0;
    bool playing_ = false;
    double dwell_ = 0;  // seconds rested at the end of the current step

    void rewind();
};
