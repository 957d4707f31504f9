#include "host/cli/serve_command.h"

#include <iostream>

#include "host/cli/json_report.h"

#if defined(PANELHOST_SERVE)
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "host/cli/panel_render_command.h"
#include "host/model/demo_flight.h"
#include "host/model/tooltips.h"
#include "host/render/png_file.h"
#endif

namespace host::cli {

#if !defined(PANELHOST_SERVE)

int serve_command(const ServeRequest&) {
    std::cout << dump_json(Json{{"command", "serve"},
                                {"ok", false},
                                {"error", "the live panel is not in this build of panelhost (it needs the renderer "
                                          "and cpp-httplib, which are built for Linux only)"}})
              << std::endl;
    return 1;
}

#else

namespace {

using Clock = std::chrono::steady_clock;

// Frames go over the loopback: the quickest compression (run lengths) costs
// a few milliseconds and makes the picture three times smaller than stored
// pixels, which the browser then fetches and decodes sooner.
constexpr int kPngCompression = 1;

std::atomic<bool> stop_requested{false};
extern "C" void on_stop_signal(int) { stop_requested = true; }

double milliseconds_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// A variable the side panel sets, shown in plain units: host = shown * factor + offset.
struct Control {
    uint32_t token;
    const char* label;
    const char* unit;
    double min, max, step;
    double factor = 1, offset = 0;
};

const Control kControls[] = {
    {token::kAirspeed, "Airspeed", "kt", 0, 220, 1},
    {token::kAltitude, "Altitude", "ft", 0, 12000, 10},
    {token::kPitch, "Pitch", "deg", -90, 90, 1},
    {token::kBank, "Bank", "deg", -180, 180, 1},
    {token::kGyroHeading, "Heading", "deg", 0, 359, 1},
    {token::kVerticalSpeed, "Vertical speed", "ft/min", -3000, 3000, 50, 256 / 3.28084 / 60},
    {token::kTurnRate, "Turn rate", "deg/s", -6, 6, 0.1, 256},
    {token::kLoadFactor, "Load factor", "G", -5, 10, 0.1, 624},
    {token::kRpm, "Engine speed", "rpm", 0, 3000, 10},
    {token::kManifold, "Manifold pressure", "inHg", 0, 32, 0.5, 70.7262},
    {token::kFuelFlow, "Fuel flow", "lb/h", 0, 120, 1},
    {token::kCylinderHead, "Cylinder head temp.", "°F", 0, 550, 5, 1, 459.67},
    {token::kOilTemperature, "Oil temperature", "°C", 0, 140, 1, 1.8, 491.67},
    {token::kOilPressure, "Oil pressure", "psi", 0, 120, 1, 144},
    {token::kBatteryAmps, "Battery current", "A", -60, 60, 1},
    {token::kFuelForward, "Fuel forward tank", "%", 0, 100, 1, token::kTankFull / 100.0},
    {token::kFuelAft, "Fuel aft tank", "%", 0, 100, 1, token::kTankFull / 100.0},
    {token::kStallWarning, "Stall warning", "on", 0, 1, 1},
    {token::kOilPressureLow, "Low oil pressure", "on", 0, 1, 1},
};

// The failure keys the gauges react to, named by what they take out.
struct FailureKey {
    uint32_t key;
    const char* label;
};
const FailureKey kFailureKeys[] = {
    {2, "electrical (engine gauges, G meter, lamps, attitude)"},
    {3, "pitot-static (airspeed, vertical speed, altimeter)"},
    {4, "attitude indicator"},
    {6, "airspeed indicator"},
    {7, "altimeter"},
    {8, "vacuum (attitude)"},
    {11, "heading indicator"},
    {12, "compass"},
    {18, "turn coordinator"},
    {19, "vertical speed indicator"},
    {20, "panel power (lamps, gyros, needles)"},
};

const char* cursor_name(int32_t cursor) {
    switch (cursor) {
    case 1: return "e-resize";  // turn right / step up
    case 2: return "w-resize";  // turn left / step down
    case 5: return "pointer";   // hand
    default: return "default";
    }
}

class LivePanel {
public:
    LivePanel(const ServeRequest& request) : folder_(request.panel_dir, request.gauges_dir), fps_(request.fps) {
        // Start with the aircraft parked and the engine cold, the way the
        // demo flight begins.
        flight_.apply(folder_.session.state());
    }

