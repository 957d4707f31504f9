#include "host/cli/panel_render_command.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "host/cli/panel_command.h"
#include "host/cli/render_command.h"
#include "host/model/demo_flight.h"

#if defined(PANELHOST_RENDERING)
#include "host/render/loaded_folder.h"
#include "host/render/png_file.h"
#endif

namespace host::cli {
namespace {

#if defined(PANELHOST_RENDERING)

using Clock = std::chrono::steady_clock;

double milliseconds_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

uint32_t window_ident(const std::string& text) {
    if (const auto ident = panel_window_ident(text)) return *ident;
    try {
        return parse_u32(text, "window ident");
    } catch (const std::invalid_argument&) {
        throw std::invalid_argument("--window " + text + " is neither all, a window ident name nor a number");
    }
}

Json open_windows(const PanelLayout& layout, const HostState& state) {
    Json out = Json::array();
    for (const ScreenWindow& window : layout.windows())
        if (PanelLayout::is_open(window, state)) out.push_back(window.placed->window->title);
    return out;
}

std::string frame_name(int index) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%05d.png", index);
    return name;
}

bool ffmpeg_available() { return std::system("command -v ffmpeg >/dev/null 2>&1") == 0; }

// Quotes a path for the shell.
std::string quoted(const std::filesystem::path& path) {
    std::string out = "'";
    for (char c : path.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Modules come from beside panelhost unless --gauges names a folder.
std::filesystem::path gauges_dir_or_default(const std::filesystem::path& gauges_dir) {
    return gauges_dir.empty() ? module_directory() : gauges_dir;
}

#endif

}  // namespace

Json render_panel_command(const PanelRenderRequest& request) {
    if (request.out.empty()) throw std::invalid_argument("render-panel needs --out FILE");
#if !defined(PANELHOST_RENDERING)
    rendering_not_built();
#else
    check_frame_count(request.run.frames, "frame count");
    host::LoadedFolder folder(request.panel_dir, gauges_dir_or_default(request.gauges_dir));
    HostState& state = folder.session.state();
    apply_assignments(state, request.run.assignments);
    for (uint32_t key : request.run.failures) state.set_failure(key, true);

    const ScreenWindow* alone = nullptr;
    if (request.window == "all") {
        for (const ScreenWindow& window : folder.layout->windows())
            if (const auto ident = window.placed->window->ident) state.open_window(*ident);
    } else if (!request.window.empty()) {
        alone = folder.layout->find_window(window_ident(request.window));
        if (!alone) throw std::invalid_argument("the panel has no window with ident " + request.window);
    }
    const int frames = std::max(request.run.frames, 1);
    for (int i = 0; i < frames; ++i) folder.session.frame();

    const Clock::time_point start = Clock::now();
    RenderReport report;
    const Image picture = alone ? folder.renderer->render_window(*alone, &report)
                                : folder.renderer->render_screen(state, &report);
    const double render_ms = milliseconds_since(start);
    write_png(request.out, picture);
    Json windows = Json::array();
    if (alone) windows.push_back(alone->placed->window->title);
    else windows = open_windows(*folder.layout, state);
    return Json{{"command", "render-panel"}, {"ok", true},
                {"file", request.out},       {"width", picture.width},
                {"height", picture.height},  {"frames", frames},
                {"windows", windows},        {"elements_drawn", report.drawn},
                {"elements_hidden", report.hidden}, {"render_ms", render_ms},
                {"problems", report.problems}, {"messages", Json(folder.messages())}};
#endif
}

Json play_flight_command(const FlightRequest& request) {
    if (!(request.fps > 0 && request.fps <= 60)) throw std::invalid_argument("--fps must lie in (0, 60]");
    const double seconds = request.seconds.value_or(demo_flight_seconds());
    if (!(seconds > 0 && seconds <= 3600)) throw std::invalid_argument("--seconds must lie in (0, 3600]");
#if !defined(PANELHOST_RENDERING)
    rendering_not_built();
#else
    host::LoadedFolder folder(request.panel_dir, gauges_dir_or_default(request.gauges_dir));
    std::filesystem::create_directories(request.out_dir);
    DemoFlight flight;
    HostState& state = folder.session.state();
    const int frame_count = std::max(1, int(std::lround(seconds * request.fps)));
    const double step = 1.0 / request.fps;
    double render_total = 0, render_slowest = 0;
    Json phases = Json::array();
    std::string last_phase;
    const Clock::time_point start = Clock::now();
    for (int index = 0; index < frame_count; ++index) {
        if (index > 0) flight.advance(step);
        flight.apply(state);
        folder.session.frame();
        if (flight.sample().phase != last_phase) {
            last_phase = flight.sample().phase;
            phases.push_back({{"phase", last_phase}, {"frame", index}, {"time", flight.sample().time}});
        }
        const Clock::time_point render_start = Clock::now();
        const Image picture = folder.renderer->render_screen(state);
        const double render_ms = milliseconds_since(render_start);
        render_total += render_ms;
        render_slowest = std::max(render_slowest, render_ms);
        write_png(request.out_dir / frame_name(index), picture);
    }
    const double total_ms = milliseconds_since(start);

    Json out = {{"command", "play-flight"}, {"ok", true},
                {"folder", request.out_dir.string()}, {"frames", frame_count},
                {"fps", request.fps}, {"seconds", seconds},
                {"render_ms", {{"mean", render_total / frame_count}, {"slowest", render_slowest}}},
                {"frames_per_second_written", frame_count / (total_ms / 1000)},
                {"phases", phases}, {"video", nullptr}, {"messages", Json(folder.messages())}};
    if (ffmpeg_available()) {
        const std::filesystem::path video = request.out_dir / "flight.mp4";
        char rate[32];
        std::snprintf(rate, sizeof rate, "%g", request.fps);
        const std::string command = "ffmpeg -y -loglevel error -framerate " + std::string(rate) + " -i " +
                                    quoted(request.out_dir / "frame_%05d.png") +
                                    " -pix_fmt yuv420p -vf pad=ceil(iw/2)*2:ceil(ih/2)*2 " + quoted(video);
        if (std::system(command.c_str()) == 0) out["video"] = video.string();
        else out["messages"].push_back("ffmpeg could not make " + video.string());
    }
    return out;
#endif
}

}  // namespace host::cli
