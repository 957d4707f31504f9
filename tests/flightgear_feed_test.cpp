// The FlightGear feed: packets checked whole, converted to the host's units,
// taken over loopback UDP (recorded flights of a real FlightGear replayed),
// the no-data state, and the panel's controls written to a stand-in of
// FlightGear's telnet console.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <numbers>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "framework/host_variables.h"
#include "host/feed/flightgear_link.h"
#include "host/feed/flightgear_packet.h"
#include "host/model/inclinometer.h"

namespace {

using host::feed::FeedField;
using host::feed::flightgear_fields;
using host::feed::Refusal;

const std::filesystem::path kSource = SOURCE_DIR;

std::string format_value(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

// A packet with the named fields set and every other field at the value in
// its range nearest 0.
std::string packet(const std::map<std::string, double>& values = {}) {
    std::string out;
    for (const FeedField& field : flightgear_fields()) {
        const auto found = values.find(field.name);
        const double value = found != values.end() ? found->second : std::clamp(0.0, field.min, field.max);
        out += (out.empty() ? "" : ",") + format_value(value);
    }
    return out + "\n";
}

// Replaces field `index` of a packet's text.
std::string with_field(std::string text, std::size_t index, const std::string& value) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < index; ++i) start = text.find(',', start) + 1;
    std::size_t end = text.find_first_of(",\n", start);
    return text.replace(start, end - start, value);
}

std::size_t field_index(const std::string& name) {
    const auto& fields = flightgear_fields();
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (name == fields[i].name) return i;
    ADD_FAILURE() << "no field " << name;
    return 0;
}

TEST(FlightGearPacket, RefusesWhatIsNotOnePlainLineOfNumbersInRange) {
    const std::string good = packet({{"airspeed", 95.5}, {"pressure_setting", 29.92}});
    const std::size_t airspeed = field_index("airspeed");
    struct Case {
        const char* what;
        std::string text;
        Refusal expected;
    };
    const Case cases[] = {
        {"a good packet", good, Refusal::None},
        {"a good packet without its line end", good.substr(0, good.size() - 1), Refusal::None},
        {"a good packet ending CR LF", good.substr(0, good.size() - 1) + "\r\n", Refusal::None},
        {"too long", good + std::string(host::feed::kMaxPacketBytes, ' '), Refusal::TooLong},
        {"empty", "", Refusal::WrongCount},
        {"one field short", good.substr(good.find(',') + 1), Refusal::WrongCount},
        {"one field more", "1," + good, Refusal::WrongCount},
        {"two lines", good + good, Refusal::WrongCount},
        {"text after the line end", good + "x", Refusal::Malformed},
        {"an empty field", with_field(good, airspeed, ""), Refusal::Malformed},
        {"a word", with_field(good, airspeed, "fast"), Refusal::Malformed},
        {"not a number", with_field(good, airspeed, "nan"), Refusal::Malformed},
        {"infinity", with_field(good, airspeed, "inf"), Refusal::Malformed},
        {"an exponent", with_field(good, airspeed, "1e2"), Refusal::Malformed},
        {"hexadecimal", with_field(good, airspeed, "0x40"), Refusal::Malformed},
        {"a plus sign", with_field(good, airspeed, "+95"), Refusal::Malformed},
        {"a space", with_field(good, airspeed, " 95"), Refusal::Malformed},
        {"a NUL inside", with_field(good, airspeed, std::string("9\0" "5", 3)), Refusal::Malformed},
        {"a very long number", with_field(good, airspeed, "1" + std::string(40, '0')), Refusal::Malformed},
        {"airspeed out of range", with_field(good, airspeed, "900.0"), Refusal::OutOfRange},
        {"a fuel tank more than full", with_field(good, field_index("fuel_aft"), "3.0"), Refusal::OutOfRange},
        {"a magneto position 4", with_field(good, field_index("magnetos"), "4"), Refusal::OutOfRange},
        {"a pressure setting of 0", with_field(good, field_index("pressure_setting"), "0.000"), Refusal::OutOfRange},
    };
    for (const Case& c : cases) {
        std::vector<double> values;
        EXPECT_EQ(host::feed::parse_flightgear_packet(c.text, values), c.expected) << c.what;
        EXPECT_EQ(values.size(), c.expected == Refusal::None ? flightgear_fields().size() : 0u) << c.what;
    }
}

