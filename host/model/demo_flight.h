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

#include "host/model/host_state.h"

namespace host {

// Host variable tokens the demo flight and the live page's controls drive.
namespace token {
constexpr uint32_t kAirspeed = 61;          // knots
constexpr uint32_t kVerticalSpeed = 65;     // 1/256 metre per second, up
constexpr uint32_t kStallWarning = 67;      // 0 or 1
constexpr uint32_t kBall = 69;              // inclinometer, 128 = full deflection
constexpr uint32_t kTurnRate = 70;          // 1/256 degree per second, right positive
constexpr uint32_t kAltitude = 74;          // feet
constexpr uint32_t kPitch = 78;             // degrees
constexpr uint32_t kBank = 80;              // degrees, left wing down positive
constexpr uint32_t kCompassHeading = 83;    // degrees
constexpr uint32_t kGyroHeading = 84;       // degrees
constexpr uint32_t kThrottle = 128;         // lever, 0 .. 16384
constexpr uint32_t kMixture = 130;          // lever, 0 .. 16384
constexpr uint32_t kFuelForward = 289;      // fraction of 8388608
constexpr uint32_t kLoadFactor = 351;       // 1/624 G
constexpr uint32_t kOilPressureLow = 381;   // 0 or 1
constexpr uint32_t kFuelAft = 383;          // fraction of 8388608
constexpr uint32_t kRpm = 390;              // revolutions per minute
constexpr uint32_t kManifold = 391;         // pounds per square foot
constexpr uint32_t kLeftMagneto = 399;      // 0 or 1
constexpr uint32_t kRightMagneto = 400;     // 0 or 1
constexpr uint32_t kCylinderHead = 415;     // degrees Rankine
constexpr uint32_t kOilTemperature = 416;   // degrees Rankine
constexpr uint32_t kOilPressure = 418;      // pounds per square foot
constexpr uint32_t kFuelFlow = 421;         // pounds per hour
constexpr uint32_t kTimeOfDay = 557;        // seconds
constexpr uint32_t kRunningClock = 604;     // seconds
constexpr uint32_t kEngineTime = 607;       // seconds
constexpr uint32_t kBatteryAmps = 751;      // amperes
constexpr uint32_t kTankFull = 8388608;
}  // namespace token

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
};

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
    double engine_seconds_ = 0;
};

}  // namespace host
