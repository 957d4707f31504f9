/*
 * Reads flight recordings from CSV text and writes them back. read_recording bounds the text,
 * splits the header and sends it to read_ours for the host's own "time [s]" header or to
 * read_jsbsim for JSBSim's "Time" header. Each of these builds the recording's columns and a
 * ReadColumn per column, then hands off to read_rows, which parses every line, checks that times
 * rise and turns each field into a host value. On the way out, column_header and value_text write
 * text that reads back to the same columns and the same bits. RecordingFileWriter writes its
 * header when built, streams rows from a HostState as they come, and reports a failed write only
 * through close().
 */
#include "host/recording/flight_recording.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "framework/host_variables.h"
#include "host/bounds/input_files.h"
#include "host/model/inclinometer.h"
#include "host/recording/jsbsim_columns.h"

namespace host {
namespace {

// Only the end drops '\r', so a CRLF line ending goes away here while a '\r' at the front stays.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// A field as a spreadsheet may have saved it: in double quotes.
std::string_view unquoted(std::string_view field) {
    // Trimming first lets quotes surrounded by blanks still be found; the text inside the quotes
    // is not trimmed again, and a lone '"' is kept as it is.
    field = trim(field);
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"') field = field.substr(1, field.size() - 2);
    return field;
}

// A text for a message: at most 40 bytes of it, printable ASCII.
std::string shown(std::string_view text) {
    std::string out;
    // For example, a 50-byte field becomes its first 40 bytes with any control or non-ASCII byte
    // as '?', followed by "...".
    for (const char c : text.substr(0, 40)) out += (c >= 0x20 && c < 0x7f) ? c : '?';
    if (text.size() > 40) out += "...";
    return out;
}

template <typename Number>
std::string shortest(Number value) {
    // std::to_chars with no precision gives the shortest text that std::from_chars reads back to
    // the same value.
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// A field's number, or none when it is not one (or not finite).
std::optional<long double> parse_number(std::string_view field) {
    field = unquoted(field);
    // std::from_chars takes no leading '+', so "+5" is stripped to "5" here.
    if (!field.empty() && field.front() == '+') field.remove_prefix(1);
    long double value = 0;
    const auto result = std::from_chars(field.data(), field.data() + field.size(), value);
    // The whole field must be the number: "12abc" gives none, and "inf" or "nan" parse but are
    // refused as not finite.
    if (field.empty() || result.ec != std::errc() || result.ptr != field.data() + field.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// == alone takes 0 and -0 as equal; the sign bit tells them apart, and a NaN never matches
// anything.
bool same_bits(double a, double b) { return a == b && std::signbit(a) == std::signbit(b); }

// Splits a line at its commas (fields quoted by a spreadsheet hold none).
std::vector<std::string_view> split_fields(std::string_view line) {
    // An empty line still gives one empty field. Splitting stops at kMaxRecordingColumns + 1
    // fields, leaving the rest of a very long line unsplit, just enough for the caller to see too
    // many.
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t comma = line.find(',');
        fields.push_back(line.substr(0, comma));
        if (comma == std::string_view::npos) break;
        if (fields.size() > kMaxRecordingColumns) break;  // the caller refuses it
        line.remove_prefix(comma + 1);
    }
    return fields;
}

// Reads a text line by line within the limits, counting lines from 1.
class LineReader {
public:
    // Both the text and `name` are held by reference, so both must outlive the reader; a leading
    // UTF-8 byte order mark is dropped.
    LineReader(std::string_view text, const std::string& name) : text_(text), name_(name) {
        if (text_.starts_with("\xEF\xBB\xBF")) text_.remove_prefix(3);  // a spreadsheet's byte order mark
    }
    bool next(std::string_view& line) {
        while (!text_.empty()) {
            // Every line is counted, blank ones too, so a message names the line's real number in
            // the file.
            const std::size_t end = text_.find('\n');
            line = text_.substr(0, end);
            text_.remove_prefix(end == std::string_view::npos ? text_.size() : end + 1);
            ++number_;
            // Length is checked before the blank test, so even an overlong blank line fails.
            if (line.size() > kMaxRecordingLineBytes)
                fail("is longer than " + std::to_string(kMaxRecordingLineBytes) + " bytes");
            if (!trim(line).empty()) return true;  // blank lines (a last newline) are skipped
        }
        return false;
    }
    // Messages read "name:line: what", with the line last returned by next().
    [[noreturn]] void fail(const std::string& what) const {
        throw RecordingError(name_ + ":" + std::to_string(number_) + ": " + what);
    }
    std::size_t number() const { return number_; }

private:
    std::string_view text_;
    const std::string& name_;
    std::size_t number_ = 0;
};

// The unit a header names for a variable ("kt", "km/h", "°C", "C"); null
// for none. `known` false when the variable has no such unit.
const DisplayUnit* header_unit(const HostVariable& variable, std::string_view text, bool& known) {
    // An empty unit text means no unit and still counts as known. Otherwise an exact symbol or
    // suffix is tried first, then whatever find_display_unit accepts.
    known = true;
    if (text.empty()) return nullptr;
    for (const DisplayUnit& unit : variable.units)
        if ((unit.symbol && text == unit.symbol) || (unit.suffix && text == unit.suffix)) return &unit;
    if (const DisplayUnit* unit = find_display_unit(variable, text)) return unit;
    known = false;
    return nullptr;
}

// One column of a file as read: where its numbers go and how they convert.
struct ReadColumn {
    // Field 0 is always the time, so a column's field is 1 or more.
    std::size_t field;          // its place in a line
    std::size_t column;         // its column in the recording
    const DisplayUnit* unit;    // our format: the header's unit (converted exactly)
    const JsbsimColumn* jsbsim; // JSBSim's: the property's conversion
    // JSBSim's ball: the field of the normal load it is taken over, if any.
    std::optional<std::size_t> normal_load_field = std::nullopt;
};

double checked_host(LineReader& lines, const RecordingColumn& column, double host) {
    // This refuses NaN, infinity and any magnitude above kMaxRecordingValue after conversion, so a
    // value in range in its own unit can still fail here.
    if (!std::isfinite(host) || std::fabs(host) > kMaxRecordingValue)
        lines.fail(std::string("the value of ") + column.variable->name + " is beyond the ±1e9 the host takes");
    return host;
}

FlightRecording read_rows(LineReader& lines, FlightRecording recording, std::size_t field_count,
                          const std::vector<ReadColumn>& reads) {
    std::string_view line;
    // One buffer serves every row; each column has a ReadColumn and so is written on every row
    // before add_row copies the values.
    std::vector<double> values(recording.columns().size(), 0.0);
    // Starting at -1 lets a first time of 0 pass the rising check.
    double last_time = -1;
    while (lines.next(line)) {
        // The count is checked before the line is parsed, so the first data line beyond
        // kMaxRecordingRows fails.
        if (recording.rows() >= kMaxRecordingRows)
            lines.fail("the recording has more than " + std::to_string(kMaxRecordingRows) + " rows, the most the host reads");
        const std::vector<std::string_view> fields = split_fields(line);
        if (fields.size() != field_count)
            lines.fail("has " + std::to_string(fields.size()) + " fields where the header names " +
                       std::to_string(field_count));
        const auto time = parse_number(fields[0]);
        if (!time) lines.fail("the time \"" + shown(trim(fields[0])) + "\" is not a finite number");
        if (*time < 0 || *time > kMaxRecordingSeconds)
            lines.fail("the time " + shortest(double(*time)) + " s lies outside 0 .. 1e6 s");
        // Times must rise strictly: 0, 0.5, 0.5 fails on the third line. They are compared as
        // doubles, so two long double times that round to the same double also fail.
        if (double(*time) <= last_time)
            lines.fail("the time " + shortest(double(*time)) + " s does not come after the line before's " +
                       shortest(last_time) + " s");
        last_time = double(*time);
        for (const ReadColumn& read : reads) {
            const RecordingColumn& column = recording.columns()[read.column];
            const auto number = parse_number(fields[read.field]);
            if (!number)
                lines.fail(std::string("the value of ") + column.variable->name + ", \"" +
                           shown(trim(fields[read.field])) + "\", is not a finite number");
            double host = 0;
            if (!read.jsbsim) {
                host = host_value(*number, read.unit);
            } else if (!read.jsbsim->pick.empty()) {
                const long double rounded = std::round(*number);
                host = std::find(read.jsbsim->pick.begin(), read.jsbsim->pick.end(), rounded) != read.jsbsim->pick.end()
                           ? 1.0 : 0.0;
            } else if (read.jsbsim->token == var::kBall) {
                double normal = 1;  // a file without the normal load: the lateral one over 1 G
                if (read.normal_load_field) {
                    const auto down = parse_number(fields[*read.normal_load_field]);
                    if (!down)
                        lines.fail("the normal load \"" + shown(trim(fields[*read.normal_load_field])) +
                                   "\" is not a finite number");
                    // The ball is taken over the negated value of the normal-load field.
                    normal = -double(*down);
                }
                host = inclinometer_ball(double(*number), normal);
            } else {
                // Other JSBSim properties are scaled and shifted into the column's unit, then
                // converted to the host's value when the column has a unit.
                const double value = double(*number) * read.jsbsim->scale + read.jsbsim->shift;
                host = column.unit ? to_host_value(*column.unit, value) : value;
            }
            values[read.column] = checked_host(lines, column, host);
        }
        recording.add_row(last_time, values.data());
    }
    // A header with no data lines is refused; blank lines after it do not count as rows.
    if (recording.empty()) lines.fail("the recording has a header and no rows");
    return recording;
}

// Each column after the time is "name" or "name [unit]". The name must be a host variable named at
// most once, and the unit must be one that variable has.
FlightRecording read_ours(LineReader& lines, const std::vector<std::string_view>& header) {
    std::vector<RecordingColumn> columns;
    std::vector<ReadColumn> reads;
    std::set<uint32_t> seen;
    for (std::size_t field = 1; field < header.size(); ++field) {
        const std::string_view text = unquoted(header[field]);
        const std::size_t open = text.find('[');
        const std::string_view name = trim(text.substr(0, open));
        std::string_view unit_text;
        if (open != std::string_view::npos) {
            // A '[' without a final ']' fails: "name [kt" is refused.
            if (!text.ends_with("]")) lines.fail("column " + std::to_string(field + 1) + ", \"" + shown(text) +
                                                 "\", has no closing ] after its unit");
            unit_text = trim(text.substr(open + 1, text.size() - open - 2));
        }
        const HostVariable* variable = find_host_variable(name);
        if (!variable)
            lines.fail("column " + std::to_string(field + 1) + ", \"" + shown(name) +
                       "\", is no variable of the vocabulary (panelhost vocabulary lists them)");
        // Duplicates are found by token, so two spellings of the same variable also count as
        // twice.
        if (!seen.insert(variable->token).second)
            lines.fail("column " + std::to_string(field + 1) + ": " + variable->name + " comes twice");
        bool known = true;
        const DisplayUnit* unit = header_unit(*variable, unit_text, known);
        if (!known) {
            std::string units;
            for (const DisplayUnit& candidate : variable->units)
                if (candidate.suffix) units += std::string(units.empty() ? "" : ", ") + candidate.suffix;
            lines.fail("column " + std::to_string(field + 1) + ": " + variable->name + " has no unit \"" +
                       shown(unit_text) + "\"" + (units.empty() ? " (it is a plain number)" : " (units: " + units + ")"));
        }
        // reads and columns grow together, so reads[i].column is i.
        reads.push_back({field, columns.size(), unit, nullptr});
        columns.push_back({variable, unit});
    }
    return read_rows(lines, FlightRecording(std::move(columns)), header.size(), reads);
}

FlightRecording read_jsbsim(LineReader& lines, const std::vector<std::string_view>& header) {
    // Each variable from the first property of the table that the file has.
    std::map<uint32_t, std::pair<std::size_t, const JsbsimColumn*>> chosen;  // token -> field, row
    for (std::size_t field = 1; field < header.size(); ++field) {
        for (const JsbsimColumn& row : jsbsim_columns_of(unquoted(header[field]))) {
            auto found = chosen.find(row.token);
            // Whatever the field order, a row earlier in the table replaces one already chosen for
            // the same token.
            if (found == chosen.end() || &row < found->second.second) chosen[row.token] = {field, &row};
        }
    }
    // The ball's normal load, when the ball is read.
    std::optional<std::size_t> normal_load_field;
    // The normal load is looked for only when the ball is read, and the first matching field is
    // taken.
    if (chosen.contains(var::kBall))
        for (std::size_t field = 1; field < header.size() && !normal_load_field; ++field)
            if (jsbsim_property(unquoted(header[field])) == kBallNormalLoad) normal_load_field = field;
    // The columns no variable was taken from.
    std::vector<std::string> ignored;
    // When no normal-load field was found, the optional is empty and compares unequal to every
    // field, so only fields chosen for no variable are listed, each name cut to 100 bytes.
    for (std::size_t field = 1; field < header.size(); ++field)
        if (field != normal_load_field &&
            std::none_of(chosen.begin(), chosen.end(), [&](const auto& entry) { return entry.second.first == field; }))
            ignored.push_back(std::string(unquoted(header[field]).substr(0, 100)));
    if (chosen.empty())
        lines.fail("no column of this JSBSim output stands for a variable of the panel "
                   "(docs/recordings.md lists the properties read)");
    std::vector<RecordingColumn> columns;
    std::vector<ReadColumn> reads;
    // Columns follow the order of kHostVariables, not the file's field order.
    for (const HostVariable& variable : kHostVariables) {
        const auto found = chosen.find(variable.token);
        if (found == chosen.end()) continue;
        const JsbsimColumn* row = found->second.second;
        const DisplayUnit* unit = row->unit ? find_display_unit(variable, row->unit) : nullptr;
        reads.push_back({found->second.first, columns.size(), nullptr, row,
                         variable.token == var::kBall ? normal_load_field : std::nullopt});
        columns.push_back({&variable, unit});
    }
    // source and ignored_columns are set only after every row has been read, since read_rows
    // throws on any bad line.
    FlightRecording recording = read_rows(lines, FlightRecording(std::move(columns)), header.size(), reads);
    recording.source = "jsbsim";
    recording.ignored_columns = std::move(ignored);
    return recording;
}

}  // namespace

// A suffix is written in preference to a symbol; read_ours accepts either, so its header reads
// back.
std::string column_header(const RecordingColumn& column) {
    std::string out = column.variable->name;
    if (column.unit) {
        const char* name = column.unit->suffix ? column.unit->suffix : column.unit->symbol;
        if (name) out += std::string(" [") + name + "]";
    }
    return out;
}

std::vector<RecordingColumn> recorded_columns() {
    std::vector<RecordingColumn> columns;
    for (const HostVariable& variable : kHostVariables) {
        // Each variable is recorded in its first unit when that unit has a symbol, else as a plain
        // number.
        const DisplayUnit* unit = variable.units[0].symbol ? &variable.units[0] : nullptr;
        columns.push_back({&variable, unit});
    }
    return columns;
}

// The value is scaled in long double and rounded to double once. Adding even a zero offset would
// turn -0 into +0, so the sum is skipped when the offset is 0.
double host_value(long double shown, const DisplayUnit* unit) {
    if (!unit) return double(shown);
    const long double scaled = shown * static_cast<long double>(unit->factor);
    // Without an offset a -0 stays -0.
    return double(unit->offset == 0 ? scaled : scaled + static_cast<long double>(unit->offset));
}

// The result must read back through parse_number and host_value to the very bits of `host`, sign
// of zero included.
std::string value_text(double host, const DisplayUnit* unit) {
    if (!unit) return shortest(host);
    const auto reads_back = [&](const std::string& text) {
        const auto number = parse_number(text);
        return number && same_bits(host_value(*number, unit), host);
    };
    // The plain conversion's fewest digits, where they read back...
    std::string text = shortest(from_host_value(*unit, host));
    if (reads_back(text)) return text;
    // ...else the conversion in extended precision, or a neighbour of it.
    const long double exact =
        (static_cast<long double>(host) - static_cast<long double>(unit->offset)) / static_cast<long double>(unit->factor);
    long double below = exact, above = exact;
    for (int step = 0; step < 16; ++step) {
        for (const long double candidate : {below, above}) {
            text = shortest(candidate);
            if (reads_back(text)) return text;
        }
        below = std::nextafter(below, -HUGE_VALL);
        above = std::nextafter(above, HUGE_VALL);
    }
    return shortest(exact);  // within the last digit; not reached where long double is wider than double
}

FlightRecording::FlightRecording(std::vector<RecordingColumn> columns) : columns_(std::move(columns)) {}

std::optional<std::size_t> FlightRecording::column_of(uint32_t token) const {
    for (std::size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i].variable->token == token) return i;
    return std::nullopt;
}

// `values` must hold one number per column; rows are appended one after another in a single
// vector. Times must rise strictly here too, for callers that do not pass through read_rows.
void FlightRecording::add_row(double time, const double* values) {
    if (times_.size() >= kMaxRecordingRows)
        throw RecordingError("a recording keeps at most " + std::to_string(kMaxRecordingRows) + " rows");
    if (!times_.empty() && !(time > times_.back()))
        throw RecordingError("a recording's times rise: " + shortest(time) + " s after " + shortest(times_.back()) + " s");
    times_.push_back(time);
    values_.insert(values_.end(), values, values + columns_.size());
}

// Each column's value is read from the state by its variable's token.
void FlightRecording::add_row(double time, const HostState& state) {
    std::vector<double> values(columns_.size());
    for (std::size_t i = 0; i < columns_.size(); ++i) values[i] = state.variable(columns_[i].variable->token);
    add_row(time, values.data());
}

// This finds the last row whose time is not after `time`. With times 0, 1, 2: 1.5 gives row 1, 5
// gives row 2, and -1 gives row 0. An empty recording also gives 0.
std::size_t FlightRecording::row_at(double time) const {
    const auto after = std::upper_bound(times_.begin(), times_.end(), time);
    return after == times_.begin() ? 0 : std::size_t(after - times_.begin() - 1);
}

void FlightRecording::apply(std::size_t row, HostState& state) const {
    // A row past the end, including any row of an empty recording, leaves the state untouched.
    if (row >= rows()) return;
    for (std::size_t i = 0; i < columns_.size(); ++i) state.set_variable(columns_[i].variable->token, value(row, i));
}

std::string recording_header_line(const std::vector<RecordingColumn>& columns) {
    // The first column's text is the one read_recording looks for to pick read_ours.
    std::string line = "time [s]";
    for (const RecordingColumn& column : columns) line += "," + column_header(column);
    return line + "\n";
}

std::string recording_row_line(const FlightRecording& recording, std::size_t row) {
    std::string line = shortest(recording.time(row));
    for (std::size_t i = 0; i < recording.columns().size(); ++i)
        line += "," + value_text(recording.value(row, i), recording.columns()[i].unit);
    return line + "\n";
}

std::string recording_csv(const FlightRecording& recording) {
    std::string out = recording_header_line(recording.columns());
    for (std::size_t row = 0; row < recording.rows(); ++row) out += recording_row_line(recording, row);
    return out;
}

// The size is checked before any parsing. The text must stay alive while reading, since header
// fields are views into it.
FlightRecording read_recording(std::string_view text, const std::string& name) {
    if (text.size() > kMaxRecordingBytes)
        throw RecordingError(name + ": is " + std::to_string(text.size()) + " bytes, more than the " +
                             std::to_string(kMaxRecordingBytes) + " bytes the host reads");
    LineReader lines(text, name);
    std::string_view line;
    // Text that holds only blank lines counts as empty too.
    if (!lines.next(line)) throw RecordingError(name + ": is empty: a recording starts with its header line");
    const std::vector<std::string_view> header = split_fields(line);
    if (header.size() > kMaxRecordingColumns)
        lines.fail("has more than " + std::to_string(kMaxRecordingColumns) + " columns, the most the host reads");
    // split_fields always gives at least one field, so header[0] exists.
    const std::string_view first = unquoted(header[0]);
    if (first == "time [s]") return read_ours(lines, header);
    if (first == "Time") return read_jsbsim(lines, header);
    // fail() never returns, so this function needs no return after it.
    lines.fail("the first column is \"" + shown(first) + "\": a recording's is \"time [s]\" (or \"Time\" in JSBSim's "
               "output), and its fields are separated by commas");
}

FlightRecording read_recording_file(const std::filesystem::path& file) {
    if (const std::string problem = input_file_problem(file, kMaxRecordingBytes); !problem.empty())
        throw RecordingError(problem);
    std::ifstream in(file, std::ios::binary);
    if (!in) throw RecordingError(file.string() + ": cannot be opened");
    // Read at most one byte past the limit: a pipe has no size to check first.
    std::string text;
    char buffer[65536];
    // The last partial chunk fails read() but still has a gcount, so it is appended; the next read
    // with a gcount of 0 ends the loop.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, std::size_t(in.gcount()));
        // Text past the limit stops the reading, and read_recording then refuses it by its size.
        if (text.size() > kMaxRecordingBytes) break;
    }
    return read_recording(text, file.string());
}

RecordingFileWriter::RecordingFileWriter(const std::filesystem::path& file)
    : file_(file), columns_(recorded_columns()) {
    // The path is checked before it is opened; a file already there is truncated.
    if (const std::string problem = output_file_problem(file); !problem.empty()) throw RecordingError(problem);
    out_ = std::make_unique<std::ofstream>(file, std::ios::binary | std::ios::trunc);
    if (!*out_) throw RecordingError(file.string() + ": cannot be written");
    *out_ << recording_header_line(columns_);
}

// A failure met while closing here is swallowed.
RecordingFileWriter::~RecordingFileWriter() {
    try {
        close();
    } catch (...) {
        // A destructor reports nothing; close() is how a caller hears of it.
    }
}

void RecordingFileWriter::write(double time, const HostState& state) {
    // A row is dropped silently when the file is closed, when it is full, or when the time does
    // not come after the last one written.
    if (!out_ || full() || !(time > last_time_)) return;
    last_time_ = time;
    std::string line = shortest(time);
    for (const RecordingColumn& column : columns_)
        line += "," + value_text(state.variable(column.variable->token), column.unit);
    *out_ << line << '\n';
    ++rows_;
}

// The stream is checked after the flush and dropped before the throw, so a second close(), or the
// destructor after a failed close(), does nothing.
void RecordingFileWriter::close() {
    if (!out_) return;
    out_->flush();
    const bool good = bool(*out_);
    out_.reset();
    if (!good) throw RecordingError(file_.string() + ": could not be written whole");
}

}  // namespace host
