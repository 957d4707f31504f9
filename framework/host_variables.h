// The host variables the gauges read: one declaration of each, used by the
// gauges (named constants in namespace var), by the host's aircraft model, demo
// flight, live page and command line, and by the generated docs/variables.md.
//
// A variable holds a number in the host's own unit (knots, feet, 1/256 metre
// per second, degrees Rankine, a fraction of 8388608, ...). Each entry names
// the units a person thinks in, with the conversion to the host's unit:
//
//     host value = shown value * factor + offset
//
// The first unit is the one the live page shows; every unit's suffix may be
// typed after a value wherever a value is typed ("airspeed=100kt",
// "oil_temperature=80C"), in any case and by its usual other names (kts and
// knots for kt, ° for deg, ...; unit_alias below).
// A variable without units is a plain number (a switch's 0 or 1, a count).
//
// Module code uses only the constants in namespace var; the table is
// constexpr and costs a module nothing unless it reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace var {
inline constexpr uint32_t kPanelLights = 10;
inline constexpr uint32_t kStrobeLights = 11;
inline constexpr uint32_t kPitotHeat = 13;
inline constexpr uint32_t kLandingLights = 14;
inline constexpr uint32_t kSmoke = 15;
inline constexpr uint32_t kAirspeed = 61;
inline constexpr uint32_t kVerticalSpeed = 65;
inline constexpr uint32_t kStallWarning = 67;
inline constexpr uint32_t kBall = 69;
inline constexpr uint32_t kTurnRate = 70;
inline constexpr uint32_t kAltitude = 74;
inline constexpr uint32_t kPressureSetting = 75;
inline constexpr uint32_t kPitch = 78;
inline constexpr uint32_t kBank = 80;
inline constexpr uint32_t kCompassHeading = 83;
inline constexpr uint32_t kGyroHeading = 84;
inline constexpr uint32_t kGyroDrift = 85;
inline constexpr uint32_t kThrottle = 128;
inline constexpr uint32_t kMixture = 130;
inline constexpr uint32_t kFuelForward = 289;
inline constexpr uint32_t kLoadFactor = 351;
inline constexpr uint32_t kAlternator = 363;
inline constexpr uint32_t kBatteryMaster = 364;
inline constexpr uint32_t kBoostPump = 367;
inline constexpr uint32_t kBeaconLights = 368;
inline constexpr uint32_t kOilPressureLow = 381;
inline constexpr uint32_t kFuelAft = 383;
inline constexpr uint32_t kEngineRpm = 390;
inline constexpr uint32_t kManifoldPressure = 391;
inline constexpr uint32_t kLeftMagneto = 399;
inline constexpr uint32_t kRightMagneto = 400;
inline constexpr uint32_t kStarter = 401;
inline constexpr uint32_t kCylinderHeadTemperature = 415;
inline constexpr uint32_t kOilTemperature = 416;
inline constexpr uint32_t kOilPressure = 418;
inline constexpr uint32_t kFuelFlow = 421;
inline constexpr uint32_t kTimeOfDay = 557;
inline constexpr uint32_t kRunningClock = 604;
inline constexpr uint32_t kEngineTime = 607;
inline constexpr uint32_t kAttitudeSymbol = 612;
inline constexpr uint32_t kNavLights = 619;
inline constexpr uint32_t kAvionicsMaster = 740;
inline constexpr uint32_t kBatteryAmps = 751;
inline constexpr uint32_t kTurnFlag = 753;
inline constexpr uint32_t kNavGpsSource = 848;

// A full fuel tank in the tank variables' unit.
inline constexpr double kTankFull = 8388608.0;
// Full travel of the throttle and mixture levers.
inline constexpr double kLeverFull = 16384.0;
}  // namespace var

