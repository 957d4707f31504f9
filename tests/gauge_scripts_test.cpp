// The flight and engine instruments driven through panelhost's script runner,
// the way a user checks them: load Velan_Instr, install a gauge, set host
// variables, run frames, click, and read the JSON lines that `probe`, `click`
// and `frame` print. What is checked is what the host reports it would draw:
// needle angles, strip positions and offsets, sprite angles and shifts,
// slider shifts, icons shown, key events fired.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "host/cli/json_report.h"
#include "host/cli/script.h"
#include "host/loading/module_file.h"
#include "tests/script_lines.h"

namespace {

using host::cli::Json;

std::string velan() { return test_support::module_path("Velan_Instr"); }

// Exact text of a double: the script parses it back to the same value.
std::string text(double value) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

// Runs `script` (after a line loading Velan_Instr) on a fresh panel session
// and returns its JSON lines; every command is expected to succeed.
std::vector<Json> run(const std::string& script) {
    const test_support::ScriptRun run = test_support::run_script_text("load " + velan() + "\n" + script);
    EXPECT_TRUE(run.all_ok) << run.printed;
    return run.lines;
}

// The lines a given command printed, in order.
std::vector<Json> lines_of(const std::vector<Json>& lines, const std::string& command) {
    std::vector<Json> found;
    for (const Json& line : lines)
        if (line["command"] == command) found.push_back(line);
    return found;
}

// Sets the variables, runs a frame and probes the current instance.
std::string frame_and_probe(const std::string& assignments) { return "set " + assignments + "\nframe\nprobe\n"; }

// The probes of a script that sets, frames and probes once per assignment
// list, on one installed gauge.
std::vector<Json> probes(const std::string& gauge, const std::vector<std::string>& assignments) {
    std::string script = "install " + gauge + "\n";
    for (const std::string& assignment : assignments) script += frame_and_probe(assignment);
    std::vector<Json> found = lines_of(run(script), "probe");
    EXPECT_EQ(found.size(), assignments.size()) << gauge;
    found.resize(assignments.size());
    return found;
}

double number(const Json& value) { return value.is_number() ? value.get<double>() : std::nan(""); }

// Angles compared on the circle.
::testing::AssertionResult same_angle(double actual, double expected, double tolerance) {
    const double difference = std::remainder(actual - expected, 360.0);
    if (std::abs(difference) <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "angle " << actual << ", expected " << expected << " (within "
                                         << tolerance << ")";
}

// Direction from a needle's centre to a dial point, degrees clockwise from up
// (gauge y runs downward).
double direction(const Json& needle, double x, double y) {
    const double dx = x - number(needle["position"][0]), dy = y - number(needle["position"][1]);
    const double degrees = std::atan2(dx, -dy) * 180.0 / std::acos(-1.0);
    return degrees < 0 ? degrees + 360.0 : degrees;
}

// Dial readings are checked to the tenth of a degree the dials are read to.
constexpr double kReading = 0.06;

// ================================================================ flight instruments

// The altimeter's drums, thousands to units, and the figure each window shows:
// the strip runs 0, 9, 8, ... 1, 0 from its top cell, so a strip at cell c
// reads 10 - c (10 and 0 both read as 0; a fraction is a drum on its way).
struct DrumCase {
    double setting;
    double positions[4];  // returned strip positions, thousands, hundreds, tens, units
    double readings[4];
};

const DrumCase kAltimeterDrums[] = {
    {1013.0, {9000, 1000, 90, 7}, {1, 0, 1, 3}},
    {1013.25, {9000, 1000, 90, 6.75}, {1, 0, 1, 3.25}},
    {1019.5, {9000, 1000, 85, 0.5}, {1, 0, 1.5, 9.5}},
    {999.5, {9500, 50, 5, 0.5}, {0.5, 9.5, 9.5, 9.5}},
    {1000.0, {9000, 1000, 100, 10}, {1, 0, 0, 0}},
    {950.0, {10000, 100, 50, 10}, {0, 9, 5, 0}},
};

TEST(FlightScripts, AltimeterDrumsRollLikeAnOdometer) {
    std::vector<std::string> assignments;
    for (const DrumCase& c : kAltimeterDrums) assignments.push_back("75=" + text(c.setting));
    const std::vector<Json> found = probes("Altimeter", assignments);
    for (std::size_t row = 0; row < found.size(); ++row) {
        const DrumCase& c = kAltimeterDrums[row];
        for (int drum = 0; drum < 4; ++drum) {
            SCOPED_TRACE(testing::Message() << "setting " << c.setting << ", drum " << drum);
            const Json& element = found[row]["elements"][4 - drum];  // thousands is the fourth drum in the chain
            ASSERT_EQ(element["kind"], "moving_image");
            EXPECT_NEAR(number(element["values"][1]), c.positions[drum], 1e-9);
            const double cell = -number(element["offset"][1]) / 22.0;
            const double reading = 10.0 - cell;
            EXPECT_NEAR(reading == 10.0 ? 0.0 : reading, c.readings[drum], 1e-9);
        }
    }
}

struct AltitudeCase {
    double feet;
    double hundreds, thousands, ten_thousands;  // pointer angles, clockwise from up
};

const AltitudeCase kAltitudes[] = {
    {0, 0, 0, 0},
    {250, 90, 9, 0.9},
    {12345, 124.2, 84.42, 44.442},
    {1000, 0, 36, 3.6},
};

TEST(FlightScripts, AltimeterPointersAndKnob) {
    std::vector<std::string> assignments;
    for (const AltitudeCase& c : kAltitudes) assignments.push_back("74=" + text(c.feet) + " 75=1013");
    assignments.push_back("75=1070");
    const std::vector<Json> found = probes("Altimeter", assignments);
    for (std::size_t row = 0; row < std::size(kAltitudes); ++row) {
        const AltitudeCase& c = kAltitudes[row];
        SCOPED_TRACE(testing::Message() << c.feet << " ft");
        const Json& elements = found[row]["elements"];
        EXPECT_EQ(elements[7]["bitmap"], 100);
        EXPECT_TRUE(same_angle(number(elements[7]["angle"]), c.hundreds, 1e-6));
        EXPECT_TRUE(same_angle(number(elements[6]["angle"]), c.thousands, 1e-6));
        EXPECT_TRUE(same_angle(number(elements[5]["angle"]), c.ten_thousands, 1e-6));
    }
    // The knob picture as drawn (+x to the right) at 1013, half a turn on at 1070.
    EXPECT_TRUE(same_angle(number(found[0]["elements"][9]["angle"]), 90, 1e-6));
    EXPECT_TRUE(same_angle(number(found.back()["elements"][9]["angle"]), 270, 1e-6));
}

// A knob half pressed and held for some frames: the key event it fires and
// how often (a repeating child once per held frame more).
struct KnobClick {
    const char* gauge;
    int x, y, hold;
    uint32_t event;
    std::size_t times;
};

const KnobClick kKnobClicks[] = {
    {"Altimeter", 250, 280, 2, 65884, 3},          // left half: lower the setting
    {"Altimeter", 290, 280, 0, 65883, 1},          // right half: raise it
    {"Directionnal_Gyro", 20, 270, 3, 65878, 4},   // drift knob, left half
    {"Directionnal_Gyro", 44, 270, 1, 65877, 2},   // right half
    {"Attitude", 270, 270, 3, 66373, 1},           // cage: once, however long held
    {"Attitude", 15, 250, 2, 66319, 3},            // symbol knob, left half: lower
    {"Attitude", 45, 250, 0, 66318, 1},            // right half: raise
    {"Accelerometer", 27, 235, 2, 0, 0},           // reset knob: the module's handler, no event
};

TEST(FlightScripts, KnobsFireTheirKeyEventsAndRepeatWhereHeld) {
    for (const KnobClick& c : kKnobClicks) {
        SCOPED_TRACE(testing::Message() << c.gauge << " at (" << c.x << "," << c.y << ")");
        const std::vector<Json> clicks = lines_of(run(std::string("install ") + c.gauge + "\nclick " +
                                                      std::to_string(c.x) + " " + std::to_string(c.y) +
                                                      " --hold " + std::to_string(c.hold) + "\n"),
                                                  "click");
        ASSERT_EQ(clicks.size(), 1u);
        const Json& events = clicks[0]["events"];
        ASSERT_EQ(events.size(), c.times);
        for (const Json& event : events) EXPECT_EQ(event["event"], c.event);
        EXPECT_EQ(clicks[0]["target"]["handler"], c.event == 0);
    }
}

TEST(FlightScripts, DriftKnobTurnsHalfATurnPerSixthOfTheSetting) {
    const double half_turn = 65536.0 / 6.0;
    const struct {
        double drift, angle;  // the knob bitmap's +x axis, clockwise from up
    } cases[] = {{0, 0}, {half_turn / 2, 90}, {half_turn, 180}, {2 * half_turn, 0}, {-half_turn / 2, 270}};
    std::vector<std::string> assignments;
    for (const auto& c : cases) assignments.push_back("85=" + text(c.drift));
    const std::vector<Json> found = probes("Directionnal_Gyro", assignments);
    for (std::size_t row = 0; row < std::size(cases); ++row)
        EXPECT_TRUE(same_angle(number(found[row]["elements"][3]["angle"]), cases[row].angle, 1e-6))
            << "drift " << cases[row].drift;

    // Clicks turn it: whatever the host's step, the knob follows the table.
    const std::vector<Json> lines = run("install Directionnal_Gyro\nset 85=0\nclick 44 270 --hold 4\nframe\nprobe\n"
                                        "click 20 270 --hold 9\nframe\nprobe\n");
    const std::vector<Json> after = lines_of(lines, "probe");
    ASSERT_EQ(after.size(), 2u);
    double previous = 0;
    for (const Json& probe : after) {
        const Json& knob = probe["elements"][3];
        const double drift = number(knob["value"]);
        EXPECT_NE(drift, previous) << "the clicks change the drift setting";
        EXPECT_TRUE(same_angle(number(knob["angle"]), 180.0 * drift / half_turn, 1e-6));
        previous = drift;
    }
    EXPECT_GT(number(after[0]["elements"][3]["value"]), 0) << "the right half raises the setting";
    EXPECT_LT(number(after[1]["elements"][3]["value"]), 0) << "the left half lowers it below where it began";
}

TEST(FlightScripts, VerticalSpeedNeedleAndItsStops) {
    const double climb_500 = 650.2399791923207, climb_2500 = 3251.1998959616035;
    const struct {
        double speed, angle;
    } cases[] = {{0, 270.2},          {climb_500, 315.0},  {-climb_500, 225.4}, {climb_2500, 84.8},
                 {2 * climb_2500, 84.8}, {-climb_2500, 94.8}, {-2 * climb_2500, 94.8}};
    std::vector<std::string> assignments;
    for (const auto& c : cases) assignments.push_back("65=" + text(c.speed));
    const std::vector<Json> found = probes("Vertical_Speed", assignments);
    for (std::size_t row = 0; row < std::size(cases); ++row)
        EXPECT_TRUE(same_angle(number(found[row]["elements"][1]["angle"]), cases[row].angle, kReading))
            << "vertical speed " << cases[row].speed;
}

// Attitude: the horizon card (element 2) shifts by 1.25 pixels per degree of
// the limited pitch; both cards turn by -1 x the bank.
TEST(FlightScripts, AttitudePitchLimitAndBankTurningBothCards) {
    const struct {
        double pitch, bank, shown_pitch;
    } cases[] = {{70, 0, 70}, {85, 30, 70}, {-90, -30, -70}, {-70, 0, -70}, {12.5, 45, 12.5}, {0, 0, 0}};
    std::vector<std::string> assignments;
    for (const auto& c : cases) assignments.push_back("78=" + text(c.pitch) + " 80=" + text(c.bank));
    const std::vector<Json> found = probes("Attitude", assignments);
    for (std::size_t row = 0; row < std::size(cases); ++row) {
        const auto& c = cases[row];
        SCOPED_TRACE(testing::Message() << "pitch " << c.pitch << ", bank " << c.bank);
        const Json& bank_card = found[row]["elements"][1];
        const Json& horizon = found[row]["elements"][2];
        EXPECT_EQ(bank_card["bitmap"], 1120);
        EXPECT_EQ(horizon["bitmap"], 1110);
        EXPECT_EQ(number(horizon["values"][1]), c.shown_pitch);
        EXPECT_DOUBLE_EQ(number(horizon["shift"][1]), 1.25 * c.shown_pitch);
        EXPECT_EQ(number(bank_card["shift"][1]), 0) << "the bank pointer does not move with pitch";
        for (const Json* card : {&bank_card, &horizon})
            EXPECT_TRUE(same_angle(number((*card)["angle"]), -c.bank, 1e-9));
    }
}

TEST(FlightScripts, DirectionalGyroCardTurnsWithTheHeading) {
    const double headings[] = {0, 90, 180, 270, 359};
    std::vector<std::string> assignments;
    for (double heading : headings) assignments.push_back("84=" + text(heading));
    const std::vector<Json> found = probes("Directionnal_Gyro", assignments);
    for (std::size_t row = 0; row < std::size(headings); ++row) {
        const Json& card = found[row]["elements"][1];
        EXPECT_EQ(card["bitmap"], 1070);
        // Positive sprite angles turn anticlockwise: E, on the card's right, comes up to the top at 90.
        EXPECT_TRUE(same_angle(number(card["angle"]), headings[row], 1e-9)) << "heading " << headings[row];
    }
}

// The compass strip's labels every 35 pixels from x 20, and the figure that
// stands under the housing's lubber line at x 55 for a heading.
const char* const kStripLabels[] = {"3", "N", "33", "30", "W", "24", "21", "S", "15", "12", "E", "6", "3", "N", "33"};

TEST(FlightScripts, CompassShowsTheHeadingsFigureUnderTheLubberLine) {
    const struct {
        double heading;
        const char* under_lubber;
        const char* to_the_right;
    } cases[] = {{0, "N", "33"}, {360, "N", "33"}, {90, "E", "6"}, {270, "W", "24"}, {30, "3", "N"}, {180, "S", "15"}};
    std::vector<std::string> assignments;
    for (const auto& c : cases) assignments.push_back("83=" + text(c.heading));
    const std::vector<Json> found = probes("Magnetic_Compass", assignments);
    for (std::size_t row = 0; row < std::size(cases); ++row) {
        const auto& c = cases[row];
        SCOPED_TRACE(testing::Message() << "heading " << c.heading);
        const Json& strip = found[row]["elements"][1];
        ASSERT_EQ(strip["kind"], "moving_image");
        ASSERT_TRUE(strip["offset"].is_array());
        const double under = 55.0 - number(strip["offset"][0]);  // strip x under the lubber line
        const double slot = (under - 20.0) / 35.0;
        ASSERT_NEAR(slot, std::round(slot), 1e-9) << "a label stands exactly under the lubber line";
        const int index = int(std::round(slot));
        ASSERT_TRUE(index >= 0 && index + 1 < int(std::size(kStripLabels)));
        EXPECT_STREQ(kStripLabels[index], c.under_lubber);
        EXPECT_STREQ(kStripLabels[index + 1], c.to_the_right);
        EXPECT_EQ(number(strip["offset"][1]), 0) << "the strip moves sideways only";
    }
}

// Both balls ride on variable 69; the turn coordinator's ball is element 1 of
// its chain, the inverted ball element 1 of its own.
TEST(FlightScripts, BallsFollowTheirTubes) {
    const struct {
        double ball;
        double turn_x, turn_y, inverted_x, inverted_y;
    } cases[] = {{0, 0, 0, 0, 0}, {64, 29.5, -2, -25, 1.5}, {-64, -29.5, -2, 25, 1.5}, {128, 59, -8, -50, 6}};
    std::string script = "install Turn_Coordinator\ninstall Inverse_Ball\n";
    for (const auto& c : cases) script += "set 69=" + text(c.ball) + "\nframe\nprobe 1\nprobe 2\n";
    const std::vector<Json> found = lines_of(run(script), "probe");
    ASSERT_EQ(found.size(), 2 * std::size(cases));
    for (std::size_t row = 0; row < std::size(cases); ++row) {
        const auto& c = cases[row];
        SCOPED_TRACE(testing::Message() << "ball " << c.ball);
        const Json& turn_ball = found[2 * row]["elements"][1];
        const Json& inverted_ball = found[2 * row + 1]["elements"][1];
        EXPECT_EQ(turn_ball["position"], Json::array({117, 191}));
        EXPECT_EQ(inverted_ball["position"], Json::array({86, 31}));
        EXPECT_DOUBLE_EQ(number(turn_ball["shift"][0]), c.turn_x);
        EXPECT_DOUBLE_EQ(number(turn_ball["shift"][1]), c.turn_y);
        EXPECT_DOUBLE_EQ(number(inverted_ball["shift"][0]), c.inverted_x);
        EXPECT_DOUBLE_EQ(number(inverted_ball["shift"][1]), c.inverted_y);
    }
}

TEST(FlightScripts, TurnRateBanksTheSymbolAndTheFlagCoverHidesTheFlag) {
    const struct {
        double rate, symbol_angle;
        double flag_value;
        int cover_index;  // the icon index; -1 leaves the flag painted on the dial in view
    } cases[] = {{0, 0, 0, 1},          {384, 15, 20, 1},      {-384, 345, 20.5, -1},
                 {-1152, 315, 21, -1},  {-2560, 315, -5, 1},   {2560, 45, 19.999, 1}};
    std::vector<std::string> assignments;
    for (const auto& c : cases) assignments.push_back("70=" + text(c.rate) + " 753=" + text(c.flag_value));
    const std::vector<Json> found = probes("Turn_Coordinator", assignments);
    for (std::size_t row = 0; row < std::size(cases); ++row) {
        const auto& c = cases[row];
        SCOPED_TRACE(testing::Message() << "turn rate " << c.rate << ", flag variable " << c.flag_value);
        const Json& symbol = found[row]["elements"][4];
        const Json& cover = found[row]["elements"][3];
        EXPECT_TRUE(same_angle(number(symbol["angle"]), c.symbol_angle, kReading));
        EXPECT_EQ(cover["icon_index"], c.cover_index);
        // The cover's one bitmap is drawn for index 1 (past the last shows the last) and hides the flag.
        EXPECT_EQ(cover["shown"], c.cover_index < 0 ? Json(nullptr) : Json(1040));
    }
}

// The G meter's memory needles (elements 2 and 3) over a flight: each step's
// commands, then a frame, then the needles' values and angles.
struct GStep {
    const char* commands;
    double minimum, maximum;
    double minimum_angle, maximum_angle;
};

// 22.5 degrees per G clockwise from 0 G at 247.5; pinned at -5 G (135) and +10 G (112.4).
const GStep kGMeterFlight[] = {
    {"set 351=624", 0, 624, 247.5, 270},             // after loading: both start at 0
    {"set 351=-1872", -1872, 624, 180, 270},         // below zero
    {"set 351=-624", -1872, 624, 180, 270},          // the minimum stays
    {"set 351=7000", -1872, 7000, 180, 112.4},       // above +10 G: kept, the needle pinned
    {"set 351=-4000", -4000, 7000, 135, 112.4},      // below -5 G: pinned too
    {"set 351=624\nclick 27 235", 624, 624, 270, 270},  // reset: both to the load of the moment
    {"set 351=1248\nhold 27 235", 1248, 1248, 292.5, 292.5},
    {"set 351=312", 312, 312, 258.75, 258.75},       // held: reset again on every frame
    {"set 351=1872", 1872, 1872, 315, 315},
    {"release\nset 351=936", 936, 1872, 281.25, 315},  // released: memory again
};

TEST(FlightScripts, GMeterMemoryResetAndHeldReset) {
    // A session before this one drove the memory; a new load starts from zero.
    run("install Accelerometer\nset 351=5000\nframe\nset 351=-2000\nframe\n");

    std::string script = "install Accelerometer\ninstall Accelerometer\nuse 1\n";
    for (const GStep& step : kGMeterFlight) script += std::string(step.commands) + "\nframe\nprobe\n";
    script += "probe 2\n";
    const std::vector<Json> found = lines_of(run(script), "probe");
    ASSERT_EQ(found.size(), std::size(kGMeterFlight) + 1);
    for (std::size_t row = 0; row < std::size(kGMeterFlight); ++row) {
        const GStep& step = kGMeterFlight[row];
        SCOPED_TRACE(step.commands);
        const Json& minimum = found[row]["elements"][2];
        const Json& maximum = found[row]["elements"][3];
        EXPECT_EQ(number(minimum["value"]), step.minimum);
        EXPECT_EQ(number(maximum["value"]), step.maximum);
        EXPECT_TRUE(same_angle(number(minimum["angle"]), step.minimum_angle, kReading));
        EXPECT_TRUE(same_angle(number(maximum["angle"]), step.maximum_angle, kReading));
    }
    // Every instance shows the one memory.
    const Json& other = found.back()["elements"];
    EXPECT_EQ(number(other[2]["value"]), kGMeterFlight[std::size(kGMeterFlight) - 1].minimum);
    EXPECT_EQ(number(other[3]["value"]), kGMeterFlight[std::size(kGMeterFlight) - 1].maximum);
}

// ================================================================ engine instruments

// The hour counter's six drums (left to right) for a running time, and the
// figures of drums 1 to 4 and 5 where every one of them rests on a figure.
struct HourCase {
    double seconds;
    double positions[6];
    const char* figures;  // "" while drums roll
};

const HourCase kHourCounter[] = {
    {0, {0, 0, 0, 0, 0, 0}, "00000"},
    {3563, {0, 0, 0, 0, 3240, 323}, "00009"},
    {3564, {0, 0, 0, 0, 3240, 324}, "00009"},
    {3564.5, {0, 0, 0, 50, 3245, 324.5}, ""},
    {3582, {0, 0, 0, 1800, 3420, 342}, ""},
    {3600, {0, 0, 0, 3600, 0, 0}, "00010"},
    {1234567.8, {0, 1080000, 144000, 7200, 3240, 127.8}, "03429"},
    {35999999, {35900000, 3590000, 359000, 35900, 3590, 359}, ""},
    {36000000, {0, 0, 0, 0, 0, 0}, "00000"},
    {-1, {35900000, 3590000, 359000, 35900, 3590, 359}, ""},
};

TEST(EngineScripts, HourCounterDrumsRollLikeAnOdometer) {
    std::vector<std::string> assignments;
    for (const HourCase& c : kHourCounter) assignments.push_back("607=" + text(c.seconds));
    const std::vector<Json> found = probes("Tachometer", assignments);
    for (std::size_t row = 0; row < found.size(); ++row) {
        const HourCase& c = kHourCounter[row];
        SCOPED_TRACE(testing::Message() << c.seconds << " s");
        std::string figures;
        for (int drum = 0; drum < 6; ++drum) {
            const Json& element = found[row]["elements"][7 - drum];  // drum 1 is the last drum in the chain
            ASSERT_EQ(element["kind"], "moving_image");
            EXPECT_NEAR(number(element["values"][1]), c.positions[drum], 1e-6 * std::max(1.0, c.positions[drum]))
                << "drum " << drum + 1;
            // The strips read 0 ... 9, 0 downward, 24 pixels a cell.
            const double cell = -number(element["offset"][1]) / 24.0;
            if (drum < 5 && std::abs(cell - std::round(cell)) < 1e-9)
                figures += char('0' + int(std::round(cell)) % 10);
        }
        if (*c.figures) EXPECT_EQ(figures, c.figures);
    }
}

TEST(EngineScripts, TachometerNeedleGoesOverTheTop) {
    std::vector<std::string> assignments;
    for (int rpm = 0; rpm <= 3500; rpm += 100) assignments.push_back("390=" + std::to_string(rpm));
    const std::vector<Json> found = probes("Tachometer", assignments);
    const Json& needle = found[0]["elements"][1];
    const double mark_3 = direction(needle, 51, 199), mark_35 = direction(needle, 218, 231);
    EXPECT_TRUE(same_angle(number(needle["angle"]), direction(needle, 66, 223), kReading)) << "0 rpm";
    EXPECT_TRUE(same_angle(number(found[3]["elements"][1]["angle"]), mark_3, kReading)) << "300 rpm";
    EXPECT_TRUE(same_angle(number(found.back()["elements"][1]["angle"]), mark_35, kReading)) << "3500 rpm";
    // From 300 up the needle only turns clockwise, through the top, and never
    // enters the arc below the pivot between marks 35 and 3.
    double turned = 0, previous = mark_3;
    for (std::size_t row = 3; row < found.size(); ++row) {
        const double angle = number(found[row]["elements"][1]["angle"]);
        const double step = std::fmod(angle - previous + 720.0, 360.0);
        EXPECT_LT(step, 90.0) << 100 * row << " rpm";
        turned += step;
        previous = angle;
        const bool under = angle > mark_35 + kReading && angle < mark_3 - kReading;
        EXPECT_FALSE(under) << 100 * row << " rpm points under the counter window: " << angle;
    }
    EXPECT_NEAR(turned, std::fmod(mark_35 - mark_3 + 360.0, 360.0), kReading);
    EXPECT_GT(turned, 180.0) << "the long way, over the top";
}

// A needle value and the dial point the needle should lie on.
struct Mark {
    const char* gauge;
    int element;  // the needle's place in the chain
    uint32_t token;
    double value;
    int x, y;  // the mark on the dial
};

const Mark kMarks[] = {
    // manifold pressure, inches of mercury x 70.7328 in pounds per square foot
    {"FF_Man_Press_Indicator", 1, 391, 0, 33, 128},
    {"FF_Man_Press_Indicator", 1, 391, 707.328, 35, 120},
    {"FF_Man_Press_Indicator", 1, 391, 2475.648, 265, 120},
    {"FF_Man_Press_Indicator", 1, 391, 2500, 265, 120},
    {"FF_Man_Press_Indicator", 1, 391, 2546.3808, 265, 120},
    // fuel flow, pounds per hour (6 per gallon)
    {"FF_Man_Press_Indicator", 2, 421, -10, 270, 150},
    {"FF_Man_Press_Indicator", 2, 421, -4, 270, 150},
    {"FF_Man_Press_Indicator", 2, 421, 0, 270, 150},
    {"FF_Man_Press_Indicator", 2, 421, 18, 270, 163},
    {"FF_Man_Press_Indicator", 2, 421, 60, 232, 243},
    {"FF_Man_Press_Indicator", 2, 421, 120, 27, 160},
    {"FF_Man_Press_Indicator", 2, 421, 135, 27, 160},
    {"FF_Man_Press_Indicator", 2, 421, 150, 27, 160},
    // cylinder head temperature, degrees Rankine
    {"CHT_Indicator", 1, 415, 460, 32, 96},
    {"CHT_Indicator", 1, 415, 660, 39, 88},
    {"CHT_Indicator", 1, 415, 890, 100, 64},
    {"CHT_Indicator", 1, 415, 1060, 161, 89},
    {"CHT_Indicator", 1, 415, 1130, 161, 89},
    {"CHT_Indicator", 1, 415, 1200, 161, 89},
    // oil pressure, pounds per square foot
    {"Oil_Pressure", 1, 418, 0, 34, 36},
    {"Oil_Pressure", 1, 418, 12527, 65, 36},
    {"Oil_Pressure", 1, 418, 20879, 96, 36},
    {"Oil_Pressure", 1, 418, 21000, 96, 36},
    // oil temperature, degrees Rankine
    {"Oil_Temperature", 1, 416, 492, 29, 44},
    {"Oil_Temperature", 1, 416, 564, 38, 41},
    {"Oil_Temperature", 1, 416, 636, 65, 36},
    {"Oil_Temperature", 1, 416, 726, 93, 41},
    // battery current, amperes
    {"Battery_Amps", 1, 751, -30, 38, 41},
    {"Battery_Amps", 1, 751, 0, 65, 34},
    {"Battery_Amps", 1, 751, 30, 92, 41},
    // tank levels, 8388608 a full tank
    {"Fuel_Qty_Fwd", 1, 289, -1, 32, 54},
    {"Fuel_Qty_Fwd", 1, 289, 0, 38, 42},
    {"Fuel_Qty_Fwd", 1, 289, 4194304, 65, 34},
    {"Fuel_Qty_Fwd", 1, 289, 8388608, 94, 40},
    {"Fuel_Qty_Aft", 1, 383, 0, 38, 42},
    {"Fuel_Qty_Aft", 1, 383, 4194304, 65, 34},
    {"Fuel_Qty_Aft", 1, 383, 8388608, 94, 40},
};

TEST(EngineScripts, DialNeedlesLandOnTheirMarksAndStops) {
    for (const Mark& m : kMarks) {
        SCOPED_TRACE(testing::Message() << m.gauge << ", variable " << m.token << " = " << m.value);
        const std::vector<Json> found = probes(m.gauge, {std::to_string(m.token) + "=" + text(m.value)});
        const Json& needle = found[0]["elements"][m.element];
        ASSERT_EQ(needle["kind"], "needle");
        EXPECT_EQ(number(needle["value"]), m.value);
        EXPECT_TRUE(same_angle(number(needle["angle"]), direction(needle, m.x, m.y), kReading));
    }
}

struct LampCase {
    const char* gauge;
    uint32_t token;
    double value;
    bool lit;
};

const LampCase kLamps[] = {
    {"Fuel_Lamp_Fwd", 289, 419430.4, true},    {"Fuel_Lamp_Fwd", 289, 419430.5, false},
    {"Fuel_Lamp_Fwd", 289, 0, true},           {"Fuel_Lamp_Fwd", 289, 8388608, false},
    {"Fuel_Lamp_Aft", 383, 419430.4, true},    {"Fuel_Lamp_Aft", 383, 419430.5, false},
    {"Fuel_Lamp_Aft", 383, 0, true},           {"Fuel_Lamp_Aft", 383, 8388608, false},
    {"Oil_Press_Warning", 381, 0, false},      {"Oil_Press_Warning", 381, 1, true},
    {"Oil_Press_Warning", 381, 1e-300, true},  {"Oil_Press_Warning", 381, -1, false},
    {"Stall_Warning", 67, 0, false},           {"Stall_Warning", 67, 1, true},
    {"Stall_Warning", 67, 1e-300, true},       {"Stall_Warning", 67, -0.5, false},
};

TEST(EngineScripts, LampsLightAtTheirThresholds) {
    for (const LampCase& c : kLamps) {
        SCOPED_TRACE(testing::Message() << c.gauge << ", variable " << c.token << " = " << text(c.value));
        const std::vector<Json> found = probes(c.gauge, {std::to_string(c.token) + "=" + text(c.value)});
        const Json& lamp = found[0]["elements"][1];
        ASSERT_EQ(lamp["kind"], "icon");
        EXPECT_EQ(lamp["icon_index"], c.lit ? 0 : -1);
        EXPECT_EQ(lamp["shown"], c.lit ? Json(490) : Json(nullptr));
    }
}

// Every tank gauge and lamp on one panel: each follows its own variable only.
TEST(EngineScripts, EachTankGaugeAndLampFollowsOnlyItsOwnVariable) {
    const char* const gauges[] = {"Fuel_Qty_Fwd",  "Fuel_Qty_Aft",      "Fuel_Lamp_Fwd",
                                  "Fuel_Lamp_Aft", "Oil_Press_Warning", "Stall_Warning"};
    const struct {
        const char* assignments;  // forward tank 289, aft tank 383, oil warning 381, stall 67
        bool forward_full, aft_full;
        bool lamps_lit[4];  // forward fuel, aft fuel, oil pressure, stall
    } states[] = {
        {"289=8388608 383=8388608 381=0 67=0", true, true, {false, false, false, false}},
        {"289=8388608 383=0 381=0 67=0", true, false, {false, true, false, false}},
        {"289=0 383=8388608 381=1 67=0", false, true, {true, false, true, false}},
        {"289=8388608 383=8388608 381=0 67=1", true, true, {false, false, false, true}},
    };
    std::string script;
    for (const char* gauge : gauges) script += std::string("install ") + gauge + "\n";
    for (const auto& state : states) {
        script += std::string("set ") + state.assignments + "\nframe\n";
        for (int instance = 1; instance <= 6; ++instance) script += "probe " + std::to_string(instance) + "\n";
    }
    const std::vector<Json> found = lines_of(run(script), "probe");
    ASSERT_EQ(found.size(), 6 * std::size(states));
    for (std::size_t row = 0; row < std::size(states); ++row) {
        const auto& state = states[row];
        SCOPED_TRACE(state.assignments);
        const Json* probe = &found[6 * row];
        for (int tank = 0; tank < 2; ++tank) {
            const Json& needle = probe[tank]["elements"][1];
            const bool full = tank == 0 ? state.forward_full : state.aft_full;
            EXPECT_TRUE(same_angle(number(needle["angle"]), full ? direction(needle, 94, 40) : direction(needle, 38, 42),
                                   kReading))
                << gauges[tank];
        }
        for (int lamp = 0; lamp < 4; ++lamp)
            EXPECT_EQ(probe[2 + lamp]["elements"][1]["shown"], state.lamps_lit[lamp] ? Json(490) : Json(nullptr))
                << gauges[2 + lamp];
    }
}

}  // namespace
