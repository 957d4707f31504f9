// Recording: a flight as a table of the host variables over time, and its
// one file format.
//
// The file is CSV that a spreadsheet opens: a header line naming each column
// and its unit, then one line per recorded host frame.
//
//     time [s],airspeed [kt],altitude [ft],vertical_speed [ft/min],...,ball,...
//     0,0,500,0,...
//
// The first column is the time in seconds since the recording began, rising
// from line to line. Every other column is a variable of the vocabulary
// (framework/host_variables.h) by its name, with the unit its values are in
// between brackets: the variable's first display unit by its typed suffix
// ("kt", "ft/min", "right", "C"), or none for a plain number. A reader also
// takes a column in the variable's other unit ("airspeed [km/h]"). The writer
// records every variable of the vocabulary, whatever set it (the demo flight,
// the aircraft model, a flight model, a viewer).
//
// Written values give back the host's numbers exactly: a value is written
// in the fewest digits that do, and the reader converts it to the host's
// unit in extended precision, the way the writer checked it. (In a unit with
// an offset, host values within 1e-12 of zero, such as -0 °R, read back as
// the nearest value that unit can say.)
//
// JSBSim's own CSV output (a header of property names, `Time` first) is read
// too: the properties of jsbsim_columns.h become the variables they stand
// for, converted to the host's units; the other columns are listed as
// ignored.
//
// Every file is untrusted input. Reading refuses, with the line and column:
// more than kMaxRecordingBytes, lines longer than kMaxRecordingLineBytes,
// more than kMaxRecordingColumns columns or kMaxRecordingRows rows, a row
// with too few or too many fields, a number that is not one (NaN and
// infinities included), a value beyond ±kMaxRecordingValue in the host's
// unit, a time that does not rise, unknown or repeated columns of our own
// format. Errors throw RecordingError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "framework/host_variables.h"
#include "host/model/host_state.h"

namespace host {

constexpr std::uintmax_t kMaxRecordingBytes = 64ull * 1024 * 1024;
constexpr std::size_t kMaxRecordingLineBytes = 64 * 1024;
constexpr std::size_t kMaxRecordingColumns = 1024;
// Over three hours at 18 frames a second; 55 minutes at 60.
constexpr std::size_t kMaxRecordingRows = 200000;
// As the live page's variables: a gauge turns values into 32-bit integers.
constexpr double kMaxRecordingValue = 1e9;
// Times are seconds from 0 to this (eleven days).
constexpr double kMaxRecordingSeconds = 1e6;

class RecordingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One column of a recording: a variable, and the unit the file shows it in
// (null: the host's own unit, for a plain number).
struct RecordingColumn {
    const HostVariable* variable = nullptr;
    const DisplayUnit* unit = nullptr;
};

// The header text of a column ("airspeed [kt]", "ball").
std::string column_header(const RecordingColumn& column);
// The columns the writer records: every variable of the vocabulary, in its
// first unit.
std::vector<RecordingColumn> recorded_columns();

// A value's text in `unit` that reads back as `host` exactly, and the
// reading; both are the file's one rule for numbers.
std::string value_text(double host, const DisplayUnit* unit);
double host_value(long double shown, const DisplayUnit* unit);

// A recording in memory: rows of host values, one per recorded frame.
class FlightRecording {
public:
    explicit FlightRecording(std::vector<RecordingColumn> columns);

    const std::vector<RecordingColumn>& columns() const { return columns_; }
    std::size_t rows() const { return times_.size(); }
    bool empty() const { return times_.empty(); }
    double time(std::size_t row) const { return times_[row]; }
    double value(std::size_t row, std::size_t column) const { return values_[row * columns_.size() + column]; }
    double first_time() const { return times_.empty() ? 0 : times_.front(); }
    double last_time() const { return times_.empty() ? 0 : times_.back(); }
    // The column of a variable, or none.
    std::optional<std::size_t> column_of(uint32_t token) const;

    // Appends a row (values in the host's units, one per column). Throws
    // RecordingError for a time that does not rise or past kMaxRecordingRows.
    void add_row(double time, const double* values);
    // Appends the state's value of every column's variable.
    void add_row(double time, const HostState& state);
    // The last row at or before `time` (the first row before it starts).
    std::size_t row_at(double time) const;
    // Writes one row's values into the state.
    void apply(std::size_t row, HostState& state) const;

    // Where the rows came from: "panelhost" or "jsbsim"; the columns a
    // JSBSim file had that map to no variable.
    std::string source = "panelhost";
    std::vector<std::string> ignored_columns;

private:
    std::vector<RecordingColumn> columns_;
    std::vector<double> times_;
    std::vector<double> values_;  // row after row
};

// The file's header line and one row's line (each ending in "\n").
std::string recording_header_line(const std::vector<RecordingColumn>& columns);
std::string recording_row_line(const FlightRecording& recording, std::size_t row);
// The whole file's text.
std::string recording_csv(const FlightRecording& recording);

// Reads a recording (ours or JSBSim's) from text, or from a file (whose
// name then starts every message). Throws RecordingError.
FlightRecording read_recording(std::string_view text, const std::string& name = "recording");
FlightRecording read_recording_file(const std::filesystem::path& file);

// Writes rows to a file as they come, the header first, so that a long
// session is not held in memory: what the command line's --record uses.
class RecordingFileWriter {
public:
    // Opens `file` for writing (throws RecordingError when it cannot).
    explicit RecordingFileWriter(const std::filesystem::path& file);
    ~RecordingFileWriter();
    RecordingFileWriter(const RecordingFileWriter&) = delete;
    RecordingFileWriter& operator=(const RecordingFileWriter&) = delete;

    // Records the state at `time` (seconds, rising). Past kMaxRecordingRows
    // the rows are not written and full() says so.
    void write(double time, const HostState& state);
    bool full() const { return rows_ >= kMaxRecordingRows; }
    std::size_t rows() const { return rows_; }
    const std::filesystem::path& file() const { return file_; }
    // Flushes and closes; throws RecordingError when the file could not be
    // written whole.
    void close();

private:
    std::filesystem::path file_;
    std::unique_ptr<std::ofstream> out_;
    std::vector<RecordingColumn> columns_;
    std::size_t rows_ = 0;
    double last_time_ = -1;
};

}  // namespace host
