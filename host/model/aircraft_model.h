// Model: the aircraft model, the engine and electrical system that answer the
// controls while the demo flight is not playing.
//
// One step reads the controls (throttle, mixture, key, switches, and the
// airspeed, altitude and load factor the flight or a viewer set) and the
// model's own outputs from the host variables, moves every output towards
// the value the controls call for by a first-order lag over the step, and
// writes it back. The state lives in the variables (the battery's charge
// deficit too: a charge that something else put on the ammeter is read
// back as what the battery lacks), so the model carries on from whatever set them last (the demo
// flight, a slider, a script) without a jump.
//
// Steps are fixed and given by the caller (1 / frames per second); nothing
// reads a clock, so the same inputs give the same outputs. docs/panelhost.md
// ("The aircraft model: engine and electrics") gives the equations.
//
// The model throws nothing: inputs outside their range are clamped.
#pragma once

#include <cstdint>
#include <optional>

#include "host/model/demo_flight.h"
#include "host/model/host_state.h"

namespace host {

// The model's figures, in plain units; docs/panelhost.md lists them.
namespace aircraft {
constexpr double kLeverFull = var::kLeverFull;  // throttle and mixture lever travel
constexpr double kMixtureCutOff = 0.05;    // lever fraction at and below which no fuel flows
constexpr double kMixtureBestPower = 0.5;  // lever fraction from which the engine makes full power
constexpr double kIdleRpm = 750;
constexpr double kFullThrottleRpm = 2700;  // static, full rich
constexpr double kRpmPerKnot = 1.5;        // the fixed-pitch propeller windmills faster with airspeed
constexpr double kCrankingRpm = 250;       // the starter's speed
constexpr double kCatchRpm = 200;          // below this the engine does not fire
constexpr double kStoppedRpm = 5;          // a run-down engine below this stands still
constexpr double kAlternatorRpm = 1000;    // the alternator charges above this
constexpr double kTankPounds = 120;        // each tank
constexpr double kAmbientCelsius = 15;
constexpr double kOilLowPsi = 15;          // the low-oil-pressure warning below this
constexpr double kNegativeG = -0.2;        // the oil pickup unports below this load factor
// Time constants, seconds.
constexpr double kRpmSeconds = 1.0;
constexpr double kManifoldSeconds = 0.3;
constexpr double kFuelFlowSeconds = 0.5;
constexpr double kOilPressureSeconds = 0.7;
constexpr double kOilTemperatureSeconds = 60;
constexpr double kCylinderHeadSeconds = 25;
// Electrical loads, amperes, while the battery master is on.
constexpr double kBaseAmps = 1.5;  // engine instruments and the turn coordinator
constexpr double kStarterAmps = 45;
constexpr double kAlternatorAmps = 40;  // the most the alternator gives
// Host units.
constexpr double kPsfPerInHg = 70.7262;
constexpr double kPsfPerPsi = 144;
constexpr double kLoadFactorUnits = 624;  // variable 351 per G
}  // namespace aircraft

class AircraftModel {
public:
    // Gives every variable the model drives that the host has never set the
    // value of an aircraft parked with its engine cold: manifold pressure at
    // the outside air pressure, temperatures at 15 °C, both tanks full and
    // the mixture rich. Variables already set (even to 0) keep their value.
    void start(HostState& state) const;

    // Advances the engine and electrics by `seconds` (> 0; a step of a few
    // frames at most: each output moves by one exact lag over it).
    void step(HostState& state, double seconds);

    // Advances the electrics and the clocks alone, from the engine speed
    // another model (the flight model) wrote: what runs while that model
    // computes the engine.
    void step_electrics(HostState& state, double seconds);

    // Charge the battery has given since it was last full, ampere-seconds.
    double battery_deficit() const { return battery_deficit_; }

private:
    void step_electrics_and_clocks(HostState& state, double seconds, double rpm, bool running);

    double battery_deficit_ = 0;
    std::optional<double> written_amps_;  // the ammeter as this model last set it
};

}  // namespace host
