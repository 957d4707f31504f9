/*
 * Flies a fixed, timed flight profile in steps of at most 0.02 s and writes what it yields into
 * the host variables. advance cuts the elapsed time into those steps. Each step finds the current
 * phase from the accumulated time and picks that phase's targets for path angle, bank, airspeed,
 * throttle and pull. It then derives attitude, altitude, heading, load factor, engine, fuel,
 * temperatures and electrics from those targets and from the previous sample. All state sits in
 * sample_ plus path_angle_ and heading_base_, which carry the loop's heading flip. restart resets
 * that state. apply converts each sample value through the settings table's display unit into host
 * units.
 */
#include "host/model/demo_flight.h"

#include "host/model/aircraft_model.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace host {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kFieldElevation = 500;  // feet
constexpr double kRunwayHeading = 90;    // degrees
// advance never takes a step longer than this, so a long frame is integrated as several short
// steps.
constexpr double kStepSeconds = 0.02;    // integration step
constexpr double kKnotsToFeetPerSecond = 1.68781;
constexpr double kTimeOfDayAtStart = 10 * 3600 + 30 * 60;  // 10:30
constexpr double kEngineHoursAtStart = 1234.5;

// The durations add up to 215 s. step picks a phase's behaviour by comparing its name, so a
// renamed phase falls through to the landing-roll branch.
const std::vector<FlightPhase> kPhases = {
    {"engine start", 10}, {"take-off roll", 20}, {"climb", 45},      {"level-off", 12},
    {"loop", 14},         {"aileron roll", 5},   {"half roll", 3},   {"inverted flight", 15},
    {"roll upright", 3},  {"descent", 40},       {"approach", 28},   {"landing roll", 20},
};

double radians(double degrees) { return degrees * kPi / 180; }
double degrees(double radians) { return radians * 180 / kPi; }
// 0 at u = 0, 1 at u = 1, with level ends.
double smooth(double u) {
    u = std::clamp(u, 0.0, 1.0);
    // Smoothstep with zero slope at both ends. For example, u = 0.25 gives 0.0625 × 2.5 = 0.156,
    // and u = 0.5 gives 0.5.
    return u * u * (3 - 2 * u);
}
double mix(double from, double to, double u) { return from + (to - from) * u; }
double wrap360(double angle) {
    angle = std::fmod(angle, 360.0);
    // std::fmod keeps the sign of its first argument, so -30 stays -30 and is lifted to 330.
    return angle < 0 ? angle + 360 : angle;
}
// Moves `value` towards `target` with time constant `tau`.
double lag(double value, double target, double tau, double dt) { return value + (target - value) * (1 - std::exp(-dt / tau)); }

}  // namespace

const std::vector<FlightPhase>& demo_flight_phases() { return kPhases; }

// Recomputed on each call, and step calls it once per integration step.
double demo_flight_seconds() {
    double total = 0;
    for (const FlightPhase& phase : kPhases) total += phase.seconds;
    return total;
}

DemoFlight::DemoFlight() { restart(); }

// FlightSample{} also puts time, airspeed, rpm and the clocks back to zero. The fields set after
// it give the parked, cold start: the forward tank at 75 %, the aft tank at 50 %, and manifold
// pressure at the outside air pressure.
void DemoFlight::restart() {
    sample_ = FlightSample{};
    sample_.altitude = kFieldElevation;
    sample_.heading = kRunwayHeading;
    sample_.fuel_forward = 0.75;
    sample_.fuel_aft = 0.5;
    sample_.cylinder_head = 60;
    sample_.oil_temperature = 15;
    sample_.manifold = 29.5;  // engine stopped: the outside air pressure
    sample_.phase = kPhases.front().name;
    path_angle_ = 0;
    heading_base_ = kRunwayHeading;
}

void DemoFlight::advance(double seconds) {
    // The 1e-9 floor stops a floating-point remainder from causing an extra near-zero step. For
    // example, advance(0.05) runs steps of 0.02, 0.02 and 0.01.
    while (seconds > 1e-9) {
        const double dt = std::min(seconds, kStepSeconds);
        step(dt);
        seconds -= dt;
    }
}