    void run_frames() {
        const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps_));
        Clock::time_point next = Clock::now();
        while (!stopping_) {
            const Clock::time_point start = Clock::now();
            Image picture;
            uint64_t number;
            {
                std::lock_guard lock(session_mutex_);
                if (playing_) {
                    flight_.advance(1.0 / fps_);
                    flight_.apply(folder_.session.state());
                    if (flight_.finished()) playing_ = false;
                }
                folder_.session.frame();
                picture = folder_.renderer->render_screen(folder_.session.state());
                number = ++frame_number_;
            }
            const Clock::time_point rendered = Clock::now();
            std::string png = encode_png(picture, kPngCompression);
            const Clock::time_point encoded = Clock::now();
            {
                std::lock_guard lock(frame_mutex_);
                png_ = std::move(png);
                published_ = number;
                render_ms_ = milliseconds_between(start, rendered);
                encode_ms_ = milliseconds_between(rendered, encoded);
                frame_times_.push_back(encoded);
                while (frame_times_.size() > 1 && milliseconds_between(frame_times_.front(), encoded) > 2000)
                    frame_times_.pop_front();
            }
            frame_ready_.notify_all();
            next += period;
            const Clock::time_point now = Clock::now();
            if (next < now) next = now;  // behind: run the next frame at once, do not catch up
            std::this_thread::sleep_until(next);
        }
    }

    void stop() {
        stopping_ = true;
        frame_ready_.notify_all();
    }

    // The first picture after frame `after`, waiting up to `wait`.
    std::pair<uint64_t, std::string> frame_after(uint64_t after, std::chrono::milliseconds wait) {
        std::unique_lock lock(frame_mutex_);
        frame_ready_.wait_for(lock, wait, [&] { return stopping_ || (published_ > after && !png_.empty()); });
        return {published_, png_};
    }

    Json layout() {
        std::lock_guard lock(session_mutex_);
        const PanelRenderer& renderer = *folder_.renderer;
        Json windows = Json::array();
        for (const ScreenWindow& window : renderer.windows()) {
            const PanelWindow& config = *window.placed->window;
            Json gauges = Json::array();
            for (const PlacedGauge& gauge : window.placed->gauges) {
                const ScreenBox box = renderer.box_of(window, gauge);
                gauges.push_back({{"module", gauge.line->module},
                                  {"gauge", gauge.line->gauge},
                                  {"box", {box.x, box.y, box.width, box.height}}});
            }
            windows.push_back({{"title", config.title},
                               {"ident", config.ident ? Json(*config.ident) : Json(nullptr)},
                               {"ident_name", config.ident ? Json(panel_window_name(*config.ident)) : Json(nullptr)},
                               {"box", {window.x, window.y, window.width, window.height}},
                               {"gauges", gauges}});
        }
        Json controls = Json::array();
        for (const Control& control : kControls)
            controls.push_back({{"token", control.token}, {"label", control.label}, {"unit", control.unit},
                                {"min", control.min}, {"max", control.max}, {"step", control.step},
                                {"factor", control.factor}, {"offset", control.offset}});
        Json failures = Json::array();
        for (const FailureKey& failure : kFailureKeys) failures.push_back({{"key", failure.key}, {"label", failure.label}});
        Json phases = Json::array();
        for (const FlightPhase& phase : demo_flight_phases())
            phases.push_back({{"name", phase.name}, {"seconds", phase.seconds}});
        return {{"width", renderer.screen_width()}, {"height", renderer.screen_height()}, {"fps", fps_},
                {"windows", windows}, {"controls", controls}, {"failures", failures}, {"phases", phases},
                {"messages", folder_.messages()}};
    }

    Json state() {
        Json out;
        {
            std::lock_guard lock(session_mutex_);
            const HostState& state = folder_.session.state();
            Json open = Json::array();
            for (const ScreenWindow& window : folder_.renderer->windows())
                if (PanelRenderer::is_open(window, state)) open.push_back(window.placed->window->title);
            Json variables = Json::object();
            for (const Control& control : kControls)
                variables[std::to_string(control.token)] = state.variable(control.token);
            out = {{"open_windows", open},
                   {"variables", variables},
                   {"failures", state.failures()},
                   {"flight", {{"playing", playing_},
                               {"time", flight_.sample().time},
                               {"phase", flight_.sample().phase},
                               {"length", demo_flight_seconds()}}}};
        }
        std::lock_guard lock(frame_mutex_);
        double fps = 0;
        if (frame_times_.size() > 1)
            fps = (frame_times_.size() - 1) / (milliseconds_between(frame_times_.front(), frame_times_.back()) / 1000);
        out["frame"] = published_;
        out["frames_per_second"] = fps;
        out["render_ms"] = render_ms_;
        out["encode_ms"] = encode_ms_;
        out["png_bytes"] = png_.size();
        return out;
    }

