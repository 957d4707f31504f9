/*
 * Keeps the live session's flight recording and replay. Before each frame, the host's variables go
 * to an optional file, to the page's recording while it is on, and to a rolling history of the
 * last kHistorySeconds. A loaded recording is replayed by a player that writes its rows into the
 * host state, moving on by the frame's seconds times the speed while it plays. The page's actions
 * come through act, which answers with the recorder's state. For the page's plots, series samples
 * either the history or the replayed recording.
 */
#include "host/live/live_recorder.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace host {
namespace {

// A column's value as the page shows it: in the column's unit.
double shown_value(const RecordingColumn& column, double host) {
    return column.unit ? from_host_value(*column.unit, host) : host;
}

// An empty string when the column has no unit or its unit has no symbol, so the page's unit is
// always a string.
const char* unit_name(const RecordingColumn& column) {
    return column.unit && column.unit->symbol ? column.unit->symbol : "";
}

}  // namespace

void LiveRecorder::record_to_file(const std::filesystem::path& file) {
    file_ = std::make_unique<RecordingFileWriter>(file);
}

// A new replay takes the place of any earlier one and starts paused at normal speed.
void LiveRecorder::load_replay(std::shared_ptr<const FlightRecording> recording, const std::string& name) {
    player_.emplace(std::move(recording));
    replay_name_ = name;
    replay_playing_ = false;
    replay_speed_ = 1;
}

void LiveRecorder::before_frame(double seconds, const HostState& state) {
    // clock_ is the sum of the frames' steps, so recording and history times keep to the flight's
    // time rather than the wall clock.
    clock_ += seconds;
    if (file_) file_->write(clock_, state);
    const std::vector<RecordingColumn> columns = recorded_columns();
    std::vector<double> row(columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i) row[i] = state.variable(columns[i].variable->token);
    if (recording_on_ && recording_) {
        // On reaching kMaxLiveRecordingRows, recording turns itself off rather than dropping rows,
        // and state reports it as full. Row times count from the moment Record was pressed.
        if (recording_->rows() >= kMaxLiveRecordingRows) recording_on_ = false;
        else recording_->add_row(clock_ - recording_start_, row.data());
    }
    history_times_.push_back(clock_);
    history_rows_.push_back(std::move(row));
    // Times and rows are popped together so the two deques stay index for index, which series
    // relies on.
    while (!history_times_.empty() && history_times_.front() < clock_ - kHistorySeconds) {
        history_times_.pop_front();
        history_rows_.pop_front();
    }
}

void LiveRecorder::step_replay(double seconds, HostState& state, const std::function<void()>& frame) {
    if (!player_) return;
    // Before any row has passed, the player is advanced to its own time, so a freshly loaded,
    // paused replay already shows its first values.
    if (player_->rows_passed() == 0) player_->advance_to(player_->time(), state, frame);
    if (!replay_playing_) return;
    // For example, a 1/18 s step at speed 2 moves the replay about 0.11 s through the recording.
    player_->advance_to(player_->time() + seconds * replay_speed_, state, frame);
    // Reaching the end pauses the replay, so a later Play starts again from the first time.
    if (player_->at_end()) replay_playing_ = false;
}

void LiveRecorder::seek(double time, HostState& state, const std::function<void()>& frame) {
    // When advance_to cannot reach the time from where the player stands, the player is rewound
    // and played from the start up to that time.
    if (!player_->advance_to(time, state, frame)) {
        player_->rewind();
        player_->advance_to(time, state, frame);
    }
}

