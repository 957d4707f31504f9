/*
 * Measures what each gauge of a panel folder costs over a stretch of the demo flight: the time of
 * its refresh, the time of its drawing, and its callbacks and faults. The native modules are
 * always profiled, and in emulation builds a folder of 32-bit modules is profiled as well.
 * profile_command checks the frame count, chooses the runs and calls fly once per run; fly loads
 * the folder, flies the frames, times each open window's gauges drawn alone, and returns figures
 * keyed by window title and panel line. profile_command then merges the runs into one entry per
 * key, with a sub-object named after each run, and adds per-run totals, missing gauges and load
 * messages. Without the renderer it checks the frame count and then throws.
 */
#include "host/cli/profile_command.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <stdexcept>

#include "host/cli/render_command.h"
#include "host/model/demo_flight.h"

#if defined(PANELHOST_RENDERING)
#include "host/render/loaded_folder.h"
#endif

namespace host::cli {
namespace {

#if defined(PANELHOST_RENDERING)

using Clock = std::chrono::steady_clock;
// Each frame after the first moves the demo flight on by 1/18 s, and the result reports this rate
// as "fps".
constexpr double kProfileFps = 18;  // the host's frame rate

// Turns nanoseconds into microseconds rounded to two decimals: 123456 ns / 10 = 12345.6, which
// rounds to 12346, and / 100 gives 123.46 us.
double microseconds(double nanoseconds) { return std::round(nanoseconds / 10.0) / 100.0; }

// The build's 32-bit modules: build/win32 beside build/native.
std::filesystem::path default_emulated_dir() {
    // module_directory() is build/native, so its parent joined with "win32" gives build/win32.
    const std::filesystem::path dir = module_directory().parent_path() / "win32";
    std::error_code error;
    // A folder without that .gau file counts as absent and yields an empty path, which
    // profile_command turns into a note instead of a run. An error from exists() is held in
    // `error` and reads as false, so it never throws.
    return std::filesystem::exists(dir / "Velan_Instr.gau", error) ? dir : std::filesystem::path();
}

// One gauge's result for one run: `figures` is the JSON object stored under the run's name, and
// `line` is the gauge's panel line.
struct GaugeFigures {
    std::string gauge, window, module_file;
    int line = 0;
    Json figures;
};

// Flies `frames` of the demo flight on the panel loaded from `gauges_dir`,
// timing each gauge's refresh (the session's) and drawing (alone, as the
// full redraw draws it), keyed by window and panel line.
std::map<std::pair<std::string, int>, GaugeFigures> fly(const ProfileRequest& request,
                                                        const std::filesystem::path& gauges_dir, Json& missing,
                                                        Json& messages) {
    LoadedFolder folder(request.panel_dir, gauges_dir, request.screen);
    // Makes the session fill each instance's drawing.update_ns, measured_frames and calls, which
    // the results read below.
    folder.session.measure_costs(true);
    HostState& state = folder.session.state();
    for (const std::string& message : folder.messages()) messages.push_back(message);

    struct Running {
        uint64_t render_ns = 0, rendered = 0;
        std::string last_fault;
    };
    // The time spent drawing each gauge alone, which the session does not record. It is keyed by
    // instance pointer, and the pointers stay valid while `folder` lives, which is until fly
    // returns.
    std::map<const GaugeInstance*, Running> running;
    DemoFlight flight;
    for (int index = 0; index < request.frames; ++index) {
        // Frame 0 applies the flight's starting state; each later frame first advances it by one
        // frame's time.
        if (index > 0) flight.advance(1.0 / kProfileFps);
        flight.apply(state);
        folder.session.frame();
        if (index == 0) {
            // The first frame decodes and prepares every bitmap: drawn, not counted.
            for (const ScreenWindow& window : folder.layout->windows())
                if (PanelLayout::is_open(window, state))
                    for (const PlacedGauge& gauge : window.placed->gauges) try {
                            // Warm-up frame: a drawing that throws here is ignored, and the same
                            // gauge's faults are recorded in the frames that are counted.
                            folder.renderer->render_gauge_alone(window, gauge);
                        } catch (const std::exception&) {
                        }
            // Clears the session's counters after frame 0, so the update figures cover only frames
            // 1 .. frames-1.
            for (const auto& instance : folder.session.instances())
                instance->drawing.update_ns = 0, instance->drawing.measured_frames = 0, instance->drawing.calls = 0;
            continue;
        }
        for (const ScreenWindow& window : folder.layout->windows()) {
            // A window's openness is checked again on every frame, so a gauge whose window never
            // opens is never timed, and its render_us is null.
            if (!PanelLayout::is_open(window, state)) continue;
            for (const PlacedGauge& gauge : window.placed->gauges) {
                Running& figures = running[gauge.instance];
                const Clock::time_point start = Clock::now();
                try {
                    folder.renderer->render_gauge_alone(window, gauge);
                } catch (const std::exception& error) {
                    figures.last_fault = error.what();
                }
                // The time is added even when the drawing threw, so a faulting draw still counts
                // toward the mean.
                figures.render_ns += uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count());
                ++figures.rendered;
            }
        }
    }

