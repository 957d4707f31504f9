// The live panel's server, run in the test on a free port of the loopback:
// what it answers to requests from other sites, to malformed and oversized
// input, to slow clients and to a module that throws. Each case names the
// attack it stands for.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "host/live/live_panel.h"
#include "host/web/web_server.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;
using Headers = std::vector<std::pair<std::string, std::string>>;

struct Answer {
    int status = 0;  // 0: the connection closed without an answer
    std::string head, body;
};

// A connected socket to the loopback port, with a receive timeout.
int connect_to(uint16_t port, std::chrono::milliseconds timeout = 3000ms) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval limit{.tv_sec = long(timeout.count() / 1000), .tv_usec = long(timeout.count() % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool send_all(int fd, const std::string& data) {
    for (std::size_t sent = 0; sent < data.size();) {
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += std::size_t(n);
    }
    return true;
}

// Reads one answer: its head, then Content-Length bytes of body (or until the
// server closes).
Answer read_answer(int fd) {
    std::string data;
    char chunk[65536];
    Answer answer;
    std::size_t body_start = std::string::npos, length = std::string::npos;
    for (;;) {
        if (body_start != std::string::npos && length != std::string::npos && data.size() >= body_start + length) break;
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        data.append(chunk, std::size_t(n));
        if (body_start == std::string::npos) {
            const std::size_t end = data.find("\r\n\r\n");
            if (end == std::string::npos) continue;
            body_start = end + 4;
            answer.head = data.substr(0, end);
            std::string lower = answer.head;
            for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
            const std::size_t field = lower.find("content-length:");
            if (field != std::string::npos) length = std::stoul(lower.substr(field + 15));
        }
    }
    if (body_start == std::string::npos) return answer;
    answer.status = std::stoi(answer.head.substr(9, 3));
    answer.body = data.substr(body_start, length == std::string::npos ? std::string::npos : length);
    return answer;
}

Answer exchange(uint16_t port, const std::string& request) {
    const int fd = connect_to(port);
    if (fd < 0) return {};
    send_all(fd, request);
    Answer answer = read_answer(fd);
    ::close(fd);
    return answer;
}

uint64_t little(const std::string& bytes, std::size_t at, std::size_t size) {
    uint64_t value = 0;
    for (std::size_t i = 0; i < size && at + i < bytes.size(); ++i) value |= uint64_t(uint8_t(bytes[at + i])) << (8 * i);
    return value;
}

std::string request_text(const std::string& method, const std::string& target, const Headers& headers,
                         const std::string& body = "") {
    std::string text = method + " " + target + " HTTP/1.1\r\n";
    for (const auto& [name, value] : headers) text += name + ": " + value + "\r\n";
    if (!body.empty() || method == "POST") text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return text + "Connection: close\r\n\r\n" + body;
}

// A panel of one gauge whose icon callback throws while variable 9999 is not
// 0, and whose click handler always throws.
std::filesystem::path throwing_panel() {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "live_server_test_throwing_panel";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "panel.cfg") << "[Window00]\nsize_mm=200,100\n"
                                        "gauge00=test_module_throwing_callback!Good_Gauge, 0, 0, 100, 100\n";
    return dir;
}

class LiveServer : public ::testing::Test {
protected:
    static std::filesystem::path aircraft_panel() { return std::filesystem::path(SOURCE_DIR) / "panel"; }

    void start(const std::filesystem::path& panel_dir = aircraft_panel(),
               const std::filesystem::path& modules_dir = MODULE_DIR, std::vector<std::string> allowed = {},
               bool watch = false) {
        live_ = std::make_unique<host::LivePanel>(host::LivePanel::Options{
            .panel_dir = panel_dir, .modules_dir = modules_dir, .fps = 30, .flight = flight_, .watch = watch});
        host::web::ServerOptions options = options_;
        options.bind = "127.0.0.1";
        options.port = 0;
        options.allowed_hosts = std::move(allowed);
        server_ = std::make_unique<host::web::WebServer>(*live_, options);
        live_->start();
        thread_ = std::thread([this] { server_->run(); });
    }

    void TearDown() override {
        if (server_) server_->stop();
        if (thread_.joinable()) thread_.join();
        if (live_) live_->stop();
        server_.reset();
        live_.reset();
    }

    uint16_t port() const { return server_->port(); }
    std::string host() const { return "127.0.0.1:" + std::to_string(port()); }

    Answer get(const std::string& target, Headers headers = {}) {
        headers.insert(headers.begin(), {"Host", host()});
        return exchange(port(), request_text("GET", target, headers));
    }
    Answer post(const std::string& target, const std::string& body, Headers headers = {}) {
        headers.insert(headers.begin(), {"Content-Type", "application/json"});
        headers.insert(headers.begin(), {"Host", host()});
        return exchange(port(), request_text("POST", target, headers, body));
    }
    Json state() { return Json::parse(get("/api/state").body); }

    using LiveChannel = boost::beast::websocket::stream<boost::asio::ip::tcp::socket>;
    // Opens the live channel with an Origin (none when empty); throws when refused.
    // `receive_buffer` (bytes, 0: the system's) makes a client that cannot
    // take much at once.
    std::unique_ptr<LiveChannel> open_live(const std::string& origin, int receive_buffer = 0) {
        namespace websocket = boost::beast::websocket;
        auto ws = std::make_unique<LiveChannel>(io_);
        if (receive_buffer > 0) {
            ws->next_layer().open(boost::asio::ip::tcp::v4());
            ::setsockopt(ws->next_layer().native_handle(), SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
        }
        ws->next_layer().connect({boost::asio::ip::make_address("127.0.0.1"), port()});
        timeval limit{.tv_sec = 3, .tv_usec = 0};
        ::setsockopt(ws->next_layer().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ws->set_option(websocket::stream_base::decorator([origin](websocket::request_type& request) {
            if (!origin.empty()) request.set(boost::beast::http::field::origin, origin);
        }));
        ws->handshake(host(), "/api/live");
        return ws;
    }
    // The next text message of the live channel (pictures skipped).
    static Json next_message(LiveChannel& ws) {
        boost::beast::flat_buffer buffer;
        do {
            buffer.clear();
            ws.read(buffer);
        } while (!ws.got_text());
        return Json::parse(boost::beast::buffers_to_string(buffer.data()));
    }
    std::string own_origin() const { return "http://127.0.0.1:" + std::to_string(port()); }

    boost::asio::io_context io_;

    host::web::ServerOptions options_;  // what start() uses beside the address
    host::FlightSource flight_ = host::FlightSource::Model;
    std::unique_ptr<host::LivePanel> live_;
    std::unique_ptr<host::web::WebServer> server_;
    std::thread thread_;
};

// Requests the server must refuse, with the status and a word of the reason.
// "{host}" stands for the server's own address and port.
TEST_F(LiveServer, RefusesRequestsFromOtherSitesAndMalformedInput) {
    start();
    struct Case {
        const char* attack;
        const char* method;
        const char* target;
        Headers headers;
        std::string body;
        int status;
        const char* reason;
    };
    const std::string json = "application/json";
    const std::string many_keys = [] {
        std::string body = "{";
        for (int i = 1; i <= 80000; ++i) body += (i > 1 ? ",\"" : "\"") + std::to_string(i) + "\":1";
        return body + "}";
    }();
    const Case cases[] = {
        {"DNS rebinding: a foreign Host reads the state", "GET", "/api/state", {{"Host", "attacker.example:80"}}, "",
         403, "Host"},
        {"a foreign Host with this port", "GET", "/", {{"Host", "attacker.example:{port}"}}, "", 403, "Host"},
        {"this address on another port", "GET", "/api/state", {{"Host", "127.0.0.1:1"}}, "", 403, "Host"},
        {"no Host at all", "GET", "/api/state", {}, "", 403, "Host"},
        {"cross-site POST", "POST", "/api/failure",
         {{"Host", "{host}"}, {"Origin", "http://attacker.example"}, {"Content-Type", json}},
         R"({"key":3,"active":true})", 403, "origin"},
        {"a sandboxed page's null origin", "POST", "/api/set",
         {{"Host", "{host}"}, {"Origin", "null"}, {"Content-Type", json}}, R"({"61":100})", 403, "origin"},
        {"same host over https (another origin)", "POST", "/api/set",
         {{"Host", "{host}"}, {"Origin", "https://{host}"}, {"Content-Type", json}}, R"({"61":100})", 403, "origin"},
        {"no-cors text/plain POST", "POST", "/api/failure", {{"Host", "{host}"}, {"Content-Type", "text/plain"}},
         R"({"key":3,"active":true})", 415, "application/json"},
        {"POST without a content type", "POST", "/api/set", {{"Host", "{host}"}}, R"({"61":1})", 415,
         "application/json"},
        {"failure key -1", "POST", "/api/failure", {{"Host", "{host}"}, {"Content-Type", json}},
         R"({"key":-1,"active":true})", 400, "failure key"},
        {"failure key 1.5", "POST", "/api/failure", {{"Host", "{host}"}, {"Content-Type", json}},
         R"({"key":1.5,"active":true})", 400, "failure key"},
        {"failure key as a string", "POST", "/api/failure", {{"Host", "{host}"}, {"Content-Type", json}},
         R"({"key":"3","active":true})", 400, "failure key"},
        {"failure key 2^32", "POST", "/api/failure", {{"Host", "{host}"}, {"Content-Type", json}},
         R"({"key":4294967296,"active":true})", 400, "failure key"},
        {"failure key 0", "POST", "/api/failure", {{"Host", "{host}"}, {"Content-Type", json}},
         R"({"key":0,"active":true})", 400, "failure key"},
        {"active as a number", "POST", "/api/failure", {{"Host", "{host}"}, {"Content-Type", json}},
         R"({"key":3,"active":1})", 400, "active"},
        {"variable token -1", "POST", "/api/set", {{"Host", "{host}"}, {"Content-Type", json}}, R"({"-1":5})", 400,
         "token"},
        {"variable token 1.5", "POST", "/api/set", {{"Host", "{host}"}, {"Content-Type", json}}, R"({"1.5":5})", 400,
         "token"},
        {"variable value 1e300", "POST", "/api/set", {{"Host", "{host}"}, {"Content-Type", json}},
         R"({"61":1e300})", 400, "finite"},
        {"a misspelt variable", "POST", "/api/set", {{"Host", "{host}"}, {"Content-Type", json}},
         R"({"airspeeed":100})", 400, R"(nearest: \"airspeed\")"},
        {"a unit the variable does not take", "POST", "/api/set", {{"Host", "{host}"}, {"Content-Type", json}},
         R"({"airspeed":"100furlongs"})", 400, "no unit of airspeed"},
        {"a unit on another maker's variable", "POST", "/api/set", {{"Host", "{host}"}, {"Content-Type", json}},
         R"({"9999":"5kt"})", 400, "plain number"},
        {"mouse x as text", "POST", "/api/mouse", {{"Host", "{host}"}, {"Content-Type", json}},
         R"({"type":"down","x":"left","y":1})", 400, "x"},
        {"hover at infinity", "GET", "/api/hover?x=inf&y=1", {{"Host", "{host}"}}, "", 400, "finite"},
        {"JSON nested too deep", "POST", "/api/set", {{"Host", "{host}"}, {"Content-Type", json}},
         std::string(20, '[') + std::string(20, ']'), 400, "deeper"},
        {"2,000 keys within the size limit", "POST", "/api/set", {{"Host", "{host}"}, {"Content-Type", json}},
         [] {
             std::string body = "{";
             for (int i = 1; i <= 2000; ++i) body += (i > 1 ? ",\"" : "\"") + std::to_string(i) + "\":1";
             return body + "}";
         }(),
         400, "members"},
        {"80,000 keys", "POST", "/api/set", {{"Host", "{host}"}, {"Content-Type", json}}, many_keys, 413,
         "larger"},
        {"a 300 kB body", "POST", "/api/set", {{"Host", "{host}"}, {"Content-Type", json}},
         "{\"61\":\"" + std::string(300000, 'x') + "\"}", 413, "larger"},
        {"a body that is not JSON", "POST", "/api/flight", {{"Host", "{host}"}, {"Content-Type", json}}, "{play",
         400, "JSON"},
        {"an unknown flight action", "POST", "/api/flight", {{"Host", "{host}"}, {"Content-Type", json}},
         R"({"action":"model"})", 400, "model-off"},
        {"a GET of a changing path", "GET", "/api/set", {{"Host", "{host}"}}, "", 405, "POST"},
        {"the push channel without an upgrade", "GET", "/api/live", {{"Host", "{host}"}}, "", 400, "WebSocket"},
        {"a path outside the page", "GET", "/../../etc/passwd", {{"Host", "{host}"}}, "", 404, "no such"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attack);
        Headers headers = c.headers;
        for (auto& [name, value] : headers) {
            for (std::size_t at; (at = value.find("{host}")) != std::string::npos;) value.replace(at, 6, host());
            for (std::size_t at; (at = value.find("{port}")) != std::string::npos;)
                value.replace(at, 6, std::to_string(port()));
        }
        const Clock::time_point started = Clock::now();
        const Answer answer = exchange(port(), request_text(c.method, c.target, headers, c.body));
        EXPECT_LT(Clock::now() - started, 2s) << "refused slowly";
        EXPECT_EQ(answer.status, c.status) << answer.body;
        EXPECT_NE(answer.body.find(c.reason), std::string::npos) << answer.body;
    }
    // None of them reached the panel.
    const Json after = state();
    EXPECT_TRUE(after["failures"].empty()) << after.dump();
    EXPECT_EQ(after["variables"]["61"], 0.0);
}

// What the page and command-line clients send is taken: no Origin, or the
// page's own origin under any of the loopback names.
TEST_F(LiveServer, TakesTheRequestsOfThePageAndOfCommandLineClients) {
    start(aircraft_panel(), MODULE_DIR, {"panel.example"});
    const std::string port_text = std::to_string(port());
    EXPECT_EQ(post("/api/failure", R"({"key":3,"active":true})").status, 200) << "no Origin: a command-line client";
    EXPECT_EQ(post("/api/set", R"({"61":120})", {{"Origin", "http://localhost:" + port_text}}).status, 200);
    EXPECT_EQ(post("/api/failure", R"({"key":4294967295,"active":true})",
                   {{"Content-Type", "Application/JSON; charset=utf-8"}}).status,
              200);
    for (const std::string name : {"localhost", "127.0.0.1", "[::1]", "LOCALHOST", "panel.example"})
        EXPECT_EQ(exchange(port(), request_text("GET", "/", {{"Host", name + ":" + port_text}})).status, 200) << name;
    const Json after = state();
    EXPECT_EQ(after["failures"], Json::array({3, 4294967295u}));
    EXPECT_EQ(after["variables"]["61"], 120.0);

    // Variables by name with the command line's units, or by token in the
    // host's unit; the push channel's message takes the same values.
    const Answer named = post("/api/set", R"({"airspeed":"185.2 KM/H","altitude":1500,"bank":"30right","78":"5deg"})");
    ASSERT_EQ(named.status, 200) << named.body;
    // The state is published by the frame thread: it shows a setting within a few frames.
    const auto reads = [this](const char* token, double value) {
        for (const Clock::time_point until = Clock::now() + 5s; Clock::now() < until; std::this_thread::sleep_for(20ms))
            if (std::abs(state()["variables"][token].get<double>() - value) < 1e-6) return true;
        return false;
    };
    EXPECT_TRUE(reads("61", 100.0));
    EXPECT_TRUE(reads("74", 1500.0));
    EXPECT_TRUE(reads("80", -30.0));
    EXPECT_TRUE(reads("78", 5.0));
    const auto variables_after = [this](const std::string& message) {
        auto ws = open_live(own_origin());
        ws->write(boost::asio::buffer(message));
        boost::beast::flat_buffer buffer;
        for (int i = 0; i < 40; ++i) {
            buffer.clear();
            ws->read(buffer);
            if (!ws->got_text()) continue;
            const Json answer = Json::parse(boost::beast::buffers_to_string(buffer.data()));
            if (answer["type"] == "set" || answer["type"] == "error") {
                ws->close(boost::beast::websocket::close_code::normal);
                return answer;
            }
        }
        return Json();
    };
    EXPECT_TRUE(variables_after(R"({"type":"set","id":3,"values":{"airspeed":"50kts"}})").contains("frame"));
    EXPECT_TRUE(reads("61", 50.0));
    EXPECT_EQ(variables_after(R"({"type":"set","values":{"airspeed":"50 furlongs"}})")["type"], "error");

    // The page's icon, also where browsers look for one unasked.
    for (const char* path : {"/favicon.ico", "/favicon.svg"}) {
        const Answer icon = get(path);
        EXPECT_EQ(icon.status, 200) << path;
        EXPECT_NE(icon.head.find("image/svg+xml"), std::string::npos) << icon.head;
        EXPECT_NE(icon.body.find("<svg"), std::string::npos) << path;
    }

    // A far-away pointer is clamped before it reaches any conversion.
    const Answer far = post("/api/mouse", R"({"type":"down","x":1e300,"y":-1e300})");
    EXPECT_EQ(far.status, 200) << far.body;
    EXPECT_FALSE(Json::parse(far.body).contains("gauge")) << far.body;
    // The push channel's spelling of a pointer message, "kind", is taken too.
    const Answer kind = post("/api/mouse", R"({"kind":"up","x":1e300,"y":-1e300})");
    EXPECT_EQ(kind.status, 200) << kind.body;
}

// The aircraft model runs on the frame thread while the demo flight does not
// play: the starter set from the page cranks the engine, which runs up to
// idle; turned off, the model leaves the engine's needles where they are.
TEST_F(LiveServer, TheAircraftModelAnswersTheControlsUntilItIsTurnedOff) {
    start();
    const auto rpm = [this] { return state()["variables"]["390"].get<double>(); };
    // Polls the state for up to 10 s.
    const auto eventually = [&](auto&& holds) {
        for (const Clock::time_point until = Clock::now() + 10s; Clock::now() < until;
             std::this_thread::sleep_for(50ms))
            if (holds()) return true;
        return false;
    };
    ASSERT_EQ(state()["model"], true) << "on from the start";
    EXPECT_EQ(rpm(), 0.0);
    ASSERT_EQ(post("/api/set", R"({"364":1,"399":1,"400":1,"401":1})").status, 200);
    EXPECT_TRUE(eventually([&] { return rpm() > 400; })) << "caught and running up: " << rpm();
    ASSERT_EQ(post("/api/set", R"({"401":0})").status, 200);
    EXPECT_TRUE(eventually([&] { return std::abs(rpm() - 750) < 5; })) << "at idle: " << rpm();

    const Answer off = post("/api/flight", R"({"action":"model-off"})");
    ASSERT_EQ(off.status, 200) << off.body;
    EXPECT_EQ(Json::parse(off.body)["model"], false);
    const Answer throttle = post("/api/set", R"({"128":16384})");
    ASSERT_EQ(throttle.status, 200);
    const Json frozen = state();
    std::this_thread::sleep_for(300ms);  // nine frames at 30 frames a second
    const Json later = state();
    const Answer airspeed = post("/api/set", R"({"61":0})");  // answers with the next host frame's number
    EXPECT_GT(Json::parse(airspeed.body)["frame"].get<uint64_t>(), Json::parse(throttle.body)["frame"].get<uint64_t>() + 3)
        << "the host frames went on";
    EXPECT_EQ(later["variables"], frozen["variables"]) << "nothing moves with the model off";
    EXPECT_EQ(later["model"], false);

    ASSERT_EQ(post("/api/flight", R"({"action":"model-on"})").status, 200);
    EXPECT_TRUE(eventually([&] { return rpm() > 2000; })) << "full throttle once it is back on: " << rpm();
}

// Measuring each gauge's cost makes an emulated module's calls cross one at
// a time, so the frames are measured only while someone reads the costs.
TEST_F(LiveServer, EachGaugesCostIsMeasuredOnlyWhileSomeoneReadsIt) {
    start();
    const auto measured_frames = [this] {
        uint64_t frames = 0;
        const Json profile = Json::parse(get("/api/profile").body);
        for (const Json& gauge : profile["gauges"]) frames += gauge["frames"].get<uint64_t>();
        return frames;
    };
    std::this_thread::sleep_for(300ms);  // nine frames that nobody's reading asked to measure
    const uint64_t unread = measured_frames();
    EXPECT_EQ(unread, 0u);
    std::this_thread::sleep_for(300ms);
    EXPECT_GT(measured_frames(), unread) << "read once, the frames after are measured";
}

// With the flight model, Play flies the aircraft's demo script in JSBSim and
// plays it through the gauges while the model waits; Stop gives the panel
// back to the model.
TEST_F(LiveServer, PlayWithTheFlightModelFliesItsDemoScript) {
    if (!host::find_model_program()) GTEST_SKIP() << "JSBSim is not installed (tools/setup installs it)";
    flight_ = host::FlightSource::Jsbsim;
    start();
    const auto eventually = [&](auto&& holds) {
        for (const Clock::time_point until = Clock::now() + 20s; Clock::now() < until;
             std::this_thread::sleep_for(50ms))
            if (holds()) return true;
        return false;
    };
    ASSERT_TRUE(eventually([&] { return state()["flight_model"]["status"] == "running"; })) << state()["flight_model"];
    ASSERT_EQ(post("/api/flight", R"({"action":"play"})").status, 200);
    ASSERT_TRUE(eventually([&] { return state()["flight"]["phase"] == "JSBSim flies the demo script"; }))
        << state()["flight"];
    const Json playing = state();
    EXPECT_EQ(playing["flight"]["playing"], true);
    EXPECT_NEAR(playing["flight"]["length"].get<double>(), 320, 1) << "the script's own length";
    EXPECT_TRUE(eventually([&] { return state()["flight_model"]["status"] == "paused"; })) << "the model waits";
    // The script's take-off: full power within its first seconds.
    EXPECT_TRUE(eventually([&] { return state()["variables"]["390"].get<double>() > 2500; }))
        << state()["variables"]["390"];
    EXPECT_GT(state()["flight"]["time"].get<double>(), playing["flight"]["time"].get<double>());

    ASSERT_EQ(post("/api/flight", R"({"action":"stop"})").status, 200);
    // The state is the last frame's: the stop shows with the next.
    EXPECT_TRUE(eventually([&] { return state()["flight"]["playing"] == false; }));
    EXPECT_TRUE(eventually([&] { return state()["flight_model"]["status"] == "running"; })) << "the model flies again";
}

// A module rebuilt while the page runs is loaded again, the flight going on
// with its variables; a rebuild that does not load leaves the running panel
// as it was and says why.
TEST_F(LiveServer, AChangedModuleIsLoadedAgainWithTheFlightGoingOn) {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("live_server_test_reload_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "gauges");
    fs::copy(aircraft_panel(), root / "panel", fs::copy_options::recursive);
    for (const char* module : {"Velan_Instr.so", "Winsel.so"}) fs::copy_file(fs::path(MODULE_DIR) / module, root / "gauges" / module);
    // As a linker writes it: a new file renamed over the old one.
    const auto rebuild = [&](const std::string& bytes) {
        std::ofstream(root / "gauges" / "Velan_Instr.so.new", std::ios::binary) << bytes;
        fs::rename(root / "gauges" / "Velan_Instr.so.new", root / "gauges" / "Velan_Instr.so");
    };
    const std::string module_bytes = [&] {
        std::ifstream file(fs::path(MODULE_DIR) / "Velan_Instr.so", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }();
    const auto eventually = [&](auto&& holds) {
        for (const Clock::time_point until = Clock::now() + 10s; Clock::now() < until; std::this_thread::sleep_for(20ms))
            if (holds()) return true;
        return false;
    };

    start(root / "panel", root / "gauges", {}, true);
    ASSERT_EQ(post("/api/set", R"({"airspeed":"185.2km/h","heading":45})").status, 200);
    ASSERT_EQ(post("/api/flight", R"({"action":"play"})").status, 200);
    const Json before = state();
    EXPECT_EQ(before["generation"], 1);

    rebuild(module_bytes);
    const Clock::time_point changed = Clock::now();
    ASSERT_TRUE(eventually([&] { return state()["generation"] == 2; })) << state().dump();
    std::printf("reloaded %.0f ms after the rebuild\n", std::chrono::duration<double, std::milli>(Clock::now() - changed).count());
    const Json after = state();
    EXPECT_EQ(after["reload"]["ok"], true) << after.dump();
    EXPECT_EQ(after["reload"]["files"], Json::array({"Velan_Instr.so"}));
    EXPECT_EQ(after["flight"]["playing"], true);
    EXPECT_GE(after["flight"]["time"].get<double>(), before["flight"]["time"].get<double>()) << "the flight goes on";
    const Json profile = Json::parse(get("/api/profile").body);
    EXPECT_EQ(profile["gauges"].size(), 54u) << "every gauge installed again";
    // Winsel did not change: its loaded image is the one the old panel had,
    // and its buttons still reach the host's services through its table
    // (which the old panel, going, had cleared).
    const Json layout = Json::parse(get("/api/layout").body);
    Json button;
    for (const Json& gauge : layout["windows"][0]["gauges"])
        if (gauge["module"] == "Winsel") button = gauge;
    ASSERT_FALSE(button.is_null());
    const auto box = button["box"];
    const std::string point = "\"x\":" + std::to_string(box[0].get<double>() + box[2].get<double>() / 2) +
                              ",\"y\":" + std::to_string(box[1].get<double>() + box[3].get<double>() / 2);
    const Answer click = post("/api/mouse", "{\"kind\":\"click\"," + point + "}");
    ASSERT_EQ(click.status, 200) << click.body;
    EXPECT_EQ(Json::parse(click.body)["handler"], true) << click.body;
    EXPECT_TRUE(state()["fault"].is_null()) << state()["fault"];

    // The demo flight sets the airspeed as it plays; stopped, what the page set stays.
    ASSERT_EQ(post("/api/flight", R"({"action":"stop"})").status, 200);
    ASSERT_EQ(post("/api/set", R"({"airspeed":"100kt"})").status, 200);
    rebuild("this is not a module");
    ASSERT_TRUE(eventually([&] { return state()["reload"]["ok"] == false; })) << state().dump();
    const Json broken = state();
    EXPECT_EQ(broken["generation"], 2) << "the running panel stays";
    EXPECT_NE(broken["reload"]["error"].get<std::string>().find("Velan_Instr"), std::string::npos) << broken.dump();
    EXPECT_EQ(broken["variables"]["61"], 100.0);
    EXPECT_EQ(Json::parse(get("/api/profile").body)["gauges"].size(), 54u) << "the old gauges still run";

    rebuild(module_bytes);  // mended: it loads again
    ASSERT_TRUE(eventually([&] { return state()["generation"] == 3; })) << state().dump();
    EXPECT_EQ(state()["variables"]["61"], 100.0);
    TearDown();
    fs::remove_all(root);
}

// Views watched while their panel is loaded again: each is laid out over the
// new panel, comes whole again and takes the pointer in it; a view whose
// window the new panel has not is let go, and says why.
TEST_F(LiveServer, ViewsOutliveALoadOfTheirPanel) {
    namespace fs = std::filesystem;
    namespace beast = boost::beast;
    const fs::path root = fs::temp_directory_path() / ("live_server_test_views_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "gauges");
    fs::copy(aircraft_panel(), root / "panel", fs::copy_options::recursive);
    for (const char* module : {"Velan_Instr.so", "Winsel.so"}) fs::copy_file(fs::path(MODULE_DIR) / module, root / "gauges" / module);
    start(root / "panel", root / "gauges", {}, true);

    const auto ask = [](LiveChannel& ws, const std::string& message) {
        ws.text(true);
        ws.write(boost::asio::buffer(message));
        Json answer;
        do answer = next_message(ws);
        while (answer["type"] == "state" || answer["type"] == "sound");
        return answer;
    };
    // The next whole picture of a channel, its frame and width (0, 0: none came).
    const auto next_whole = [](LiveChannel& ws) -> std::pair<uint64_t, uint64_t> {
        beast::flat_buffer buffer;
        for (int i = 0; i < 300; ++i) {
            buffer.clear();
            ws.read(buffer);
            if (ws.got_text()) continue;
            const std::string picture = beast::buffers_to_string(buffer.data());
            if (picture.size() >= 32 && little(picture, 12, 8) == 0) return {little(picture, 4, 8), little(picture, 20, 2)};
        }
        return {0, 0};
    };
    auto gps = open_live(own_origin());
    auto compass = open_live(own_origin());
    const Json gps_view = ask(*gps, R"({"type":"view","window":"GPS_PANEL","width":640,"height":640,"id":1})");
    ASSERT_EQ(gps_view["type"], "view") << gps_view.dump();
    ASSERT_EQ(ask(*compass, R"({"type":"view","window":"COMPASS_PANEL","width":320,"height":320,"id":1})")["type"], "view");
    ASSERT_GT(next_whole(*gps).first, 0u);

    // panel.cfg saved as an editor does, without its last window, the compass.
    std::string config;
    {
        std::ifstream file(root / "panel" / "panel.cfg", std::ios::binary);
        config.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    const std::size_t compass_window = config.find("[Window04]");
    ASSERT_NE(compass_window, std::string::npos);
    config.erase(compass_window);
    std::ofstream(root / "panel" / "panel.cfg.new", std::ios::binary) << config;
    fs::rename(root / "panel" / "panel.cfg.new", root / "panel" / "panel.cfg");
    Json reloaded;
    for (const Clock::time_point until = Clock::now() + 10s; Clock::now() < until; std::this_thread::sleep_for(20ms))
        if ((reloaded = state())["generation"] == 2) break;
    ASSERT_EQ(reloaded["generation"], 2) << reloaded.dump();
    ASSERT_EQ(reloaded["reload"]["ok"], true) << reloaded.dump();

    // The GPS view: whole again at its size, and the pointer finds its
    // gauges in the new panel.
    const auto [frame, width] = next_whole(*gps);
    EXPECT_GT(frame, 0u) << "no whole picture after the reload";
    EXPECT_EQ(width, gps_view["width"].get<uint64_t>());
    const Json gauge = gps_view["windows"][0]["gauges"][0];
    const double x = gauge["box"][0].get<double>() + gauge["box"][2].get<double>() / 2;
    const double y = gauge["box"][1].get<double>() + gauge["box"][3].get<double>() / 2;
    const Json hover = ask(*gps, Json{{"type", "hover"}, {"x", x}, {"y", y}, {"id", 2}}.dump());
    EXPECT_EQ(hover["gauge"], gauge["gauge"]) << hover.dump();

    // The compass view is gone with its window.
    const Json through = ask(*compass, R"({"type":"hover","x":10,"y":10,"id":2})");
    EXPECT_EQ(through["type"], "error") << through.dump();
    EXPECT_NE(through.value("error", std::string()).find("cannot show window=COMPASS_PANEL"), std::string::npos) << through.dump();
    const Json again = ask(*compass, R"({"type":"view","window":"COMPASS_PANEL","width":320,"height":320,"id":3})");
    EXPECT_EQ(again["type"], "error") << again.dump();
    EXPECT_NE(again.value("error", std::string()).find("no window"), std::string::npos) << again.dump();
    gps->close(beast::websocket::close_code::normal);
    compass->close(beast::websocket::close_code::normal);
    TearDown();
    fs::remove_all(root);
}

// Range requests are not served: 2,500 ranges of the frame get the one
// picture, once.
TEST_F(LiveServer, ManyRangesOfTheFrameGetOnePictureOnce) {
    start();
    const Answer plain = get("/api/frame");
    ASSERT_EQ(plain.status, 200);
    std::string ranges = "bytes=0-";
    for (int i = 0; i < 2500; ++i) ranges += ",0-";
    const Answer ranged = get("/api/frame", {{"Range", ranges}});
    ASSERT_EQ(ranged.status, 200);
    EXPECT_EQ(ranged.body.substr(1, 3), "PNG");
    EXPECT_LT(ranged.body.size(), 2 * plain.body.size()) << "one picture, not one per range";
    // A head past the limit is refused before any work.
    const Answer huge = get("/api/frame", {{"Range", "bytes=0-" + std::string(10000, ',')}});
    EXPECT_EQ(huge.status, 431);
}

// Sixteen clients that trickle a request head byte by byte do not hold up
// anyone else: the server waits on them without a thread each.
TEST_F(LiveServer, SlowClientsDoNotBlockOthers) {
    start();
    std::vector<int> slow;
    for (int i = 0; i < 16; ++i) {
        const int fd = connect_to(port());
        ASSERT_GE(fd, 0);
        send_all(fd, "GET / HTTP/1.1\r\nHost: " + host() + "\r\nX-Slow: ");
        slow.push_back(fd);
    }
    std::atomic<bool> trickling{true};
    std::thread trickle([&] {
        while (trickling) {
            for (int fd : slow) send_all(fd, "a");
            std::this_thread::sleep_for(100ms);
        }
    });
    std::this_thread::sleep_for(300ms);
    const Clock::time_point started = Clock::now();
    const Answer answer = get("/api/state");
    const auto waited = Clock::now() - started;
    trickling = false;
    trickle.join();
    for (int fd : slow) ::close(fd);
    EXPECT_EQ(answer.status, 200);
    EXPECT_LT(waited, 1500ms);
}

// More push clients than there are connections, none of which takes a
// picture while each keeps sending pongs: a new push client still gets in
// (the stalest makes room), a new visitor's GET / is answered at once (its
// slots are kept), and every client that takes nothing is closed after the
// stall limit.
TEST_F(LiveServer, PushClientsThatTakeNoPicturesLoseTheirSlots) {
    constexpr auto kStalled = 1500ms;
    options_.stalled_client_ms = int(kStalled.count());
    options_.live_send_buffer_bytes = 8192;  // a picture fills it: a client that does not read stalls at once
    start();
    std::vector<std::unique_ptr<LiveChannel>> clients;
    for (std::size_t i = 0; i < host::web::kMaxConnections + 8; ++i) {
        try {
            clients.push_back(open_live(own_origin(), 4096));
        } catch (const std::exception& error) {
            FAIL() << "push client " << i + 1 << " was refused: " << error.what();
        }
    }
    const Clock::time_point all_open = Clock::now();
    std::atomic<bool> sending{true};
    // The clients answer pings (and send pongs unasked); the airspeed moves,
    // so that there is always a new picture to take.
    std::thread pongs([&] {
        for (int step = 0; sending; ++step) {
            for (auto& client : clients) {
                boost::system::error_code ignored;
                client->pong({}, ignored);
            }
            post("/api/set", R"({"61":)" + std::to_string(60 + step % 100) + "}");
            std::this_thread::sleep_for(100ms);
        }
    });
    const Answer page = get("/");
    const auto answered = Clock::now() - all_open;
    EXPECT_EQ(page.status, 200);
    EXPECT_LT(answered, 3000ms);

    // Each client is closed (reset) once it has left a picture untaken for
    // the limit. Nothing is read: reading would take pictures.
    std::vector<pollfd> sockets;
    for (auto& client : clients)
        sockets.push_back({.fd = client->next_layer().native_handle(), .events = POLLRDHUP, .revents = 0});
    std::size_t open = sockets.size();
    while (open > 0 && Clock::now() - all_open < kStalled + 10s) {
        std::this_thread::sleep_for(100ms);
        ::poll(sockets.data(), sockets.size(), 0);
        open = std::size_t(std::count_if(sockets.begin(), sockets.end(), [](const pollfd& socket) {
            return (socket.revents & (POLLHUP | POLLERR | POLLRDHUP)) == 0;
        }));
    }
    const auto closed_after = Clock::now() - all_open;
    sending = false;
    pongs.join();
    EXPECT_EQ(open, 0u) << "push clients still open " << std::chrono::duration<double>(closed_after).count()
                        << " s after the last opened";
    EXPECT_GE(closed_after, kStalled) << "closed before the limit";
}

TEST_F(LiveServer, APortInUseIsAnError) {
    start();
    try {
        host::web::WebServer second(*live_, {.bind = "127.0.0.1", .port = port()});
        FAIL() << "a second server listened on port " << port();
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("in use"), std::string::npos) << error.what();
    }
    EXPECT_EQ(get("/api/state").status, 200) << "the first server still answers";
}

// The push channel: refused to pages of other origins (browsers let any page
// open a WebSocket anywhere); the page's own gets the state, frames and
// answers to its pointer.
TEST_F(LiveServer, PushChannelAnswersOnlyThePagesOwnOrigin) {
    start();
    namespace beast = boost::beast;
    EXPECT_THROW(open_live("http://attacker.example"), boost::system::system_error);
    EXPECT_THROW(open_live("http://attacker.example:" + std::to_string(port())), boost::system::system_error);

    auto ws = open_live(own_origin());
    beast::flat_buffer buffer;
    bool got_state = false, got_whole = false, got_answer = false, got_error = false;
    ws->write(boost::asio::buffer(std::string(R"({"type":"hover","x":10,"y":10,"id":7})")));
    ws->write(boost::asio::buffer(std::string(R"({"type":"mouse","kind":"down","x":1e300,"y":0,"id":8})")));
    ws->write(boost::asio::buffer(std::string(R"({"type":"mouse","kind":"sideways","x":0,"y":0,"id":9})")));
    bool first_picture = true;
    for (int i = 0; i < 40 && !(got_state && got_whole && got_answer && got_error); ++i) {
        buffer.clear();
        ws->read(buffer);
        const std::string text = beast::buffers_to_string(buffer.data());
        if (!ws->got_text()) {
            // The first picture is a whole one: base 0, the screen in one rectangle.
            if (first_picture)
                got_whole = text.size() > 32 && text.substr(0, 4) == "PNLF" && little(text, 12, 8) == 0 &&
                            little(text, 24, 2) == 1 && little(text, 4, 8) > 0;
            first_picture = false;
            continue;
        }
        const Json message = Json::parse(text);
        if (message["type"] == "state") got_state = message.contains("open_windows");
        if (message["type"] == "hover") got_answer = message["id"] == 7 && message.contains("cursor");
        if (message["type"] == "error") got_error = message["error"].get<std::string>().find("mouse kind") != std::string::npos;
    }
    EXPECT_TRUE(got_state);
    EXPECT_TRUE(got_whole);
    EXPECT_TRUE(got_answer);
    EXPECT_TRUE(got_error);
    ws->close(beast::websocket::close_code::normal);
}

// The pictures form one chain: each applies over the one before it (its base
// is the frame the client last got), or starts over from a whole picture.
// A client with a small receive window that stops reading while every frame
// changes falls behind: the server drops what it queued for it and sends a
// whole picture next, rather than queueing without end.
TEST_F(LiveServer, PushChannelSendsAnUnbrokenChainOfChanges) {
    start();
    namespace beast = boost::beast;
    auto ws = open_live(own_origin(), 4096);
    ASSERT_EQ(post("/api/flight", R"({"action":"play"})").status, 200);
    beast::flat_buffer buffer;
    uint64_t last = 0;
    int pictures = 0, wholes = 0, changes = 0;
    const auto read_pictures = [&](int count) {
        for (int i = 0; i < 400 && pictures < count; ++i) {
            buffer.clear();
            ws->read(buffer);
            if (ws->got_text()) continue;
            const std::string text = beast::buffers_to_string(buffer.data());
            ASSERT_EQ(text.substr(0, 4), "PNLF");
            const uint64_t frame = little(text, 4, 8), base = little(text, 12, 8);
            EXPECT_GT(frame, last) << "pictures come in order";
            if (base == 0) ++wholes;
            else {
                EXPECT_EQ(base, last) << "a change applies over the picture the client has";
                ++changes;
            }
            last = frame;
            ++pictures;
        }
    };
    read_pictures(20);
    // Not reading while the flight instruments swing from end to end.
    ASSERT_EQ(post("/api/flight", R"({"action":"stop"})").status, 200);
    for (int i = 0; i < 100; ++i) {
        const bool high = i % 2;
        post("/api/set", std::string(high ? R"({"61":200,"74":3000,"78":20,"80":60})" : R"({"61":20,"74":100,"78":-20,"80":-60})"));
        std::this_thread::sleep_for(30ms);
    }
    read_pictures(60);
    EXPECT_EQ(pictures, 60);
    EXPECT_GE(wholes, 2) << "the first picture is a whole one, and so is the first after falling behind";
    EXPECT_GE(changes, 30) << "the frames go as changes";
    ws->close(beast::websocket::close_code::normal);
}

// A page that says which pictures it drew is sent at most two ahead of it:
// while it draws nothing, the view waits (drawn again once a second); once it
// draws, the next picture holds every change since the last one sent, so
// the chain of changes stays unbroken. A page that never says is sent every
// frame, as before (the test above).
TEST_F(LiveServer, APageThatSaysWhatItDrewGetsFreshPicturesInsteadOfAQueue) {
    start();
    namespace beast = boost::beast;
    auto ws = open_live(own_origin());
    ws->text(true);
    ws->write(boost::asio::buffer(std::string(R"({"type":"view","width":512,"height":300,"id":1})")));
    ASSERT_EQ(post("/api/flight", R"({"action":"play"})").status, 200);  // every frame changes
    beast::flat_buffer buffer;
    uint64_t last = 0;
    int pictures = 0;
    // Reads for `seconds`; says each picture drawn when `drawing`.
    const auto read_for = [&](double seconds, bool drawing) {
        for (const Clock::time_point until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                 std::chrono::duration<double>(seconds));
             Clock::now() < until;) {
            buffer.clear();
            ws->read(buffer);
            if (ws->got_text()) continue;
            const std::string picture = beast::buffers_to_string(buffer.data());
            ASSERT_EQ(picture.substr(0, 4), "PNLF");
            const uint64_t frame = little(picture, 4, 8), base = little(picture, 12, 8);
            EXPECT_GT(frame, last) << "pictures come in order";
            if (base != 0) EXPECT_EQ(base, last) << "a change applies over the picture the page has";
            last = frame;
            ++pictures;
            if (drawing) {
                ws->text(true);
                ws->write(boost::asio::buffer("{\"type\":\"drawn\",\"frame\":" + std::to_string(frame) + "}"));
            }
        }
    };
    read_for(0.5, true);
    ASSERT_GT(pictures, 3) << "a page that draws gets pictures";
    // Drawing nothing for 2 s, at 30 frames a second: two pictures ahead,
    // and the view drawn again once a second.
    pictures = 0;
    read_for(2, false);
    EXPECT_LE(pictures, 2 + 3) << "a page that draws nothing is not sent a queue";
    // Drawing again: the pictures flow, each over the one before.
    ws->write(boost::asio::buffer("{\"type\":\"drawn\",\"frame\":" + std::to_string(last) + "}"));
    pictures = 0;
    read_for(1, true);
    EXPECT_GE(pictures, 10) << "drawn again, the page gets the frames";
    ws->close(beast::websocket::close_code::normal);
}

// Views, windows and sounds: what the page asks for besides the screen,
// and what it may not.
TEST_F(LiveServer, ServesViewsWindowsAndTheModulesSounds) {
    start();
    struct Refused {
        const char* what;
        std::string target;
        std::string body;  // POST when not empty
        int status;
        const char* reason;
    };
    const Refused refused[] = {
        {"a window the panel has not", "/api/window", R"({"ident":4242,"open":true})", 400, "no window"},
        {"a window setting without open", "/api/window", R"({"ident":225})", 400, "open"},
        {"a view of an unknown window", "/api/view.png?window=NOPE&width=100&height=100", "", 400, "no window"},
        {"a gauge not given as Module!Gauge", "/api/view.png?gauge=Altimeter", "", 400, "Module!Gauge"},
        {"a view picture too large", "/api/view.png?width=3000&height=100", "", 400, "2048"},
        {"a view too small", "/api/view.png?width=4&height=4", "", 400, "at least"},
        {"a broken escape", "/api/view.png?window=%ZZ", "", 400, "escape"},
        {"a control character", "/api/view.png?window=%0A", "", 400, "control"},
        {"a sound that never played", "/api/sound/wave-0123", "", 404, "no sound"},
        {"a sound path outside the sounds", "/api/sound/..%2Fpanel.js", "", 404, "no such sound"},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.what);
        const Answer answer = c.body.empty() ? get(c.target) : post(c.target, c.body);
        EXPECT_EQ(answer.status, c.status) << answer.body;
        EXPECT_NE(answer.body.find(c.reason), std::string::npos) << answer.body;
    }

    // Windows open and close by ident (225: GPS_PANEL). The state may be the
    // one the last frame published: it is read once it is of the frame the
    // request's answer names.
    const auto gps_open_after = [&](const std::string& body) {
        const Answer set = post("/api/window", body);
        EXPECT_EQ(set.status, 200) << set.body;
        const uint64_t frame = Json::parse(set.body)["frame"].get<uint64_t>();
        Json now = state();
        for (const Clock::time_point until = Clock::now() + 5s;
             now["host_frame"].get<uint64_t>() < frame && Clock::now() < until; now = state())
            std::this_thread::sleep_for(5ms);
        EXPECT_GE(now["host_frame"].get<uint64_t>(), frame) << "no frame ran after the request";
        const Json open = now["open_windows"];
        return std::find(open.begin(), open.end(), "GPS") != open.end();
    };
    EXPECT_TRUE(gps_open_after(R"({"ident":225,"open":true})"));
    EXPECT_FALSE(gps_open_after(R"({"ident":225,"open":false})"));

    // A view drawn once: the altimeter fitted into 300 x 300, keeping its shape.
    const Answer picture = get("/api/view.png?gauge=Velan_Instr!Altimeter&width=300&height=300");
    ASSERT_EQ(picture.status, 200) << picture.body;
    ASSERT_GT(picture.body.size(), 24u);
    const auto big_endian = [&](std::size_t at) {
        return uint32_t(uint8_t(picture.body[at])) << 24 | uint32_t(uint8_t(picture.body[at + 1])) << 16 |
               uint32_t(uint8_t(picture.body[at + 2])) << 8 | uint8_t(picture.body[at + 3]);
    };
    EXPECT_EQ(big_endian(20), 300u) << "the altimeter (150 x 155) fills the height";
    EXPECT_EQ(big_endian(16), 290u);

    // Over the live channel: a view asked for comes whole first, at its size;
    // one past the pixel budget is refused with the reason.
    namespace beast = boost::beast;
    auto ws = open_live(own_origin());
    ws->text(true);
    ws->write(boost::asio::buffer(std::string(R"({"type":"view","width":9000,"height":9000,"id":7})")));
    Json answer;
    do answer = next_message(*ws);
    while (answer["type"] == "state");
    EXPECT_EQ(answer["type"], "error");
    EXPECT_NE(answer["error"].get<std::string>().find("pixels"), std::string::npos) << answer.dump();
    ws->write(boost::asio::buffer(std::string(R"({"type":"view","window":"GPS_PANEL","width":640,"height":640,"id":8})")));
    do answer = next_message(*ws);
    while (answer["type"] == "state");
    ASSERT_EQ(answer["type"], "view") << answer.dump();
    EXPECT_EQ(answer["width"], 640);
    EXPECT_EQ(answer["unit_width"], 320);
    beast::flat_buffer buffer;
    std::string first;
    for (int i = 0; i < 50 && first.empty(); ++i) {
        buffer.clear();
        ws->read(buffer);
        if (!ws->got_text()) first = beast::buffers_to_string(buffer.data());
    }
    ASSERT_GE(first.size(), 32u);
    EXPECT_EQ(little(first, 12, 8), 0u) << "whole, over nothing";
    EXPECT_EQ(little(first, 20, 2), answer["width"].get<uint64_t>());
    EXPECT_EQ(little(first, 22, 2), answer["height"].get<uint64_t>());

    // A switch clicked plays the module's click: the channel names the wave,
    // which is served as a RIFF WAVE file.
    const Json layout = Json::parse(get("/api/layout").body);
    Json beacon;
    for (const Json& gauge : layout["windows"][0]["gauges"])
        if (gauge["gauge"] == "Beacon_Lights") beacon = gauge["box"];
    ASSERT_TRUE(beacon.is_array());
    const double x = beacon[0].get<double>() + beacon[2].get<double>() / 2, y = beacon[1].get<double>() + beacon[3].get<double>() / 2;
    ASSERT_EQ(post("/api/mouse", Json{{"type", "click"}, {"x", x}, {"y", y}}.dump()).status, 200);
    std::string wave;
    for (int i = 0; i < 200 && wave.empty(); ++i) {
        const Json message = next_message(*ws);
        if (message["type"] == "sound") wave = message["sounds"][0].get<std::string>();
    }
    ASSERT_FALSE(wave.empty()) << "no sound event";
    const Answer file = get("/api/sound/" + wave);
    ASSERT_EQ(file.status, 200) << file.body;
    EXPECT_EQ(file.body.substr(0, 4), "RIFF");
    EXPECT_EQ(file.body.substr(8, 8), "WAVEfmt ");
    EXPECT_NE(file.head.find("audio/wav"), std::string::npos);
    ws->close(beast::websocket::close_code::normal);
}

// A module that throws in a frame or in a click does not end the server: the
// fault is counted in the state, the last good picture stays, the click gets
// a 500 with the reason, and frames run again once the cause is gone.
TEST_F(LiveServer, AModuleThatThrowsLeavesTheServerRunning) {
    const std::filesystem::path panel = throwing_panel();
    start(panel, TEST_MODULE_DIR);
    std::filesystem::remove_all(panel);
    ASSERT_EQ(get("/api/frame").status, 200);
    EXPECT_TRUE(state()["fault"].is_null());

    auto ws = open_live(own_origin());
    ASSERT_EQ(post("/api/set", R"({"9999":1})").status, 200);
    // The page hears of the fault over the live channel, frames failing or not.
    Json pushed;
    for (int i = 0; i < 100 && (pushed["type"] != "state" || pushed["fault"].is_null()); ++i) pushed = next_message(*ws);
    ASSERT_EQ(pushed["type"], "state");
    EXPECT_NE(pushed["fault"]["message"].get<std::string>().find("on purpose"), std::string::npos) << pushed.dump();
    ws->close(boost::beast::websocket::close_code::normal);

    Json during;
    for (int i = 0; i < 50; ++i) {
        during = state();
        if (!during["fault"].is_null() && during["fault"]["count"].get<int>() >= 3) break;
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_FALSE(during["fault"].is_null()) << during.dump();
    EXPECT_GE(during["fault"]["count"].get<int>(), 3) << "every failing frame is counted";
    EXPECT_NE(during["fault"]["message"].get<std::string>().find("on purpose"), std::string::npos);
    EXPECT_FALSE(during["fault"]["first_at"].get<std::string>().empty());
    const Answer stale = get("/api/frame");
    EXPECT_EQ(stale.status, 200) << "the last good picture stays";

    const Answer click = post("/api/mouse", R"({"type":"down","x":5,"y":5})");
    EXPECT_EQ(click.status, 500);
    EXPECT_NE(click.body.find("on purpose"), std::string::npos) << click.body;
    post("/api/mouse", R"({"type":"up","x":5,"y":5})");

    ASSERT_EQ(post("/api/set", R"({"9999":0})").status, 200);
    const uint64_t before = state()["frame"];
    const Answer fresh = get("/api/frame?after=" + std::to_string(before));
    ASSERT_EQ(fresh.status, 200);
    EXPECT_NE(fresh.head.find("X-Frame"), std::string::npos);
    EXPECT_GT(state()["frame"].get<uint64_t>(), before) << "frames are drawn again";
}

// SIGTERM ends the server at once, also while a client is half-way through a request.
TEST_F(LiveServer, SigtermStopsTheServerMidRequest) {
    start();
    server_->stop_on_signals();
    const int fd = connect_to(port());
    send_all(fd, "POST /api/set HTTP/1.1\r\nHost: " + host() + "\r\nContent-Length: 100\r\n\r\n{");
    std::this_thread::sleep_for(100ms);
    const Clock::time_point started = Clock::now();
    std::raise(SIGTERM);
    thread_.join();
    EXPECT_LT(Clock::now() - started, 1s);
    ::close(fd);
}

}  // namespace