    // A press, drag or release at a screen point. Returns the frame that
    // first shows what it did.
    Json mouse(const std::string& type, double x, double y) {
        std::lock_guard lock(session_mutex_);
        PanelSession& session = folder_.session;
        Json out = {{"type", type}, {"frame", frame_number_ + 1}};
        MouseAction action;
        if (type == "down") {
            if (session.mouse_held()) session.release();
            pressed_window_ = nullptr, pressed_gauge_ = nullptr;
            const auto hit = folder_.renderer->hit(session.state(), x, y);
            if (!hit) return out;
            pressed_window_ = hit->window, pressed_gauge_ = hit->gauge;
            out["gauge"] = hit->gauge->line->gauge;
            out["point"] = {hit->gauge_x, hit->gauge_y};
            action = session.press(*hit->gauge->instance, hit->gauge_x, hit->gauge_y);
        } else if (type == "move") {
            if (!pressed_gauge_ || !session.mouse_held()) return out;
            const auto [gauge_x, gauge_y] = folder_.renderer->gauge_point(*pressed_window_, *pressed_gauge_, x, y);
            out["gauge"] = pressed_gauge_->line->gauge;
            out["point"] = {gauge_x, gauge_y};
            action = session.move(gauge_x, gauge_y);
        } else if (type == "up") {
            if (session.mouse_held()) session.release();
            pressed_window_ = nullptr, pressed_gauge_ = nullptr;
            return out;
        } else {
            throw std::invalid_argument("mouse type must be down, move or up");
        }
        out["acted"] = action.child != nullptr;
        out["handler"] = action.handler_called;
        out["event"] = action.event_fired;
        return out;
    }

    Json hover(double x, double y) {
        std::lock_guard lock(session_mutex_);
        const auto hit = folder_.renderer->hit(folder_.session.state(), x, y);
        if (!hit) return {{"cursor", "default"}, {"tooltip", nullptr}, {"gauge", nullptr}};
        const MouseMap& map = hit->gauge->instance->mouse;
        const MouseBox* child = child_at(map, hit->gauge_x, hit->gauge_y);
        const uint32_t tooltip = tooltip_at(map, hit->gauge_x, hit->gauge_y);
        const char* text = tooltip ? tooltip_text(tooltip) : nullptr;
        return {{"cursor", cursor_name(child ? child->rect->cursor : -1)},
                {"tooltip", text ? Json(text) : Json(nullptr)},
                {"tooltip_id", tooltip},
                {"gauge", hit->gauge->line->gauge}};
    }

    Json set_variables(const Json& values) {
        std::lock_guard lock(session_mutex_);
        for (const auto& [key, value] : values.items()) {
            if (!value.is_number()) throw std::invalid_argument("variable " + key + " needs a number");
            folder_.session.state().set_variable(parse_u32(key, "variable token"), value.get<double>());
        }
        return {{"frame", frame_number_ + 1}};
    }

    Json set_failure(uint32_t key, bool active) {
        std::lock_guard lock(session_mutex_);
        folder_.session.state().set_failure(key, active);
        return {{"frame", frame_number_ + 1}};
    }

    Json flight(const std::string& action) {
        std::lock_guard lock(session_mutex_);
        if (action == "play") {
            if (flight_.finished()) flight_.restart();
            playing_ = true;
        } else if (action == "stop") {
            playing_ = false;
        } else if (action == "restart") {
            flight_.restart();
            flight_.apply(folder_.session.state());
        } else {
            throw std::invalid_argument("flight action must be play, stop or restart");
        }
        return {{"playing", playing_}, {"time", flight_.sample().time}};
    }

private:
    LoadedFolder folder_;
    const double fps_;

    std::mutex session_mutex_;  // the session, renderer, flight and pointer
    DemoFlight flight_;
    bool playing_ = false;
    uint64_t frame_number_ = 0;
    const ScreenWindow* pressed_window_ = nullptr;
    const PlacedGauge* pressed_gauge_ = nullptr;

    std::mutex frame_mutex_;  // the published picture and its figures
    std::condition_variable frame_ready_;
    std::string png_;
    uint64_t published_ = 0;
    double render_ms_ = 0, encode_ms_ = 0;
    std::deque<Clock::time_point> frame_times_;
    std::atomic<bool> stopping_{false};
};

const char* content_type(const std::string& name) {
    if (name.ends_with(".html")) return "text/html; charset=utf-8";
    if (name.ends_with(".js")) return "text/javascript; charset=utf-8";
    if (name.ends_with(".css")) return "text/css; charset=utf-8";
    return "application/octet-stream";
}

