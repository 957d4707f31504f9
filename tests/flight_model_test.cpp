// The flight model room: the model's packets read as untrusted text, its
// values turned into the host's variables, and JSBSim itself run as the host
// runs it: in a network namespace of its own that nothing of the host's
// namespace reaches, watched (a stall, an end, a start again), controlled
// through its console (the stick rolls the aircraft), and ended with the
// thread that started it. The last group needs JSBSim (tools/setup) and the
// project's aircraft; it is skipped, saying so, without them.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <functional>
#include <numbers>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <limits>
#include <netinet/in.h>
#include <set>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "framework/host_variables.h"
#include "host/flight/flight_coupling.h"
#include "host/flight/air_trim.h"
#include "host/flight/flight_model.h"

namespace host {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
// Tests how the flight model reads and uses JSBSim's output, then runs JSBSim itself.
// ModelPacketReader must take values only from well-formed lines that follow a labels line.
// apply_model_values must turn readings into host variables and leave alone any variable whose
// reading is NaN. check_flight_start must refuse out-of-range starts, and a missing program must
// show as NotInstalled. The JsbsimTest fixture skips its tests unless JSBSim and the velan
// aircraft are present. Those tests start real FlightModel instances, poll their health with
// wait_for, and inspect /proc to check the network namespace, held sockets, stalls, ends, restarts
// and the model dying with its host.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Builds the header packet the reader needs before any value line: "<LABELS> ,Time" followed by
// each reading's property in model_readings() order, so the column after Time at position i
// belongs to reading i.
std::string labels_line() {
    std::string line = "<LABELS> ,Time";
    for (const ModelReading& reading : model_readings()) line += std::string(",") + reading.property;
    return line + "\n";
}

// A value line with `value` in the column of `property` and 1 elsewhere.
std::string value_line(double time, const char* property, const std::string& value) {
    // Time comes first, then one column per reading in the same order as labels_line, so the
    // column counts match. A `value` holding a comma, such as "1,2", adds a column, which is how
    // the "a column too many" case is made.
    std::string line = std::to_string(time);
    for (const ModelReading& reading : model_readings())
        line += "," + (std::string(reading.property) == property ? value : std::string("1"));
    return line + "\n";
}

// Each case feeds its packets to a fresh reader and judges only the last take. No result means the
// whole line was refused. A result with a NaN rpm means the line was taken but that one value was
// dropped as implausible.
TEST(ModelPackets, ValuesAreTakenOnlyFromWellFormedLinesAfterTheLabels) {
    // reading_index turns a property name into its slot in Values::values, the same slot order the
    // labels line uses.
    const std::size_t rpm = reading_index("propulsion/engine/engine-rpm");
    struct Case {
        const char* name;
        std::vector<std::string> packets;  // the last one is judged
        bool taken;
        double rpm;  // expected when taken (NaN: dropped as implausible)
    };
    const std::string labels = labels_line();
    // "too long" pads the value past kMaxModelLine, so that line is refused outright, unlike a bad
    // number, which drops only its own column.
    const Case cases[] = {
        {"a value line", {labels, value_line(1.5, "propulsion/engine/engine-rpm", "2400")}, true, 2400},
        {"no labels yet", {value_line(1.5, "propulsion/engine/engine-rpm", "2400")}, false, 0},
        {"a column missing", {labels, "1.5,2400\n"}, false, 0},
        {"a column too many", {labels, value_line(1, "velocities/vc-kts", "1,2")}, false, 0},
        {"not a number", {labels, value_line(1, "propulsion/engine/engine-rpm", "fast")}, true, kNaN},
        {"trailing text", {labels, value_line(1, "propulsion/engine/engine-rpm", "2400rpm")}, true, kNaN},
        {"infinite", {labels, value_line(1, "propulsion/engine/engine-rpm", "inf")}, true, kNaN},
        {"not a number (nan)", {labels, value_line(1, "propulsion/engine/engine-rpm", "nan")}, true, kNaN},
        {"beyond the reading's range", {labels, value_line(1, "propulsion/engine/engine-rpm", "1e9")}, true, kNaN},
        {"too long", {labels, value_line(1, "propulsion/engine/engine-rpm", "2400" + std::string(kMaxModelLine, ' '))},
         false, 0},
        {"an empty packet", {labels, ""}, false, 0},
    };
    for (const Case& c : cases) {
        // A fresh reader per case keeps labels from an earlier case from carrying over; the "no
        // labels yet" case depends on this.
        ModelPacketReader reader;
        std::optional<ModelPacketReader::Values> last;
        for (const std::string& packet : c.packets) last = reader.take(packet);
        ASSERT_EQ(last.has_value(), c.taken) << c.name;
        if (!c.taken) continue;
        // NaN never compares equal, so a dropped value is checked with isnan rather than
        // EXPECT_DOUBLE_EQ.
        if (std::isnan(c.rpm)) EXPECT_TRUE(std::isnan(last->values[rpm])) << c.name;
        else EXPECT_DOUBLE_EQ(last->values[rpm], c.rpm) << c.name;
    }
}

// Columns are matched to readings by their label, not by position. A label the reader does not
// know takes a column whose values go nowhere.
TEST(ModelPackets, ColumnsAreFoundByNameAndAnUnknownOneIsIgnored) {
    ModelPacketReader reader;
    EXPECT_FALSE(reader.take("<LABELS> ,Time,no/such-property,propulsion/engine/engine-rpm,velocities/vc-kts\n"));
    // Leading spaces before numbers are accepted. The 7 falls in the unknown column and is not
    // stored anywhere.
    const auto values = reader.take("  12.5,  7,   2300,  95.5\n");
    ASSERT_TRUE(values);
    EXPECT_DOUBLE_EQ(*values->time, 12.5);
    EXPECT_DOUBLE_EQ(values->values[reading_index("propulsion/engine/engine-rpm")], 2300);
    EXPECT_DOUBLE_EQ(values->values[reading_index("velocities/vc-kts")], 95.5);
    // A reading with no labelled column stays NaN, which apply_model_values treats as nothing
    // sent.
    EXPECT_TRUE(std::isnan(values->values[reading_index("attitude/phi-deg")]));
}

// The model's values in the host's units: one property set, the variable read.
TEST(ModelValues, BecomeHostVariablesInTheHostsUnits) {
    // A case sets one or more readings by property, then reads host variable `token` and compares
    // it with `expected` to within `tolerance`.
    struct Case {
        std::vector<std::pair<const char*, double>> values;
        uint32_t token;
        double expected;
        double tolerance;
    };
    // The drift variable counts 65536 units per full turn, so 10° is 10 * 65536 / 360 ≈ 1820.4
    // units.
    const double drift_units = 65536.0 / 360;
    const Case cases[] = {
        {{{"velocities/vc-kts", 100}}, var::kAirspeed, 100, 1e-9},
        {{{"velocities/h-dot-fps", 10}}, var::kVerticalSpeed, 10 * 0.3048 * 256, 1e-3},
        {{{"attitude/phi-deg", 30}}, var::kBank, -30, 1e-9},  // right wing down: the host's minus
        {{{"attitude/theta-deg", -12}}, var::kPitch, -12, 1e-9},
        {{{"velocities/psidot-rad_sec", 0.1}}, var::kTurnRate, 0.1 * 180 / std::numbers::pi * 256, 1e-6},
        // The ball rolls against the lateral force, by its ratio to the normal one.
        {{{"accelerations/n-pilot-y-norm", 0.125}, {"accelerations/n-pilot-z-norm", -1}}, var::kBall,
         -0.125 * 128 / kBallEndSlope, 1e-9},
        {{{"accelerations/n-pilot-y-norm", 0.125}, {"accelerations/n-pilot-z-norm", -4}}, var::kBall,
         -0.125 / 4 * 128 / kBallEndSlope, 1e-9},
        {{{"accelerations/n-pilot-y-norm", -2}, {"accelerations/n-pilot-z-norm", -1}}, var::kBall, 128, 1e-9},  // the end
        // Inverted the ratio changes sign: the inverted-flight ball runs the other way.
        {{{"accelerations/n-pilot-y-norm", 0.05}, {"accelerations/n-pilot-z-norm", 1}}, var::kBall,
         0.05 * 128 / kBallEndSlope, 1e-9},
        {{{"accelerations/n-pilot-y-norm", -0.05}, {"accelerations/n-pilot-z-norm", 0}}, var::kBall, 128, 1e-9},
        {{{"accelerations/n-pilot-y-norm", 1e-9}, {"accelerations/n-pilot-z-norm", 0}}, var::kBall, 0, 0},  // no load
        {{{"accelerations/n-pilot-y-norm", 0.1}}, var::kBall, 12345, 0},  // no normal load sent: left alone
        {{{"accelerations/Nz", -1.5}}, var::kLoadFactor, -1.5 * 624, 1e-9},
        {{{"propulsion/engine/map-inhg", 25}}, var::kManifoldPressure, 25 * 70.7262, 1e-6},
        {{{"propulsion/engine/fuel-flow-rate-pps", 0.02}}, var::kFuelFlow, 72, 1e-9},
        {{{"propulsion/engine/oil-temperature-degF", 200}}, var::kOilTemperature, 659.67, 1e-9},
        {{{"propulsion/engine/cht-degF", 380}}, var::kCylinderHeadTemperature, 839.67, 1e-9},
        {{{"propulsion/engine/oil-pressure-psi", 60}}, var::kOilPressure, 60 * 144, 1e-9},
        {{{"propulsion/engine/oil-pressure-psi", 10}}, var::kOilPressureLow, 1, 0},
        {{{"propulsion/engine/oil-pressure-psi", 40}}, var::kOilPressureLow, 0, 0},
        {{{"propulsion/tank[1]/pct-full", 25}}, var::kFuelAft, var::kTankFull / 4, 1e-6},
        {{{"attitude/psi-deg", 1}}, var::kCompassHeading, 1 - kMagneticVariation + 360, 1e-9},
        {{{"attitude/psi-deg", 92}}, var::kGyroHeading, 92 - kMagneticVariation + 3 + 10, 1e-9},
        {{{"aero/alpha-deg", kStallWarningAlpha + 1}, {"velocities/vc-kts", 55}}, var::kStallWarning, 1, 0},
        {{{"aero/alpha-deg", kStallWarningAlpha - 1}, {"velocities/vc-kts", 55}}, var::kStallWarning, 0, 0},
        {{{"aero/alpha-deg", kStallWarningAlpha + 5}, {"velocities/vc-kts", 5}}, var::kStallWarning, 0, 0},
    };
    for (const Case& c : cases) {
        HostState state;
        // The drift is set before every case; only the gyro heading case is expected to show it.
        state.set_variable(var::kGyroDrift, 10 * drift_units);  // the drift knob turned 10° on
        // Seeding the variable under test with 12345 makes a variable the case's readings leave
        // untouched visible: the "no normal load sent" case expects exactly 12345.
        state.set_variable(c.token, 12345);
        // Every reading starts as NaN, meaning not sent, so only the case's own properties reach
        // apply_model_values.
        std::vector<double> values(model_readings().size(), kNaN);
        for (const auto& [property, value] : c.values) values[reading_index(property)] = value;
        apply_model_values(values, 3, state);
        // The failure message names only the first property and its value, which is enough to tell
        // the cases apart.
        EXPECT_NEAR(state.variable(c.token), c.expected, c.tolerance) << c.values[0].first << " = " << c.values[0].second;
    }
}

// Only the rpm reading is sent. Airspeed, whose reading is NaN, must keep its 77 while rpm is
// overwritten with 2100.
TEST(ModelValues, AVariableTheModelSentNothingForKeepsItsValue) {
    HostState state;
    state.set_variable(var::kAirspeed, 77);
    state.set_variable(var::kEngineRpm, 1800);
    std::vector<double> values(model_readings().size(), kNaN);
    values[reading_index("propulsion/engine/engine-rpm")] = 2100;
    apply_model_values(values, 0, state);
    EXPECT_EQ(state.variable(var::kAirspeed), 77);
    EXPECT_EQ(state.variable(var::kEngineRpm), 2100);
}

TEST(FlightStarts, OutsideWhatTheModelFliesAreRefused) {
    const FlightStart good{true, 3000, 110, 90};
    EXPECT_NO_THROW(check_flight_start(good));
    for (FlightStart bad : {FlightStart{true, 10, 110, 90}, FlightStart{true, 3000, 900, 90},
                            FlightStart{true, 3000, 110, -5}, FlightStart{true, kNaN, 110, 90}})
        EXPECT_THROW(check_flight_start(bad), std::invalid_argument);
}

// A program path that does not exist is reported as NotInstalled, and the message must point the
// user to tools/setup.
TEST(FlightModelHealth, AProgramThatIsNotThereShowsAsNotInstalled) {
    FlightModel model({.program = "/nonexistent/JSBSim"});
    EXPECT_FALSE(model.installed());
    const ModelHealth health = model.health();
    EXPECT_EQ(health.status, ModelStatus::NotInstalled);
    EXPECT_NE(health.message.find("tools/setup"), std::string::npos) << health.message;
}

// ---- JSBSim itself ----------------------------------------------------------

class JsbsimTest : public ::testing::Test {
protected:
    // Missing JSBSim or a missing velan.xml skips these tests, with the reason, rather than
    // failing them.
    void SetUp() override {
        if (!find_model_program()) GTEST_SKIP() << "JSBSim is not installed (tools/setup installs it)";
        if (!fs::is_regular_file(default_aircraft_dir() / "velan.xml"))
            GTEST_SKIP() << "no aircraft at " << default_aircraft_dir();
    }

