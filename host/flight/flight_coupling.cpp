/*
 * Couples the flight model and the host state once a frame. exchange first sends fuel levels set
 * by hand to the model, then, only when the model has produced a new packet, writes the model's
 * readings into host variables through apply_model_values (scaled and unit-converted, plus the
 * derived ball, headings and warning lamps), and finally sends the stick and the panel's controls.
 * written_fuel_, pending_pounds_, pending_packets_ and capacity_ carry over between frames so that
 * a level set by hand is not undone by packets the model sent before it took the new level.
 */
#include "host/flight/flight_coupling.h"

#include <algorithm>
#include <cmath>

#include "framework/host_variables.h"
#include "host/model/aircraft_model.h"
#include "host/model/inclinometer.h"

namespace host {
namespace {

// One turn is 65536 drift units: a drift of 16384 is 90 degrees.
constexpr double kDriftUnitsPerDegree = 65536.0 / 360.0;
constexpr double kStallWarningMinKnots = 20;  // on the ground the vane hangs

// -10 gives 350, 370 gives 10.
double wrap360(double degrees) {
    degrees = std::fmod(degrees, 360.0);
    return degrees < 0 ? degrees + 360 : degrees;
}

// The host lever as a fraction of kLeverFull, held to 0..1; a non-finite value counts as closed.
double lever(const HostState& state, uint32_t token) {
    const double value = state.variable(token) / var::kLeverFull;
    return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
}

// Any nonzero value is on, NaN included.
bool on(const HostState& state, uint32_t token) { return state.variable(token) != 0.0; }

double value_of(std::span<const double> values, const char* property) { return values[reading_index(property)]; }

}  // namespace

StickPosition clamped(const StickPosition& stick) {
    const auto clamp = [](double value) { return std::isfinite(value) ? std::clamp(value, -1.0, 1.0) : 0.0; };
    return {clamp(stick.roll), clamp(stick.pitch), clamp(stick.yaw), clamp(stick.trim)};
}

// A NaN value means the model does not send that reading; it and readings without a token are
// skipped, so the variable keeps what it had. The loop stops at the shorter of the two lists.
void apply_model_values(std::span<const double> values, double precession, HostState& state) {
    const auto readings = model_readings();
    for (std::size_t i = 0; i < readings.size() && i < values.size(); ++i) {
        const ModelReading& reading = readings[i];
        if (!reading.token || std::isnan(values[i])) continue;
        const double shown = values[i] * reading.scale;
        const HostVariable* variable = find_host_variable(reading.token);
        const DisplayUnit* unit = variable && reading.display ? find_display_unit(*variable, reading.display) : nullptr;
        state.set_variable(reading.token, unit ? to_host_value(*unit, shown) : shown);
    }
    const double lateral = value_of(values, "accelerations/n-pilot-y-norm");
    // Negated so that normal load under level flight comes out positive for inclinometer_ball.
    const double normal = -value_of(values, "accelerations/n-pilot-z-norm");
    if (!std::isnan(lateral) && !std::isnan(normal)) {
        // Without load (the model's first line, before it has flown a step)
        // nothing moves the ball; with no normal load the lateral one pushes
        // it to an end.
        state.set_variable(var::kBall, inclinometer_ball(lateral, normal));
    }
    const double heading = value_of(values, "attitude/psi-deg");
    if (!std::isnan(heading)) {
        // The compass shows the true heading less the variation; the gyro adds the precession
        // accumulated by exchange and the drift variable in degrees, a non-finite drift counting
        // as none.
        const double magnetic = wrap360(heading - kMagneticVariation);
        state.set_variable(var::kCompassHeading, magnetic);
        const double drift = state.variable(var::kGyroDrift) / kDriftUnitsPerDegree;
        state.set_variable(var::kGyroHeading, wrap360(magnetic + precession + (std::isfinite(drift) ? drift : 0)));
    }
    // The lamps from the host's rules where the aircraft has none of its own.
    const double alpha = value_of(values, "aero/alpha-deg");
    const double airspeed = value_of(values, "velocities/vc-kts");
    // The host's stall rule applies only when the aircraft sends no warning of its own, and needs
    // both the angle of attack and the airspeed.
    if (std::isnan(value_of(values, "systems/stall-warning")) && !std::isnan(alpha) && !std::isnan(airspeed))
        state.set_variable(var::kStallWarning, alpha >= kStallWarningAlpha && airspeed >= kStallWarningMinKnots ? 1 : 0);
    // The host variable holds pounds per square foot; it is read after the loop above has written
    // this packet's value. The low lamp is set only when the aircraft has no low-pressure output
    // of its own but sends some oil pressure.
    const double oil = state.variable(var::kOilPressure) / aircraft::kPsfPerPsi;
    const bool oil_sent = !std::isnan(value_of(values, "propulsion/engine/oil-pressure-psi")) ||
                          !std::isnan(value_of(values, "systems/oil/pressure-psi"));
    if (std::isnan(value_of(values, "systems/oil/pressure-low")) && oil_sent)
        state.set_variable(var::kOilPressureLow, oil < aircraft::kOilLowPsi ? 1 : 0);
}

void send_stick(FlightModel& model, const StickPosition& stick) {
    const StickPosition held = clamped(stick);
    model.set(Control::Aileron, held.roll);
    // Pitch and trim are negated to the model's sign, after clamping and zeroing non-finite input.
    model.set(Control::Elevator, -held.pitch);
    model.set(Control::Rudder, held.yaw);
    model.set(Control::PitchTrim, -held.trim);
}

void FlightCoupling::exchange(HostState& state, FlightModel& model, const StickPosition& stick, double seconds) {
    // Zero, negative or non-finite frame times add nothing to the precession.
    if (std::isfinite(seconds) && seconds > 0) precession_ += seconds * kGyroPrecessionPerHour / 3600;

    // Fuel set by hand (a slider, a script) since the model last wrote it
    // goes to the model: the tank holds that fraction of its capacity.
    const uint32_t tanks[2] = {var::kFuelForward, var::kFuelAft};
    const Control fills[2] = {Control::FuelForward, Control::FuelAft};
    for (int i = 0; i < 2; ++i) {
        const double shown = state.variable(tanks[i]);
        // Only after the model has written the tank once, its capacity is known, and the host
        // value has since changed. Half of kTankFull with a capacity of 200 lb sends 100 lb, and
        // starts counting packets toward kFuelSettlePackets.
        if (written_fuel_[i] && shown != *written_fuel_[i] && capacity_[i] > 0 && std::isfinite(shown)) {
            const double pounds = std::clamp(shown / var::kTankFull, 0.0, 1.0) * capacity_[i];
            model.set(fills[i], pounds, true);
            pending_pounds_[i] = pounds, pending_packets_[i] = 0;
            written_fuel_[i] = shown;
        }
    }

    const ModelValues values = model.values();
    // Readings are applied only for a packet not applied yet; otherwise only the controls below
    // are sent.
    if (values.packets != applied_packets_) {
        applied_packets_ = values.packets;
        // Taken before apply_model_values overwrites the tanks with the model's older level.
        const double hand[2] = {state.variable(tanks[0]), state.variable(tanks[1])};
        apply_model_values(values.values, precession_, state);
        const char* contents[2] = {"propulsion/tank[0]/contents-lbs", "propulsion/tank[1]/contents-lbs"};
        const char* percent[2] = {"propulsion/tank[0]/pct-full", "propulsion/tank[1]/pct-full"};
        for (int i = 0; i < 2; ++i) {
            const double pounds = values.values[reading_index(contents[i])];
            const double full = values.values[reading_index(percent[i])];
            // 60 lb at 40 % full gives a capacity of 150 lb.
            if (pounds > 0 && full > 0) capacity_[i] = pounds * 100 / full;
            if (pending_pounds_[i]) {
                // Within 1 lb of the level asked, or after kFuelSettlePackets packets, the model
                // is taken to have it; until then the hand value is put back over the packet's.
                const bool shown = std::fabs(pounds - *pending_pounds_[i]) <= 1;
                if (shown || ++pending_packets_[i] > kFuelSettlePackets) pending_pounds_[i].reset();
                else state.set_variable(tanks[i], hand[i]);
            }
            // Kept so the next frame can tell a hand change from the model's own writing.
            written_fuel_[i] = state.variable(tanks[i]);
        }
    }

    send_stick(model, stick);
    const bool battery = on(state, var::kBatteryMaster);
    model.set(Control::Throttle, lever(state, var::kThrottle));
    model.set(Control::Mixture, lever(state, var::kMixture));
    // The propeller lever is always full.
    model.set(Control::Propeller, 1);
    // Left counts 1 and right 2, so both on sends 3.
    model.set(Control::Magnetos, (on(state, var::kLeftMagneto) ? 1 : 0) + (on(state, var::kRightMagneto) ? 2 : 0));
    // The starter and the boost pump reach the model only with the battery master on.
    model.set(Control::Starter, battery && on(state, var::kStarter) ? 1 : 0);
    model.set(Control::BoostPump, battery && on(state, var::kBoostPump) ? 1 : 0);
}

}  // namespace host
