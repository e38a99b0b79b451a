#pragma once
// Following the pane in which an agent builds a board's harness: poll by poll, whether to read the
// harness back now, and when what the agent writes has first landed. The owner polls (every
// `HarnessAgent::pollInterval`), reports what it sees, reads when told and reports what the read
// found; the watch reads no clock. Phases: running → finalRead (the agent ended; one last read)
// → done (after that read, whatever it found).
#include <string>

struct HarnessBuildWatch {
    enum class Phase { running, finalRead, done };

    explicit HarnessBuildWatch(std::string pane) : pane(std::move(pane)) {}

    std::string pane;  // the pane's id (a UUID text), which the owner may change

    Phase phase() const { return phase_; }
    bool landed() const { return landed_; }
    bool idleRead() const { return idleRead_; }
    bool isDone() const { return phase_ == Phase::done; }

    // Whether to read the harness now: on every poll while the agent works and the harness is
    // shown, once per idle spell while shown, and once when the agent has ended.
    bool tick(bool agentEnded, bool idle, bool shown);
    // After a read the watch asked for; true for the first read that holds anything.
    bool read(bool nonEmpty);

    bool operator==(const HarnessBuildWatch&) const = default;

private:
    Phase phase_ = Phase::running;
    bool landed_ = false;
    bool idleRead_ = false;
};
