// Recordings: the file format gives back the host's numbers exactly and
// refuses what it may not read; JSBSim's own CSV output is read and mapped;
// a recording of the demo flight replays through the gauges to the same
// screens, whichever way the replay reaches a time.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "host/model/demo_flight.h"
#include "host/model/inclinometer.h"
#include "host/recording/flight_recording.h"
#include "host/recording/jsbsim_columns.h"
#include "host/recording/recording_player.h"

#if defined(PANELHOST_RENDERING)
#include "host/render/loaded_folder.h"
#endif

namespace {

const std::filesystem::path kSource = SOURCE_DIR;

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Every column in every unit it may be written in, over values a flight
// gives and values that are awkward for a conversion: written and read
// back, each host value comes back bit for bit.
TEST(RecordingFormat, EveryValueReadsBackExactly) {
#if defined(_WIN32)
    // The Windows C library (MinGW) does not read long doubles correctly
    // rounded: a value lands a step of a double away, and one written at the
    // format's bound reads back past it. Exact only where reading is exact.
    GTEST_SKIP() << "reading long doubles is not correctly rounded in this C library";
#endif
    std::vector<host::RecordingColumn> columns;
    for (const HostVariable& variable : kHostVariables) {
        columns.push_back({&variable, nullptr});
        for (const DisplayUnit& unit : variable.units)
            if (unit.symbol) columns.push_back({&variable, &unit});
    }
    // One variable per column in the recording: a variable in its other unit
    // is a recording of its own.
    std::map<std::string, std::vector<host::RecordingColumn>> recordings;
    for (const host::RecordingColumn& column : columns) {
        auto& list = recordings[column.unit ? std::string(column.unit->symbol) : std::string("-")];
        bool taken = false;
        for (const auto& other : list) taken |= other.variable == column.variable;
        if (!taken) list.push_back(column);
        else recordings[std::string(column.variable->name) + "+"].push_back(column);
    }
    std::mt19937_64 random(24);
    std::uniform_real_distribution<double> wide(-1e9, 1e9), flight(-2000, 2000);
    const double awkward[] = {0.0, -0.0, 1e9, -1e9, 1e-300, 459.67, 491.67, 0.1, 1013.25, 8388608, 16384, 1.0 / 3};
    for (const auto& [name, list] : recordings) {
        host::FlightRecording recording(list);
        std::vector<double> row(list.size());
        const int rows = 600;
        for (int r = 0; r < rows; ++r) {
            for (double& value : row)
                value = r < int(std::size(awkward)) ? awkward[r] : r % 2 ? wide(random) : flight(random);
            recording.add_row(r / 18.0, row.data());
        }
        const host::FlightRecording back = host::read_recording(host::recording_csv(recording));
        ASSERT_EQ(back.rows(), recording.rows()) << name;
        ASSERT_EQ(back.columns().size(), list.size()) << name;
        for (std::size_t c = 0; c < list.size(); ++c) {
            EXPECT_EQ(back.columns()[c].variable, list[c].variable) << name;
            EXPECT_EQ(back.columns()[c].unit, list[c].unit) << name << " " << host::column_header(list[c]);
        }
        int wrong = 0;
        for (std::size_t r = 0; r < recording.rows(); ++r) {
            if (!same_bits(back.time(r), recording.time(r))) ++wrong;
            for (std::size_t c = 0; c < list.size(); ++c) {
                // A unit with an offset (°F, °C of a temperature in Rankine)
                // cannot tell values this near the host's zero from it.
                const DisplayUnit* unit = list[c].unit;
                const double value = recording.value(r, c);
                if (unit && unit->offset != 0 && std::fabs(value) < 1e-12) {
                    EXPECT_LT(std::fabs(back.value(r, c)), 1e-12);
                    continue;
                }
                if (!same_bits(back.value(r, c), value) && wrong++ < 5)
                    ADD_FAILURE() << host::column_header(list[c]) << " row " << r << ": wrote " << recording.value(r, c)
                                  << ", read " << back.value(r, c);
            }
        }
        EXPECT_EQ(wrong, 0) << name;
    }
}

// The header a spreadsheet opens: named columns with units, plain values.
TEST(RecordingFormat, HeaderNamesColumnsWithUnits) {
    const std::string header = host::recording_header_line(host::recorded_columns());
    EXPECT_TRUE(header.starts_with("time [s],")) << header;
    for (const char* column : {"airspeed [kt]", "altitude [ft]", "vertical_speed [ft/min]", "bank [right]",
                               "oil_temperature [C]", "battery_master [on]", ",ball,"})
        EXPECT_NE(header.find(column), std::string::npos) << column << " in " << header;
    host::HostState state;
    state.set_variable(var::kAirspeed, 120);
    state.set_variable(var::kVerticalSpeed, to_host_value(*find_display_unit(*find_host_variable("vertical_speed"), "ft/min"), 500));
    host::FlightRecording recording(host::recorded_columns());
    recording.add_row(0.5, state);
    const std::string line = host::recording_row_line(recording, 0);
    EXPECT_TRUE(line.starts_with("0.5,")) << line;
    const auto airspeed = *recording.column_of(var::kAirspeed), climb = *recording.column_of(var::kVerticalSpeed);
    const host::FlightRecording back = host::read_recording(host::recording_csv(recording));
    EXPECT_EQ(back.value(0, airspeed), 120);
    EXPECT_EQ(host::value_text(recording.value(0, climb), recording.columns()[climb].unit), "500");
}

// What a spreadsheet may do to the file when it saves it: a byte order
// mark, CRLF line ends, quoted fields, another unit of a variable.
TEST(RecordingFormat, ReadsWhatASpreadsheetSaves) {
    const std::string text = "\xEF\xBB\xBF\"time [s]\",\"airspeed [km/h]\",oil_temperature [°C],ball\r\n"
                             "0,185.2,80,0\r\n0.25,\"+100\",90.5,-12\r\n\r\n";
    const host::FlightRecording recording = host::read_recording(text);
    ASSERT_EQ(recording.rows(), 2u);
    EXPECT_NEAR(recording.value(0, 0), 100.0, 1e-9);  // knots
    EXPECT_NEAR(recording.value(0, 1), 80 * 1.8 + 491.67, 1e-9);  // Rankine
    EXPECT_EQ(recording.value(1, 2), -12);
    EXPECT_EQ(recording.time(1), 0.25);
}

// Every file is untrusted: each bad one is refused with the line and what is wrong.
TEST(RecordingFormat, RefusesBadFiles) {
    const std::string header = "time [s],airspeed [kt],ball\n";
    std::string long_line = header + "0,1," + std::string(64 * 1024, '1') + "\n";
    std::string wide = "time [s]";
    for (int i = 0; i < 1100; ++i) wide += ",ball";
    std::string tall = "time [s],ball\n";
    for (int i = 0; i <= 200000; ++i) tall += std::to_string(i) + ",0\n";
    struct Case {
        const char* what;
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {"empty", "", "is empty"},
        {"header only", header, ":1: the recording has a header and no rows"},
        {"not ours", "Zeit,Fahrt\n0,1\n", ":1: the first column is \"Zeit\""},
        {"semicolons", "time [s];airspeed [kt]\n0;1\n", ":1: the first column is \"time [s];airspeed [kt]\""},
        {"unknown column", "time [s],airspd [kt]\n0,1\n", ":1: column 2, \"airspd\", is no variable"},
        {"twice", "time [s],ball,ball\n0,1,1\n", ":1: column 3: ball comes twice"},
        {"unknown unit", "time [s],airspeed [mph]\n0,1\n", ":1: column 2: airspeed has no unit \"mph\" (units: kt, km/h)"},
        {"unit on a plain number", "time [s],ball [G]\n0,1\n", "ball has no unit \"G\" (it is a plain number)"},
        {"unclosed unit", "time [s],airspeed [kt\n0,1\n", "has no closing ]"},
        {"too few fields", header + "0,1\n", ":2: has 2 fields where the header names 3"},
        {"too many fields", header + "0,1,2\n0.1,1,2,3\n", ":3: has 4 fields where the header names 3"},
        {"NaN", header + "0,nan,0\n", ":2: the value of airspeed, \"nan\", is not a finite number"},
        {"infinity", header + "0,1,-inf\n", ":2: the value of ball, \"-inf\", is not a finite number"},
        {"overflow", header + "0,1e99999,0\n", "\"1e99999\", is not a finite number"},
        {"words", header + "0,fast,0\n", "\"fast\", is not a finite number"},
        {"empty value", header + "0,,0\n", "the value of airspeed, \"\", is not a finite number"},
        {"beyond the host's range", header + "0,2e9,0\n", ":2: the value of airspeed is beyond the ±1e9"},
        {"beyond after conversion", "time [s],vertical_speed [ft/min]\n0,9e8\n", "vertical_speed is beyond"},
        {"time NaN", header + "nan,1,0\n", ":2: the time \"nan\" is not a finite number"},
        {"negative time", header + "-1,1,0\n", ":2: the time -1 s lies outside"},
        {"time standing", header + "0,1,0\n1,1,0\n1,1,0\n", ":4: the time 1 s does not come after the line before's 1 s"},
        {"time going back", header + "0,1,0\n2,1,0\n1.5,1,0\n", ":4: the time 1.5 s does not come after"},
        {"long line", long_line, ":2: is longer than 65536 bytes"},
        {"too many columns", wide + "\n", ":1: has more than 1024 columns"},
        {"too many rows", tall, ":200002: the recording has more than 200000 rows"},
        {"too large", std::string(host::kMaxRecordingBytes + 1, '\n'), "bytes the host reads"},
        {"JSBSim without a panel property", "Time,velocities/u-fps\n0,1\n", ":1: no column of this JSBSim output"},
        {"JSBSim NaN", "Time,velocities/vc-kts\n0,1\n0.1,nan\n", ":3: the value of airspeed, \"nan\""},
    };
    for (const Case& bad : cases) {
        try {
            host::read_recording(bad.text, "bad.csv");
            ADD_FAILURE() << bad.what << ": read without complaint";
        } catch (const host::RecordingError& error) {
            const std::string message = error.what();
            EXPECT_TRUE(message.starts_with("bad.csv")) << bad.what << ": " << message;
            EXPECT_NE(message.find(bad.message), std::string::npos) << bad.what << ": " << message;
        }
    }
}

// The file reader: a folder and a missing file are refused by name.
TEST(RecordingFormat, RefusesWhatIsNoFile) {
    for (const std::filesystem::path& path : {kSource / "tests", kSource / "no-such-recording.csv"})
        EXPECT_THROW(host::read_recording_file(path), host::RecordingError) << path;
}

// Every row of the JSBSim table names a unit its variable has.
TEST(JsbsimRecording, TableUnitsExist) {
    for (const host::JsbsimColumn& row : host::jsbsim_columns()) {
        const HostVariable* variable = find_host_variable(row.token);
        ASSERT_NE(variable, nullptr) << row.property;
        if (row.unit) EXPECT_NE(find_display_unit(*variable, row.unit), nullptr) << row.property << " " << row.unit;
        EXPECT_FALSE(host::jsbsim_columns_of(row.property).empty()) << row.property;
    }
    EXPECT_EQ(host::jsbsim_columns_of("propulsion/engine[0]/engine-rpm").size(), 1u);
    EXPECT_TRUE(host::jsbsim_columns_of("velocities/u-fps").empty());
}

// JSBSim's ball: the lateral load at the pilot over the normal one, through
// the tube's slope (the flight model's rule), over 1 G when the file has no
// normal load; the normal load column is taken, not listed as ignored.
TEST(JsbsimRecording, BallIsLateralOverNormalLoad) {
    const double per_ratio = -128 / host::kBallEndSlope;
    const struct {
        const char* what;
        std::string text;
        double ball;
        std::vector<std::string> ignored;
    } cases[] = {
        {"level, a push to the right", "Time,accelerations/n-pilot-y-norm,accelerations/n-pilot-z-norm\n0,0.05,-1\n",
         0.05 * per_ratio, {}},
        {"at 2 G the same push moves it half as far",
         "Time,/fdm/jsbsim/accelerations/n-pilot-y-norm,/fdm/jsbsim/accelerations/n-pilot-z-norm\n0,0.05,-2\n",
         0.025 * per_ratio, {}},
        {"inverted", "Time,accelerations/n-pilot-z-norm,accelerations/n-pilot-y-norm\n0,1,0.05\n", -0.05 * per_ratio, {}},
        {"beyond the tube's end", "Time,accelerations/n-pilot-y-norm,accelerations/n-pilot-z-norm\n0,-0.5,-1\n", 128, {}},
        {"no load", "Time,accelerations/n-pilot-y-norm,accelerations/n-pilot-z-norm\n0,0,0\n", 0, {}},
        {"no normal load column: over 1 G", "Time,accelerations/n-pilot-y-norm,velocities/u-fps\n0,-0.1,5\n",
         -0.1 * per_ratio, {"velocities/u-fps"}},
    };
    for (const auto& c : cases) {
        const host::FlightRecording recording = host::read_recording(c.text, "ball.csv");
        const auto column = recording.column_of(var::kBall);
        ASSERT_TRUE(column) << c.what;
        EXPECT_NEAR(recording.value(0, *column), c.ball, 1e-9) << c.what;
        EXPECT_EQ(recording.ignored_columns, c.ignored) << c.what;
    }
    // Without the ball the normal load stands for nothing.
    const auto alone = host::read_recording("Time,velocities/vc-kts,accelerations/n-pilot-z-norm\n0,90,-1\n", "ball.csv");
    EXPECT_EQ(alone.ignored_columns, std::vector<std::string>{"accelerations/n-pilot-z-norm"});
    try {
        host::read_recording("Time,accelerations/n-pilot-y-norm,accelerations/n-pilot-z-norm\n0,0.1,nan\n", "ball.csv");
        ADD_FAILURE() << "a NaN normal load read without complaint";
    } catch (const host::RecordingError& error) {
        EXPECT_NE(std::string(error.what()).find("ball.csv:2: the normal load \"nan\" is not a finite number"),
                  std::string::npos)
            << error.what();
    }
}

// Real JSBSim runs' CSV output (tests/fixtures/recordings: a small aircraft
// of the test's own, and the project's aircraft in its aileron roll, whose
// oil system writes its own pressure): every mapped column holds the
// property's value in the variable's unit, row for row.
TEST(JsbsimRecording, RealOutputIsMapped) {
    const struct {
        const char* file;
        std::vector<std::string> ignored;
    } fixtures[] = {
        {"jsbsim_output.csv", {"/fdm/jsbsim/position/h-sl-ft", "/fdm/jsbsim/velocities/u-fps"}},
        {"jsbsim_velan_roll.csv",
         {"/fdm/jsbsim/position/h-sl-ft", "/fdm/jsbsim/propulsion/engine/oil-pressure-psi", "/fdm/jsbsim/velocities/u-fps"}},
    };
    for (const auto& fixture : fixtures) {
        SCOPED_TRACE(fixture.file);
        const std::filesystem::path file = kSource / "tests/fixtures/recordings" / fixture.file;
        const host::FlightRecording recording = host::read_recording_file(file);
        EXPECT_EQ(recording.source, "jsbsim");
        // The raw table, read here on its own.
        std::ifstream in(file);
        std::string line;
        std::getline(in, line);
        std::vector<std::string> names;
        std::stringstream header(line);
        for (std::string name; std::getline(header, name, ',');)
            names.push_back(name.starts_with("/fdm/jsbsim/") ? name.substr(12) : name);
        std::vector<std::vector<double>> raw;
        while (std::getline(in, line)) {
            std::stringstream fields(line);
            raw.emplace_back();
            for (std::string field; std::getline(fields, field, ',');) raw.back().push_back(std::stod(field));
        }
        ASSERT_EQ(recording.rows(), raw.size());
        const auto raw_of = [&](const std::string& property, std::size_t row) {
            for (std::size_t i = 0; i < names.size(); ++i)
                if (names[i] == property) return raw[row][i];
            ADD_FAILURE() << property << " is not in the fixture";
            return 0.0;
        };
        struct Expectation {
            uint32_t token;
            const char* property;
            double host_per_unit;  // host value = property * host_per_unit + host_offset
            double host_offset;
        };
        const Expectation expected[] = {
            {var::kAirspeed, "velocities/vc-kts", 1, 0},
            {var::kAltitude, "atmosphere/pressure-altitude", 1, 0},
            {var::kVerticalSpeed, "velocities/h-dot-fps", 60 * 256 / 3.28084 / 60, 0},
            {var::kPitch, "attitude/theta-deg", 1, 0},
            {var::kBank, "attitude/phi-deg", -1, 0},  // the host's bank is left wing down
            {var::kGyroHeading, "attitude/psi-deg", 1, 0},
            {var::kTurnRate, "velocities/psidot-rad_sec", 256 * 180 / std::numbers::pi, 0},
            {var::kLoadFactor, "accelerations/Nz", 624, 0},
            {var::kEngineRpm, "propulsion/engine/engine-rpm", 1, 0},
            {var::kManifoldPressure, "propulsion/engine/map-inhg", 70.7262, 0},
            {var::kFuelFlow, "propulsion/engine/fuel-flow-rate-pps", 3600, 0},
            {var::kCylinderHeadTemperature, "propulsion/engine/cht-degF", 1, 459.67},
            {var::kOilTemperature, "propulsion/engine/oil-temperature-degF", 1, 459.67},
            {var::kFuelForward, "propulsion/tank/pct-full", var::kTankFull / 100, 0},
            {var::kFuelAft, "propulsion/tank[1]/pct-full", var::kTankFull / 100, 0},
            {var::kThrottle, "fcs/throttle-cmd-norm", var::kLeverFull, 0},
        };
        std::size_t moving = 0;
        for (const Expectation& expectation : expected) {
            const auto column = recording.column_of(expectation.token);
            ASSERT_TRUE(column) << expectation.property;
            for (std::size_t row = 0; row < recording.rows(); ++row) {
                const double want = raw_of(expectation.property, row) * expectation.host_per_unit + expectation.host_offset;
                ASSERT_NEAR(recording.value(row, *column), want, 1e-9 * std::max(1.0, std::fabs(want)))
                    << expectation.property << " row " << row;
            }
            if (recording.value(0, *column) != recording.value(recording.rows() - 1, *column)) ++moving;
        }
        // A flight, not a table of zeros: most of them change over it.
        EXPECT_GE(moving, 10u);
        // Both magnetos from the one switch (0 off, 1 left, 2 right, 3 both).
        for (std::size_t row = 0; row < recording.rows(); ++row) {
            const int magnetos = int(raw_of("propulsion/magneto_cmd", row));
            EXPECT_EQ(recording.value(row, *recording.column_of(var::kLeftMagneto)), magnetos == 1 || magnetos == 3);
            EXPECT_EQ(recording.value(row, *recording.column_of(var::kRightMagneto)), magnetos >= 2);
        }
        EXPECT_EQ(recording.ignored_columns, fixture.ignored);
        EXPECT_EQ(recording.time(0), raw[0][0]);
    }
}

// The player runs one host frame per row, however far it goes at once, and
// refuses to go back.
TEST(RecordingPlayer, OneFramePerRowWhateverTheSteps) {
    host::FlightRecording recording({{find_host_variable(var::kBall), nullptr}});
    for (int row = 0; row < 10; ++row) {
        const double value = row;
        recording.add_row(1 + row * 0.5, &value);
    }
    host::RecordingPlayer player(std::make_shared<const host::FlightRecording>(recording));
    host::HostState state;
    std::vector<double> seen;
    const auto frame = [&] { seen.push_back(state.variable(var::kBall)); };
    EXPECT_TRUE(player.advance_to(0, state, frame));  // before the first row: the first row
    EXPECT_EQ(seen, std::vector<double>({0}));
    EXPECT_TRUE(player.advance_to(2.2, state, frame));  // rows at 1.5 and 2
    EXPECT_TRUE(player.advance_to(2.3, state, frame));  // none
    EXPECT_TRUE(player.advance_to(99, state, frame));   // to the end
    EXPECT_EQ(seen, std::vector<double>({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_TRUE(player.at_end());
    EXPECT_EQ(player.time(), 5.5);
    EXPECT_FALSE(player.advance_to(3, state, frame));
    player.rewind();
    EXPECT_TRUE(player.advance_to(1.6, state, frame));
    EXPECT_EQ(seen.size(), 12u);
    EXPECT_EQ(state.variable(var::kBall), 1);
}

#if defined(PANELHOST_RENDERING)

const std::filesystem::path kModules = MODULE_DIR;
constexpr double kFps = 18;

std::string difference(const host::Image& a, const host::Image& b) {
    if (a.width != b.width || a.height != b.height) return "sizes differ";
    std::size_t count = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) count += a.pixels[i] != b.pixels[i];
    return count ? std::to_string(count) + " pixels differ" : std::string();
}

// The demo flight through the loop (the G meter's memory needles move) and
// into the roll, recorded as the frames read it, written and read back as
// a file, then replayed: played frame by frame, jumped to each time at once,
// and jumped to after playing to the end with the panel loaded afresh. The
// variables and the screen at every sampled time are the original flight's.
TEST(RecordingReplay, ScreensMatchTheFlightWhicheverWayReached) {
    const int frames = int(104 * kFps);  // into the aileron roll
    const std::vector<int> sampled = {1, 400, 1000, 1580, 1620, 1700, frames - 1};  // loop at 1566 .. 1818
    std::map<int, host::Image> original;
    host::FlightRecording recording(host::recorded_columns());
    {
        host::LoadedFolder folder(kSource / "panel", kModules);
        host::DemoFlight flight;
        for (int index = 0; index < frames; ++index) {
            if (index > 0) flight.advance(1 / kFps);
            flight.apply(folder.session.state());
            recording.add_row(index / kFps, folder.session.state());
            folder.session.frame();
            if (std::count(sampled.begin(), sampled.end(), index))
                original[index] = folder.renderer->render_screen(folder.session.state());
        }
    }
    auto replayed = std::make_shared<const host::FlightRecording>(host::read_recording(host::recording_csv(recording)));
    const auto check_at = [&](host::LoadedFolder& folder, int index, const char* path) {
        const host::HostState& state = folder.session.state();
        for (std::size_t c = 0; c < recording.columns().size(); ++c)
            ASSERT_TRUE(same_bits(state.variable(recording.columns()[c].variable->token), recording.value(index, c)))
                << path << ", frame " << index << ": " << recording.columns()[c].variable->name;
        EXPECT_EQ(difference(folder.renderer->render_screen(state), original.at(index)), "")
            << path << ", frame " << index;
    };
    {
        host::LoadedFolder folder(kSource / "panel", kModules);
        host::RecordingPlayer player(replayed);
        for (int index = 0; index < frames; ++index) {
            ASSERT_TRUE(player.advance_to(index / kFps, folder.session.state(), [&] { folder.session.frame(); }));
            if (original.count(index)) check_at(folder, index, "played frame by frame");
        }
    }
    {
        host::LoadedFolder folder(kSource / "panel", kModules);
        host::RecordingPlayer player(replayed);
        for (const int index : sampled) {
            ASSERT_TRUE(player.advance_to(index / kFps, folder.session.state(), [&] { folder.session.frame(); }));
            check_at(folder, index, "jumped to");
        }
    }
    {
        auto folder = std::make_unique<host::LoadedFolder>(kSource / "panel", kModules);
        host::RecordingPlayer player(replayed);
        player.advance_to(replayed->last_time(), folder->session.state(), [&] { folder->session.frame(); });
        ASSERT_FALSE(player.advance_to(1000 / kFps, folder->session.state(), nullptr));
        // Going back: the panel loaded afresh, the rows played from the start.
        folder.reset();
        folder = std::make_unique<host::LoadedFolder>(kSource / "panel", kModules);
        player.rewind();
        ASSERT_TRUE(player.advance_to(1000 / kFps, folder->session.state(), [&] { folder->session.frame(); }));
        check_at(*folder, 1000, "gone back to after the end");
    }
}

#endif

}  // namespace