TEST(FlightGearPacket, ConvertsToTheHostsUnits) {
    struct Case {
        const char* field;
        double flightgear;
        uint32_t token;
        double host;
    };
    const Case cases[] = {
        {"airspeed", 100, var::kAirspeed, 100},
        {"bank", 30, var::kBank, -30},  // right wing down: the host's bank is left wing down
        {"gyro_heading", -10, var::kGyroHeading, 350},
        {"compass_heading", 370, var::kCompassHeading, 10},
        {"turn_rate", 1, var::kTurnRate, 3 * 256},
        {"pressure_setting", 29.92, var::kPressureSetting, 29.92 * 33.8639},
        {"vertical_speed", 600, var::kVerticalSpeed, 600 * 256 / 3.28084 / 60},
        {"load_factor", -2, var::kLoadFactor, -2 * 624},
        {"manifold_pressure", 25, var::kManifoldPressure, 25 * 70.7262},
        {"fuel_flow", 10, var::kFuelFlow, 60},
        {"oil_temperature", 180, var::kOilTemperature, 180 + 459.67},
        {"oil_pressure", 60, var::kOilPressure, 60 * 144},
        {"fuel_forward", 0.5, var::kFuelForward, var::kTankFull / 2},
        {"throttle", 0.25, var::kThrottle, var::kLeverFull / 4},
        {"battery_master", 1, var::kBatteryMaster, 1},
        // JSBSim's impending-stall strength: on from just above 0, on past
        // the stall (1.5 at its angle of attack) and far beyond it.
        {"stall_warning", 0, var::kStallWarning, 0},
        {"stall_warning", 0.031, var::kStallWarning, 1},
        {"stall_warning", 1.7, var::kStallWarning, 1},
        {"stall_warning", 103.5, var::kStallWarning, 1},
    };
    for (const Case& c : cases) {
        const auto values = host::feed::host_values(flightgear_fields()[field_index(c.field)], c.flightgear);
        ASSERT_EQ(values.size(), 1u) << c.field;
        EXPECT_EQ(values[0].token, c.token) << c.field;
        EXPECT_NEAR(values[0].value, c.host, 1e-6 * std::max(1.0, std::abs(c.host))) << c.field;
    }
    // FlightGear's ball is ten times the lateral load at the pilot (right
    // positive) over the normal one: the host's ball is that ratio through
    // the tube's slope, against the lateral force, and stays in the tube
    // near zero G where FlightGear's reaches hundreds.
    const struct {
        double flightgear;
        double host;
    } balls[] = {
        {0, 0},
        {0.5, -0.05 * 128 / host::kBallEndSlope},  // pushed right: the ball rolls left
        {-0.5, 0.05 * 128 / host::kBallEndSlope},
        {10 * host::kBallEndSlope, -128},            // the tube's end
        {-350, 128},                                 // near zero G: at the end, not beyond
        {9000, -128},
    };
    const FeedField& ball = flightgear_fields()[field_index("ball")];
    for (const auto& c : balls) {
        const auto values = host::feed::host_values(ball, c.flightgear);
        ASSERT_EQ(values.size(), 1u);
        EXPECT_EQ(values[0].token, var::kBall);
        EXPECT_NEAR(values[0].value, c.host, 1e-9) << c.flightgear;
        std::vector<double> fields;
        EXPECT_EQ(host::feed::parse_flightgear_packet(packet({{"ball", c.flightgear}}), fields), Refusal::None)
            << c.flightgear;
    }
    // A packet at the stall is taken, not refused for its warning's strength.
    std::vector<double> fields;
    EXPECT_EQ(host::feed::parse_flightgear_packet(packet({{"stall_warning", 103.5}}), fields), Refusal::None);
    // The key's positions: FlightGear counts the right magneto as 1, the left as 2.
    const FeedField& magnetos = flightgear_fields()[field_index("magnetos")];
    for (int position = 0; position <= 3; ++position) {
        const auto values = host::feed::host_values(magnetos, position);
        ASSERT_EQ(values.size(), 2u);
        EXPECT_EQ(values[0].token, var::kLeftMagneto);
        EXPECT_EQ(values[0].value, (position & 2) ? 1 : 0) << position;
        EXPECT_EQ(values[1].token, var::kRightMagneto);
        EXPECT_EQ(values[1].value, (position & 1) ? 1 : 0) << position;
    }
}