    // Waits until `done` holds for the model's health, at most `limit`.
    static bool wait_for(const FlightModel& model, std::chrono::milliseconds limit,
                         const std::function<bool(const ModelHealth&)>& done) {
        // Polls health every 10 ms and returns as soon as `done` holds. The last check after the
        // deadline catches a state reached during the final sleep.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (done(model.health())) return true;
            std::this_thread::sleep_for(10ms);
        }
        return done(model.health());
    }
    // A Running status counts only together with a positive pid, since the tests then use that pid
    // with kill and /proc.
    static bool running(const ModelHealth& health) { return health.status == ModelStatus::Running && health.pid > 0; }
};

// Returns the target of a symbolic link, or an empty string when it cannot be read; the error_code
// overload keeps this from throwing.
std::string link_of(const fs::path& path) {
    std::error_code error;
    const fs::path target = fs::read_symlink(path, error);
    return error ? std::string() : target.string();
}

// The inodes of the sockets listening on TCP in this process's namespace.
std::set<std::string> listening_inodes(uint16_t* port_in_use = nullptr, uint16_t port = 0) {
    // Reads the kernel's TCP tables for this process's network namespace, skipping each header
    // line. State "0A" is LISTEN. The local address is hex "address:port", so "0100007F:1F90"
    // gives port 0x1F90 = 8080. When `port_in_use` is given, it is set to `port` if anything
    // listens on that port.
    std::set<std::string> inodes;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
            if (state != "0A") continue;  // LISTEN
            inodes.insert(inode);
            const unsigned local_port = std::stoul(local.substr(local.find(':') + 1), nullptr, 16);
            if (port_in_use && local_port == port) *port_in_use = port;
        }
    }
    return inodes;
}