LiveRecorder::Json LiveRecorder::act(const RecorderAction& action, HostState& variables,
                                     const std::function<void()>& frame) {
    using Kind = RecorderAction::Kind;
    // An action that works on a replay is refused when none is loaded, before the switch touches
    // player_.
    const bool needs_replay = action.kind == Kind::Play || action.kind == Kind::Pause || action.kind == Kind::Seek ||
                              action.kind == Kind::Speed || action.kind == Kind::Leave;
    if (needs_replay && !player_) throw std::invalid_argument("no recording is loaded to replay");
    switch (action.kind) {
    case Kind::Record:
        // Record starts a fresh recording over the current columns, dropping any earlier one.
        recording_.emplace(recorded_columns());
        recording_start_ = clock_;
        recording_on_ = true;
        break;
    case Kind::Stop:
        recording_on_ = false;
        break;
    case Kind::Save:
        if (!recording_ || recording_->empty()) throw std::invalid_argument("nothing has been recorded");
        return {{"csv", recording_csv(*recording_)}, {"rows", recording_->rows()}};
    case Kind::ReplayRecorded:
        if (!recording_ || recording_->empty()) throw std::invalid_argument("nothing has been recorded");
        recording_on_ = false;
        // The replay gets its own copy, so recording again later leaves it unchanged.
        load_replay(std::make_shared<const FlightRecording>(*recording_), "the page's recording");
        break;
    case Kind::Play:
        if (player_->at_end()) seek(player_->recording().first_time(), variables, frame);
        replay_playing_ = true;
        break;
    case Kind::Pause:
        replay_playing_ = false;
        break;
    case Kind::Seek:
        if (!std::isfinite(action.value)) throw std::invalid_argument("the time to move to must be finite");
        seek(action.value, variables, frame);
        break;
    case Kind::Speed:
        // Written as a negated range test, this also refuses NaN.
        if (!(action.value >= kMinReplaySpeed && action.value <= kMaxReplaySpeed))
            throw std::invalid_argument("the replay's speed lies within 0.0625 .. 16");
        replay_speed_ = action.value;
        break;
    case Kind::Leave:
        player_.reset();
        replay_playing_ = false;
        break;
    }
    return state();
}

LiveRecorder::Json LiveRecorder::series(const SeriesQuery& query) const {
    if (query.names.size() > kMaxSeriesNames)
        throw std::invalid_argument("a plot shows at most " + std::to_string(kMaxSeriesNames) + " variables");
    // A live query reads the history; any other reads the loaded replay's recording.
    const FlightRecording* recording = query.live ? nullptr : player_ ? &player_->recording() : nullptr;
    if (!query.live && !recording) throw std::invalid_argument("no recording is loaded to plot");
    const std::vector<RecordingColumn> live_columns = recorded_columns();
    const std::vector<RecordingColumn>& columns = recording ? recording->columns() : live_columns;
    const std::size_t rows = recording ? recording->rows() : history_times_.size();
    // Rows are ceiling-divided by kMaxSeriesPoints to keep the points within the limit. With a
    // limit of 1000, 2500 rows give a step of 3 and 834 points. Zero rows give a step of 1 and
    // empty arrays.
    const std::size_t step = std::max<std::size_t>(1, (rows + kMaxSeriesPoints - 1) / kMaxSeriesPoints);
    Json times = Json::array();
    for (std::size_t row = 0; row < rows; row += step)
        times.push_back(recording ? recording->time(row) : history_times_[row]);
    Json list = Json::array();
    for (const std::string& name : query.names) {
        std::optional<std::size_t> found;
        for (std::size_t i = 0; i < columns.size() && !found; ++i)
            if (name == columns[i].variable->name) found = i;
        if (!found) throw std::invalid_argument("the " + std::string(query.live ? "live session" : "recording") +
                                                " has no variable \"" + name.substr(0, 40) + "\"");
        const RecordingColumn& column = columns[*found];
        Json values = Json::array();
        for (std::size_t row = 0; row < rows; row += step)
            values.push_back(shown_value(column, recording ? recording->value(row, *found) : history_rows_[row][*found]));
        list.push_back({{"name", column.variable->name}, {"label", column.variable->label},
                        {"unit", unit_name(column)}, {"values", std::move(values)}});
    }
    Json names = Json::array();
    // Every column's name is returned, so the page can offer the other variables to plot.
    for (const RecordingColumn& column : columns) names.push_back(column.variable->name);
    return {{"live", query.live}, {"time", std::move(times)}, {"series", std::move(list)}, {"variables", names}};
}

LiveRecorder::Json LiveRecorder::state() const {
    // "seconds" is the last row's time since Record, and 0 while nothing is recorded.
    Json recording = {{"on", recording_on_},
                      {"rows", recording_ ? recording_->rows() : 0},
                      {"seconds", recording_ && !recording_->empty() ? recording_->last_time() : 0.0},
                      {"full", recording_ && recording_->rows() >= kMaxLiveRecordingRows},
                      {"file", file_ ? Json(file_->file().string()) : Json(nullptr)},
                      {"file_rows", file_ ? file_->rows() : 0}};
    Json replay = nullptr;
    if (player_) {
        const FlightRecording& played = player_->recording();
        replay = {{"name", replay_name_}, {"source", played.source}, {"playing", replay_playing_},
                  {"time", player_->time()}, {"start", played.first_time()}, {"end", played.last_time()},
                  {"speed", replay_speed_}, {"rows", played.rows()}, {"row", player_->rows_passed()}};
    }
    return {{"recording", recording}, {"replay", replay}};
}

}  // namespace host
