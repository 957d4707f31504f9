// play-flight run as a child process on the aircraft's panel, with a PATH
// that holds no ffmpeg: what its record says of the video, its phases and
// its frames, and the warning it gives on standard error before a flight
// whose frames would fill hundreds of megabytes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host/feed/flightgear_packet.h"

namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

// A folder of its own for one test, removed afterwards.
struct Scratch {
    explicit Scratch(const std::string& name)
        : path(fs::temp_directory_path() / ("play_flight_test_" + name + "_" + std::to_string(getpid()))) {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~Scratch() { fs::remove_all(path); }
    fs::path path;
};

// panelhost started with `arguments`, its standard output into a file, its
// standard error into a pipe, and PATH naming an empty folder.
struct Child {
    pid_t pid = -1;
    int error_pipe = -1;
    fs::path out;

    Child(const std::vector<std::string>& arguments, const Scratch& scratch) : out(scratch.path / "out.json") {
        fs::create_directories(scratch.path / "no_programs");
        int pipe_ends[2];
        if (pipe(pipe_ends) != 0) throw std::runtime_error("no pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 2);
        posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
        std::vector<char*> argv{const_cast<char*>(PANELHOST)};
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        const std::string path = "PATH=" + (scratch.path / "no_programs").string();
        char* envp[] = {const_cast<char*>(path.c_str()), nullptr};
        if (posix_spawn(&pid, PANELHOST, &actions, nullptr, argv.data(), envp) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(pipe_ends[1]);
        error_pipe = pipe_ends[0];
    }
    ~Child() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        close(error_pipe);
    }

    // Reads standard error to its end.
    std::string read_error_to_end() {
        std::string error;
        read_error_until(std::string(1, '\0'), error);
        return error;
    }
    // Reads standard error until `text` shows (true) or it closes (false).
    bool read_error_until(const std::string& text, std::string& error) {
        char chunk[4096];
        while (error.find(text) == std::string::npos) {
            const ssize_t n = read(error_pipe, chunk, sizeof chunk);
            if (n <= 0) return false;
            error.append(chunk, std::size_t(n));
        }
        return true;
    }
    // Waits for the end; returns the exit status.
    int wait() {
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    Json record() const {
        std::ifstream file(out);
        return Json::parse(file);
    }
};

const std::string kPanel = (fs::path(SOURCE_DIR) / "panel").string();

TEST(PlayFlight, SaysWhyThereIsNoVideoAndGivesPhaseTimesInTenths) {
    Scratch scratch("short");
    const fs::path frames = scratch.path / "frames";
    Child child({"play-flight", kPanel, "--gauges", MODULE_DIR, "--out", frames.string(), "--fps", "3",
                 "--seconds", "12"},
                scratch);
    ASSERT_GT(child.pid, 0);
    const std::string error = child.read_error_to_end();
    ASSERT_EQ(child.wait(), 0) << error;
    const Json record = child.record();
    EXPECT_EQ(record["frames"], 36);
    EXPECT_TRUE(record["video"].is_null());
    EXPECT_NE(record["video_message"].get<std::string>().find("ffmpeg is not on the PATH"), std::string::npos)
        << record["video_message"];
    EXPECT_EQ(record["warnings"], Json::array());

    ASSERT_EQ(record["phases"].size(), 2u) << record["phases"];
    EXPECT_EQ(record["phases"][0]["phase"], "engine start");
    EXPECT_EQ(record["phases"][1]["phase"], "take-off roll");
    for (const Json& phase : record["phases"]) {
        const double time = phase["time"];
        EXPECT_EQ(time * 10, std::round(time * 10)) << phase;
        EXPECT_NEAR(time, phase["frame"].get<int>() / 3.0, 0.35) << phase;
    }
    EXPECT_EQ(record["phases"][1].dump().find("999"), std::string::npos) << record["phases"][1];

    uintmax_t bytes = 0;
    for (int i = 0; i < 36; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "frame_%05d.png", i);
        ASSERT_TRUE(fs::exists(frames / name)) << name;
        bytes += fs::file_size(frames / name);
    }
    EXPECT_EQ(record["bytes_written"], bytes);
    EXPECT_NE(error.find("play-flight: 36 of 36 frames written (100 %)"), std::string::npos) << error;
}

TEST(PlayFlight, MaxFramesCutsTheFlightShort) {
    Scratch scratch("cut");
    Child child({"play-flight", kPanel, "--gauges", MODULE_DIR, "--out", (scratch.path / "frames").string(),
                 "--max-frames", "4"},
                scratch);
    ASSERT_EQ(child.wait(), 0);
    const Json record = child.record();
    EXPECT_EQ(record["frames"], 4);
    ASSERT_EQ(record["warnings"].size(), 1u) << record;
    EXPECT_NE(record["warnings"][0].get<std::string>().find("cut the flight short: it has 2150 frames"),
              std::string::npos)
        << record["warnings"];
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch.path / "frames"), fs::directory_iterator()), 4);
}

