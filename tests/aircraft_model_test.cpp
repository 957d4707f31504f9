// The aircraft model driven through panelhost's script runner, as a user
// drives it: the key and the switches clicked on their gauges or set by
// hand, frames stepping the engine and electrics, the gauges reading what
// the model wrote. Scripts run the model at 20 frames a second, so a frame
// is 0.05 s. The demo flight's hand-over and the bank convention are checked
// on the model and the gauges themselves.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/model/aircraft_model.h"
#include "host/model/demo_flight.h"
#include "tests/script_lines.h"

namespace {

using host::cli::Json;
namespace aircraft = host::aircraft;

constexpr int kFps = 20;
constexpr double kFrame = 1.0 / kFps;
constexpr double kPsfPerInHg = aircraft::kPsfPerInHg;
constexpr double kPsfPerPsi = aircraft::kPsfPerPsi;
constexpr double kFull = var::kTankFull;

std::string velan() { return test_support::module_path("Velan_Instr"); }

// One reading of a `get` line: token -> value.
using Reading = std::map<uint32_t, double>;

// A script built line by line; every `get` becomes a reading, in order.
class Script {
public:
    Script& operator<<(const std::string& line) {
        text_ += line + "\n";
        return *this;
    }
    // `frames` frames, reading `tokens` after each.
    Script& sample(int frames, const std::string& tokens) {
        for (int i = 0; i < frames; ++i) *this << "frame" << "get " + tokens;
        return *this;
    }
    // Runs it in a fresh session; every command must succeed.
    std::vector<Reading> run() {
        const test_support::ScriptRun run = test_support::run_script_text(text_);
        EXPECT_TRUE(run.all_ok) << run.printed.substr(0, 4000);
        printed_ = run.printed;
        std::vector<Reading> readings;
        for (const Json& line : run.lines) {
            if (line["command"] != "get") continue;
            Reading reading;
            for (const auto& [token, value] : line["values"].items()) reading[std::stoul(token)] = value.get<double>();
            readings.push_back(reading);
        }
        return readings;
    }
    const std::string& text() const { return text_; }
    const std::string& printed() const { return printed_; }

private:
    std::string text_;
    std::string printed_;
};

// Lines that start the engine by hand and let it settle at idle.
const char* const kStartedEngine =
    "model on 20\n"
    "set 364=1 399=1 400=1\n"
    "set 401=1\n"
    "frame 40\n"
    "set 401=0\n"
    "frame 200";

// ---------------------------------------------------------------- engine

// The key, held on its gauge with the battery master switched on on its own
// gauge: START cranks the engine, it catches and runs up past the cranking
// speed; let go, the key springs back to BOTH and the engine settles at
// idle; turned to OFF, it runs down to a stop.
TEST(AircraftModel, TheKeyStartsTheEngineAndStopsIt) {
    Script script;
    script << "load " + velan() << "install Battery_Switch" << "click 26 26"
           << "install Starter" << "model on 20"
           << "hold 60 40" << "frame 3"  // OFF, R, L, BOTH, START, held there
           << "get 364 399 400 401";
    script.sample(40, "390");                   // 2 s held at START
    script << "release" << "get 399 400 401";  // let go: back to BOTH
    script.sample(200, "390");                  // 10 s
    script << "click 10 40 --hold 2" << "get 399 400 401";  // BOTH, L, R, OFF
    script.sample(200, "390 421");
    const std::vector<Reading> r = script.run();
    ASSERT_EQ(r.size(), 1u + 40 + 1 + 200 + 1 + 200);
    EXPECT_EQ(r[0], (Reading{{364, 1}, {399, 1}, {400, 1}, {401, 1}}));

    // Cranking, then the engine fires and runs up past the cranking speed.
    EXPECT_GT(r[1].at(390), 0);
    EXPECT_GT(r[40].at(390), aircraft::kCrankingRpm + 50);
    EXPECT_EQ(r[41], (Reading{{399, 1}, {400, 1}, {401, 0}}));
    // At idle after 10 s, and staying there.
    const double idle = r[241].at(390);
    EXPECT_NEAR(idle, aircraft::kIdleRpm, 1);
    for (int i = 221; i <= 241; ++i) EXPECT_NEAR(r[i].at(390), idle, 1) << "frame " << i;

    EXPECT_EQ(r[242], (Reading{{399, 0}, {400, 0}, {401, 0}}));
    for (int i = 244; i < 443; ++i) EXPECT_LE(r[i].at(390), r[i - 1].at(390)) << "runs down steadily";
    EXPECT_EQ(r.back().at(390), 0) << "stands still";
    EXPECT_EQ(r.back().at(421), 0) << "burns nothing";
}

// With something missing the engine only cranks while the starter turns
// it (or does not turn at all), and stands still once the key is released.
TEST(AircraftModel, TheEngineStartsOnlyWithBatteryFuelAndMixture) {
    const struct Case {
        const char* what;
        const char* sets;
        double rpm_at_start_lo, rpm_at_start_hi;  // after 3 s at START
        double rpm_after;                         // 10 s after the key went back to BOTH
    } cases[] = {
        {"everything there", "364=1", 550, 760, aircraft::kIdleRpm},
        {"mixture at cut-off", "364=1 130=0", 230, 251, 0},
        {"mixture just above cut-off: it runs slow", "364=1 130=900", 300, 460, 453.3},
        {"both tanks empty", "364=1 289=0 383=0", 230, 251, 0},
        {"only the aft tank holds fuel", "364=1 289=0", 550, 760, aircraft::kIdleRpm},
        {"battery master off", "364=0", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Script script;
        script << "model on 20" << "set 399=1 400=1 401=1" << std::string("set ") + c.sets << "frame 60"
               << "get 390" << "set 401=0" << "frame 200" << "get 390";
        const std::vector<Reading> r = script.run();
        ASSERT_EQ(r.size(), 2u);
        EXPECT_GE(r[0].at(390), c.rpm_at_start_lo);
        EXPECT_LE(r[0].at(390), c.rpm_at_start_hi);
        EXPECT_NEAR(r[1].at(390), c.rpm_after, 1);
    }
}

// A running engine stops when it loses its spark, its mixture or its fuel,
// and the hour counter stops with it.
TEST(AircraftModel, ARunningEngineStopsWithoutSparkMixtureOrFuel) {
    for (const char* sets : {"399=0 400=0", "130=0", "289=0 383=0"}) {
        SCOPED_TRACE(sets);
        Script script;
        script << kStartedEngine << "get 390 421 607" << std::string("set ") + sets << "frame 200"
               << "get 390 421 607" << "frame 20" << "get 607";
        const std::vector<Reading> r = script.run();
        ASSERT_EQ(r.size(), 3u);
        EXPECT_NEAR(r[0].at(390), aircraft::kIdleRpm, 1);
        EXPECT_GT(r[0].at(421), 7);
        EXPECT_EQ(r[1].at(390), 0);
        EXPECT_EQ(r[1].at(421), 0);
        EXPECT_EQ(r[2].at(607), r[1].at(607)) << "the hour counter stands";
        EXPECT_LT(r[1].at(607) - r[0].at(607), 1.0) << "it ran less than a second longer";
    }
}

// Steady engine speed, manifold pressure and fuel flow at sea level with the
// aircraft standing, for throttle and mixture settings.
TEST(AircraftModel, SteadyValuesFollowThrottleAndMixture) {
    const struct Case {
        double throttle, mixture;  // lever fractions
        double rpm, manifold_inhg, fuel_flow;
    } cases[] = {
        {0, 1, 750, 10.1728, 8},          // idle: the closed throttle's suction
        {0.5, 1, 1725, 19.2984, 48},
        {1, 1, 2700, 28.424, 88},         // full: the open throttle loses 5 %
        {1, 0.5, 2700, 28.424, 70.4},     // best-power mixture: the same power on less fuel
        {1, 0.3, 2220, 28.424, 63.36},    // leaner: power falls off
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "throttle " << c.throttle << ", mixture " << c.mixture);
        Script script;
        std::ostringstream sets;
        sets << "set 128=" << c.throttle * 16384 << " 130=" << c.mixture * 16384;
        script << kStartedEngine << sets.str() << "frame 600" << "get 390 391 421";
        const std::vector<Reading> r = script.run();
        ASSERT_EQ(r.size(), 1u);
        EXPECT_NEAR(r[0].at(390), c.rpm, c.rpm * 1e-4);
        EXPECT_NEAR(r[0].at(391) / kPsfPerInHg, c.manifold_inhg, 1e-3);
        EXPECT_NEAR(r[0].at(421), c.fuel_flow, 1e-3);
    }
}

// A throttle step from idle to full: speed, manifold pressure and fuel flow
// rise without overshoot, each 63 % of the way after its time constant.
TEST(AircraftModel, AThrottleStepRisesMonotonicallyWithItsTimeConstants) {
    Script script;
    script << kStartedEngine << "get 390 391 421" << "set 128=16384";
    script.sample(200, "390 391 421");
    const std::vector<Reading> r = script.run();
    ASSERT_EQ(r.size(), 201u);
    const struct {
        uint32_t token;
        double seconds;  // time constant
        double full;     // the steady value at full throttle
    } outputs[] = {
        {390, aircraft::kRpmSeconds, 2700},
        {391, aircraft::kManifoldSeconds, 28.424 * kPsfPerInHg},
        {421, aircraft::kFuelFlowSeconds, 88},
    };
    for (const auto& output : outputs) {
        SCOPED_TRACE(output.token);
        const double from = r[0].at(output.token);
        for (std::size_t i = 1; i < r.size(); ++i) ASSERT_GE(r[i].at(output.token), r[i - 1].at(output.token)) << i;
        const int at_tau = int(std::lround(output.seconds / kFrame));
        const double covered = (r[at_tau].at(output.token) - from) / (output.full - from);
        EXPECT_NEAR(covered, 1 - std::exp(-1.0), 0.005);
        EXPECT_NEAR(r.back().at(output.token), output.full, output.full * 0.01) << "there after 10 s";
        EXPECT_LE(r.back().at(output.token), output.full * (1 + 1e-9)) << "no overshoot";
    }
}

// ---------------------------------------------------------------- oil, temperatures, lamps

// From a cold start: the low-oil-pressure lamp (on its gauge) goes out once
// the engine turns; oil temperature and cylinder head warm steadily.
TEST(AircraftModel, OilPressureAndTemperaturesRiseAfterStart) {
    Script script;
    script << "load " + velan() << "install Oil_Press_Warning" << "model on 20" << "frame" << "probe"
           << "get 381 416 418 415" << "set 364=1 399=1 400=1 401=1" << "frame 40" << "set 401=0" << "frame 20"
           << "probe" << "get 381 418";
    script.sample(1200, "416 415");  // a minute
    const std::vector<Reading> r = script.run();
    ASSERT_EQ(r.size(), 2u + 1200);
    std::vector<Json> probes;
    std::istringstream lines(script.printed());
    for (std::string line; std::getline(lines, line);) {
        const Json json = Json::parse(line);
        if (json["command"] == "probe") probes.push_back(json);
    }
    ASSERT_EQ(probes.size(), 2u);
    EXPECT_EQ(probes[0]["elements"][1]["icon_index"], 0) << "lit before the start";
    EXPECT_EQ(probes[1]["elements"][1]["icon_index"], -1) << "dark once the engine runs";

    EXPECT_EQ(r[0].at(381), 1);
    EXPECT_EQ(r[0].at(418), 0);
    EXPECT_NEAR(r[0].at(416), 491.67 + 1.8 * 15, 1e-9) << "15 °C";
    EXPECT_NEAR(r[0].at(415), 459.67 + 59, 1e-9) << "59 °F";
    EXPECT_EQ(r[1].at(381), 0);
    EXPECT_GT(r[1].at(418), 25 * kPsfPerPsi);
    for (std::size_t i = 3; i < r.size(); ++i) {
        ASSERT_GT(r[i].at(416), r[i - 1].at(416)) << i;
        ASSERT_GT(r[i].at(415), r[i - 1].at(415)) << i;
    }
    EXPECT_GT(r.back().at(416) - r[0].at(416), 1.8 * 15) << "more than 15 °C warmer after a minute";
    EXPECT_GT(r.back().at(415) - r[0].at(415), 100) << "more than 100 °F warmer after a minute";
}

// The low-fuel lamp (on its gauge) lights when the running engine draws the
// forward tank down to 5 %.
TEST(AircraftModel, TheLowFuelLampLightsWhenTheTankRunsLow) {
    Script script;
    script << "load " + velan() << "install Fuel_Lamp_Fwd" << kStartedEngine << "set 128=16384"
           << "set 289=" + std::to_string(0.051 * kFull) << "frame" << "probe" << "frame 400" << "probe"
           << "get 289";
    script.run();
    std::vector<int> lamp;
    std::istringstream lines(script.printed());
    for (std::string line; std::getline(lines, line);) {
        const Json json = Json::parse(line);
        if (json["command"] == "probe") lamp.push_back(json["elements"][1]["icon_index"]);
    }
    EXPECT_EQ(lamp, (std::vector<int>{-1, 0})) << "dark at 5.1 %, lit 20 s of full power later";
}

// ---------------------------------------------------------------- fuel

// Over a minute at full power the tanks lose what the fuel flow burnt,
// within 1 %: the forward tank first, then the aft; the engine runs on.
TEST(AircraftModel, FuelBurnsAtTheFuelFlowForwardTankFirst) {
    Script script;
    script << kStartedEngine << "set 128=16384"
           << "set 289=" + std::to_string(0.001 * kFull) + " 383=" + std::to_string(0.5 * kFull)
           << "get 289 383";
    script.sample(1200, "421 289 383 390");
    const std::vector<Reading> r = script.run();
    ASSERT_EQ(r.size(), 1201u);
    double burnt_pounds = 0;
    for (std::size_t i = 1; i < r.size(); ++i) {
        burnt_pounds += r[i].at(421) * kFrame / 3600;
        if (r[i].at(289) > 0) EXPECT_EQ(r[i].at(383), r[0].at(383)) << "aft tank untouched at " << i;
    }
    const double tank_pounds = aircraft::kTankPounds;
    const double lost = (r[0].at(289) + r[0].at(383) - r.back().at(289) - r.back().at(383)) / kFull * tank_pounds;
    EXPECT_GT(burnt_pounds, 1.0);
    EXPECT_NEAR(lost, burnt_pounds, burnt_pounds * 0.01);
    EXPECT_EQ(r.back().at(289), 0) << "the forward tank ran dry";
    EXPECT_GT(r.back().at(390), 2600) << "and the engine runs on the aft tank";
}

// ---------------------------------------------------------------- electrics

// The ammeter shows the battery's current: a discharge of the loads on the
// battery alone (also with the alternator switched on at idle, below its
// speed), a charge once the alternator turns fast enough, a discharge again
// when the loads are more than the alternator gives, nothing with the
// battery master off.
TEST(AircraftModel, TheAmmeterShowsDischargeOnTheBatteryAndChargeFromTheAlternator) {
    const struct Case {
        const char* what;
        const char* lines;  // after "model on 20"
        double lo, hi;      // amperes
    } cases[] = {
        {"battery alone", "set 364=1", -1.5, -1.5},
        {"battery, landing lights and pitot heat", "set 364=1 14=1 13=1", -19.5, -19.5},
        {"cranking", "set 364=1 401=1", -46.5, -46.5},
        {"alternator at idle", "set 364=1 399=1 400=1 401=1\nframe 40\nset 401=0 363=1\nframe 200", -1.5, -1.5},
        {"alternator at 1725 rpm", "set 364=1 399=1 400=1 401=1\nframe 40\nset 401=0 363=1 128=8192\nframe 200",
         1.01, 20},
        {"alternator at full power with every load on",
         "set 364=1 399=1 400=1 401=1\nframe 40\nset 401=0 363=1 128=16384 368=1 14=1 619=1 10=1 11=1 13=1 15=1 "
         "367=1 740=1\nframe 200",
         -3.5, -3.5},
        {"alternator without the battery master", "set 399=1 400=1 363=1 390=2000", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Script script;
        script << "model on 20" << c.lines << "frame" << "get 751";
        const std::vector<Reading> r = script.run();
        ASSERT_EQ(r.size(), 1u);
        EXPECT_GE(r[0].at(751), c.lo - 1e-9);
        EXPECT_LE(r[0].at(751), c.hi + 1e-9);
    }
}

// ---------------------------------------------------------------- where the model runs

// Without `model on` (and after `model off`) frames leave every variable as
// it was set; the one-shot commands never run the model.
TEST(AircraftModel, RunsOnlyWhereItIsTurnedOn) {
    const char* const ready = "set 364=1 363=1 399=1 400=1 401=1 128=16384 130=16384 289=8388608\n";
    for (const std::string prefix : {"", "model on\nframe 5\nmodel off\n"}) {
        SCOPED_TRACE(prefix.empty() ? "never on" : "turned off");
        const test_support::ScriptRun run = test_support::run_script_text(prefix + ready + "frame 100\nget 390 751");
        ASSERT_TRUE(run.all_ok) << run.printed;
        const Json& frames = run.lines[run.lines.size() - 2];
        EXPECT_EQ(frames["variables"], Json::array()) << frames.dump();
    }

    const test_support::ScriptRun probe = test_support::run_script_text(
        "load " + velan() + "\ninstall Tachometer\n" + ready + "frame 100\nprobe\nget 390 607");
    ASSERT_TRUE(probe.all_ok) << probe.printed;
    EXPECT_EQ(probe.lines[probe.lines.size() - 2]["elements"][1]["value"], 0.0) << "the needle on 0 rpm";
    EXPECT_EQ(probe.lines.back()["values"], (Json{{"390", 0.0}, {"607", 0.0}}));
}

TEST(AircraftModel, TheModelCommandTakesOnOrOff) {
    const struct {
        const char* line;
        const char* said;
    } refused[] = {
        {"model", "usage"}, {"model start", "usage"}, {"model off 5", "usage"}, {"model on 20 30", "usage"},
        {"model on 0", "1 .. 60"}, {"model on 61", "1 .. 60"}, {"model on 1.5", "frames per second"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.line);
        const test_support::ScriptRun run = test_support::run_script_text(std::string(c.line) + "\nframe\n");
        ASSERT_EQ(run.lines.size(), 2u);
        EXPECT_FALSE(run.lines[0]["ok"]);
        EXPECT_NE(run.lines[0]["error"].get<std::string>().find(c.said), std::string::npos) << run.printed;
        EXPECT_EQ(run.lines[1]["variables"], Json::array()) << "the model stays off";
    }
    const test_support::ScriptRun run = test_support::run_script_text("model on 25\nset 289=0\nmodel on\nmodel off\n");
    ASSERT_TRUE(run.all_ok) << run.printed;
    EXPECT_EQ(run.lines[0]["fps"], 25);
    EXPECT_EQ(run.lines[0]["variables"].size(), 6u) << "the parked aircraft's values: " << run.lines[0].dump();
    EXPECT_EQ(run.lines[2]["variables"], Json::array()) << "turned on again: a set tank stays empty";
    EXPECT_EQ(run.lines[2]["fps"], 18) << "the host's frame rate by default";
    EXPECT_EQ(run.lines[3]["model"], false);
}

// The same script gives the same numbers, to the last digit.
TEST(AircraftModel, IsDeterministic) {
    Script script;
    script << kStartedEngine << "set 363=1 128=12000 14=1" << "frame 300" << "set 130=3000" << "frame 100"
           << "set 399=0 400=0" << "frame 100" << "state";
    script.run();
    const std::string first = script.printed();
    script.run();
    EXPECT_EQ(script.printed(), first);
}

// ---------------------------------------------------------------- the demo flight and the model

// Wherever the demo flight stops, one frame of the model moves every output
// by a small step from where the flight left it.
TEST(AircraftModel, CarriesOnFromTheDemoFlightWithoutAJump) {
    const struct {
        uint32_t token;
        double most;  // per frame at 18 frames a second, in host units
    } outputs[] = {
        {390, 40},  {391, 0.5 * kPsfPerInHg}, {421, 6}, {418, 3 * kPsfPerPsi}, {416, 0.5}, {415, 0.5},
        {751, 0.5}, {289, 0.001 * kFull},    {383, 0.001 * kFull},
    };
    for (double seconds : {20.0, 57.0, 90.0, 115.0, 150.0, 200.0, 215.0}) {
        SCOPED_TRACE(testing::Message() << seconds << " s into the flight");
        host::DemoFlight flight;
        flight.advance(seconds);
        host::HostState state;
        flight.apply(state);
        const std::map<uint32_t, double> before = state.variables();
        host::AircraftModel model;
        model.start(state);
        model.step(state, 1.0 / 18);
        for (const auto& output : outputs)
            EXPECT_NEAR(state.variable(output.token), before.at(output.token), output.most) << output.token;
    }
}

// The bank convention, on the gauges: in the demo flight's right climbing
// turn the attitude indicator's horizon rolls anticlockwise (its right end
// up) and the turn coordinator's aircraft banks its right wing down; in the
// descending left turn both the other way.
TEST(AircraftModel, TheHorizonAndTheTurnCoordinatorAgreeInTheDemoFlightsTurns) {
    const struct {
        const char* turn;
        double seconds;
        double horizon_lo, horizon_hi;  // the cards' angle, positive anticlockwise
        double symbol_lo, symbol_hi;    // the aircraft symbol's angle, clockwise from up
    } turns[] = {
        {"right climbing turn", 57, 19, 21, 1, 45},
        {"left descending turn", 147, -31, -29, 315, 359},
    };
    for (const auto& c : turns) {
        SCOPED_TRACE(c.turn);
        host::DemoFlight flight;
        flight.advance(c.seconds);
        host::HostState state;
        flight.apply(state);
        std::ostringstream script;
        script << "load " << velan() << "\ninstall Attitude\ninstall Turn_Coordinator\nset 80="
               << state.variable(var::kBank) << " 70=" << state.variable(var::kTurnRate)
               << "\nprobe 1\nprobe 2\n";
        const test_support::ScriptRun run = test_support::run_script_text(script.str());
        ASSERT_TRUE(run.all_ok) << run.printed;
        const Json& horizon = run.lines[4]["elements"][2];
        ASSERT_EQ(horizon["bitmap"], 1110);
        const double turned = std::remainder(horizon["angle"].get<double>(), 360.0);
        EXPECT_GE(turned, c.horizon_lo);
        EXPECT_LE(turned, c.horizon_hi);
        const Json& symbol = run.lines[5]["elements"][4];
        ASSERT_EQ(symbol["bitmap"], 1010);
        EXPECT_GE(symbol["angle"].get<double>(), c.symbol_lo - 0.01);
        EXPECT_LE(symbol["angle"].get<double>(), c.symbol_hi + 0.01);
    }
}

}  // namespace
