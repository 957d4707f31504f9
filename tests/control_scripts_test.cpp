// The switches, the starter key, the levers and the panel clock driven
// through panelhost's script runner, as a panel designer drives them: one
// script per case, one JSON line per command, checked line by line. What is
// checked here is what the host adds to the module: hit-testing, held and
// dragged buttons, the aircraft model answering key events, variables read
// into elements on the next frame, needle angles from the scale tables, and
// the sounds a click plays.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "host/cli/script.h"
#include "host/loading/module_file.h"
#include "tests/script_lines.h"

#if !defined(_WIN32)
#include "sound/standin/standin_control.h"
#endif

namespace {

using host::cli::Json;

std::string velan() { return test_support::module_path("Velan_Instr"); }

// Runs a script in a fresh session and returns its JSON lines; every command
// is expected to succeed.
std::vector<Json> run(const std::string& script) {
    test_support::ScriptRun run = test_support::run_script_text("load " + velan() + "\n" + script);
    EXPECT_TRUE(run.all_ok) << run.printed;
    run.lines.erase(run.lines.begin());  // the load
    return run.lines;
}

Json key_events(std::initializer_list<std::pair<int, int>> events) {
    Json out = Json::array();
    for (const auto& [event, value] : events) out.push_back({{"event", event}, {"value", value}});
    return out;
}

// What a line reports of the sounds: natively the stand-in's records; the
// Windows build cannot see its sounds.
void expect_sounds(const Json& line, int plays, int devices, int buffers) {
#if defined(_WIN32)
    (void)plays, (void)devices, (void)buffers;
    EXPECT_EQ(line["sounds"], (Json{{"observed", false}}));
#else
    EXPECT_EQ(line["sounds"], (Json{{"observed", true}, {"plays", plays}, {"devices", devices}, {"buffers", buffers}}));
#endif
}

class ControlScripts : public ::testing::Test {
protected:
    void SetUp() override {
#if !defined(_WIN32)
        standin::reset();
#endif
    }
};

// ---------------------------------------------------------------- switches

// The whole click: the handler fires the key event and plays the click, the
// model toggles the variable, and the lever follows on the next frame.
TEST_F(ControlScripts, BeaconLightsClickEndToEnd) {
    const std::vector<Json> lines = run(
        "install Beacon_Lights\n"
        "probe\n"
        "click 26 26\n"
        "probe\n"
        "frame\n"
        "probe\n");
    ASSERT_EQ(lines.size(), 6u);
    expect_sounds(lines[0], 0, 1, 1);
    EXPECT_EQ(lines[1]["elements"][1]["shown"], 410);

    const Json& click = lines[2];
    EXPECT_EQ(click["tooltip"]["id"], 0xAB3D);
    EXPECT_EQ(click["target"]["handler"], true);
    EXPECT_EQ(click["events"], key_events({{66239, 0}}));
    EXPECT_EQ(click["variables"], Json::array({{{"token", 368}, {"before", 0.0}, {"after", 1.0}}}));
    expect_sounds(click, 1, 1, 1);

    EXPECT_EQ(lines[3]["elements"][1]["shown"], 410) << "the picture changes on a frame, not at the click";
    expect_sounds(lines[4], 0, 1, 1);
    EXPECT_EQ(lines[5]["elements"][1]["value"], 1.0);
    EXPECT_EQ(lines[5]["elements"][1]["shown"], 411);
}

struct SwitchCase {
    const char* gauge;
    int variable;
    int key_event;
};

const SwitchCase kSwitches[] = {
    {"Beacon_Lights", 368, 66239},     {"Landing_Lights", 14, 65751},  {"Nav_Lights", 619, 66379},
    {"Panel_Lights", 10, 65750},       {"Strobe_Lights", 11, 65560},   {"Pitot_Heat", 13, 65858},
    {"Smoke_Switch", 15, 65559},       {"Battery_Switch", 364, 66241}, {"Alternator_Switch", 363, 66242},
    {"Boost_Pump_Switch", 367, 66339}, {"Avionics_Switch", 740, 66293},
};

// All eleven on one panel: eleven devices, each click its own event and one
// play, each lever up after a frame and down after a second click; killed,
// every sound object is given back.
TEST_F(ControlScripts, ElevenSwitchesOnOnePanel) {
    std::string script;
    for (const SwitchCase& s : kSwitches) script += std::string("install ") + s.gauge + "\n";
    for (int id = 1; id <= 11; ++id) script += "use " + std::to_string(id) + "\nclick 26 26\n";
    script += "frame\n";
    for (int id = 1; id <= 11; ++id) script += "probe " + std::to_string(id) + "\n";
    for (int id = 1; id <= 11; ++id) script += "use " + std::to_string(id) + "\nclick 26 26\n";
    script += "frame\n";
    for (int id = 1; id <= 11; ++id) script += "probe " + std::to_string(id) + "\n";
    for (int id = 1; id <= 11; ++id) script += "kill " + std::to_string(id) + "\n";
    const std::vector<Json> lines = run(script);
    ASSERT_EQ(lines.size(), 11u + 22 + 1 + 11 + 22 + 1 + 11 + 11);

    expect_sounds(lines[10], 0, 11, 11);
    for (std::size_t i = 0; i < 11; ++i) {
        const SwitchCase& s = kSwitches[i];
        SCOPED_TRACE(s.gauge);
        const Json& on = lines[11 + 2 * i + 1];
        EXPECT_EQ(on["events"], key_events({{s.key_event, 0}}));
        EXPECT_EQ(on["variables"], Json::array({{{"token", s.variable}, {"before", 0.0}, {"after", 1.0}}}));
        expect_sounds(on, 1, 11, 11);
        EXPECT_EQ(lines[34 + i]["elements"][1]["shown"], 411);

        const Json& off = lines[45 + 2 * i + 1];
        EXPECT_EQ(off["variables"], Json::array({{{"token", s.variable}, {"before", 1.0}, {"after", 0.0}}}));
        expect_sounds(off, 1, 11, 11);
        EXPECT_EQ(lines[68 + i]["elements"][1]["shown"], 410);
    }
    expect_sounds(lines[79 + 4], 0, 6, 6);
    expect_sounds(lines.back(), 0, 0, 0);
}

#if !defined(_WIN32)
// With no sound device the switches fire their key events in silence and
// their levers still follow.
TEST_F(ControlScripts, SwitchesWithoutASoundDeviceStaySilentAndWork) {
    standin::fail_always(standin::Step::DirectSoundCreate);
    const std::vector<Json> lines = run(
        "install Battery_Switch\n"
        "install Avionics_Switch\n"
        "click 26 26\n"
        "use 1\n"
        "click 26 26\n"
        "frame\n"
        "probe 1\n"
        "probe 2\n");
    ASSERT_EQ(lines.size(), 8u);
    expect_sounds(lines[1], 0, 0, 0);
    EXPECT_EQ(lines[2]["events"], key_events({{66293, 0}}));
    expect_sounds(lines[2], 0, 0, 0);
    EXPECT_EQ(lines[4]["events"], key_events({{66241, 0}}));
    expect_sounds(lines[4], 0, 0, 0);
    EXPECT_EQ(lines[6]["elements"][1]["shown"], 411);
    EXPECT_EQ(lines[7]["elements"][1]["shown"], 411);
    EXPECT_EQ(standin::misuse(), std::vector<std::string>{});
}
#endif

// ---------------------------------------------------------------- levers

struct LeverCase {
    const char* gauge;
    int y;             // the pointer's height in the lever's box
    int sent;          // the key event's value, unclamped
    double position;   // the lever variable after the model clamps it
    double knob;       // the knob's vertical shift on the next frame
};

// The lever boxes sit at (8,4) (throttle) and (3,0) (mixture) on the gauge
// and reach below it (the gauges are 102 and 60 pixels high). Heights on the
// gauge are clicked; the others are reached by dragging from a click on it.
const LeverCase kLevers[] = {
    {"Throttle_Control", 0, 16384, 16384, -40.0},
    {"Throttle_Control", 1, 16273, 16273, -39.72900390625},
    {"Throttle_Control", 37, 12288, 12288, -30.0},
    {"Throttle_Control", 74, 8192, 8192, -20.0},
    {"Throttle_Control", 147, 110, 110, -0.2685546875},
    {"Throttle_Control", 148, 0, 0, 0.0},
    {"Throttle_Control", -10, 17491, 16384, -40.0},
    {"Throttle_Control", 160, -1328, 0, 0.0},
    {"Mixture_Control", 0, 16384, 16384, -39.0},
    {"Mixture_Control", 37, 10922, 10922, -25.9984130859375},
    {"Mixture_Control", 74, 5461, 5461, -12.99920654296875},
    {"Mixture_Control", 110, 147, 147, -0.34991455078125},
    {"Mixture_Control", -10, 17860, 16384, -39.0},
};

TEST_F(ControlScripts, LeversSendThePointerHeightAndTheKnobFollows) {
    for (const LeverCase& c : kLevers) {
        SCOPED_TRACE(::testing::Message() << c.gauge << " y = " << c.y);
        const bool throttle = std::string(c.gauge) == "Throttle_Control";
        const int x = throttle ? 58 : 30, top = throttle ? 4 : 0, gauge_height = throttle ? 102 : 60;
        const bool inside = c.y >= 0 && top + c.y < gauge_height;
        const std::string pointer = inside ? "click " + std::to_string(x) + " " + std::to_string(top + c.y)
                                           : "click " + std::to_string(x) + " 30 --drag " + std::to_string(x) + " " +
                                                 std::to_string(top + c.y);
        const std::vector<Json> lines = run(std::string("install ") + c.gauge + "\n" + pointer + "\nframe\nprobe\n");
        ASSERT_EQ(lines.size(), 4u);
        const Json& events = lines[1]["events"];
        ASSERT_EQ(events.size(), inside ? 1u : 2u);
        EXPECT_EQ(events.back()["event"], throttle ? 65697 : 65773);
        EXPECT_EQ(events.back()["value"], c.sent);
        const int token = throttle ? 128 : 130;
        EXPECT_EQ(lines[1]["variables"], c.position == 0.0
                                             ? Json::array()
                                             : Json::array({{{"token", token}, {"before", 0.0}, {"after", c.position}}}));
        EXPECT_EQ(lines[3]["elements"][1]["shift"], Json::array({0.0, c.knob}));
    }
}

// ---------------------------------------------------------------- starter key

struct StarterCase {
    double left, right, starter;  // variables 399, 400, 401
    int index;                    // the key's picture index
    int shown;                    // the bitmap drawn
};

TEST_F(ControlScripts, StarterKeyPictureForEachMagnetoAndStarterState) {
    const StarterCase cases[] = {
        {0, 0, 0, 0, 1261}, {0, 1, 0, 1, 1262}, {1, 0, 0, 2, 1263}, {1, 1, 0, 3, 1264},
        {0, 0, 1, 4, 1265}, {0, 1, 1, 4, 1265}, {1, 0, 1, 4, 1265}, {1, 1, 1, 4, 1265},
        {1, 1, 0.5, 3, 1264},  // only exactly 1.0 is START
        {2, 1, 0, 5, 1265},    // an index past the last picture: the host draws the last
    };
    std::string script = "install Starter\n";
    for (const StarterCase& c : cases) {
        std::ostringstream line;
        line << "set 399=" << c.left << " 400=" << c.right << " 401=" << c.starter << "\nframe\nprobe\n";
        script += line.str();
    }
    const std::vector<Json> lines = run(script);
    ASSERT_EQ(lines.size(), 1 + 3 * std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const StarterCase& c = cases[i];
        SCOPED_TRACE(::testing::Message() << "399 = " << c.left << ", 400 = " << c.right << ", 401 = " << c.starter);
        const Json& key = lines[3 + 3 * i]["elements"][1];
        EXPECT_EQ(key["value"], double(c.index));
        EXPECT_EQ(key["icon_index"], c.index);
        EXPECT_EQ(key["shown"], c.shown);
    }
}

// Turned by its two halves, the key walks OFF, R, L, BOTH and back; START
// holds only while the key is held there (it is spring-loaded): let go, it
// turns back to BOTH.
TEST_F(ControlScripts, StarterKeyTurnsThroughItsFivePositions) {
    std::string script = "install Starter\n";
    for (int i = 0; i < 3; ++i) script += "click 60 40\nframe\nprobe\n";
    script += "hold 60 40\nframe\nprobe\nrelease\nframe\nprobe\n";
    for (int i = 0; i < 4; ++i) script += "click 10 40\nframe\nprobe\n";
    const std::vector<Json> lines = run(script);
    ASSERT_EQ(lines.size(), 28u);
    // The probe lines and the key's picture each shows: R, L, BOTH; START
    // while held, BOTH let go; L, R, OFF, OFF.
    const std::pair<std::size_t, int> shown[] = {{3, 1262},  {6, 1263},  {9, 1264},  {12, 1265}, {15, 1264},
                                                 {18, 1263}, {21, 1262}, {24, 1261}, {27, 1261}};
    for (const auto& [line, picture] : shown) {
        SCOPED_TRACE(line);
        EXPECT_EQ(lines[line]["elements"][1]["shown"], picture);
    }
    for (std::size_t line : {1, 4, 7, 10}) EXPECT_EQ(lines[line]["events"], key_events({{65635, 0}})) << line;
    for (std::size_t line : {16, 19, 22, 25}) EXPECT_EQ(lines[line]["events"], key_events({{65634, 0}})) << line;
}

// ---------------------------------------------------------------- panel clock

// One step of a clock script: the running clock (variable 604) set to `time`
// and a frame drawn, after which both chronograph hands show `shown` seconds;
// or a click on one of the clock's four areas.
struct ClockStep {
    const char* action;  // "clock", "start/stop", "reset", "reinstall"
    double time = 0;
    double shown = 0;
};

struct ClockCase {
    const char* name;
    std::vector<ClockStep> steps;
};

const ClockCase kClockCases[] = {
    {"stopped hands keep still, a restart does not jump",
     {{"clock", 50, 0}, {"start/stop"}, {"clock", 62.5, 12}, {"start/stop"}, {"clock", 130, 12},
      {"clock", 500, 12}, {"start/stop"}, {"clock", 500, 12}, {"clock", 501, 13}}},
    {"the clock going backwards takes time off, below zero too",
     {{"clock", 100, 0}, {"start/stop"}, {"clock", 105, 5}, {"clock", 103, 3}, {"clock", 97.5, -3}}},
    {"61.7 s",
     {{"clock", 1000, 0}, {"start/stop"}, {"clock", 1061.7, 61}}},
    {"many frames at one time add nothing; a long pause counts whole",
     {{"clock", 10, 0}, {"start/stop"}, {"clock", 10, 0}, {"clock", 10, 0}, {"clock", 11, 1},
      {"clock", 131, 121}}},
    {"reset, running and stopped",
     {{"clock", 0, 0}, {"start/stop"}, {"clock", 42, 42}, {"reset"}, {"clock", 42, 0}, {"clock", 45, 3},
      {"start/stop"}, {"reset"}, {"clock", 60, 0}}},
    {"killed and installed again, the chronograph runs on",
     {{"clock", 0, 0}, {"start/stop"}, {"clock", 30, 30}, {"reinstall"}, {"clock", 40, 40}}},
};

// Clock angles, degrees clockwise from up, for a hand turning once in
// `period` seconds.
double clock_angle(double seconds, double period) {
    const double turn = std::fmod(seconds / period, 1.0);
    return (turn < 0 ? turn + 1.0 : turn) * 360.0;
}

TEST_F(ControlScripts, ChronographHandsFollowTheRunningClock) {
    for (const ClockCase& c : kClockCases) {
        SCOPED_TRACE(c.name);
        std::string script = "install Breguet_Timer\n";
        for (const ClockStep& step : c.steps) {
            const std::string action = step.action;
            if (action == "clock") {
                std::ostringstream line;
                line.precision(17);
                line << "set 604=" << step.time << "\nframe\nprobe\n";
                script += line.str();
            } else if (action == "start/stop") {
                script += "click 125 286\n";  // the knob below the dial
            } else if (action == "reset") {
                script += "click 217 283\n";  // the lever at the lower right
            } else {
                script += "kill\ninstall Breguet_Timer\n";
            }
        }
        const std::vector<Json> lines = run(script);
        std::size_t at = 1;
        for (const ClockStep& step : c.steps) {
            const std::string action = step.action;
            if (action != "clock") {
                ASSERT_LT(at, lines.size());
                if (action != "reinstall") EXPECT_EQ(lines[at]["target"]["handler"], true) << action;
                at += action == "reinstall" ? 2 : 1;
                continue;
            }
            ASSERT_LT(at + 2, lines.size());
            SCOPED_TRACE(::testing::Message() << "clock at " << step.time);
            const Json& elements = lines[at + 2]["elements"];
            const Json& totaliser = elements[4];
            const Json& seconds = elements[5];
            EXPECT_EQ(totaliser["value"], step.shown);
            EXPECT_EQ(seconds["value"], step.shown);
            EXPECT_NEAR(seconds["angle"].get<double>(), clock_angle(step.shown, 60), 1e-9);
            EXPECT_NEAR(totaliser["angle"].get<double>(), clock_angle(step.shown, 900), 1e-9);
            at += 3;
        }
        EXPECT_EQ(at, lines.size());
    }
}

// Held, the bezel areas step once on the press and once per frame.
TEST_F(ControlScripts, BezelStepsWhileHeldAndWrapsAtSixty) {
    struct BezelCase {
        const char* name;
        int forward, back;  // steps, each a press held for the rest
        double rotation;    // degrees the bezel sprite turns
    };
    const BezelCase cases[] = {
        {"59 forward", 59, 0, 354},
        {"60 forward", 60, 0, 0},
        {"one back", 0, 1, -6},
        {"60 back", 0, 60, 0},
        {"3 back, 1 forward", 1, 3, -12},
    };
    for (const BezelCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string script = "install Breguet_Timer\n";
        if (c.back) script += "click 234 127 --hold " + std::to_string(c.back - 1) + "\n";
        if (c.forward) script += "click 29 127 --hold " + std::to_string(c.forward - 1) + "\n";
        script += "frame\nprobe\n";
        const std::vector<Json> lines = run(script);
        const Json& bezel = lines.back()["elements"][1];
        EXPECT_EQ(bezel["values"][2], c.rotation);
        EXPECT_EQ(bezel["angle"], c.rotation);
        EXPECT_EQ(lines.back()["elements"][5]["value"], 0.0) << "the bezel leaves the chronograph alone";
    }
}

}  // namespace