// A unit a person reads a variable in.
struct DisplayUnit {
    const char* symbol = nullptr;  // as shown ("°C"); null: no unit
    const char* suffix = nullptr;  // as typed after a number ("C"); null: not typed
    double factor = 1.0;           // host = shown * factor + offset
    double offset = 0.0;
};

struct HostVariable {
    uint32_t token;
    const char* name;       // as typed: lower case, words joined by '_'
    const char* label;      // as shown on the live page
    const char* host_unit;  // what the stored number means
    const char* read_for;   // what the gauges show with it
    DisplayUnit units[3] = {};
};

// A display unit's shown value from a host value, and back.
constexpr double to_host_value(const DisplayUnit& unit, double shown) { return shown * unit.factor + unit.offset; }
constexpr double from_host_value(const DisplayUnit& unit, double host) { return (host - unit.offset) / unit.factor; }

namespace host_units {
// Units several variables share.
inline constexpr DisplayUnit kOn = {"on"};  // a switch or a warning: 0 off, 1 on
inline constexpr DisplayUnit kDegrees = {"°", "deg"};
inline constexpr DisplayUnit kSeconds = {"s", "s"};
inline constexpr DisplayUnit kHours = {"h", "h", 3600.0};
inline constexpr DisplayUnit kLeverPercent = {"%", "%", var::kLeverFull / 100.0};
inline constexpr DisplayUnit kTankPercent = {"%", "%", var::kTankFull / 100.0};
inline constexpr DisplayUnit kFahrenheit = {"°F", "F", 1.0, 459.67};
}  // namespace host_units

