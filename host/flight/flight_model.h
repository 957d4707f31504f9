// Flight: the flight model (JSBSim) as the host's source of flight and
// engine values.
//
// A FlightModel owns one thread that starts the model's process
// (model_process.h: in a network namespace of its own), reads its output
// socket, keeps the newest values, feeds its console the controls that
// changed, and watches it: a process that ended, a stream that stopped for
// kStallSeconds, a program that is not installed each show in health() with
// a message, and the newest values stay as they were (the gauges hold).
// start() starts the model again, on the runway or in the air.
//
// Nothing here waits on the model: calls only queue and wake the thread.
// The model's files (the aircraft, linked; the script, output directive and
// initial conditions, written) live in a folder of their own under the
// temporary folder, removed with the FlightModel.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/flight/flight_link.h"

namespace host {

enum class ModelStatus { NotInstalled, Starting, Running, Paused, Stalled, Ended, Failed };
const char* model_status_name(ModelStatus status);

struct FlightModelOptions {
    std::filesystem::path program;       // empty: find_model_program()
    std::filesystem::path aircraft_dir;  // the folder of `aircraft`.xml; empty: default_aircraft_dir()
    std::string aircraft = "velan";
    bool realtime = true;  // false: as fast as the model computes (tests)
    // Heard on the model's thread whenever packets came (new values to
    // show); it must not wait on the FlightModel.
    std::function<void()> on_packets = {};
};

// Level flight for a start in the air, as the model itself finds it: the
// aircraft's own pilot (Systems/pilot.xml) flies it headless from that start
// for 40 s of model time, holding the height with the elevator and the
// airspeed with the throttle, and what it settles on becomes the start (the
// model's own trim cannot be used: it fails with the propeller's governor
// running and ends the program when it fails).
struct AirTrim {
    bool level = false;     // level flight held at the asked airspeed
    double throttle = 1;    // 0 .. 1
    double pitch_trim = 0;  // the page's trim, -1 .. 1, nose up positive
    double alpha_deg = 0;   // the angle of attack it flies at (level: the pitch attitude)
    double blade_angle_deg = 0;  // the propeller's blades there, for a start without a governor's hunt
    double airspeed_kt = 0; // where it settled
    std::string message;    // what the pilot reads about it
};

// Where the model starts: on the runway (the aircraft's reset_runway), or in
// the air at a height above the field, an airspeed and a heading, the
// engine running, trimmed as `trim` says (none: untrimmed, full throttle).
struct FlightStart {
    bool in_air = false;
    double height_ft = 3000;
    double airspeed_kt = 110;
    double heading_deg = 90;
    std::optional<AirTrim> trim;
};
// Refuses a start outside what the model flies (std::invalid_argument).
void check_flight_start(const FlightStart& start);

// The newest values, by index of model_readings(); NaN where the model sent
// none (a property it does not have) or an implausible one.
struct ModelValues {
    uint64_t packets = 0;  // counts every packet taken since the first start
    double time = 0;       // the model's time, seconds
    std::chrono::steady_clock::time_point received{};  // when the newest packet came
    std::vector<double> values;
};

struct ModelHealth {
    ModelStatus status = ModelStatus::Starting;
    std::string message;      // what a viewer reads: why it is not running, what to do
    double since_packet = 0;  // seconds since the last packet
    double time = 0;          // the model's time
    uint64_t packets = 0;
    int starts = 0;
    std::string program;      // the program run, or empty
    int pid = 0;              // the model's process while it runs, else 0
};

// The JSBSim program: on the PATH, or where Debian's flightgear package puts it.
std::optional<std::filesystem::path> find_model_program();
std::filesystem::path default_aircraft_dir();
// Links the aircraft's files into FOLDER/aircraft/AIRCRAFT (the model's root
// is FOLDER) and returns that folder; throws std::runtime_error when the
// aircraft folder has no AIRCRAFT.xml.
std::filesystem::path link_model_aircraft(const std::filesystem::path& folder,
                                          const std::filesystem::path& aircraft_dir, const std::string& aircraft);

class FlightModel {
public:
    // Starts the model on the runway (a missing program shows as
    // NotInstalled; nothing throws).
    explicit FlightModel(FlightModelOptions options, const FlightStart& start = {});
    ~FlightModel();  // stops the model and removes its folder
    FlightModel(const FlightModel&) = delete;
    FlightModel& operator=(const FlightModel&) = delete;

    // Starts the model again (ending the one that runs); throws
    // std::invalid_argument for a start out of range.
    void start(const FlightStart& start);
    void pause(bool paused);
    // The value a control should have; sent when it differs from the last
    // one asked for, or whenever `again` (a fuel quantity set by hand).
    void set(Control control, double value, bool again = false);

    // Flies START headless to find its level flight (above). Takes about a
    // fifth of a second; throws std::runtime_error when the model cannot
    // fly it (not installed, ended with an error).
    AirTrim find_air_trim(const FlightStart& start) const;

    ModelValues values() const;
    ModelHealth health() const;
    bool installed() const { return !program_.empty(); }

private:
    void run();
    void wake();

    const FlightModelOptions options_;
    const std::filesystem::path program_;  // empty: not installed
    std::filesystem::path folder_;

    mutable std::mutex mutex_;  // everything below
    std::condition_variable changed_;
    std::optional<FlightStart> wanted_start_;
    bool stopping_ = false;
    bool paused_ = false;
    std::vector<double> wanted_;  // by Control; NaN: none yet
    std::vector<uint64_t> wanted_serial_;  // by Control: counts the changes
    ModelValues values_;
    ModelHealth health_;
    std::chrono::steady_clock::time_point last_packet_;
    int wake_fd_ = -1;  // an eventfd the thread polls
    std::thread thread_;
};

}  // namespace host