// Runs `answer` and sends its JSON; a fault becomes a 400 with the message.
template <typename Answer>
void reply_json(httplib::Response& response, Answer answer) {
    try {
        response.set_content(dump_json(answer()), "application/json");
    } catch (const std::exception& error) {
        response.status = 400;
        response.set_content(dump_json(Json{{"ok", false}, {"error", error.what()}}), "application/json");
    }
}

double number_parameter(const httplib::Request& request, const char* name) {
    if (!request.has_param(name)) throw std::invalid_argument(std::string("missing parameter ") + name);
    const std::string text = request.get_param_value(name);
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(value))
        throw std::invalid_argument(std::string(name) + " is not a number");
    return value;
}

}  // namespace

int serve_command(const ServeRequest& request) {
    std::unique_ptr<LivePanel> live;
    try {
        live = std::make_unique<LivePanel>(request);
    } catch (const std::exception& error) {
        std::cout << dump_json(Json{{"command", "serve"}, {"ok", false}, {"error", error.what()}}) << std::endl;
        return 1;
    }

    httplib::Server server;
    for (const UiFile& file : ui_files()) {
        const std::string name = file.name;
        const std::string path = name == "index.html" ? "/" : "/" + name;
        server.Get(path, [content = file.content, type = content_type(name)](const httplib::Request&,
                                                                                httplib::Response& response) {
            response.set_header("Cache-Control", "no-store");
            response.set_content(content, type);
        });
    }
    server.Get("/api/layout", [&](const httplib::Request&, httplib::Response& response) {
        reply_json(response, [&] { return live->layout(); });
    });
    server.Get("/api/state", [&](const httplib::Request&, httplib::Response& response) {
        reply_json(response, [&] { return live->state(); });
    });
    server.Get("/api/frame", [&](const httplib::Request& http, httplib::Response& response) {
        uint64_t after = 0;
        if (http.has_param("after")) after = std::strtoull(http.get_param_value("after").c_str(), nullptr, 10);
        auto [number, png] = live->frame_after(after, std::chrono::milliseconds(2000));
        response.set_header("Cache-Control", "no-store");
        response.set_header("X-Frame", std::to_string(number));
        response.set_content(std::move(png), "image/png");
    });
    server.Get("/api/hover", [&](const httplib::Request& http, httplib::Response& response) {
        reply_json(response, [&] { return live->hover(number_parameter(http, "x"), number_parameter(http, "y")); });
    });
    server.Post("/api/mouse", [&](const httplib::Request& http, httplib::Response& response) {
        reply_json(response, [&] {
            const Json body = Json::parse(http.body);
            return live->mouse(body.at("type").get<std::string>(), body.at("x").get<double>(),
                               body.at("y").get<double>());
        });
    });
    server.Post("/api/set", [&](const httplib::Request& http, httplib::Response& response) {
        reply_json(response, [&] { return live->set_variables(Json::parse(http.body)); });
    });
    server.Post("/api/failure", [&](const httplib::Request& http, httplib::Response& response) {
        reply_json(response, [&] {
            const Json body = Json::parse(http.body);
            return live->set_failure(body.at("key").get<uint32_t>(), body.at("active").get<bool>());
        });
    });
    server.Post("/api/flight", [&](const httplib::Request& http, httplib::Response& response) {
        reply_json(response, [&] { return live->flight(Json::parse(http.body).at("action").get<std::string>()); });
    });

    int port = request.port;
    if (port == 0) {
        port = server.bind_to_any_port(request.bind);
        if (port < 0) port = 0;
    } else if (!server.bind_to_port(request.bind, port)) {
        port = 0;
    }
    if (port == 0) {
        std::cout << dump_json(Json{{"command", "serve"}, {"ok", false},
                                    {"error", "cannot listen on " + request.bind + ":" + std::to_string(request.port)}})
                  << std::endl;
        return 1;
    }

    std::signal(SIGINT, on_stop_signal);
    std::signal(SIGTERM, on_stop_signal);
    std::thread frames([&] { live->run_frames(); });
    std::thread watcher([&] {
        while (!stop_requested) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        live->stop();
        server.stop();
    });
    const std::string host = request.bind.find(':') != std::string::npos ? "[" + request.bind + "]" : request.bind;
    std::cout << dump_json(Json{{"command", "serve"}, {"ok", true},
                                {"url", "http://" + host + ":" + std::to_string(port) + "/"}, {"port", port},
                                {"fps", request.fps}})
              << std::endl;
    server.listen_after_bind();
    stop_requested = true;
    watcher.join();
    live->stop();
    frames.join();
    return 0;
}

#endif

}  // namespace host::cli
