/*
 * Flies one of the aircraft's JSBSim scripts headless and gathers its rows for replay on the host.
 * fly_model_script checks the options, finds the program and script, and fills a temporary
 * ModelFolder with the linked aircraft, the script copied as flight.xml, and a CSV output
 * directive naming every model reading plus three lever properties. run_model_headless launches
 * the program through ModelProcess, keeps the tail of its log, and polls until it ends or runs out
 * of wall time. Any exit other than status 0 becomes an error carrying the log's last line. The
 * CSV is then parsed row by row through ModelPacketReader into a ScriptFlight, whose row_at and
 * apply replay a moment onto HostState.
 */
#include "host/flight/model_script.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <unistd.h>

#include "framework/host_variables.h"
#include "host/bounds/printable_text.h"
#include "host/flight/flight_coupling.h"
#include "host/flight/flight_link.h"
#include "host/flight/flight_model.h"
#include "host/flight/model_process.h"

namespace host {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Marks a lever the row did not give.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr auto kProgressEvery = std::chrono::milliseconds(200);
// Only the last 2048 bytes of the program's output are kept.
constexpr std::size_t kLogTail = 2048;
constexpr double kModelHz = 120;  // the aircraft's scripts step at 1/120 s
// A script that runs longer than this (wall time) is stopped.
constexpr auto kMostWall = std::chrono::minutes(10);

// The levers a script moves, in the order of ScriptFlight::levers (the
// magneto switch cannot be read back: JSBSim's property is write-only, so
// the panel's key stays where it was).
constexpr const char* kLevers[] = {"fcs/throttle-cmd-norm", "fcs/mixture-cmd-norm", "propulsion/starter_cmd"};
// A lever value below 0 or above its maximum stays NaN.
constexpr double kLeverMax[] = {1, 1, 1};

// Admits only letters, digits, '_' and '-', so a name such as "../x" is refused before any path is
// built from it.
const std::regex kScriptName("[A-Za-z0-9_-]{1,64}");

// Reads at most `most` bytes; a missing file yields an empty string.
std::string read_text(const fs::path& path, std::size_t most) {
    std::ifstream in(path, std::ios::binary);
    std::string text(most, '\0');
    in.read(text.data(), std::streamsize(most));
    text.resize(std::size_t(in.gcount()));
    return text;
}

// The end time of the script's <run> (0 when it cannot be read).
double script_end(const fs::path& script) {
    // Takes the first <run> tag with an end attribute: end="30" gives 30, and digits that do not
    // parse as a number give 0.
    static const std::regex kRun(R"re(<run\b[^>]*\bend\s*=\s*"([0-9.]+)")re");
    const std::string text = read_text(script, 1 << 20);
    std::smatch match;
    if (!std::regex_search(text, match, kRun)) return 0;
    return model_number(match[1].str()).value_or(0);
}

// The model time of the last whole row of the CSV file so far.
std::optional<double> last_time(const fs::path& csv) {
    // Opening at the end lets tellg report the size.
    std::ifstream in(csv, std::ios::binary | std::ios::ate);
    if (!in) return std::nullopt;
    const std::streamoff size = in.tellg();
    // Only the last 4096 bytes are read; a last row that starts before them yields nothing.
    const std::streamoff from = std::max<std::streamoff>(0, size - 4096);
    in.seekg(from);
    std::string tail(std::size_t(size - from), '\0');
    in.read(tail.data(), std::streamsize(tail.size()));
    // The row after the last newline may still be written, so the row before it is taken:
    // "t,a\n1.0,x\n2.0,y" gives 1.0, and a header alone gives nothing.
    const std::size_t end = tail.rfind('\n');
    if (end == std::string::npos || end == 0) return std::nullopt;
    const std::size_t start = tail.rfind('\n', end - 1);
    if (start == std::string::npos) return std::nullopt;
    const std::string_view line = std::string_view(tail).substr(start + 1, end - start - 1);
    // The first field of a row is the model's time.
    return model_number(model_fields(line).front());
}

// Default stream formatting: 120 becomes "120", 0.5 becomes "0.5".
std::string format_number(double value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

}  // namespace

// Finds the last row at or before `time`, with 1e-9 of slack for rounding: for times {0, 0.1,
// 0.2}, 0.15 gives row 1 and 0.2 gives row 2. A time before the first row, or no rows, gives row
// 0.
std::size_t ScriptFlight::row_at(double time) const {
    const auto after = std::upper_bound(times.begin(), times.end(), time + 1e-9);
    return after == times.begin() ? 0 : std::size_t(after - times.begin()) - 1;
}

void ScriptFlight::apply(std::size_t row, double precession, HostState& state) const {
    // A row past the end changes nothing.
    if (row >= values.size()) return;
    apply_model_values(values[row], precession, state);
    const std::vector<double>& lever = levers[row];
    // Levers are stored as 0 .. 1 and scaled to the host's full-lever value; the starter counts as
    // on from 0.5. A NaN lever leaves the state as it was.
    if (!std::isnan(lever[0])) state.set_variable(var::kThrottle, lever[0] * var::kLeverFull);
    if (!std::isnan(lever[1])) state.set_variable(var::kMixture, lever[1] * var::kLeverFull);
    if (!std::isnan(lever[2])) state.set_variable(var::kStarter, lever[2] >= 0.5 ? 1 : 0);
}

std::vector<std::string> model_scripts(const fs::path& aircraft_dir) {
    std::vector<std::string> names;
    std::error_code error;
    // A missing scripts folder stops the loop through the error code and yields an empty list.
    for (fs::directory_iterator entry(aircraft_dir / "scripts", error), end; !error && entry != end; entry.increment(error))
        if (entry->path().extension() == ".xml") names.push_back(entry->path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

ModelFolder::ModelFolder(const std::string& prefix) {
    std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    // mkdtemp replaces the XXXXXX in place, so `pattern` then names the new folder.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a folder for the model");
    path_ = pattern;
}

ModelFolder::~ModelFolder() {
    std::error_code ignored;
    // The error code keeps removal from throwing out of the destructor.
    fs::remove_all(path_, ignored);
}

void write_model_file(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string run_model_headless(const fs::path& program, const fs::path& folder, const std::vector<std::string>& arguments,
                               std::chrono::milliseconds most, const std::function<void()>& tick) {
    const Clock::time_point started = Clock::now();
    ModelProcess process = ModelProcess::launch(
        {.program = program, .arguments = arguments, .directory = folder, .output_port = kModelOutputPort});
    std::string log_tail;
    std::array<char, 4096> buffer{};
    // Drains the non-blocking pipe until read returns 0 (end of output) or -1 (nothing more yet).
    const auto read_log = [&] {
        while (true) {
            const ssize_t got = read(process.log_fd(), buffer.data(), buffer.size());
            if (got <= 0) break;
            log_tail.append(buffer.data(), std::size_t(got));
            if (log_tail.size() > kLogTail) log_tail.erase(0, log_tail.size() - kLogTail);
        }
    };
    std::optional<std::string> ended;
    // Polls every 10 ms; `tick` runs on each pass while the process lives.
    while (!(ended = process.ended())) {
        read_log();
        if (Clock::now() - started > most) {
            process.stop();
            throw std::runtime_error("JSBSim flew for " + format_number(std::chrono::duration<double>(most).count()) +
                                     " s without ending: stopped");
        }
        if (tick) tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A last drain picks up what the program wrote just before it ended.
    read_log();
    std::string last = log_tail;
    while (!last.empty() && (last.back() == '\n' || last.back() == '\r' || last.back() == ' ')) last.pop_back();
    if (const auto newline = last.rfind('\n'); newline != std::string::npos) last = last.substr(newline + 1);
    if (last.size() > 160) last = last.substr(0, 160) + "…";
    const std::string said = last.empty() ? std::string() : " (it said: " + printable_text(last) + ")";
    // Only a plain exit with status 0 counts as success; any other status or signal throws with
    // what the program last said.
    if (*ended != "ended with exit status 0") throw std::runtime_error("JSBSim " + *ended + said);
    return said;
}

ScriptFlight fly_model_script(const ScriptFlightOptions& options) {
    // Written as a negated range test so that NaN is refused too.
    if (!(options.rate_hz >= 1 && options.rate_hz <= kModelHz))
        throw std::invalid_argument("the rows per second of a flown script must lie within 1 .. 120");
    if (options.end_seconds && !(*options.end_seconds > 0 && *options.end_seconds <= 3600))
        throw std::invalid_argument("a flown script's end must lie within (0, 3600] s");
    const fs::path program = options.program.empty() ? find_model_program().value_or(fs::path()) : options.program;
    if (program.empty() || access(program.c_str(), X_OK) != 0)
        throw std::runtime_error(program.empty()
                                     ? "JSBSim is not installed (tools/setup installs it; --jsbsim names the program)"
                                     : program.string() + " is not an executable program (--jsbsim)");
    const fs::path aircraft_dir = options.aircraft_dir.empty() ? default_aircraft_dir() : options.aircraft_dir;
    const fs::path script = aircraft_dir / "scripts" / (options.script + ".xml");
    // The list of known scripts in the error helps whoever typed the name; the echoed name is cut
    // to 64 characters and made printable.
    if (!std::regex_match(options.script, kScriptName) || !fs::is_regular_file(script)) {
        std::string known;
        for (const std::string& name : model_scripts(aircraft_dir)) known += (known.empty() ? "" : ", ") + name;
        throw std::runtime_error("the aircraft has no script \"" + printable_text(options.script.substr(0, 64)) +
                                 "\" (" + (known.empty() ? "it has none" : "it has " + known) + ")");
    }
    // With no --end and no readable end in the script, `end` is 0 and the row bound is not checked
    // up front; reading still stops at kMaxScriptRows.
    const double end = options.end_seconds.value_or(script_end(script));
    if (end > 0 && end * options.rate_hz > double(kMaxScriptRows))
        throw std::invalid_argument("the flight would have more than " + std::to_string(kMaxScriptRows) +
                                    " rows: fewer seconds or frames per second");

    // The model's folder: the aircraft linked, the script, the output directive.
    const ModelFolder scratch("panelhost-script");
    const fs::path& folder = scratch.path();
    link_model_aircraft(folder, aircraft_dir, options.aircraft);
    fs::create_directories(folder / "scripts");
    // Copied under a fixed name so the script argument never carries the user's name.
    fs::copy_file(script, folder / "scripts" / "flight.xml");
    {
        std::ofstream output(folder / "output.xml", std::ios::binary);
        // Each caption equals its property, so the CSV header names the columns and the lever
        // columns can be found by name below.
        output << "<?xml version=\"1.0\"?>\n<output name=\"flight.csv\" type=\"CSV\" rate=\""
               << format_number(options.rate_hz) << "\">\n";
        for (const ModelReading& reading : model_readings())
            output << "  <property caption=\"" << reading.property << "\">" << reading.property << "</property>\n";
        for (const char* lever : kLevers)
            output << "  <property caption=\"" << lever << "\">" << lever << "</property>\n";
        output << "</output>\n";
        if (!output) throw std::runtime_error("cannot write the model's output directive");
    }
    std::vector<std::string> arguments = {"--root=" + folder.string(), "--script=scripts/flight.xml",
                                          "--logdirectivefile=output.xml", "--nohighlight"};
    // Without it the model stops at the end of the script's own <run>.
    if (options.end_seconds) arguments.push_back("--end=" + format_number(*options.end_seconds));

    const Clock::time_point started = Clock::now();
    Clock::time_point next_progress = started + kProgressEvery;
    // Progress is reported at most every 200 ms, from the last whole row written so far.
    const std::string said = run_model_headless(program, folder, arguments, kMostWall, [&] {
        if (options.progress && Clock::now() >= next_progress) {
            next_progress += kProgressEvery;
            if (const auto flown = last_time(folder / "flight.csv")) options.progress(*flown, end);
        }
    });

    // The rows, bounded and checked as packets are.
    ScriptFlight flight;
    flight.script = options.script;
    // Read only after the program has ended, so the file is complete.
    std::ifstream csv(folder / "flight.csv", std::ios::binary);
    if (!csv) throw std::runtime_error("JSBSim wrote no rows" + said);
    ModelPacketReader reader;
    std::vector<int> lever_column(std::size(kLevers), -1);
    std::string line;
    bool header = true;
    while (std::getline(csv, line)) {
        // Rows are held to the same length bound as the model's socket lines.
        if (line.size() > kMaxModelLine) throw std::runtime_error("JSBSim wrote a row longer than the model's lines");
        if (header) {
            header = false;
            const std::vector<std::string_view> parts = model_fields(line);
            for (std::size_t c = 0; c < parts.size(); ++c)
                for (std::size_t l = 0; l < std::size(kLevers); ++l)
                    if (parts[c] == kLevers[l]) lever_column[l] = int(c);
            // The header goes to the reader behind "<LABELS>," so the reader treats it as the
            // label line and maps its columns.
            reader.take("<LABELS>," + line);
            continue;
        }
        std::optional<ModelPacketReader::Values> values = reader.take(line);
        // Rows the reader refuses, or rows without a time, are skipped.
        if (!values || !values->time) continue;
        // Times must rise strictly because row_at searches them with upper_bound; repeated or
        // earlier times are dropped.
        if (!flight.times.empty() && *values->time <= flight.times.back()) continue;
        if (flight.times.size() >= kMaxScriptRows) break;
        const std::vector<std::string_view> parts = model_fields(line);
        std::vector<double> lever(std::size(kLevers), kNaN);
        for (std::size_t l = 0; l < std::size(kLevers); ++l) {
            if (lever_column[l] < 0 || std::size_t(lever_column[l]) >= parts.size()) continue;
            const std::optional<double> value = model_number(parts[std::size_t(lever_column[l])]);
            // An unparsable value, or one outside 0 .. its maximum, leaves the lever NaN.
            if (value && *value >= 0 && *value <= kLeverMax[l]) lever[l] = *value;
        }
        // The three vectors grow together, so one row index serves all of them.
        flight.times.push_back(*values->time);
        flight.values.push_back(std::move(values->values));
        flight.levers.push_back(std::move(lever));
    }
    // A CSV with a header but no usable row is an error too, with the program's last words.
    if (flight.times.empty()) throw std::runtime_error("JSBSim wrote no rows" + said);
    // The wall time counts both the run and the reading of the CSV.
    flight.wall_seconds = std::chrono::duration<double>(Clock::now() - started).count();
    return flight;
}

}  // namespace host