void DemoFlight::step(double dt) {
    FlightSample& s = sample_;
    // Time advances before the phase lookup, so each step flies the phase that holds the end of
    // the step.
    s.time += dt;
    // Which phase, and how far into it (0 .. 1).
    double start = 0;
    std::size_t index = 0;
    while (index + 1 < kPhases.size() && s.time >= start + kPhases[index].seconds) start += kPhases[index++].seconds;
    const FlightPhase& phase = kPhases[index];
    const double u = std::clamp((s.time - start) / phase.seconds, 0.0, 1.0);
    // The 0.5 s floor keeps the descent and approach from dividing by zero as a phase ends.
    const double remaining = std::max(phase.seconds * (1 - u), 0.5);
    // Past 215 s the last phase's u stays clamped at 1. This flag then overrides it with throttle
    // and target speed at zero on the ground.
    const bool parked = s.time >= demo_flight_seconds();
    s.phase = parked ? "parked" : phase.name;

    // Each variable starts at a level, wings-level, in-air default, and the branches below
    // override only what their phase changes.
    double path = 0, bank = 0, target_speed = s.airspeed, throttle = s.throttle, g_pull = 1;
    bool on_ground = false, looping = false;
    const std::string name = phase.name;
    if (parked) {
        on_ground = true, throttle = 0, target_speed = 0;
    } else if (name == "engine start") {
        on_ground = true, throttle = 0.1 * smooth(u * 2), target_speed = 0;
    } else if (name == "take-off roll") {
        // The aircraft stays on the runway for the first 85 % of the roll, then rotates to an 8°
        // path over the last 15 %.
        on_ground = u < 0.85, throttle = 1, target_speed = mix(0, 68, u);
        path = u < 0.85 ? 0 : mix(0, 8, smooth((u - 0.85) / 0.15));
    } else if (name == "climb") {
        throttle = 1, target_speed = 80, path = 9;
        // The bank fades in between u 0.35 and 0.45 and out between 0.75 and 0.85. For example, u
        // = 0.5 gives 20 × 1 × (1 - 0) = 20°.
        bank = 20 * smooth((u - 0.35) / 0.1) * (1 - smooth((u - 0.75) / 0.1));  // a climbing turn to the right
    } else if (name == "level-off") {
        throttle = 1, target_speed = 140, path = mix(9, -4, smooth(u * 3)) * (1 - smooth((u - 0.8) / 0.2));
    } else if (name == "loop") {
        looping = true, throttle = 1;
        // This blends eased and linear progress so the path angle keeps moving through the top. At
        // u = 0.5 it is 108 + 72 = 180°. The speed and pull follow it: 140 kt and 4 G at the
        // bottom (cos 0 = 1), and 75 kt and 1 G at the top (cos 180 = -1).
        path_angle_ = 360 * smooth(u) * 0.6 + 360 * u * 0.4;
        target_speed = 75 + 65 * (1 + std::cos(radians(path_angle_))) / 2;
        g_pull = 1 + 3 * (1 + std::cos(radians(path_angle_))) / 2;
    } else if (name == "aileron roll") {
        throttle = 0.9, target_speed = 130, path = 4 * std::cos(radians(360 * u));
        bank = 360 * smooth(u);
    } else if (name == "half roll") {
        throttle = 0.8, target_speed = 125, path = 2, bank = 180 * smooth(u);
    } else if (name == "inverted flight") {
        throttle = 0.75, target_speed = 120, path = 0, bank = 180;
    } else if (name == "roll upright") {
        throttle = 0.8, target_speed = 120, path = 0, bank = 180 + 180 * smooth(u);
    } else if (name == "descent") {
        // Down to 250 ft above the field, turning back towards it.
        throttle = 0.2, target_speed = mix(120, 80, u);
        // This is the sink rate in ft/s needed to reach 250 ft above the field in the time left,
        // turned into a path angle through its sine and clamped to -8..0° so the descent never
        // climbs. For example, at 2000 ft with 40 s left: -31.25 ft/s over 202.5 ft/s at 120 kt
        // gives -8.9°, which clamps to -8°.
        const double needed = (kFieldElevation + 250 - s.altitude) / remaining;  // feet per second
        path = std::clamp(degrees(std::asin(std::clamp(needed / std::max(s.airspeed * kKnotsToFeetPerSecond, 1.0), -1.0, 1.0))), -8.0, 0.0);
        bank = -30 * smooth((u - 0.2) / 0.1) * (1 - smooth((u - 0.7) / 0.1));
    } else if (name == "approach") {
        throttle = u < 0.85 ? 0.25 : 0.05, target_speed = u < 0.8 ? 70 : 52;
        // Aims at the runway threshold; the flare eases the last few feet.
        const double needed = (kFieldElevation - s.altitude) / std::max(remaining - 3, 0.5);
        path = std::clamp(degrees(std::asin(std::clamp(needed / std::max(s.airspeed * kKnotsToFeetPerSecond, 1.0), -1.0, 1.0))), -8.0, 0.0);
        if (s.altitude - kFieldElevation < 15) path = std::max(path, -1.5);
    } else {  // landing roll, once the wheels are down
        // Altitude never drops below field elevation, so the wheels count as down only once it has
        // reached it. Until then the aircraft keeps sinking at -1.5° and 50 kt.
        on_ground = s.altitude <= kFieldElevation + 0.01;
        throttle = 0, target_speed = on_ground ? mix(45, 0, smooth(u / 0.7)) : 50;
        path = on_ground ? 0 : -1.5;
    }

    // Attitude and flight path.
    const double previous_heading = s.heading;
    // The loop sets the angles straight from path_angle_. heading_base_ still holds the heading of
    // the last step before the loop, so the flip is always relative to it.
    if (looping) {
        // Through the top the angles read as a climb or dive, wings level
        // upside down, heading reversed.
        const double gamma = path_angle_;
        if (gamma <= 90) s.pitch = gamma, s.bank = 0, s.heading = heading_base_;
        else if (gamma < 270) s.pitch = 180 - gamma, s.bank = 180, s.heading = wrap360(heading_base_ + 180);
        else s.pitch = gamma - 360, s.bank = 0, s.heading = heading_base_;
    } else {
        s.pitch = path;
        // This folds bank into -180..180. The aileron roll's 270° reads -90°, and its closing 360°
        // reads 0°.
        s.bank = bank > 180 ? bank - 360 : bank;
        // This records the heading every step outside the loop, before the turn below moves it, so
        // the loop starts from the heading it was entered at.
        heading_base_ = s.heading;
    }
    const double speed_fps = s.airspeed * kKnotsToFeetPerSecond;
    // Speed in ft/s times the sine of pitch gives ft/s, and × 60 gives ft/min. Inside the loop
    // this uses the folded pitch, so the climb turns into a dive past the top.
    s.vertical_speed = on_ground ? 0 : speed_fps * std::sin(radians(s.pitch)) * 60;
    s.altitude = std::max(kFieldElevation, s.altitude + s.vertical_speed / 60 * dt);

    // Coordinated turn: rate from bank and speed while the wings are within
    // 60 degrees of level; rolls and the loop do not turn the aircraft.
    const bool turning = !on_ground && !looping && std::abs(s.bank) < 60 && s.airspeed > 30;
    // The turn rate is g·tan(bank)/V in rad/s, converted to degrees. For example, at 20° bank and
    // 80 kt (135 ft/s): 32.174 × 0.364 / 135 = 0.087 rad/s, about 5°/s.
    s.turn_rate = turning ? degrees(32.174 * std::tan(radians(s.bank)) / std::max(speed_fps, 1.0)) : 0;
    if (!looping) s.heading = wrap360(s.heading + s.turn_rate * dt);
    else if (std::abs(s.heading - previous_heading) < 1e-9) s.turn_rate = 0;

    // Load factor: the pull of the loop, the bank of a level turn, the
    // roll's and inverted flight's negative G.
    if (on_ground) s.load_factor = 1;
    else if (looping) s.load_factor = g_pull;
    else if (std::abs(s.bank) > 90) s.load_factor = std::cos(radians(s.bank)) * std::cos(radians(s.pitch));
    else s.load_factor = std::cos(radians(s.pitch)) / std::max(std::cos(radians(s.bank)), 0.5);

    // Airspeed follows its target; the engine its throttle.
    s.airspeed = std::max(0.0, lag(s.airspeed, target_speed, on_ground ? 3 : 2.5, dt));
    // The engine counts as running after 2 s. Before that, the target speed rises by 250 rpm per
    // second of cranking.
    s.throttle = lag(s.throttle, throttle, 0.6, dt);
    const bool running = s.time > 2;
    // For example, full throttle at 80 kt in the air gives 750 + 1950 + 120 = 2820, which the cap
    // holds at 2750.
    const double target_rpm = running ? 750 + 1950 * s.throttle + (on_ground ? 0 : s.airspeed * 1.5) : 250 * s.time;
    s.rpm = lag(s.rpm, std::min(target_rpm, 2750.0), 0.8, dt);
    // Before start, the manifold pressure falls 2 inHg each second of cranking, from 29.5.
    s.manifold = running ? 10 + 18 * s.throttle : 29.5 - 2 * s.time;
    s.fuel_flow = running ? 8 + 80 * s.throttle : 0;
    // This is the burn as a fraction of one 120 lb tank per step. For example, 88 lb/h over 0.02 s
    // is 0.00049 lb, or about 4e-6 of a tank. The forward tank feeds until it reaches 5 %, and the
    // aft tank after that.
    const double burnt = s.fuel_flow / 3600 * dt / aircraft::kTankPounds;
    if (s.fuel_forward > 0.05) s.fuel_forward = std::max(0.0, s.fuel_forward - burnt);
    else s.fuel_aft = std::max(0.0, s.fuel_aft - burnt);
    // Only running time counts, and it feeds the engine-hours clock in the settings table.
    if (running) s.engine_seconds += dt;

    // Temperatures and oil: warming with power; oil pressure falls away
    // when the aircraft is upside down long enough to unport the pickup.
    s.cylinder_head = lag(s.cylinder_head, running ? 220 + 200 * s.throttle : 60, 25, dt);
    // With a 60 s time constant the oil warms far more slowly than the 25 s cylinder heads.
    s.oil_temperature = lag(s.oil_temperature, running ? 60 + 35 * s.throttle : 15, 60, dt);
    // Below -0.2 G the target drops to 8 psi, under the 15 psi low-pressure threshold. It gets
    // there through a 1.5 s lag, so a brief negative-G moment barely moves it.
    const double oil_target = !running ? 0 : s.load_factor < -0.2 ? 8 : 30 + 45 * s.rpm / 2700;
    s.oil_pressure = lag(s.oil_pressure, oil_target, s.load_factor < -0.2 ? 1.5 : 0.7, dt);
    // The alternator charges above its speed (as in the aircraft model);
    // below it the battery feeds the instruments.
    if (!running) s.battery_amps = s.time < 2 ? -40 : -aircraft::kBaseAmps;
    else if (s.rpm > aircraft::kAlternatorRpm) s.battery_amps = 3 + 25 * std::exp(-(s.time - 2) / 20);
    else s.battery_amps = -aircraft::kBaseAmps;
    // parked is checked separately, because the landing roll's airborne branch could otherwise
    // leave on_ground false.
    s.stall_warning = !on_ground && s.airspeed < 58 && !parked;
    // The lag only moves throttle between values in 0..1; the clamp guards the fraction the
    // settings scale to lever units.
    s.throttle = std::clamp(s.throttle, 0.0, 1.0);
}