    // Every gauge of every window gets an entry here, whether or not its window was ever open.
    std::map<std::pair<std::string, int>, GaugeFigures> out;
    for (const ScreenWindow& window : folder.layout->windows()) {
        const std::string& title = window.placed->window->title;
        for (const PlacedGauge& gauge : window.placed->gauges) {
            const GaugeInstance& instance = *gauge.instance;
            const GaugeDrawing& drawing = instance.drawing;
            const Running& figures = running[&instance];
            // At least 1, so a gauge with no measured frames divides by 1 rather than by zero.
            const double frames = double(std::max<uint64_t>(drawing.measured_frames, 1));
            // The last message is chosen in order: a fault thrown while timing the drawing, then
            // the drawing's last fault, then the instance's fault, and finally the drawing error
            // when all three are empty.
            std::string last = !figures.last_fault.empty() ? figures.last_fault
                               : !drawing.last_fault.empty() ? drawing.last_fault
                                                             : instance.fault;
            if (last.empty()) last = drawing.error;
            // Keying by window title and panel line lets the native and emulated figures of the
            // same gauge land in one entry. Its faults are the drawing faults, plus one when the
            // instance itself carries a fault.
            out[{title, gauge.line->line}] = GaugeFigures{
                gauge.line->module + "!" + gauge.line->gauge, title,
                instance.module ? instance.module->path().filename().string() : "", gauge.line->line,
                Json{{"update_us", microseconds(double(drawing.update_ns) / frames)},
                     {"render_us",
                      figures.rendered ? Json(microseconds(double(figures.render_ns) / double(figures.rendered)))
                                       : Json(nullptr)},
                     {"calls_per_frame", double(drawing.calls) / frames},
                     {"faults", drawing.faults + (instance.fault.empty() ? 0 : 1)},
                     {"last_message", last.empty() ? Json(nullptr) : Json(last)},
                     {"module_file", instance.module ? instance.module->path().filename().string() : ""}}};
        }
        for (const MissingGauge& gauge : window.placed->missing)
            missing.push_back({{"gauge", gauge.label}, {"window", title}, {"line", gauge.line ? gauge.line->line : 0},
                               {"reason", gauge.reason}});
    }
    return out;
}

#endif

}  // namespace

Json profile_command(const ProfileRequest& request) {
    // The upper bound is ten minutes at 18 frames/s. At least 2 frames are needed because frame 0
    // is never measured, which leaves one or more counted frames.
    if (request.frames < 2 || request.frames > 18 * 600)
        throw std::invalid_argument("--frames must lie in 2 .. 10800 (ten minutes of flight; the first is not counted)");
#if !defined(PANELHOST_RENDERING)
    // Throws, so a build without the renderer gets no further than the frame-count check.
    rendering_not_built();
#else
    check_panel_folder(request.panel_dir);
    // The native run always comes first; an empty gauges folder means the modules beside
    // panelhost.
    std::vector<std::pair<std::string, std::filesystem::path>> runs = {
        {"native", request.gauges_dir.empty() ? module_directory() : request.gauges_dir}};
    Json notes = Json::array();
#if defined(PANELHOST_EMULATION)
    if (!request.native_only) {
        // An --emulated folder that was named but is not a directory throws. A default folder that
        // was not found only adds a note, and the run is left out.
        const std::filesystem::path emulated = request.emulated_dir.empty() ? default_emulated_dir() : request.emulated_dir;
        std::error_code error;
        if (!emulated.empty() && !std::filesystem::is_directory(emulated, error))
            throw std::invalid_argument("--emulated " + emulated.string() + " is not a folder");
        if (emulated.empty())
            notes.push_back("no 32-bit modules found beside the build (build/win32, tools/build win32): the emulated "
                            "run is left out; --emulated DIR names their folder");
        else
            runs.emplace_back("emulated", emulated);
    }
#endif
    // An ordered map on (window title, panel line), so the final list runs by title and then by
    // line, and each run's figures merge into the same entry.
    std::map<std::pair<std::string, int>, Json> gauges;
    Json missing = Json::object(), messages = Json::object(), totals = Json::object(), folders = Json::object();
    for (const auto& [name, dir] : runs) {
        Json run_missing = Json::array(), run_messages = Json::array();
        const auto figures = fly(request, dir, run_missing, run_messages);
        double update = 0, render = 0;
        for (const auto& [key, gauge] : figures) {
            Json& entry = gauges[key];
            // The first run that sees a key creates the entry. A gauge found in one run only has
            // that run's sub-object alone.
            if (entry.is_null()) entry = {{"gauge", gauge.gauge}, {"window", gauge.window}, {"line", gauge.line}};
            entry[name] = gauge.figures;
            // Totals add up the per-frame means of all gauges. Gauges that were never drawn have a
            // null render_us and add nothing to the render total.
            update += gauge.figures["update_us"].get<double>();
            if (gauge.figures["render_us"].is_number()) render += gauge.figures["render_us"].get<double>();
        }
        // Rounded to two decimals, as the per-gauge figures are.
        totals[name] = {{"update_us", std::round(update * 100) / 100}, {"render_us", std::round(render * 100) / 100}};
        missing[name] = run_missing;
        messages[name] = run_messages;
        folders[name] = dir.string();
    }
    Json list = Json::array();
    for (auto& [key, entry] : gauges) list.push_back(std::move(entry));
    return {{"command", "profile"}, {"ok", true},   {"frames", request.frames}, {"fps", kProfileFps},
            {"gauges_folders", folders}, {"notes", notes}, {"totals", totals}, {"gauges", list},
            {"missing", missing}, {"messages", messages}};
#endif
}

}  // namespace host::cli