inline constexpr HostVariable kHostVariables[] = {
    {var::kPanelLights, "panel_lights", "Panel lights", "0 off, 1 on", "the panel lights switch's lever",
     {host_units::kOn}},
    {var::kStrobeLights, "strobe_lights", "Strobe lights", "0 off, 1 on", "the strobe lights switch's lever",
     {host_units::kOn}},
    {var::kPitotHeat, "pitot_heat", "Pitot heat", "0 off, 1 on", "the pitot heat switch's lever", {host_units::kOn}},
    {var::kLandingLights, "landing_lights", "Landing lights", "0 off, 1 on", "the landing lights switch's lever",
     {host_units::kOn}},
    {var::kSmoke, "smoke", "Smoke system", "0 off, 1 on", "the smoke switch's lever", {host_units::kOn}},
    {var::kAirspeed, "airspeed", "Airspeed", "knots", "the airspeed needle (both dials)",
     {{"kt", "kt"}, {"km/h", "km/h", 1 / 1.852}}},
    {var::kVerticalSpeed, "vertical_speed", "Vertical speed", "1/256 metre per second, up",
     "the vertical speed needle", {{"ft/min", "ft/min", 256 / 3.28084 / 60}, {"m/s", "m/s", 256.0}}},
    {var::kStallWarning, "stall_warning", "Stall warning", "0 off, positive on", "the stall warning lamp",
     {host_units::kOn}},
    {var::kBall, "ball", "Ball", "inclinometer, 128 = full deflection right",
     "the turn coordinator's and the inverted-flight ball"},
    {var::kTurnRate, "turn_rate", "Turn rate", "1/256 degree per second, right", "the turn coordinator's aircraft symbol",
     {{"°/s", "deg/s", 256.0}}},
    {var::kAltitude, "altitude", "Altitude", "feet", "the altimeter's three pointers",
     {{"ft", "ft"}, {"m", "m", 1 / 0.3048}}},
    {var::kPressureSetting, "pressure_setting", "Pressure setting", "millibars",
     "the altimeter's millibar drums and its setting knob", {{"mb", "mb"}, {"inHg", "inHg", 33.8639}}},
    {var::kPitch, "pitch", "Pitch", "degrees, nose up", "the attitude indicator's horizon card", {host_units::kDegrees}},
    // Positive for the left wing down: the attitude indicator turns its
    // cards by minus the bank, anticlockwise for a positive angle, so a
    // right bank rolls its horizon anticlockwise as the pilot sees it. Shown
    // and typed as a pilot says it: 30right (host -30), 30left (host 30);
    // in deg it is the host's own angle, as every other angle.
    {var::kBank, "bank", "Bank", "degrees, left wing down", "the attitude indicator's horizon and bank cards",
     {{"° right", "right", -1.0}, {"° left", "left", 1.0}, host_units::kDegrees}},
    {var::kCompassHeading, "compass_heading", "Compass heading", "degrees", "the magnetic compass's strip",
     {host_units::kDegrees}},
    {var::kGyroHeading, "gyro_heading", "Heading", "degrees", "the directional gyro's card", {host_units::kDegrees}},
    {var::kGyroDrift, "gyro_drift", "Gyro drift", "65536 per turn (about 182 per degree)",
     "the directional gyro's drift knob", {{"°", "deg", 65536.0 / 360.0}}},
    {var::kThrottle, "throttle", "Throttle", "lever, 0 idle to 16384 full", "the throttle lever's knob",
     {host_units::kLeverPercent}},
    {var::kMixture, "mixture", "Mixture", "lever, 0 lean to 16384 rich", "the mixture lever's knob",
     {host_units::kLeverPercent}},
    {var::kFuelForward, "fuel_forward", "Fuel forward tank", "fraction of 8388608 (full)",
     "the forward fuel gauge and low fuel lamp", {host_units::kTankPercent}},
    {var::kLoadFactor, "load_factor", "Load factor", "1/624 G", "the G meter's needle and memory needles",
     {{"G", "G", 624.0}}},
    {var::kAlternator, "alternator", "Alternator", "0 off, 1 on", "the alternator switch's lever", {host_units::kOn}},
    {var::kBatteryMaster, "battery_master", "Battery master", "0 off, 1 on", "the battery master switch's lever",
     {host_units::kOn}},
    {var::kBoostPump, "boost_pump", "Fuel boost pump", "0 off, 1 on", "the boost pump switch's lever",
     {host_units::kOn}},
    {var::kBeaconLights, "beacon_lights", "Beacon lights", "0 off, 1 on", "the beacon lights switch's lever",
     {host_units::kOn}},
    {var::kOilPressureLow, "oil_pressure_low", "Low oil pressure", "0 off, positive on",
     "the low oil pressure lamp", {host_units::kOn}},
    {var::kFuelAft, "fuel_aft", "Fuel aft tank", "fraction of 8388608 (full)", "the aft fuel gauge and low fuel lamp",
     {host_units::kTankPercent}},
    {var::kEngineRpm, "engine_rpm", "Engine speed", "revolutions per minute", "the tachometer's needle",
     {{"rpm", "rpm"}}},
    {var::kManifoldPressure, "manifold_pressure", "Manifold pressure", "pounds per square foot",
     "the manifold pressure needle", {{"inHg", "inHg", 70.7262}}},
    {var::kLeftMagneto, "left_magneto", "Left magneto", "0 off, 1 on", "the key's position (with 400 and 401)"},
    {var::kRightMagneto, "right_magneto", "Right magneto", "0 off, 1 on", "the key's position (with 399 and 401)"},
    {var::kStarter, "starter", "Starter", "0 off, 1 engaged", "the key's START position"},
    {var::kCylinderHeadTemperature, "cylinder_head_temperature", "Cylinder head temp.", "degrees Rankine",
     "the cylinder head temperature needle", {host_units::kFahrenheit}},
    {var::kOilTemperature, "oil_temperature", "Oil temperature", "degrees Rankine", "the oil temperature needle",
     {{"°C", "C", 1.8, 491.67}, host_units::kFahrenheit}},
    {var::kOilPressure, "oil_pressure", "Oil pressure", "pounds per square foot", "the oil pressure needle",
     {{"psi", "psi", 144.0}, {"bar", "bar", 2088.54342}}},
    {var::kFuelFlow, "fuel_flow", "Fuel flow", "pounds per hour", "the fuel flow needle",
     {{"lb/h", "lb/h"}, {"gal/h", "gal/h", 6.0}}},
    {var::kTimeOfDay, "time_of_day", "Time of day", "seconds since midnight", "the chronograph's hour and minute hands",
     {host_units::kSeconds, host_units::kHours}},
    {var::kRunningClock, "running_clock", "Running clock", "seconds", "the chronograph's seconds hand and totaliser",
     {host_units::kSeconds}},
    {var::kEngineTime, "engine_time", "Engine time", "seconds", "the tachometer's hour counter",
     {host_units::kHours, host_units::kSeconds}},
    {var::kAttitudeSymbol, "attitude_symbol", "Attitude symbol", "-150 .. 150, up",
     "the attitude indicator's aircraft symbol height"},
    {var::kNavLights, "nav_lights", "Navigation lights", "0 off, 1 on", "the navigation lights switch's lever",
     {host_units::kOn}},
    {var::kAvionicsMaster, "avionics_master", "Avionics master", "0 off, 1 on", "the avionics master switch's lever",
     {host_units::kOn}},
    {var::kBatteryAmps, "battery_amps", "Battery current", "amperes, charging positive", "the ammeter's needle",
     {{"A", "A"}}},
    {var::kTurnFlag, "turn_flag", "Turn coordinator flag", "above 20 shows the flag",
     "the turn coordinator's flag cover"},
    {var::kNavGpsSource, "nav_gps_source", "NAV/GPS source", "0 NAV, 1 GPS", "the NAV/GPS selector's lever"},
};

