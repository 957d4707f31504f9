/*
 * Plays a shared recording into a HostState in row order: advance_to() moves a row cursor forward,
 * applying each row with the caller's frame after it, and rewind() resets the cursor.
 */
#include "host/recording/recording_player.h"

#include <algorithm>

namespace host {

RecordingPlayer::RecordingPlayer(std::shared_ptr<const FlightRecording> recording)
    : recording_(std::move(recording)), time_(recording_->first_time()) {
    if (recording_->empty()) throw RecordingError("the recording has no rows to play");
}

bool RecordingPlayer::advance_to(double time, HostState& state, const std::function<void()>& frame) {
    time = std::clamp(time, recording_->first_time(), recording_->last_time());
    // Only a time before the last passed row is refused; a time between it and the next row just
    // moves time_.
    if (next_row_ > 0 && time < recording_->time(next_row_ - 1)) return false;
    while (next_row_ < recording_->rows() && recording_->time(next_row_) <= time) {
        recording_->apply(next_row_++, state);
        if (frame) frame();
    }
    time_ = time;
    return true;
}

void RecordingPlayer::rewind() {
    next_row_ = 0;
    time_ = recording_->first_time();
}

}  // namespace host