// The socket inodes a process holds.
std::set<std::string> socket_inodes(int pid) {
    std::set<std::string> inodes;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
        const std::string target = link_of(entry.path());
        // A socket's fd link reads "socket:[12345]"; substr(8, size - 9) strips the 8 characters
        // of "socket:[" and the closing "]", leaving "12345".
        if (target.starts_with("socket:[")) inodes.insert(target.substr(8, target.size() - 9));
    }
    return inodes;
}

TEST_F(JsbsimTest, NothingOfTheModelListensInTheHostsNetworkNamespace) {
    // A listening socket of the host's, inheritable: the model must not hold it.
    const int host_socket = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(host_socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(host_socket, 1), 0);
    // The host socket's inode, read through its fd link, is compared later with the sockets the
    // model holds.
    const std::string host_inode = link_of("/proc/self/fd/" + std::to_string(host_socket));

    FlightModel model({});
    ASSERT_TRUE(wait_for(model, 10s, running)) << model.health().message;
    const int pid = model.health().pid;
    // Its console is up: the host has connected through the handed-over socket.
    std::this_thread::sleep_for(300ms);

    // Two processes share a network namespace exactly when their ns/net links name the same
    // namespace, so differing links show the model is apart.
    EXPECT_NE(link_of("/proc/" + std::to_string(pid) + "/ns/net"), link_of("/proc/self/ns/net"))
        << "the model runs in the host's network namespace";
    const std::set<std::string> model_sockets = socket_inodes(pid);
    EXPECT_FALSE(model_sockets.empty()) << "the model's console socket was not found";
    uint16_t port_in_use = 0;
    // Every socket listening in the host's namespace is checked against the model's sockets. The
    // same pass notes whether anything already listens on the console's port.
    for (const std::string& inode : listening_inodes(&port_in_use, kModelConsolePort))
        EXPECT_EQ(model_sockets.count(inode), 0u) << "a socket of the model listens in the host's namespace";
    // Strips "socket:[" and "]" the same way socket_inodes does, to compare bare inode numbers.
    EXPECT_EQ(model_sockets.count(host_inode.substr(8, host_inode.size() - 9)), 0u)
        << "the model holds the host's listening socket";
    // Its console's port on the host's loopback: refused (unless another
    // program of the host's own listens there, which the check above covers).
    if (!port_in_use) {
        const int probe = socket(AF_INET, SOCK_STREAM, 0);
        // `address` still names the loopback from the bind above; only the port changes, to the
        // console's.
        address.sin_port = htons(kModelConsolePort);
        EXPECT_NE(connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(errno, ECONNREFUSED);
        close(probe);
    }
    close(host_socket);
}

TEST_F(JsbsimTest, TheStickRollsTheAircraftThroughTheConsole) {
    FlightModel model({}, FlightStart{true, 4000, 110, 90});
    ASSERT_TRUE(wait_for(model, 10s, running)) << model.health().message;
    const std::size_t bank = reading_index("attitude/phi-deg");
    std::this_thread::sleep_for(300ms);
    // How far the aircraft rolls (right positive, through ±180° unwrapped)
    // within a second of the stick's deflection.
    const auto roll_with = [&](double aileron) {
        model.set(Control::Aileron, aileron);
        // `rolled` sums the change in bank between polls, so the total can pass ±180° without
        // wrapping back.
        double previous = model.values().values[bank], rolled = 0;
        const auto until = std::chrono::steady_clock::now() + 1s;
        // Stops early once 45° is reached, so a strong roll is not followed further into a spin.
        while (std::chrono::steady_clock::now() < until && std::fabs(rolled) < 45) {
            std::this_thread::sleep_for(20ms);
            const double now = model.values().values[bank];
            // remainder brings each step into [-180, 180]: going from 179° to -179° counts as +2°,
            // not -358°.
            rolled += std::remainder(now - previous, 360.0);
            previous = now;
        }
        return rolled;
    };
    ASSERT_FALSE(std::isnan(model.values().values[bank]));
    EXPECT_GT(roll_with(0.5), 20);   // right
    EXPECT_LT(roll_with(-0.5), -20);  // and left
    // Centres the stick again after the second deflection.
    model.set(Control::Aileron, 0);
}

TEST_F(JsbsimTest, AStartInTheAirIsTrimmedForLevelFlightAndItsEngineRuns) {
    struct Case {
        double airspeed_kt;
        bool level;              // level flight found at that airspeed
        const char* message;     // how the trim's message begins
    };
    const Case cases[] = {
        {90, true, "trimmed for level flight at 90 kt"},
        {110, true, "trimmed for level flight at 110 kt"},
        {150, true, "trimmed for level flight at 150 kt"},
        {220, false, "full power holds"},  // beyond level flight; its engine died at the start before
        {45, false, "no level flight at 45 kt (below the stall)"},
    };
    const std::size_t bank = reading_index("attitude/phi-deg"), climb = reading_index("velocities/h-dot-fps"),
                      speed = reading_index("velocities/vc-kts"), rpm = reading_index("propulsion/engine/engine-rpm");
    for (const Case& c : cases) {
        // Tags any failure inside the loop with the case's airspeed.
        SCOPED_TRACE(c.airspeed_kt);
        FlightStart start{true, 3000, c.airspeed_kt, 90, std::nullopt};
        // The trim is found before the model starts and travels inside `start`. Its `level` flag
        // and message are checked against the case.
        start.trim = find_air_trim(*find_model_program(), default_aircraft_dir(), "velan", start);
        EXPECT_EQ(start.trim->level, c.level);
        EXPECT_TRUE(start.trim->message.starts_with(c.message)) << start.trim->message;

        // Flown hands off, as fast as the model computes, for 30 s of its time.
        FlightModelOptions fast;
        // Without realtime the model runs as fast as it computes, so 30 s of model time should fit
        // in the 20 s wall-clock deadline below.
        fast.realtime = false;
        FlightModel model(fast, start);
        ASSERT_TRUE(wait_for(model, 10s, running)) << model.health().message;
        double most_bank = 0, most_climb = 0, most_off_speed = 0, least_rpm = 1e9;
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        for (ModelValues values = model.values(); values.time < 30 && std::chrono::steady_clock::now() < deadline;
             values = model.values()) {
            // The first 2 s of model time, and any rows before bank arrives, are left out of the
            // extremes.
            if (values.time >= 2 && !std::isnan(values.values[bank])) {
                most_bank = std::max(most_bank, std::fabs(values.values[bank]));
                most_climb = std::max(most_climb, std::fabs(values.values[climb]));
                most_off_speed = std::max(most_off_speed, std::fabs(values.values[speed] - c.airspeed_kt));
                least_rpm = std::min(least_rpm, values.values[rpm]);
            }
            std::this_thread::sleep_for(1ms);
        }
        // The extremes mean nothing unless the model actually reached 30 s before the wall-clock
        // deadline.
        ASSERT_GE(model.values().time, 30) << "the model did not fly 30 s";
        EXPECT_GT(least_rpm, 2000) << "the engine stopped";
        // The engine check above applies to every case; bank, climb and speed limits apply only
        // where level flight was found.
        if (c.level) {
            EXPECT_LT(most_bank, 15);
            EXPECT_LT(most_climb, 10) << "ft/s";
            EXPECT_LT(most_off_speed, 10) << "kt";
        }
    }
}

TEST_F(JsbsimTest, AStallAnEndAndAStartAgainShowInItsHealth) {
    FlightModel model({});
    ASSERT_TRUE(wait_for(model, 10s, running)) << model.health().message;
    const int pid = model.health().pid;

    // SIGSTOP freezes JSBSim, so packets stop without the process ending, and health should turn
    // Stalled.
    kill(pid, SIGSTOP);  // no packet for more than kStallSeconds
    EXPECT_TRUE(wait_for(model, 3s, [](const ModelHealth& h) { return h.status == ModelStatus::Stalled; }))
        << model_status_name(model.health().status);
    // The packet count taken while stalled must grow once SIGCONT lets the model run again.
    const uint64_t packets = model.values().packets;
    kill(pid, SIGCONT);
    EXPECT_TRUE(wait_for(model, 3s, running));
    EXPECT_GT(model.values().packets, packets);

    model.pause(true);  // paused: no packets, and no stall
    EXPECT_TRUE(wait_for(model, 3s, [](const ModelHealth& h) { return h.status == ModelStatus::Paused; }));
    // Waiting twice kStallSeconds while paused shows that a pause is not reported as a stall.
    std::this_thread::sleep_for(std::chrono::duration<double>(kStallSeconds * 2));
    EXPECT_EQ(model.health().status, ModelStatus::Paused);
    model.pause(false);
    EXPECT_TRUE(wait_for(model, 3s, running));

    // Values held before the kill are kept after the end: each one that had arrived, that is not
    // NaN, must stay the same.
    const std::vector<double> held = model.values().values;
    kill(pid, SIGKILL);
    EXPECT_TRUE(wait_for(model, 3s, [](const ModelHealth& h) { return h.status == ModelStatus::Ended; }));
    EXPECT_NE(model.health().message.find("SIGKILL"), std::string::npos) << model.health().message;
    const std::vector<double> after = model.values().values;
    for (std::size_t i = 0; i < held.size(); ++i)
        if (!std::isnan(held[i])) EXPECT_EQ(after[i], held[i]) << model_readings()[i].property;

    // Starting again on the same object counts a second start and runs a new process.
    model.start({});
    EXPECT_TRUE(wait_for(model, 10s, running)) << model.health().message;
    EXPECT_EQ(model.health().starts, 2);
    EXPECT_NE(model.health().pid, pid);
}

TEST_F(JsbsimTest, TheModelEndsWithTheHost) {
    int pids[2];
    // The pipe carries the model's pid from the forked host back to this test.
    ASSERT_EQ(pipe(pids), 0);
    const pid_t host = fork();
    ASSERT_GE(host, 0);
    if (host == 0) {
        // A host that starts the model and then dies without stopping it.
        close(pids[0]);
        // The model is allocated with new and never deleted, and _exit skips destructors, so
        // nothing stops it. It may only end because its host died.
        auto* model = new FlightModel({});
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!running(model->health()) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        const int pid = model->health().pid;
        [[maybe_unused]] const ssize_t written = write(pids[1], &pid, sizeof pid);
        _exit(0);
    }
    close(pids[1]);
    int model_pid = 0;
    // The read blocks until the forked host writes the pid, or until it exits and closes its end.
    ASSERT_EQ(read(pids[0], &model_pid, sizeof model_pid), ssize_t(sizeof model_pid));
    close(pids[0]);
    // Reaps the forked host, so its death has happened before the model is watched.
    waitpid(host, nullptr, 0);
    // A pid of 0 means the forked host never saw the model running within its 10 s.
    ASSERT_GT(model_pid, 0);
    // The model's process goes (it is reaped by init, not by this test).
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    bool gone = false;
    while (!gone && std::chrono::steady_clock::now() < deadline) {
        // Counts the model as gone when its status file cannot be opened, when it has no State
        // line, or when that line contains 'Z' (a zombie waiting to be reaped).
        std::ifstream status("/proc/" + std::to_string(model_pid) + "/status");
        std::string line, state;
        while (std::getline(status, line))
            if (line.starts_with("State:")) state = line;
        gone = !status.is_open() || state.find('Z') != std::string::npos || state.empty();
        if (!gone) std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(gone) << "JSBSim " << model_pid << " outlived its host";
}

}  // namespace
}  // namespace host
