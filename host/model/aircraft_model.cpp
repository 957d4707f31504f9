#include "host/model/aircraft_model.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

namespace host {
namespace {

using namespace aircraft;

constexpr double kSecondsPerDay = 86400;
constexpr double kRankineOffset = 459.67;     // °F to °R
constexpr double kFreezingRankine = 491.67;   // 0 °C in °R
constexpr double kStandardPressureInHg = 29.92;
// Manifold pressure of a turning engine as a fraction of the outside air
// pressure: the closed throttle's suction, and what the open throttle loses.
constexpr double kClosedThrottleFraction = 0.34;
constexpr double kOpenThrottleFraction = 0.95;
constexpr double kIdleFuelFlow = 8, kFullFuelFlow = 88;  // lb/h, full rich
constexpr double kMaxChargeAmps = 20;
constexpr double kChargeAmpSecondsPerAmp = 60;  // the charge tapers off as the deficit is made up

// Electrical loads of the switches, amperes.
constexpr std::pair<uint32_t, double> kSwitchLoads[] = {
    {var::kBeaconLights, 3},  {var::kLandingLights, 8}, {var::kNavLights, 3},
    {var::kPanelLights, 2},   {var::kStrobeLights, 4},  {var::kPitotHeat, 10},
    {var::kSmoke, 2},         {var::kBoostPump, 4},     {var::kAvionicsMaster, 6},
};

bool on(const HostState& state, uint32_t token) { return state.variable(token) != 0.0; }

// A finite value, or `otherwise`: a viewer may have set anything.
double finite(double value, double otherwise = 0) { return std::isfinite(value) ? value : otherwise; }

double fraction(double value) { return std::clamp(finite(value), 0.0, 1.0); }

// Moves `value` towards `target` by the exact response of a first-order lag
// with time constant `tau` over `seconds`.
double lag(double value, double target, double tau, double seconds) {
    return value + (target - value) * (1 - std::exp(-seconds / tau));
}

// A value that has all but reached a target of 0 is 0: a stopped engine
// shows no flow and no pressure, not a trace.
double settled(double value, double target, double trace) { return target == 0 && std::fabs(value) < trace ? 0 : value; }

// Outside air pressure at `feet` in the standard atmosphere, inHg.
double outside_pressure(double feet) {
    const double altitude = std::clamp(finite(feet), -2000.0, 36000.0);
    return kStandardPressureInHg * std::pow(1 - 6.8756e-6 * altitude, 5.2559);
}

double celsius_from_rankine(double rankine) { return (rankine - kFreezingRankine) / 1.8; }
double rankine_from_celsius(double celsius) { return celsius * 1.8 + kFreezingRankine; }

}  // namespace

void AircraftModel::start(HostState& state) const {
    const double ambient_f = kAmbientCelsius * 1.8 + 32;
    const std::pair<uint32_t, double> parked[] = {
        {var::kManifoldPressure, outside_pressure(state.variable(var::kAltitude)) * kPsfPerInHg},
        {var::kOilTemperature, rankine_from_celsius(kAmbientCelsius)},
        {var::kCylinderHeadTemperature, ambient_f + kRankineOffset},
        {var::kFuelForward, var::kTankFull},
        {var::kFuelAft, var::kTankFull},
        {var::kMixture, kLeverFull},
    };
    for (const auto& [token, value] : parked)
        if (!state.variables().contains(token)) state.set_variable(token, value);
}

void AircraftModel::step(HostState& state, double seconds) {
    if (!(seconds > 0)) return;
    // Controls.
    const double throttle = fraction(state.variable(var::kThrottle) / kLeverFull);
    const double mixture = fraction(state.variable(var::kMixture) / kLeverFull);
    const bool ignition = on(state, var::kLeftMagneto) || on(state, var::kRightMagneto);
    const bool battery = on(state, var::kBatteryMaster);
    const bool cranking = battery && on(state, var::kStarter);
    const double airspeed = std::max(0.0, finite(state.variable(var::kAirspeed)));
    const double outside = outside_pressure(state.variable(var::kAltitude));
    const double load_factor = finite(state.variable(var::kLoadFactor) / kLoadFactorUnits, 1);
    double forward = std::max(0.0, finite(state.variable(var::kFuelForward)));
    double aft = std::max(0.0, finite(state.variable(var::kFuelAft)));
    const double rpm = std::max(0.0, finite(state.variable(var::kEngineRpm)));

    // The engine fires while it has a spark, fuel through the mixture and
    // turns fast enough to draw it in.
    const bool firing = ignition && mixture > kMixtureCutOff && (forward > 0 || aft > 0) && rpm >= kCatchRpm;

    // Engine speed: the throttle's, less up to 40 % for a lean mixture, plus
    // the propeller's windmilling; the starter turns it at cranking speed.
    const double lean = std::clamp((mixture - kMixtureCutOff) / (kMixtureBestPower - kMixtureCutOff), 0.0, 1.0);
    double rpm_target = kRpmPerKnot * airspeed;
    if (firing) rpm_target += (kIdleRpm + (kFullThrottleRpm - kIdleRpm) * throttle) * (0.6 + 0.4 * lean);
    if (cranking) rpm_target = std::max(rpm_target, kCrankingRpm);
    double new_rpm = lag(rpm, rpm_target, kRpmSeconds, seconds);
    if (new_rpm < kStoppedRpm && rpm_target < kStoppedRpm) new_rpm = 0;

    // Manifold pressure: the outside air pressure while the engine stands;
    // a turning engine draws it down to what the throttle lets through.
    const double pumping = std::min(1.0, new_rpm / kIdleRpm);
    const double throttled = outside * (kClosedThrottleFraction + (kOpenThrottleFraction - kClosedThrottleFraction) * throttle);
    const double manifold_target = outside - pumping * (outside - throttled);
    const double manifold = lag(finite(state.variable(var::kManifoldPressure) / kPsfPerInHg, outside), manifold_target,
                                kManifoldSeconds, seconds);

    // Fuel flow, and the fuel it burns: the forward tank first, then the aft.
    const double flow_target =
        firing ? (kIdleFuelFlow + (kFullFuelFlow - kIdleFuelFlow) * throttle) * (0.6 + 0.4 * mixture) : 0.0;
    const double flow = settled(std::max(0.0, lag(std::max(0.0, finite(state.variable(var::kFuelFlow))),
                                                  flow_target, kFuelFlowSeconds, seconds)),
                                flow_target, 0.01);
    const double burnt = flow * seconds / 3600 / kTankPounds * var::kTankFull;  // tank units
    const double from_forward = std::min(burnt, forward);
    forward -= from_forward;
    aft = std::max(0.0, aft - (burnt - from_forward));

    // Oil and cylinder head: warm with power, cool to the outside air; the
    // oil pump's pressure rises with engine speed, higher while the oil is
    // cold, and falls away when negative G unports the pickup.
    const double oil_celsius = celsius_from_rankine(finite(state.variable(var::kOilTemperature),
                                                           rankine_from_celsius(kAmbientCelsius)));
    const double oil_target = firing ? 60 + 35 * throttle : kAmbientCelsius;
    const double new_oil_celsius = lag(oil_celsius, oil_target, kOilTemperatureSeconds, seconds);
    const double cht_f = finite(state.variable(var::kCylinderHeadTemperature), kAmbientCelsius * 1.8 + 32 + kRankineOffset) -
                         kRankineOffset;
    const double cht_target = firing ? 220 + 200 * throttle : kAmbientCelsius * 1.8 + 32;
    const double new_cht_f = lag(cht_f, cht_target, kCylinderHeadSeconds, seconds);
    double pressure_target = 0;
    if (new_rpm > 0)
        pressure_target = load_factor < kNegativeG
                              ? 8.0
                              : std::min(95.0, 60 * std::sqrt(std::min(new_rpm, 3500.0) / kFullThrottleRpm) +
                                                   0.25 * std::max(0.0, 80 - new_oil_celsius));
    const double oil_psi = settled(std::max(0.0, lag(finite(state.variable(var::kOilPressure)) / kPsfPerPsi,
                                                      pressure_target, kOilPressureSeconds, seconds)),
                                   pressure_target, 0.01);

    state.set_variable(var::kEngineRpm, new_rpm);
    state.set_variable(var::kManifoldPressure, manifold * kPsfPerInHg);
    state.set_variable(var::kFuelFlow, flow);
    state.set_variable(var::kFuelForward, forward);
    state.set_variable(var::kFuelAft, aft);
    state.set_variable(var::kOilTemperature, rankine_from_celsius(new_oil_celsius));
    state.set_variable(var::kCylinderHeadTemperature, new_cht_f + kRankineOffset);
    state.set_variable(var::kOilPressure, oil_psi * kPsfPerPsi);
    state.set_variable(var::kOilPressureLow, oil_psi < kOilLowPsi ? 1 : 0);
    step_electrics_and_clocks(state, seconds, new_rpm, firing);
}

void AircraftModel::step_electrics(HostState& state, double seconds) {
    if (!(seconds > 0)) return;
    const double rpm = std::max(0.0, finite(state.variable(var::kEngineRpm)));
    step_electrics_and_clocks(state, seconds, rpm, rpm >= kCatchRpm && !on(state, var::kStarter));
}

void AircraftModel::step_electrics_and_clocks(HostState& state, double seconds, double new_rpm, bool running) {
    const bool battery = on(state, var::kBatteryMaster);
    const bool cranking = battery && on(state, var::kStarter);
    // Electrics: the battery feeds the loads; the alternator, turning fast
    // enough with both masters on, feeds them and recharges the battery.
    double amps = 0;
    if (battery) {
        double loads = kBaseAmps + (cranking ? kStarterAmps : 0);
        for (const auto& [token, amperes] : kSwitchLoads)
            if (on(state, token)) loads += amperes;
        // A charge that something else put on the ammeter (the flight, a
        // viewer) says how much the battery lacks.
        const double shown = finite(state.variable(var::kBatteryAmps));
        if (!written_amps_ || shown != *written_amps_)
            battery_deficit_ = std::max(battery_deficit_, (shown - 1) * kChargeAmpSecondsPerAmp);
        const bool charging = on(state, var::kAlternator) && new_rpm > kAlternatorRpm;
        const double charge = std::min(kMaxChargeAmps, 1 + battery_deficit_ / kChargeAmpSecondsPerAmp);
        const double supply = charging ? std::min(kAlternatorAmps, loads + charge) : 0.0;
        amps = supply - loads;
        battery_deficit_ = std::max(0.0, battery_deficit_ - amps * seconds);
    }

    state.set_variable(var::kBatteryAmps, amps);
    written_amps_ = amps;
    if (running) state.set_variable(var::kEngineTime, finite(state.variable(var::kEngineTime)) + seconds);
    state.set_variable(var::kTimeOfDay,
                       std::fmod(std::max(0.0, finite(state.variable(var::kTimeOfDay))) + seconds, kSecondsPerDay));
    state.set_variable(var::kRunningClock, finite(state.variable(var::kRunningClock)) + seconds);
}

}  // namespace host
