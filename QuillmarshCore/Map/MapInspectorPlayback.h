#pragma once
// Playing a flow step by step on the map view. Each step travels (`progress` from 0 to 1) and then
// rests at its end; with `travels` off a step starts travelled and only rests. The caller moves the
// playback with the seconds elapsed since its last call, so it keeps no clock of its own; the
// arithmetic is plain doubles in a fixed order, so the same calls always give the same state.
#include <string>

class MapFlowPlayback {
public:
    static constexpr double travelTime = 1.1;  // seconds of one step's travel at speed 1
    static constexpr double dwellTime = 0.9;   // seconds of rest at the end of each step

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
    bool reached(int step) const { return step < step_ || (step == step_ && progress_ >= 1); }

    // Rewinds first when at the end; plays only a flow with steps.
    void play();
    void pause() { playing_ = false; }
    void toggle();
    // Back to the first step; playing or not as before.
    void restart();
    // Completes the current travel, else shows the next step travelled; pauses.
    void forward();
    // Shows the previous step (or the first) travelled, at the start of its rest; pauses.
    void back();
    // Moves by `elapsed` seconds times `speed`, across as many steps as that covers.
    void advance(double elapsed);

    bool operator==(const MapFlowPlayback&) const = default;

private:
    void rewind();
    int step_ = 0;
    double progress_ = 0;
    bool playing_ = false;
    double dwell_ = 0;
};