// The usual other names of the typed units, lower case: what a person may
// type for `suffix`. A '°' alone is "deg"; before another unit ("°C",
// "° right") it is dropped.
struct UnitAlias {
    const char* alias;
    const char* suffix;
};
inline constexpr UnitAlias kUnitAliases[] = {
    {"kts", "kt"},       {"knots", "kt"},     {"knot", "kt"},       {"kph", "km/h"},  {"kmh", "km/h"},
    {"degrees", "deg"},  {"degree", "deg"},   {"fpm", "ft/min"},    {"feet", "ft"},   {"hpa", "mb"},
    {"mbar", "mb"},      {"lbs/h", "lb/h"},   {"pph", "lb/h"},      {"gph", "gal/h"}, {"°/s", "deg/s"},
    {"°", "deg"},        {"hours", "h"},      {"sec", "s"},
};

constexpr char fold_ascii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
constexpr bool equal_folded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (fold_ascii(a[i]) != fold_ascii(b[i])) return false;
    return true;
}

// The display unit of a variable typed as `suffix` (any case, or one of its
// aliases), or null.
constexpr const DisplayUnit* find_display_unit(const HostVariable& variable, std::string_view suffix) {
    constexpr std::string_view degree = "°";
    if (suffix.starts_with(degree) && suffix.size() > degree.size() && suffix[degree.size()] != '/') {
        suffix.remove_prefix(degree.size());
        while (suffix.starts_with(' ')) suffix.remove_prefix(1);
    }
    for (const UnitAlias& alias : kUnitAliases)
        if (equal_folded(suffix, alias.alias)) {
            suffix = alias.suffix;
            break;
        }
    for (const DisplayUnit& unit : variable.units)
        if (unit.suffix && equal_folded(suffix, unit.suffix)) return &unit;
    return nullptr;
}

// The entry of a token, or null.
constexpr const HostVariable* find_host_variable(uint32_t token) {
    for (const HostVariable& variable : kHostVariables)
        if (variable.token == token) return &variable;
    return nullptr;
}

// The entry of a name (exact spelling), or null.
constexpr const HostVariable* find_host_variable(std::string_view name) {
    for (const HostVariable& variable : kHostVariables)
        if (name == variable.name) return &variable;
    return nullptr;
}
