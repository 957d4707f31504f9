// Model: the demo flight, a built-in flight profile that drives the host
// variables of the whole panel together: engine start, take-off, climb, a
// loop, an aileron roll, inverted flight, a descent and a landing.
//
// The profile gives the flight path angle, bank, airspeed, throttle and load
// factor phase by phase; the rest follows from them: altitude integrates the
// vertical speed (airspeed times the sine of the path angle), heading follows
// the turn rate of a coordinated turn and flips through the top of the loop
// the way attitude angles do, the engine follows the throttle, fuel burns at
// the fuel flow and the clocks run.
#pragma once

#include <string>
#include <vector>

#include "framework/host_variables.h"
#include "host/model/host_state.h"

namespace host {

// What the aircraft does at one moment of the demo flight, in plain units.
struct FlightSample {
    double time = 0;         // seconds since the start
    std::string phase;       // name of the phase flown
    double airspeed = 0;     // knots
    double altitude = 0;     // feet
    double vertical_speed = 0;  // feet per minute
    double pitch = 0;        // degrees, nose up positive
    double bank = 0;         // degrees, right wing down positive (the host variable is minus this)
    double heading = 0;      // degrees, 0 .. 360
    double turn_rate = 0;    // degrees per second
    double load_factor = 1;  // G
    double throttle = 0;     // 0 .. 1
    double rpm = 0;
    double manifold = 0;     // inches of mercury
    double fuel_flow = 0;    // pounds per hour
    double fuel_forward = 1, fuel_aft = 1;  // fractions of full
    double cylinder_head = 0;    // degrees Fahrenheit
    double oil_temperature = 0;  // degrees Celsius
    double oil_pressure = 0;     // pounds per square inch
    double battery_amps = 0;
    bool stall_warning = false;
    double engine_seconds = 0;  // how long the engine has run
};

// What the demo flight writes into one host variable: a value of the sample
// in one of the variable's display units (framework/host_variables.h), or in
// the host's own unit when `unit` is null, and how it is found (for the docs).
struct DemoSetting {
    uint32_t token;
    const char* unit;  // suffix of a display unit of the variable, or null
    const char* how;
    double (*value)(const FlightSample& sample);
};

// Every variable the demo flight sets, in the order it sets them.
const std::vector<DemoSetting>& demo_flight_settings();

struct FlightPhase {
    const char* name;
    double seconds;
};

// The phases in order, with their durations.
const std::vector<FlightPhase>& demo_flight_phases();
// Length of the whole flight, seconds.
double demo_flight_seconds();

// Flies the profile forward in small steps from the start.
class DemoFlight {
public:
    DemoFlight();
    // Advances by `seconds` (>= 0); past the end the aircraft stays parked.
    void advance(double seconds);
    // Starts again from the beginning.
    void restart();
    const FlightSample& sample() const { return sample_; }
    bool finished() const { return sample_.time >= demo_flight_seconds(); }
    // Writes the sample into the host variables, in the host's units.
    void apply(HostState& state) const;

private:
    void step(double dt);

    FlightSample sample_;
    double path_angle_ = 0;    // flight path angle through the loop, 0 .. 360
    double heading_base_ = 0;  // heading before the loop's flip
};

}  // namespace host
