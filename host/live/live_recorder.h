// Live panel: the flight recorder, the recent history and the replay of the
// running panel. Every call is made under the live panel's session lock.
//
// - Recording: the page's record button keeps rows in memory, at most
//   kMaxLiveRecordingRows (half an hour at 18 frames a second), for the
//   page to save as a file of the recording format; `serve --record FILE`
//   writes every frame to the file as it runs (host/recording). Both take
//   the variables as the frame reads them, at the live panel's clock.
// - History: the last kHistorySeconds of frames, for the page's plot of the
//   live session.
// - Replay: a recording (serve --replay FILE, or the one just recorded)
//   played through the gauges, one host frame per row (recording_player.h),
//   with play, pause, a speed and a position to move to. A move back plays
//   the rows from the start again on the same gauges; what the gauges keep
//   of their own (the G meter's memory needles, the chronograph) then
//   includes what they saw before the move.
#pragma once

#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "host/live/live_input.h"
#include "host/recording/recording_player.h"

namespace host {

constexpr std::size_t kMaxLiveRecordingRows = 32400;
constexpr double kHistorySeconds = 300;
// Points of one series the page gets at most; longer ones are thinned evenly.
constexpr std::size_t kMaxSeriesPoints = 20000;
constexpr double kMinReplaySpeed = 0.0625, kMaxReplaySpeed = 16;

class LiveRecorder {
public:
    using Json = nlohmann::ordered_json;

    // Writes every frame to `file` from now on (throws RecordingError).
    void record_to_file(const std::filesystem::path& file);
    // Loads a recording to replay, paused at its start; `name` is shown.
    void load_replay(std::shared_ptr<const FlightRecording> recording, const std::string& name);

    bool replaying() const { return player_.has_value(); }
    // Before a live host frame, `seconds` after the frame before: records
    // the state the frame reads.
    void before_frame(double seconds, const HostState& state);
    // A replay's frame: moves the position on by `seconds` times the speed
    // while playing, running `frame` after each row passed.
    void step_replay(double seconds, HostState& state, const std::function<void()>& frame);

    // The page's record and replay buttons; throws std::invalid_argument.
    Json act(const RecorderAction& action, HostState& variables, const std::function<void()>& frame);
    // The page's plot: chosen variables of the replayed recording or of the
    // history, in their units.
    Json series(const SeriesQuery& query) const;
    // The recorder's part of the panel state.
    Json state() const;

private:
    void seek(double time, HostState& state, const std::function<void()>& frame);

    double clock_ = 0;  // seconds of live frames so far
    std::unique_ptr<RecordingFileWriter> file_;
    std::optional<FlightRecording> recording_;  // the page's, while it records or after
    bool recording_on_ = false;
    double recording_start_ = 0;
    std::deque<double> history_times_;
    std::deque<std::vector<double>> history_rows_;
    std::optional<RecordingPlayer> player_;
    std::string replay_name_;
    bool replay_playing_ = false;
    double replay_speed_ = 1;
};

}  // namespace host
