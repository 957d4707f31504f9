// Flight: the host's variables from the flight model's values, and the
// model's controls from the host's levers, key, switches and the page's
// stick.
//
// Every flight and engine variable a gauge reads comes from the model
// (model_readings() in flight_link.h, with its unit); what the model does not
// compute is the host's: the compass reads the true heading less the host's
// variation, the directional gyro precesses from it at
// kGyroPrecessionPerHour and its drift knob sets it right; the stall warning
// and the low oil pressure lamp are the aircraft's own systems where it has
// them, else the host lights them (at the angle of attack of
// kStallWarningAlpha; below the aircraft model's oil pressure threshold). The electrics stay the aircraft
// model's (AircraftModel::step_electrics), driven by the model's engine speed.
//
// A variable is written only from a value the model sent: a model that
// stopped leaves every gauge as it was.
#pragma once

#include <optional>
#include <span>

#include "host/flight/flight_model.h"
#include "host/model/host_state.h"

namespace host {

constexpr double kStallWarningAlpha = 13;  // degrees of angle of attack
constexpr int kFuelSettlePackets = 120;    // two seconds of packets

// The page's stick, rudder and trim, each -1 .. 1: roll right, pitch nose up
// (a pull), yaw right (right rudder), trim nose up.
struct StickPosition {
    double roll = 0, pitch = 0, yaw = 0, trim = 0;
};
// The same with every value made finite and clamped to -1 .. 1.
StickPosition clamped(const StickPosition& stick);

// The stick's controls (ailerons, elevator, rudder, trim) to the model.
void send_stick(FlightModel& model, const StickPosition& stick);

// Writes the values (by index of model_readings(); NaN: none) into the host
// variables in the host's units, with the heading's and the lamps' own rules.
// `precession` is the gyro's precession so far, degrees.
void apply_model_values(std::span<const double> values, double precession, HostState& state);

class FlightCoupling {
public:
    // Once per host frame: the newest values into the variables (when a new
    // packet came), the controls to the model. `seconds` is the frame's step.
    void exchange(HostState& state, FlightModel& model, const StickPosition& stick, double seconds);

private:
    uint64_t applied_packets_ = 0;
    double precession_ = 0;
    std::optional<double> written_fuel_[2];  // the tank variables as last written from the model
    double capacity_[2] = {0, 0};            // pounds, learnt from the model
    // A fuel quantity set by hand and sent: until the model's packets show it
    // (or kFuelSettlePackets went by) the variable keeps the hand's value
    // rather than flick back to the model's older one.
    std::optional<double> pending_pounds_[2];
    int pending_packets_[2] = {0, 0};
};

}  // namespace host
