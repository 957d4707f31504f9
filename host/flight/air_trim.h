// Flight: a start in the air, trimmed for level flight by the model itself.
//
// The aircraft's own pilot (aircraft/velan/Systems/pilot.xml) flies the
// start headless for kTrimSeconds of model time, holding the height with the
// elevator and the airspeed with the throttle; the elevator and throttle it
// settles on become the start's trim and throttle lever, its angle of attack
// and the propeller's blade angle the start's. The model's own trim is no use here: it fails with the
// propeller's governor running and ends the program when it fails.
#pragma once

#include <filesystem>
#include <string>

#include "host/flight/flight_model.h"

namespace host {

// The field the starts in the air are above, feet above sea level.
constexpr double kFieldElevationFt = 500;
// Model seconds the pilot flies to find the trim (a fifth of a second's work).
constexpr double kTrimSeconds = 40;

// The initialize file NAME of a start in the air: the height, airspeed,
// heading and, trimmed, the pitch attitude.
std::string air_start_conditions(const FlightStart& start, const std::string& name);

// What a script's run sets before the model starts, for a start in the air:
// the levers (throttle as trimmed, else full; mixture rich; the propeller at
// its highest rpm), the trim, and the governor held until the first step.
// The model brings its engine to a steady state in half-second steps when it
// starts; with a closed throttle and the governor hunting at such steps the
// engine ends at 0 rpm, dead, from about 190 kt on.
std::string air_start_run(const FlightStart& start);

// Flies START (in the air) headless and returns its trim (AirTrim). Throws
// std::runtime_error when the model cannot fly it.
AirTrim find_air_trim(const std::filesystem::path& program, const std::filesystem::path& aircraft_dir,
                      const std::string& aircraft, const FlightStart& start);

}  // namespace host