// An hour at 60 frames a second: the warning comes on standard error with
// the first frame, long before the folder fills (the test stops it there).
TEST(PlayFlight, WarnsBeforeItsFramesFillHundredsOfMegabytes) {
    Scratch scratch("huge");
    const fs::path frames = scratch.path / "frames";
    Child child({"play-flight", kPanel, "--gauges", MODULE_DIR, "--out", frames.string(), "--fps", "60",
                 "--seconds", "3600"},
                scratch);
    ASSERT_GT(child.pid, 0);
    std::string error;
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(child.read_error_until("--max-frames make fewer\n", error)) << error;
    const auto written = std::distance(fs::directory_iterator(frames), fs::directory_iterator());
    kill(child.pid, SIGTERM);
    child.wait();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    EXPECT_LT(written, 50) << "frames on disk when the warning came";
    EXPECT_NE(error.find("play-flight: warning: 216000 frames of about"), std::string::npos) << error;
    EXPECT_NE(error.find("MB in " + frames.string()), std::string::npos) << error;
}

// A loopback UDP port the test binds, held while the object lives.
class LoopbackUdpPort {
public:
    LoopbackUdpPort() : fd_(socket(AF_INET, SOCK_DGRAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("no loopback UDP port for the test");
        port_ = std::to_string(ntohs(address.sin_port));
    }
    ~LoopbackUdpPort() {
        if (fd_ >= 0) close(fd_);
    }
    LoopbackUdpPort(const LoopbackUdpPort&) = delete;
    LoopbackUdpPort& operator=(const LoopbackUdpPort&) = delete;
    const std::string& port() const { return port_; }

private:
    int fd_;
    std::string port_;
};

}  // namespace

// JSBSim flying the aircraft's demo script: headless, faster than real
// time, the same frames every run, the take-off on the gauges; the flight
// model's and the feed's refusals in words the user can act on.
bool jsbsim_installed() {
    for (const char* program : {"/usr/games/JSBSim", "/usr/local/bin/JSBSim"})
        if (access(program, X_OK) == 0) return true;
    return false;
}

