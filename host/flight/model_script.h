// Flight: one of the aircraft's JSBSim scripts flown headless, as fast as the
// model computes, for the commands that draw frame by frame (play-flight,
// scripts).
//
// The script (aircraft/velan/scripts/demo.xml: the aircraft's own pilot
// flies the demo flight) runs in the model's process (model_process.h)
// without --realtime and writes the properties of model_readings() and the
// levers it moves into a CSV file, a row every 1 / rate_hz of model time. The
// model computes without the clock, so the same script gives the same rows.
// The rows are read back bounded and checked as the packets are
// (ModelPacketReader); frame by frame they go into the variables through
// apply_model_values(), the levers' columns into the lever variables.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/model/host_state.h"

namespace host {

// The most rows a flown script keeps (an hour at 60 rows a second).
constexpr std::size_t kMaxScriptRows = 216000;

struct ScriptFlightOptions {
    std::filesystem::path program;       // empty: find_model_program()
    std::filesystem::path aircraft_dir;  // empty: default_aircraft_dir()
    std::string aircraft = "velan";
    std::string script = "demo";         // a script of the aircraft's scripts/ folder, without ".xml"
    double rate_hz = 10;                 // rows per second of model time, 1 .. 120
    std::optional<double> end_seconds;   // the model stops there; none: at the script's own end
    // Heard about five times a second while the model flies: the model
    // seconds flown, and the end (0 when not known).
    std::function<void(double flown, double end)> progress;
};

struct ScriptFlight {
    std::string script;
    std::vector<double> times;                // model seconds, rising
    std::vector<std::vector<double>> values;  // per row, by model_readings() index; NaN: none
    std::vector<std::vector<double>> levers;  // per row: throttle, mixture (0 .. 1), starter (0 or 1)
    double wall_seconds = 0;                  // what flying it took

    double end_time() const { return times.empty() ? 0 : times.back(); }
    // The row shown at `time`: the last at or before it (the first row before it).
    std::size_t row_at(double time) const;
    // Writes row `row` into the variables; `precession` as apply_model_values() takes it.
    void apply(std::size_t row, double precession, HostState& state) const;
};

// The names of the aircraft's scripts (the files of its scripts/ folder), sorted.
std::vector<std::string> model_scripts(const std::filesystem::path& aircraft_dir);

// A folder of its own under the temporary folder for one run of the model
// (its root: the aircraft linked, the script, the output), removed with its
// owner.
class ModelFolder {
public:
    // PREFIX names the folder ("panelhost-script" ...); throws
    // std::runtime_error when it cannot be made.
    explicit ModelFolder(const std::string& prefix);
    ~ModelFolder();
    ModelFolder(const ModelFolder&) = delete;
    ModelFolder& operator=(const ModelFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Writes one of the model's files; throws std::runtime_error when it cannot.
void write_model_file(const std::filesystem::path& path, const std::string& text);

// Runs JSBSim headless with FOLDER as its root until it ends, reading its
// output; `tick` is heard about every 10 ms meanwhile. Returns its last
// words as " (it said: ...)" (empty when it said nothing); throws
// std::runtime_error when it cannot start, ends otherwise than with status
// 0, or runs longer than `most` (then it is stopped).
std::string run_model_headless(const std::filesystem::path& program, const std::filesystem::path& folder,
                               const std::vector<std::string>& arguments, std::chrono::milliseconds most,
                               const std::function<void()>& tick = {});

// Flies the script and returns its rows. Throws std::runtime_error with a
// message for the user: JSBSim not installed, no such script, the model
// ended with an error (its last words quoted), no rows; and
// std::invalid_argument for options out of range.
ScriptFlight fly_model_script(const ScriptFlightOptions& options);

}  // namespace host