// The protocol file FlightGear reads names the fields in the receiver's order.
TEST(FlightGearPacket, ProtocolFileMatchesTheFields) {
    std::ifstream file(kSource / "flightgear/Protocol/velan-panel.xml");
    ASSERT_TRUE(file);
    std::stringstream text;
    text << file.rdbuf();
    const std::string xml = text.str();
    std::vector<std::string> nodes;
    const std::regex node("<node>([^<]+)</node>");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), node); it != std::sregex_iterator(); ++it)
        nodes.push_back((*it)[1]);
    std::vector<std::string> expected;
    for (const FeedField& field : flightgear_fields()) expected.push_back(field.property);
    EXPECT_EQ(nodes, expected);
    EXPECT_NE(xml.find("<var_separator>,</var_separator>"), std::string::npos);
    EXPECT_NE(xml.find("<line_separator>newline</line_separator>"), std::string::npos);
}

TEST(FlightGearEndpoint, ParsesAddressesAndRefusesNames) {
    struct Case {
        const char* text;
        const char* address;  // null: refused
        int port;
    };
    const Case cases[] = {
        {"5510", "127.0.0.1", 5510},
        {"0.0.0.0:5510", "0.0.0.0", 5510},
        {"192.0.2.20:5401", "192.0.2.20", 5401},  // parsed only: nothing is sent
        {"[::1]:5510", "::1", 5510},
        {"localhost:5510", nullptr, 0},  // numeric addresses only: no name lookups
        {"5510x", nullptr, 0},
        {"70000", nullptr, 0},
        {"", nullptr, 0},
        {"[::1]5510", nullptr, 0},
    };
    for (const Case& c : cases) {
        if (!c.address) {
            EXPECT_THROW(host::feed::parse_endpoint(c.text), std::invalid_argument) << c.text;
            continue;
        }
        const auto endpoint = host::feed::parse_endpoint(c.text);
        EXPECT_EQ(endpoint.address, c.address) << c.text;
        EXPECT_EQ(endpoint.port, c.port) << c.text;
    }
}

// ---- over loopback -------------------------------------------------------

