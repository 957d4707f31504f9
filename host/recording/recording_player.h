// Recording: a recording played into the host variables, one host frame per
// recorded row.
//
// Gauges keep state of their own (the G meter's memory needles, the
// chronograph), so a row skipped or run twice could change what they show.
// The player therefore defines the picture at a time as the panel after the
// gauges have run one frame on every row up to it, in order: advance_to()
// writes each row it passes into the state and runs the caller's frame after
// it, however far it goes at once, so playing through, jumping ahead and
// playing at any speed show the same picture for the same time. Going back
// needs the gauges started afresh: advance_to() refuses it, the caller
// reloads its panel and rewinds.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "host/model/host_state.h"
#include "host/recording/flight_recording.h"

namespace host {

class RecordingPlayer {
public:
    explicit RecordingPlayer(std::shared_ptr<const FlightRecording> recording);

    const FlightRecording& recording() const { return *recording_; }
    std::shared_ptr<const FlightRecording> shared() const { return recording_; }
    // The time played to, in the recording's own times.
    double time() const { return time_; }
    // Rows passed so far (0: none).
    std::size_t rows_passed() const { return next_row_; }
    bool at_end() const { return next_row_ >= recording_->rows(); }

    // Moves to `time` (clamped to the recording's first and last times):
    // writes every row up to it into `state`, calling `frame` after each.
    // Returns false, doing nothing, for a time before the last row passed.
    bool advance_to(double time, HostState& state, const std::function<void()>& frame);
    // Back before the first row.
    void rewind();

private:
    std::shared_ptr<const FlightRecording> recording_;
    std::size_t next_row_ = 0;
    double time_ = 0;
};

}  // namespace host
