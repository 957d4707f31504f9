// The demo flight: its phases in order, and the variables moving together the
// way one aircraft's would (altitude from vertical speed, heading through the
// loop, negative G upside down, back on the ground at the end).
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "host/model/demo_flight.h"

namespace {

struct Flown {
    // The first sample is taken before any advance, and the last after the step that finished the
    // flight.
    std::vector<host::FlightSample> samples;  // every 0.1 s
};

// The flight is flown once, on first use, into a function-local static that every test in the file
// shares.
const Flown& flown() {
    static const Flown flight = [] {
        Flown out;
        host::DemoFlight demo;
        out.samples.push_back(demo.sample());
        while (!demo.finished()) {
            demo.advance(0.1);
            out.samples.push_back(demo.sample());
        }
        return out;
    }();
    return flight;
}

// The samples of one phase, in time order; empty if no sample carries that name.
std::vector<host::FlightSample> phase(const std::string& name) {
    std::vector<host::FlightSample> out;
    for (const host::FlightSample& sample : flown().samples)
        if (sample.phase == name) out.push_back(sample);
    return out;
}

// Runs of equal phases are collapsed, so a phase that came back later would show twice and fail
// the comparison. "parked" is the phase after all the listed ones.
TEST(DemoFlight, FliesEveryPhaseInOrderForAFewMinutes) {
    EXPECT_GE(host::demo_flight_seconds(), 120);
    EXPECT_LE(host::demo_flight_seconds(), 600);
    std::vector<std::string> seen;
    for (const host::FlightSample& sample : flown().samples)
        if (seen.empty() || seen.back() != sample.phase) seen.push_back(sample.phase);
    std::vector<std::string> expected;
    for (const host::FlightPhase& p : host::demo_flight_phases()) expected.push_back(p.name);
    expected.push_back("parked");
    EXPECT_EQ(seen, expected);
}

TEST(DemoFlight, AltitudeFollowsTheVerticalSpeed) {
    const auto& samples = flown().samples;
    double highest = 0;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        const host::FlightSample& a = samples[i - 1];
        const host::FlightSample& b = samples[i];
        for (double value : {b.airspeed, b.altitude, b.vertical_speed, b.pitch, b.bank, b.heading, b.rpm})
            ASSERT_TRUE(std::isfinite(value)) << b.time;
        highest = std::max(highest, b.altitude);
        // Samples at or below 500.001 are skipped, because on the ground the altitude is held
        // rather than following the vertical speed.
        if (b.altitude <= 500.001) continue;  // on the ground the runway holds it
        // A trapezoid step: the mean vertical speed, divided by 60 since time is in seconds. Going
        // from 600 to 660 over 0.1 s predicts 630 / 60 × 0.1 = 1.05.
        const double predicted = (a.vertical_speed + b.vertical_speed) / 2 / 60 * (b.time - a.time);
        EXPECT_NEAR(b.altitude - a.altitude, predicted, 2.0) << "at " << b.time << " s";
    }
    EXPECT_GT(highest, 1000);
    const host::FlightSample& last = samples.back();
    EXPECT_NEAR(last.altitude, 500, 1);
    EXPECT_LT(last.airspeed, 2);
    EXPECT_EQ(last.vertical_speed, 0);
}

TEST(DemoFlight, TheLoopGoesOverTheTopUpsideDownAndComesBackOnHeading) {
    const auto loop = phase("loop");
    ASSERT_FALSE(loop.empty());
    const double entry_heading = loop.front().heading;
    bool over_the_top = false;
    double lowest_g = 10, highest_g = 0;
    for (const host::FlightSample& s : loop) {
        lowest_g = std::min(lowest_g, s.load_factor);
        highest_g = std::max(highest_g, s.load_factor);
        // Only samples with bank exactly ±180 count as the top. There the heading must be
        // reversed; the +360 keeps fmod's argument from going negative.
        if (std::abs(s.bank) == 180) {
            over_the_top = true;
            EXPECT_NEAR(std::fmod(s.heading - entry_heading + 360, 360), 180, 1e-6);
        }
    }
    EXPECT_TRUE(over_the_top);
    EXPECT_NEAR(loop.back().heading, entry_heading, 1e-6);
    EXPECT_GT(highest_g, 3);
    EXPECT_GT(lowest_g, 0);  // positive G all the way round
    // The middle sample of the loop stands for the top.
    EXPECT_LT(loop[loop.size() / 2].airspeed, loop.front().airspeed - 30);  // slow over the top
}

TEST(DemoFlight, InvertedFlightHasNegativeGAndLosesOilPressure) {
    const auto inverted = phase("inverted flight");
    ASSERT_FALSE(inverted.empty());
    for (const host::FlightSample& s : inverted) {
        EXPECT_EQ(std::abs(s.bank), 180);
        EXPECT_LT(s.load_factor, -0.5);
    }
    EXPECT_LT(inverted.back().oil_pressure, 15);
    EXPECT_GT(phase("climb").back().oil_pressure, 40);
    // The roll goes all the way round.
    const auto roll = phase("aileron roll");
    std::set<int> quadrants;
    // (bank + 180) / 90 puts −180 to −90 in quadrant 0 and 90 to 180 in quadrant 3, while exactly
    // 180 wraps to 0 through the % 4. All four must appear.
    for (const host::FlightSample& s : roll) quadrants.insert(int(std::floor((s.bank + 180) / 90)) % 4);
    EXPECT_EQ(quadrants.size(), 4u);
}

TEST(DemoFlight, ApplyWritesHostUnits) {
    host::DemoFlight demo;
    // A single 60 s step takes the flight into its climb.
    demo.advance(60);  // climbing
    host::HostState state;
    demo.apply(state);
    const host::FlightSample& s = demo.sample();
    EXPECT_DOUBLE_EQ(state.variable(var::kAirspeed), s.airspeed);
    // Each expected host value is the sample's own value put through the conversion listed here;
    // the running clock must equal the sample time exactly.
    EXPECT_NEAR(state.variable(var::kVerticalSpeed), s.vertical_speed / 3.28084 / 60 * 256, 1e-9);
    EXPECT_NEAR(state.variable(var::kLoadFactor), s.load_factor * 624, 1e-9);
    EXPECT_NEAR(state.variable(var::kCylinderHeadTemperature), s.cylinder_head + 459.67, 1e-9);
    EXPECT_NEAR(state.variable(var::kFuelForward), s.fuel_forward * 8388608, 1e-6);
    EXPECT_EQ(state.variable(var::kRunningClock), s.time);
}

// A setting's unit is one its variable has: a misspelt unit would write the
// value of the sample unconverted.
TEST(DemoFlight, EverySettingIsAKnownVariableInOneOfItsUnits) {
    for (const host::DemoSetting& setting : host::demo_flight_settings()) {
        SCOPED_TRACE(setting.token);
        const HostVariable* variable = find_host_variable(setting.token);
        ASSERT_NE(variable, nullptr);
        // A setting with no unit is only checked for being a known variable.
        if (setting.unit) EXPECT_NE(find_display_unit(*variable, setting.unit), nullptr) << setting.unit;
    }
}

}  // namespace