class UdpSender {
public:
    explicit UdpSender(uint16_t port) : fd_(socket(AF_INET, SOCK_DGRAM, 0)) {
        to_.sin_family = AF_INET;
        to_.sin_port = htons(port);
        to_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    ~UdpSender() { close(fd_); }
    void send(const std::string& payload) {
        ASSERT_EQ(sendto(fd_, payload.data(), payload.size(), 0, reinterpret_cast<sockaddr*>(&to_), sizeof to_),
                  ssize_t(payload.size()));
    }

private:
    int fd_;
    sockaddr_in to_{};
};

// Waits (at most two seconds) until `done` holds.
template <typename Done>
bool eventually(Done done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

host::feed::FlightGearLink::Options loopback(double stale_seconds = host::feed::kStaleSeconds) {
    host::feed::FlightGearLink::Options options;
    options.listen = {"127.0.0.1", 0};
    options.stale_seconds = stale_seconds;
    return options;
}

TEST(FlightGearLink, BadPacketsAreCountedAndChangeNothing) {
    host::feed::FlightGearLink link(loopback());
    UdpSender sender(link.port());
    host::HostState state;
    sender.send(packet({{"airspeed", 80}, {"pressure_setting", 29.92}}));
    ASSERT_TRUE(eventually([&] { return link.packets() == 1; }));
    link.exchange(state);
    EXPECT_EQ(state.variable(var::kAirspeed), 80);

    const std::string good = packet({{"airspeed", 120}, {"pressure_setting", 29.92}});
    sender.send(with_field(good, field_index("airspeed"), "999"));
    sender.send(with_field(good, field_index("airspeed"), "nan"));
    sender.send("1,2,3\n");
    sender.send(std::string(4000, '1'));
    sender.send(packet({{"airspeed", 110}, {"pressure_setting", 29.92}}));  // a good one last: all have arrived
    ASSERT_TRUE(eventually([&] { return link.packets() == 2; }));
    const auto status = link.status();
    EXPECT_EQ(status["refused"]["out_of_range"], 1);
    EXPECT_EQ(status["refused"]["malformed"], 1);
    EXPECT_EQ(status["refused"]["wrong_count"], 1);
    EXPECT_EQ(status["refused"]["too_long"], 1);
    EXPECT_EQ(status["refused_total"], 4);
    link.exchange(state);
    EXPECT_EQ(state.variable(var::kAirspeed), 110);
}

TEST(FlightGearLink, SilenceShowsNoDataAndTheGaugesHold) {
    host::feed::FlightGearLink link(loopback(0.2));
    host::HostState state;
    EXPECT_NE(link.status()["message"].get<std::string>().find("waiting for FlightGear"), std::string::npos);
    UdpSender sender(link.port());
    sender.send(packet({{"airspeed", 75}, {"pressure_setting", 29.92}, {"engine_rpm", 2300}}));
    ASSERT_TRUE(eventually([&] { return link.packets() == 1; }));
    link.exchange(state);
    EXPECT_EQ(link.status()["stale"], false);
    EXPECT_EQ(link.status()["message"], "");
    ASSERT_TRUE(eventually([&] { return link.status()["stale"] == true; }));
    EXPECT_NE(link.status()["message"].get<std::string>().find("no data from FlightGear for"), std::string::npos);
    link.exchange(state);
    EXPECT_EQ(state.variable(var::kAirspeed), 75);
    EXPECT_EQ(state.variable(var::kEngineRpm), 2300);
}

// At a standstill the flight model's angle of attack is noise, and its stall
// warning with it (FlightGear's horn keeps silent below 10 kt): the lamp stays off.
TEST(FlightGearLink, StallWarningOnlyWhenMoving) {
    host::feed::FlightGearLink link(loopback());
    host::HostState state;
    UdpSender sender(link.port());
    const struct {
        double airspeed, warning, lamp;
    } cases[] = {{0, 103.5, 0}, {5, 44, 0}, {45, 1.6, 1}, {60, 0, 0}, {10, 0.2, 1}};
    uint64_t sent = 0;
    for (const auto& c : cases) {
        sender.send(packet({{"airspeed", c.airspeed}, {"stall_warning", c.warning}, {"pressure_setting", 29.92}}));
        ++sent;
        ASSERT_TRUE(eventually([&] { return link.packets() == sent; }));
        link.exchange(state);
        EXPECT_EQ(state.variable(var::kStallWarning), c.lamp) << c.airspeed << " kt, " << c.warning;
    }
}

// ---- recorded flights of a real FlightGear ------------------------------

struct Recording {
    std::vector<double> arrival;  // seconds since the first packet
    std::vector<std::string> payloads;
};

// A fixture holds one packet a line: its arrival time, a space, the payload.
Recording read_recording(const std::string& name) {
    Recording out;
    std::ifstream file(kSource / "tests/fixtures/flightgear" / (name + ".udp"));
    EXPECT_TRUE(file) << name;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') continue;
        const std::size_t space = line.find(' ');
        out.arrival.push_back(std::stod(line.substr(0, space)));
        out.payloads.push_back(line.substr(space + 1) + "\n");
    }
    return out;
}

// Replays a recording through the receiver, the frame's exchange after every
// packet, and gives each packet's host variables.
std::vector<std::map<uint32_t, double>> replay(const Recording& recording, host::feed::FlightGearLink& link) {
    UdpSender sender(link.port());
    host::HostState state;
    std::vector<std::map<uint32_t, double>> frames;
    for (const std::string& payload : recording.payloads) {
        const uint64_t before = link.packets();
        sender.send(payload);
        if (!eventually([&] { return link.packets() == before + 1; })) {
            ADD_FAILURE() << "refused: " << link.status().dump() << "\n" << payload;
            break;
        }
        link.exchange(state);
        frames.push_back(state.variables());
    }
    return frames;
}

double lowest(const std::vector<std::map<uint32_t, double>>& frames, uint32_t token) {
    double out = INFINITY;
    for (const auto& frame : frames) out = std::min(out, frame.at(token));
    return out;
}
double highest(const std::vector<std::map<uint32_t, double>>& frames, uint32_t token) {
    double out = -INFINITY;
    for (const auto& frame : frames) out = std::max(out, frame.at(token));
    return out;
}

using Frames = std::vector<std::map<uint32_t, double>>;

// Host units of the checks below.
constexpr double kHostPerFpm = 256 / 3.28084 / 60;  // vertical speed
constexpr double kHostPerG = 624;                   // load factor
constexpr double kHostPerDegPerSecond = 256;        // turn rate

// A heading's turn over frames [first, last), summed step by step (right
// positive, through north without a jump), and its largest step against it.
struct Turned {
    double total = 0;
    double worst_back = 0;
};
Turned turned(const Frames& frames, uint32_t token, std::size_t first = 0, std::size_t last = SIZE_MAX) {
    Turned out;
    last = std::min(last, frames.size());
    for (std::size_t i = first + 1; i < last; ++i) {
        const double step = std::remainder(frames[i].at(token) - frames[i - 1].at(token), 360.0);
        out.total += step;
        out.worst_back = std::min(out.worst_back, step);
    }
    return out;
}

TEST(FlightGearRecordings, RecordedStreamsDriveTheGauges) {
    struct Case {
        const char* name;
        // What the recorded stream must show on the gauges it drove (the
        // host variables after each packet, and the packets' arrival times).
        std::function<void(const Frames&, const std::vector<double>&)> check;
    };
    const Case cases[] = {
        {"engine-start",
         [](const Frames& frames, const std::vector<double>&) {
             // The starter cranks the engine up and lets it run down.
             EXPECT_GT(highest(frames, var::kEngineRpm), 500);
             EXPECT_LT(lowest(frames, var::kEngineRpm), 200);
             EXPECT_EQ(lowest(frames, var::kLeftMagneto), 1);
             EXPECT_EQ(lowest(frames, var::kRightMagneto), 1);
             // The simulator closed the throttle: the panel's lever follows.
             EXPECT_EQ(frames.front().at(var::kThrottle), var::kLeverFull);
             EXPECT_EQ(frames.back().at(var::kThrottle), 0);
             // At sea level on a standard day setting.
             EXPECT_NEAR(frames.back().at(var::kPressureSetting), 1013.2, 0.1);
             EXPECT_LT(highest(frames, var::kAltitude), 0);
         }},
        {"parked",
         [](const Frames& frames, const std::vector<double>&) {
             // The attitude gyro runs down: its horizon rolls right, the
             // host's bank (left wing down) goes more negative.
             EXPECT_GT(frames.front().at(var::kBank), -4);
             EXPECT_LT(frames.back().at(var::kBank), -5);
             EXPECT_EQ(highest(frames, var::kAirspeed), 0);
             EXPECT_NEAR(frames.back().at(var::kGyroHeading), 297.8, 0.1);
             EXPECT_NEAR(frames.back().at(var::kLoadFactor), 0.989 * 624, 1);
         }},
        {"takeoff",
         [](const Frames& frames, const std::vector<double>&) {
             // From a standstill past the rotation speed (55 kt) to the climb.
             EXPECT_LT(frames.front().at(var::kAirspeed), 1);
             EXPECT_GT(highest(frames, var::kAirspeed), 70);
             EXPECT_GT(frames.back().at(var::kAirspeed), 60);
             // Full throttle: the lever at its stop, the engine near its static rpm and more.
             EXPECT_EQ(frames.back().at(var::kThrottle), var::kLeverFull);
             EXPECT_GT(frames.back().at(var::kEngineRpm), 2200);
             EXPECT_LT(frames.back().at(var::kEngineRpm), 2800);
             // Off the ground and climbing: hundreds of feet, hundreds of feet a minute, nose up.
             EXPECT_GT(frames.back().at(var::kAltitude) - frames.front().at(var::kAltitude), 150);
             EXPECT_GT(frames.back().at(var::kVerticalSpeed), 400 * kHostPerFpm);
             EXPECT_LT(frames.back().at(var::kVerticalSpeed), 1500 * kHostPerFpm);
             EXPECT_GT(frames.back().at(var::kPitch), 4);
             // Wings about level all the way, and about 1 G.
             EXPECT_LT(std::max(highest(frames, var::kBank), -lowest(frames, var::kBank)), 10);
             EXPECT_NEAR(frames.back().at(var::kLoadFactor), kHostPerG, 0.15 * kHostPerG);
             EXPECT_EQ(highest(frames, var::kStallWarning), 0);
         }},
        {"turn",
         [](const Frames& frames, const std::vector<double>& arrival) {
             // A right turn: the host's bank is left wing down, so past -20.
             EXPECT_LT(lowest(frames, var::kBank), -20);
             EXPECT_LT(highest(frames, var::kBank), 5);
             // The steady part: banked beyond 25 degrees.
             std::size_t first = 0, last = 0;
             for (std::size_t i = 0; i < frames.size(); ++i)
                 if (frames[i].at(var::kBank) < -25) (first = first ? first : i), last = i + 1;
             ASSERT_GT(last, first + 5);
             // The heading indicator turns right through more than 90 degrees,
             // the compass (lagging through its turning errors) the same way.
             const Turned gyro = turned(frames, var::kGyroHeading);
             EXPECT_GT(gyro.total, 90);
             EXPECT_GT(gyro.worst_back, -5);
             EXPECT_GT(turned(frames, var::kCompassHeading).total, 30);
             // The turn needle shows the rate the heading indicator turns at
             // (FlightGear's unit is the standard rate, 3 degrees a second)...
             const double seconds = arrival[last - 1] - arrival[first];
             const double heading_rate = turned(frames, var::kGyroHeading, first, last).total / seconds;
             double needle = 0;
             for (std::size_t i = first; i < last; ++i) needle += frames[i].at(var::kTurnRate);
             needle /= double(last - first) * kHostPerDegPerSecond;
             EXPECT_NEAR(needle, heading_rate, 0.15 * heading_rate);
             // ...which is that of a level turn at its bank and speed: g tan(bank) / speed.
             const auto& mid = frames[(first + last) / 2];
             const double speed = mid.at(var::kAirspeed) * 1852 / 3600;
             const double level_rate = 9.80665 * std::tan(-mid.at(var::kBank) * std::numbers::pi / 180) / speed * 180 / std::numbers::pi;
             EXPECT_NEAR(heading_rate, level_rate, 0.2 * level_rate);
             // The load of a level turn, 1 / cos(bank); the ball within its
             // tube's middle, fallen to the inside (right) on ailerons alone.
             EXPECT_NEAR(mid.at(var::kLoadFactor) / kHostPerG,
                         1 / std::cos(-mid.at(var::kBank) * std::numbers::pi / 180), 0.06);
             for (std::size_t i = first; i < last; ++i) {
                 EXPECT_GT(frames[i].at(var::kBall), 0) << i;
                 EXPECT_LT(frames[i].at(var::kBall), 40) << i;
             }
         }},
        {"stall",
         [](const Frames& frames, const std::vector<double>&) {
             // Power off: the speed bleeds down to the stall (a c172p stalls
             // at about 45 kt indicated clean, power off), the warning on.
             std::size_t slowest = 0, warned = SIZE_MAX;
             for (std::size_t i = 0; i < frames.size(); ++i) {
                 if (frames[i].at(var::kAirspeed) < frames[slowest].at(var::kAirspeed)) slowest = i;
                 if (warned == SIZE_MAX && frames[i].at(var::kStallWarning) == 1) warned = i;
             }
             EXPECT_GT(frames.front().at(var::kAirspeed), 70);
             EXPECT_GT(frames[slowest].at(var::kAirspeed), 25);
             EXPECT_LT(frames[slowest].at(var::kAirspeed), 48);
             ASSERT_NE(warned, SIZE_MAX);
             EXPECT_LT(frames[warned].at(var::kAirspeed), 55);
             EXPECT_EQ(frames.front().at(var::kStallWarning), 0);
             EXPECT_LT(frames[slowest].at(var::kEngineRpm), 1000);  // idling
             // The break: the nose, high before, falls through the horizon
             // and the load drops below 1 G.
             double nose_up = -90, nose_down = 90, least_load = INFINITY;
             for (std::size_t i = 0; i <= slowest; ++i) nose_up = std::max(nose_up, frames[i].at(var::kPitch));
             for (std::size_t i = slowest; i < frames.size(); ++i) {
                 nose_down = std::min(nose_down, frames[i].at(var::kPitch));
                 least_load = std::min(least_load, frames[i].at(var::kLoadFactor) / kHostPerG);
             }
             EXPECT_GT(nose_up, 10);
             EXPECT_LT(nose_down, -5);
             EXPECT_LT(least_load, 0.8);
             EXPECT_GT(least_load, -1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Recording recording = read_recording(c.name);
        ASSERT_GT(recording.payloads.size(), 10u);
        host::feed::FlightGearLink link(loopback());
        const auto frames = replay(recording, link);
        ASSERT_EQ(frames.size(), recording.payloads.size());
        EXPECT_EQ(link.status()["refused_total"], 0);
        c.check(frames, recording.arrival);
    }
}

// ---- controls out -------------------------------------------------------

// A stand-in of FlightGear's telnet console: takes one connection on
// loopback and keeps every line it is sent.
class StandInConsole {
public:
    StandInConsole() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(listen(listener_, 1), 0);
        socklen_t length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~StandInConsole() {
        if (client_ >= 0) close(client_);
        close(listener_);
    }
    uint16_t port() const { return port_; }
    // Reads until `count` lines have come (or a second has passed).
    std::vector<std::string> lines(std::size_t count) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (received_.size() < count && std::chrono::steady_clock::now() < until) {
            if (client_ < 0) {
                pollfd wait{listener_, POLLIN, 0};
                if (poll(&wait, 1, 50) == 1) client_ = accept(listener_, nullptr, nullptr);
                continue;
            }
            pollfd wait{client_, POLLIN, 0};
            if (poll(&wait, 1, 50) != 1) continue;
            char buffer[1024];
            const ssize_t size = recv(client_, buffer, sizeof buffer, 0);
            if (size <= 0) break;
            text_.append(buffer, std::size_t(size));
            for (std::size_t end; (end = text_.find("\r\n")) != std::string::npos; text_.erase(0, end + 2))
                received_.push_back(text_.substr(0, end));
        }
        return received_;
    }

private:
    int listener_ = -1, client_ = -1;
    uint16_t port_ = 0;
    std::string text_;
    std::vector<std::string> received_;
};

TEST(FlightGearControls, PanelControlsBecomeConsoleCommands) {
    StandInConsole console;
    auto options = loopback();
    options.console = host::feed::Endpoint{"127.0.0.1", console.port()};
    host::feed::FlightGearLink link(options);
    host::HostState state;
    link.exchange(state);  // the controls as they stand: nothing sent
    // The engine's property, and where an aircraft may keep the pilot's own
    // (the c172p copies those over the engine's every frame), the same value.
    struct Case {
        uint32_t token;
        double value;
        std::vector<std::string> commands;
    };
    const Case cases[] = {
        {var::kThrottle, var::kLeverFull / 2,
         {"set /controls/engines/engine[0]/throttle 0.5", "set /controls/engines/current-engine/throttle 0.5"}},
        {var::kMixture, var::kLeverFull,
         {"set /controls/engines/engine[0]/mixture 1", "set /controls/engines/current-engine/mixture 1"}},
        {var::kRightMagneto, 1, {"set /controls/engines/engine[0]/magnetos 1", "set /controls/switches/magnetos 1"}},
        {var::kLeftMagneto, 1, {"set /controls/engines/engine[0]/magnetos 3", "set /controls/switches/magnetos 3"}},
        {var::kStarter, 1, {"set /controls/engines/engine[0]/starter 1", "set /controls/switches/starter 1"}},
        {var::kBatteryMaster, 1, {"set /controls/switches/master-bat 1"}},
        {var::kAlternator, 1, {"set /controls/switches/master-alt 1"}},
        {var::kAvionicsMaster, 1, {"set /controls/switches/master-avionics 1"}},
        {var::kBoostPump, 1, {"set /controls/engines/engine[0]/fuel-pump 1"}},
        {var::kNavLights, 1, {"set /controls/lighting/nav-lights 1"}},
        {var::kBeaconLights, 1, {"set /controls/lighting/beacon 1"}},
        {var::kStrobeLights, 1, {"set /controls/lighting/strobe 1"}},
        {var::kLandingLights, 1, {"set /controls/lighting/landing-lights 1"}},
        {var::kPitotHeat, 1, {"set /controls/anti-ice/pitot-heat 1"}},
        {var::kStarter, 0, {"set /controls/engines/engine[0]/starter 0", "set /controls/switches/starter 0"}},
    };
    std::vector<std::string> expected = {"data"};
    for (const Case& c : cases) {
        state.set_variable(c.token, c.value);
        link.exchange(state);
        expected.insert(expected.end(), c.commands.begin(), c.commands.end());
        // One frame at a time, so each line is known to come from its case.
        EXPECT_EQ(console.lines(expected.size()), expected) << c.commands.front();
    }
    // A gauge's key events move the levers and knobs too: the mixture lever
    // set to half, the altimeter's setting knob a millibar up.
    struct EventCase {
        uint32_t token;
        host::KeyEffectKind kind;
        uint32_t value;
        std::vector<std::string> commands;
    };
    const EventCase events[] = {
        {var::kMixture, host::KeyEffectKind::SetClamped, uint32_t(var::kLeverFull / 2),
         {"set /controls/engines/engine[0]/mixture 0.5", "set /controls/engines/current-engine/mixture 0.5"}},
        {var::kPressureSetting, host::KeyEffectKind::Step, 0, {"set /instrumentation/altimeter/setting-inhg 29.9434"}},
    };
    state.set_variable(var::kPressureSetting, 1013.0);
    link.exchange(state);
    expected.push_back("set /instrumentation/altimeter/setting-inhg 29.9139");
    for (const EventCase& c : events) {
        const host::KeyEffect* effect = nullptr;
        for (const host::KeyEffect& candidate : host::key_effects())
            if (candidate.token == c.token && candidate.kind == c.kind && candidate.step >= 0) effect = &candidate;
        ASSERT_NE(effect, nullptr) << c.commands.front();
        state.fire_key_event(effect->event, c.value);
        link.exchange(state);
        expected.insert(expected.end(), c.commands.begin(), c.commands.end());
        EXPECT_EQ(console.lines(expected.size()), expected) << c.commands.front();
    }
    // A lever the simulator moved is not sent back to it.
    UdpSender sender(link.port());
    sender.send(packet({{"pressure_setting", 29.92}, {"throttle", 0.8}, {"mixture", 1}, {"magnetos", 3},
                        {"nav_lights", 1}}));
    ASSERT_TRUE(eventually([&] { return link.packets() == 1; }));
    link.exchange(state);
    EXPECT_EQ(state.variable(var::kThrottle), 0.8 * var::kLeverFull);
    EXPECT_EQ(state.variable(var::kNavLights), 1);
    link.exchange(state);  // nothing new: nothing sent
    // ... and the panel's switch back off is.
    state.set_variable(var::kNavLights, 0);
    link.exchange(state);
    expected.push_back("set /controls/lighting/nav-lights 0");
    EXPECT_EQ(console.lines(expected.size()), expected);
}

TEST(FlightGearControls, AnAbsentConsoleIsReportedNotFatal) {
    StandInConsole* nobody = nullptr;  // a port nothing listens on: bind one, then close it
    uint16_t port = 0;
    {
        StandInConsole closed;
        port = closed.port();
        (void)nobody;
    }
    auto options = loopback();
    options.console = host::feed::Endpoint{"127.0.0.1", port};
    host::feed::FlightGearLink link(options);
    host::HostState state;
    link.exchange(state);
    state.set_variable(var::kThrottle, var::kLeverFull);
    link.exchange(state);
    ASSERT_TRUE(eventually([&] { return !link.status()["controls"]["error"].is_null(); }));
    EXPECT_NE(link.status()["controls"]["error"].get<std::string>().find("cannot reach FlightGear's console"),
              std::string::npos);
    EXPECT_EQ(link.status()["controls"]["connected"], false);
}

}  // namespace
