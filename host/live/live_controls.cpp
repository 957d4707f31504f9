#include "host/live/live_controls.h"

#include <iterator>

#include "host/model/demo_flight.h"

namespace host {
namespace {

const LiveControl kControls[] = {
    {token::kAirspeed, "Airspeed", "kt", 0, 220, 1},
    {token::kAltitude, "Altitude", "ft", 0, 12000, 10},
    {token::kPitch, "Pitch", "deg", -90, 90, 1},
    // Shown as a pilot says it, right wing down positive; the host's bank is
    // positive for the left wing down.
    {token::kBank, "Bank (right wing down +)", "deg", -180, 180, 1, -1},
    {token::kGyroHeading, "Heading", "deg", 0, 359, 1},
    {token::kVerticalSpeed, "Vertical speed", "ft/min", -3000, 3000, 50, 256 / 3.28084 / 60},
    {token::kTurnRate, "Turn rate (right +)", "deg/s", -6, 6, 0.1, 256},
    {token::kLoadFactor, "Load factor", "G", -5, 10, 0.1, 624},
    {token::kRpm, "Engine speed", "rpm", 0, 3000, 10},
    {token::kManifold, "Manifold pressure", "inHg", 0, 32, 0.5, 70.7262},
    {token::kFuelFlow, "Fuel flow", "lb/h", 0, 120, 1},
    {token::kCylinderHead, "Cylinder head temp.", "°F", 0, 550, 5, 1, 459.67},
    {token::kOilTemperature, "Oil temperature", "°C", 0, 140, 1, 1.8, 491.67},
    {token::kOilPressure, "Oil pressure", "psi", 0, 120, 1, 144},
    {token::kBatteryAmps, "Battery current", "A", -60, 60, 1},
    {token::kFuelForward, "Fuel forward tank", "%", 0, 100, 1, token::kTankFull / 100.0},
    {token::kFuelAft, "Fuel aft tank", "%", 0, 100, 1, token::kTankFull / 100.0},
    {token::kStallWarning, "Stall warning", "on", 0, 1, 1},
    {token::kOilPressureLow, "Low oil pressure", "on", 0, 1, 1},
};

const LiveFailureKey kFailureKeys[] = {
    {2, "electrical (engine gauges, G meter, lamps, attitude)"},
    {3, "pitot-static (airspeed, vertical speed, altimeter)"},
    {4, "attitude indicator"},
    {6, "airspeed indicator"},
    {7, "altimeter"},
    {8, "vacuum (attitude)"},
    {11, "heading indicator"},
    {12, "compass"},
    {18, "turn coordinator"},
    {19, "vertical speed indicator"},
    {20, "panel power (lamps, gyros, needles)"},
};

}  // namespace

std::span<const LiveControl> live_controls() { return kControls; }
std::span<const LiveFailureKey> live_failure_keys() { return kFailureKeys; }

const char* live_cursor_name(int32_t cursor) {
    switch (cursor) {
    case 1: return "e-resize";  // turn right / step up
    case 2: return "w-resize";  // turn left / step down
    case 5: return "pointer";   // hand
    default: return "default";
    }
}

}  // namespace host
