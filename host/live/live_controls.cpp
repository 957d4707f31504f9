/*
 * Builds the side panel's controls and failure keys once, from the range table here and the
 * framework's tables. A static_assert checks at compile time that every range names a known
 * variable, so the lookups below never return null. Both lists live in function-local statics, so
 * the returned spans stay valid for the whole program.
 */
#include "host/live/live_controls.h"

#include <string_view>
#include <vector>

#include "framework/failure_keys.h"
#include "framework/host_variables.h"
#include "host/model/variable_values.h"

namespace host {
namespace {

// The variables the side panel offers and their slider ranges, in the
// variable's first display unit; names, units and conversions come from
// framework/host_variables.h.
struct ControlRange {
    uint32_t token;
    double min, max, step;
};

// Each min, max and step is in the variable's first display unit, units[0].
constexpr ControlRange kControlRanges[] = {
    {var::kAirspeed, 0, 220, 1},
    {var::kAltitude, 0, 12000, 10},
    {var::kPitch, -90, 90, 1},
    {var::kBank, -180, 180, 1},
    {kAircraftHeading, 0, 359, 1},
    {var::kVerticalSpeed, -3000, 3000, 50},
    {var::kTurnRate, -6, 6, 0.1},
    {var::kLoadFactor, -5, 10, 0.1},
    {var::kEngineRpm, 0, 3000, 10},
    {var::kManifoldPressure, 0, 32, 0.5},
    {var::kFuelFlow, 0, 120, 1},
    {var::kCylinderHeadTemperature, 0, 550, 5},
    {var::kOilTemperature, 0, 140, 1},
    {var::kOilPressure, 0, 120, 1},
    {var::kBatteryAmps, -60, 60, 1},
    {var::kFuelForward, 0, 100, 1},
    {var::kFuelAft, 0, 100, 1},
    {var::kStallWarning, 0, 1, 1},
    {var::kOilPressureLow, 0, 1, 1},
};

// The heading has its own entry rather than a lookup in the variables' table.
constexpr const HostVariable* control_variable(uint32_t token) {
    return token == kAircraftHeading ? &kAircraftHeadingEntry : find_host_variable(token);
}

constexpr bool every_control_is_a_known_variable() {
    for (const ControlRange& range : kControlRanges)
        if (!control_variable(range.token)) return false;
    return true;
}
static_assert(every_control_is_a_known_variable(), "a side panel control names a token the table does not list");

std::vector<LiveControl> make_controls() {
    std::vector<LiveControl> controls;
    for (const ControlRange& range : kControlRanges) {
        const HostVariable& variable = *control_variable(range.token);
        const DisplayUnit& unit = variable.units[0];
        // A variable shown in the on symbol's unit is a switch and gets no unit text.
        const bool is_switch = unit.symbol && std::string_view(unit.symbol) == host_units::kOn.symbol;
        // The heading reports under the compass heading's token.
        controls.push_back({range.token == kAircraftHeading ? var::kCompassHeading : range.token, variable.name,
                            variable.label, is_switch ? "" : unit.symbol ? unit.symbol : "", range.min, range.max,
                            range.step, unit.factor, unit.offset, is_switch});
    }
    return controls;
}

std::vector<LiveFailureKey> make_failure_keys() {
    std::vector<LiveFailureKey> keys;
    // The label shown is what the key takes out.
    for (const FailureKeyName& key : kFailureKeys) keys.push_back({key.key, key.takes_out});
    return keys;
}

}  // namespace

std::span<const LiveControl> live_controls() {
    static const std::vector<LiveControl> controls = make_controls();
    return controls;
}

std::span<const LiveFailureKey> live_failure_keys() {
    static const std::vector<LiveFailureKey> keys = make_failure_keys();
    return keys;
}

// Only codes 1, 2 and 5 have shapes; any other, including -1, is the default arrow.
const char* live_cursor_name(int32_t cursor) {
    switch (cursor) {
    case 1: return "e-resize";  // turn right / step up
    case 2: return "w-resize";  // turn left / step down
    case 5: return "pointer";   // hand
    default: return "default";
    }
}

}  // namespace host