TEST(PlayFlight, FliesJsbsimsDemoScriptTheSameWayEveryRun) {
    if (!jsbsim_installed()) GTEST_SKIP() << "JSBSim is not installed (tools/setup installs it)";
    Scratch scratch("jsbsim");
    std::string recordings[2];
    for (int run = 0; run < 2; ++run) {
        const fs::path file = scratch.path / ("flight" + std::to_string(run) + ".csv");
        Child child({"play-flight", kPanel, "--gauges", MODULE_DIR, "--flight", "jsbsim", "--record", file.string(),
                     "--fps", "5", "--seconds", "40"},
                    scratch);
        ASSERT_GT(child.pid, 0);
        const std::string error = child.read_error_to_end();
        ASSERT_EQ(child.wait(), 0) << error;
        const Json record = child.record();
        EXPECT_EQ(record["frames"], 200);
        EXPECT_EQ(record["flight"]["source"], "jsbsim");
        EXPECT_EQ(record["flight"]["jsbsim"]["script"], "demo");
        std::ifstream in(file);
        recordings[run].assign(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_EQ(recordings[0], recordings[1]) << "two runs of the same script gave different frames";
    // By 40 s the aircraft has taken off and climbs: airspeed and altitude
    // of the last row, read by their columns' names.
    std::istringstream rows(recordings[0]);
    std::string header, line, last;
    std::getline(rows, header);
    while (std::getline(rows, line))
        if (!line.empty()) last = line;
    const auto column = [&](const std::string& name) {
        std::istringstream names(header), values(last);
        std::string n, v;
        while (std::getline(names, n, ',') && std::getline(values, v, ','))
            if (n == name) return std::stod(v);
        return std::nan("");
    };
    EXPECT_GT(column("airspeed [kt]"), 70);
    EXPECT_GT(column("altitude [ft]"), 600);  // the field lies at 500 ft
}

TEST(PlayFlight, RefusesFlightsItCannotFlyWithAReason) {
    Scratch scratch("refusals");
    const LoopbackUdpPort taken;  // a port the feed finds taken
    const std::string port = taken.port();
    const fs::path file = scratch.path / "flight.csv";
    const struct {
        std::vector<std::string> arguments;
        std::string says;
        bool needs_jsbsim;
    } cases[] = {
        {{"--flight", "jsbsim", "--jsbsim", (scratch.path / "no_such_program").string()}, "is not an executable program", false},
        {{"--flight", "jsbsim", "--script", "nosuch"}, "the aircraft has no script \"nosuch\" (it has demo,", true},
        {{"--feed", "flightgear:" + port, "--seconds", "1"}, port, false},
        {{"--feed", "flightgear:" + port}, "--feed has no end: --seconds says how long to fly", false},
        {{"--flight", "model"}, "--flight model has no end", false},
        {{"--feed", "flightgear:" + port, "--flight", "jsbsim", "--seconds", "1"}, "it takes no --flight", false},
        {{"--replay", file.string(), "--flight", "jsbsim"}, "it takes neither --flight nor --feed", false},
    };
    for (const auto& c : cases) {
        if (c.needs_jsbsim && !jsbsim_installed()) continue;
        std::vector<std::string> arguments = {"play-flight", kPanel, "--gauges", MODULE_DIR, "--record", file.string()};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        Child child(arguments, scratch);
        ASSERT_GT(child.pid, 0);
        child.read_error_to_end();
        EXPECT_EQ(child.wait(), 1) << c.says;
        const Json record = child.record();
        EXPECT_EQ(record["ok"], false);
        EXPECT_NE(record["error"].get<std::string>().find(c.says), std::string::npos) << record["error"];
    }
}

// The script's `flight` and `feed` commands, in `panelhost script` run as a
// child (they are panelhost's own commands): each flight's frames reach the
// host variables and `off` stops them; a loopback sender the test makes
// itself is the simulator for the feed; what the commands refuse, in words.
namespace {

// Runs `script` (a file in `scratch`) and returns its JSON lines by line number.
std::vector<Json> run_script(const std::string& script, Scratch& scratch, int* status = nullptr) {
    const fs::path file = scratch.path / "script.txt";
    std::ofstream(file) << script;
    Child child({"script", file.string()}, scratch);
    EXPECT_GT(child.pid, 0);
    const std::string error = child.read_error_to_end();
    const int exit_status = child.wait();
    if (status) *status = exit_status;
    std::vector<Json> lines;
    std::ifstream out(child.out);
    for (std::string line; std::getline(out, line);) lines.push_back(Json::parse(line));
    return lines;
}

// A loopback UDP port free a moment ago, for the feed to take.
std::string free_udp_port() { return LoopbackUdpPort().port(); }

}  // namespace

TEST(FlightScript, DemoAndEngineModelFramesReachTheVariablesAndOffStopsThem) {
    Scratch scratch("script_flight");
    int status = -1;
    const std::vector<Json> lines = run_script(
        "flight demo 5\n"                       // 1
        "frame\nframe\nframe\n"                 // 2-4
        "get engine_rpm throttle\n"             // 5
        "flight off\n"                          // 6
        "set engine_rpm=1234\nframe\n"          // 7-8
        "get engine_rpm\n"                      // 9
        "flight model 10\n"                     // 10
        "set engine_rpm=1234\nframe\nframe\n"   // 11-13
        "get engine_rpm\n",                     // 14
        scratch, &status);
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(lines[0]["source"], "demo");
    EXPECT_EQ(lines[0]["fps"], 5);
    EXPECT_EQ(lines[0]["length"], 215);
    // The demo flight starts the engine: the starter turns it, the throttle is set.
    EXPECT_GT(lines[4]["values"]["engine_rpm"].get<double>(), 0) << lines[4];
    EXPECT_GT(lines[4]["values"]["throttle"].get<double>(), 0) << lines[4];
    EXPECT_TRUE(lines[5]["source"].is_null());
    EXPECT_EQ(lines[8]["values"]["engine_rpm"], 1234) << "a frame after flight off still flew";
    EXPECT_EQ(lines[9]["source"], "model");
    EXPECT_FALSE(lines[9].contains("length")) << "the engine model has no end";
    // The engine model, its engine stopped, runs the 1234 rpm down.
    EXPECT_LT(lines[13]["values"]["engine_rpm"].get<double>(), 1234) << lines[13];
}

TEST(FlightScript, JsbsimFliesTheDemoScriptIntoTheGauges) {
    if (!jsbsim_installed()) GTEST_SKIP() << "JSBSim is not installed (tools/setup installs it)";
    Scratch scratch("script_jsbsim");
    // 60 s at one frame a second: past the take-off roll.
    std::string script = "flight jsbsim demo 1\n";
    for (int i = 0; i < 61; ++i) script += "frame\n";
    script += "get airspeed altitude engine_rpm\nflight off\n";
    int status = -1;
    const std::vector<Json> lines = run_script(script, scratch, &status);
    ASSERT_EQ(lines.size(), 64u);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(lines[0]["source"], "jsbsim");
    EXPECT_EQ(lines[0]["jsbsim"]["script"], "demo");
    EXPECT_GT(lines[0]["jsbsim"]["rows"].get<int>(), 300);
    EXPECT_NEAR(lines[0]["length"].get<double>(), lines[0]["jsbsim"]["seconds"].get<double>() + 1, 0.01);
    const Json& values = lines[62]["values"];
    EXPECT_GT(values["airspeed"].get<double>(), 70) << values;
    EXPECT_GT(values["altitude"].get<double>(), 600) << values;  // the field lies at 500 ft
    EXPECT_GT(values["engine_rpm"].get<double>(), 2000) << values;
}

TEST(FlightScript, FeedTakesALoopbackSimulatorsPackets) {
    Scratch scratch("script_feed");
    const std::string port = free_udp_port();
    std::string packet;
    for (const host::feed::FeedField& field : host::feed::flightgear_fields()) {
        const double value = std::string(field.name) == "airspeed" ? 123.0 : std::clamp(0.0, field.min, field.max);
        packet += (packet.empty() ? "" : ",") + std::to_string(value);
    }
    packet += "\n";
    // The simulator: the same packet every 20 ms to the feed's port until the script ends.
    std::atomic<bool> done = false;
    std::thread simulator([&] {
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(uint16_t(std::stoi(port)));
        while (!done) {
            sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        close(fd);
    });
    std::string script = "feed flightgear:127.0.0.1:" + port + " 20\n";
    for (int i = 0; i < 20; ++i) script += "frame\n";  // a second of frames, at the clock
    script += "get airspeed\nfeed off\n";
    int status = -1;
    const std::vector<Json> lines = run_script(script, scratch, &status);
    done = true;
    simulator.join();
    ASSERT_EQ(lines.size(), 23u);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(lines[0]["source"], "feed");
    EXPECT_EQ(lines[0]["fps"], 20);
    EXPECT_NEAR(lines[21]["values"]["airspeed"].get<double>(), 123, 1e-6) << lines[21];
    EXPECT_TRUE(lines[22]["source"].is_null());
}

TEST(FlightScript, RefusesWhatItCannotFlyWithAReason) {
    Scratch scratch("script_refusals");
    const LoopbackUdpPort taken;  // a port the feed finds taken
    const std::string port = taken.port();
    const std::string flight_usage = "usage: flight jsbsim [SCRIPT] [FPS]";
    const std::string feed_usage = "usage: feed flightgear:[ADDRESS:]PORT [FPS] | feed off";
    const struct {
        std::string line;
        std::string says;
        bool needs_jsbsim;
    } cases[] = {
        {"flight", flight_usage, false},
        {"flight glider", flight_usage, false},
        {"flight off now", flight_usage, false},
        {"flight demo 5 6", flight_usage, false},
        {"flight model demo", flight_usage, false},  // a script name only for jsbsim
        {"flight demo 0", "the frames per second must lie in 1 .. 60", false},
        {"flight model 61", "the frames per second must lie in 1 .. 60", false},
        {"flight jsbsim demo 9999", flight_usage, false},  // more digits than a rate has: taken for no number
        {"flight jsbsim nosuch", "the aircraft has no script \"nosuch\" (it has demo,", true},
        {"flight jsbsim ../../etc/passwd", "the aircraft has no script", true},
        {"feed", feed_usage, false},
        {"feed off now", feed_usage, false},
        {"feed flightgear:" + port + " fast", feed_usage, false},
        {"feed flightgear:" + port + " 0", "the frames per second must lie in 1 .. 60", false},
        {"feed bogus:1", "--feed takes flightgear:PORT or flightgear:ADDRESS:PORT, not bogus:1", false},
        {"feed flightgear:notaport", "not a port number", false},
        {"feed flightgear:example.com:5000", "example.com", false},  // names are not looked up
        {"feed flightgear:" + port, port, false},                  // the port is taken
    };
    std::string script;
    for (const auto& c : cases) script += c.line + "\n";
    int status = -1;
    const std::vector<Json> lines = run_script(script, scratch, &status);
    EXPECT_EQ(status, 1);
    ASSERT_EQ(lines.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        if (c.needs_jsbsim && !jsbsim_installed()) continue;
        EXPECT_EQ(lines[i]["ok"], false) << c.line;
        EXPECT_NE(lines[i].value("error", "").find(c.says), std::string::npos) << c.line << ": " << lines[i];
    }
}