// Settings are written in table order. A setting whose unit is null, or whose variable or unit
// lookup fails, is written in its plain value with no conversion.
void DemoFlight::apply(HostState& state) const {
    for (const DemoSetting& setting : demo_flight_settings()) {
        const double value = setting.value(sample_);
        const HostVariable* variable = find_host_variable(setting.token);
        const DisplayUnit* unit = variable && setting.unit ? find_display_unit(*variable, setting.unit) : nullptr;
        state.set_variable(setting.token, unit ? to_host_value(*unit, value) : value);
    }
}

// The table is built once, on the first call. The lambdas capture nothing, so they convert to the
// plain function pointers DemoSetting holds.
const std::vector<DemoSetting>& demo_flight_settings() {
    using S = const FlightSample&;
    static const std::vector<DemoSetting> settings = {
        {var::kAirspeed, "kt", "indicated airspeed of the profile", [](S s) { return s.airspeed; }},
        {var::kAltitude, "ft", "integrates the vertical speed from the field's 500 ft", [](S s) { return s.altitude; }},
        {var::kVerticalSpeed, "ft/min", "airspeed times the sine of the flight path angle",
         [](S s) { return s.vertical_speed; }},
        {var::kPitch, "deg", "the flight path angle, folded through the loop", [](S s) { return s.pitch; }},
        {var::kBank, "right", "bank of the profile, right wing down positive (the roll turns it all the way round)",
         [](S s) { return s.bank; }},
        {var::kCompassHeading, "deg", "the heading: runway 90, turn rate of a coordinated turn, flipped by the loop",
         [](S s) { return s.heading; }},
        {var::kGyroHeading, "deg", "the same heading as the compass", [](S s) { return s.heading; }},
        {var::kTurnRate, "deg/s", "rate of a coordinated turn at the bank and airspeed", [](S s) { return s.turn_rate; }},
        {var::kBall, nullptr, "0: every turn is coordinated", [](S) { return 0.0; }},
        {var::kLoadFactor, "G", "load factor of the profile (pull-up, loop, inverted -1 G)",
         [](S s) { return s.load_factor; }},
        {var::kThrottle, nullptr, "throttle of the profile, 0 .. 16384", [](S s) { return s.throttle * var::kLeverFull; }},
        {var::kMixture, nullptr, "16384: full rich throughout", [](S) { return var::kLeverFull; }},
        {var::kEngineRpm, "rpm", "follows the throttle and airspeed, lagging 0.8 s", [](S s) { return s.rpm; }},
        {var::kManifoldPressure, "inHg", "follows the throttle; outside air pressure before start",
         [](S s) { return s.manifold; }},
        {var::kFuelFlow, "lb/h", "follows the throttle", [](S s) { return s.fuel_flow; }},
        {var::kFuelForward, nullptr, "starts at 75 % of 8388608, burns at the fuel flow down to 5 %",
         [](S s) { return s.fuel_forward * var::kTankFull; }},
        {var::kFuelAft, nullptr, "starts at 50 % of 8388608, burns once the forward tank is at 5 %",
         [](S s) { return s.fuel_aft * var::kTankFull; }},
        {var::kCylinderHeadTemperature, "F", "warms towards 220 .. 420 °F with power", [](S s) { return s.cylinder_head; }},
        {var::kOilTemperature, "C", "warms towards 60 .. 95 °C with power", [](S s) { return s.oil_temperature; }},
        {var::kOilPressure, "psi", "follows the rpm; falls away in inverted flight", [](S s) { return s.oil_pressure; }},
        {var::kOilPressureLow, nullptr, "1 while the oil pressure is below 15 psi",
         [](S s) { return s.oil_pressure < 15 ? 1.0 : 0.0; }},
        {var::kBatteryAmps, "A", "-40 A while cranking, a charge that fades above the alternator's 1000 rpm, "
         "the instruments' discharge below it", [](S s) { return s.battery_amps; }},
        {var::kStallWarning, nullptr, "1 in the air below 58 kt", [](S s) { return s.stall_warning ? 1.0 : 0.0; }},
        {var::kLeftMagneto, nullptr, "1: the key at BOTH", [](S) { return 1.0; }},
        {var::kBatteryMaster, nullptr, "1: the battery master on", [](S) { return 1.0; }},
        {var::kAlternator, nullptr, "1: the alternator on", [](S) { return 1.0; }},
        {var::kRightMagneto, nullptr, "1: the key at BOTH", [](S) { return 1.0; }},
        {var::kTimeOfDay, "s", "10:30 at the start, then the flight's time", [](S s) { return kTimeOfDayAtStart + s.time; }},
        {var::kRunningClock, "s", "the flight's time", [](S s) { return s.time; }},
        {var::kEngineTime, "s", "1234.5 h at the start, then the time the engine has run",
         [](S s) { return kEngineHoursAtStart * 3600 + s.engine_seconds; }},
    };
    return settings;
}

}  // namespace host
