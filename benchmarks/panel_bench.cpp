// The aircraft's panel as a whole: loading it, and one frame of it.
//
//   panel_load         modules, every gauge of panel.cfg installed, window
//                      backgrounds read, and a first picture of every window,
//                      which decodes and prepares every bitmap it draws.
//   frame/update       the demo flight steps, every gauge is refreshed.
//   frame/render       the visible windows composited from the draw states.
//   frame/full         update plus render: one frame of the running panel.
//   frame/blit_only    the same picture with each gauge as a plain bitmap (its
//                      root element alone, unturned): the floor that turning
//                      needles and sprites is measured against.
//   flight/side_by_side  the demo flight at the live panel's 18 frames/s, at
//                      scale 1 (1024 x 600) and 2 (2048 x 1200), drawn three
//                      ways on the same frames, each timed on its own:
//     full             render_screen, every gauge rendered and composited;
//     changed          the live panel's ChangedOnlyRenderer: only gauges whose
//                      draw states changed rendered, the pixels that changed
//                      composed again;
//     kept             the whole screen composed again from the gauge pictures
//                      kept, none rendered: the blit-only floor of any redraw
//                      (with the main window covering the screen, no ground
//                      is filled).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <memory>
#include <vector>

#include "benchmarks/allocation_counter.h"
#include "benchmarks/gauge_paths.h"
#include "host/model/demo_flight.h"
#include "host/panel/panel_loader.h"
#include "host/session/panel_session.h"
#include "host/render/changed_only_renderer.h"
#include "host/render/panel_renderer.h"

namespace {

constexpr double kFrameSeconds = 1.0 / 60;

struct Panel {
    host::PanelSession session;
    host::LoadedPanel loaded;
    std::unique_ptr<host::PanelLayout> layout;
    std::unique_ptr<host::PanelRenderer> renderer;

    Panel() : Panel(bench::panel_dir(), std::nullopt) {}
    Panel(const std::filesystem::path& dir, std::optional<host::ScreenSize> screen) {
        loaded = host::load_panel_folder(session, dir, bench::module_dir(), screen);
        layout = std::make_unique<host::PanelLayout>(loaded);
        renderer = std::make_unique<host::PanelRenderer>(*layout);
    }
    int gauge_count() const {
        int count = 0;
        for (const auto& window : loaded.windows) count += int(window.gauges.size());
        return count;
    }
    int visible_gauge_count() const {
        int count = 0;
        for (const auto& window : layout->windows())
            if (host::PanelLayout::is_open(window, session_state())) count += int(window.placed->gauges.size());
        return count;
    }
    const host::HostState& session_state() const { return const_cast<Panel*>(this)->session.state(); }
};

// Loads the panel and draws every window once, all bitmaps decoded.
std::unique_ptr<Panel> load_and_draw_everything() {
    auto panel = std::make_unique<Panel>();
    for (const auto& window : panel->layout->windows())
        benchmark::DoNotOptimize(panel->renderer->render_window(window).pixels.data());
    return panel;
}

double cold_load_milliseconds = 0;

void panel_load(benchmark::State& state) {
    for (auto _ : state) {
        std::unique_ptr<Panel> panel = load_and_draw_everything();
        state.PauseTiming();
        if (!panel->loaded.messages.empty()) state.SkipWithError("the panel loads with messages");
        panel.reset();
        state.ResumeTiming();
    }
}

// The first load of the process: modules mapped from disk, nothing cached.
void panel_load_cold(benchmark::State& state) {
    for (auto _ : state) state.SetIterationTime(cold_load_milliseconds / 1000);
}

// The running panel, shared by the frame benchmarks, flown to the climb.
struct Running {
    std::unique_ptr<Panel> panel = std::make_unique<Panel>();
    host::DemoFlight flight;

    Running() {
        for (int i = 0; i < 60 * 60; ++i) step();
    }
    void step() {
        flight.advance(kFrameSeconds);
        if (flight.finished()) flight.restart();
        flight.apply(panel->session.state());
        panel->session.frame();
    }
    host::Image render() { return panel->renderer->render_screen(panel->session.state()); }
};

Running& running() {
    static Running instance;
    return instance;
}

void report_frame(benchmark::State& state, uint64_t allocations_before) {
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["allocs_per_frame"] = benchmark::Counter(
        double(bench::allocation_count() - allocations_before), benchmark::Counter::kAvgIterations);
    state.counters["gauges"] = running().panel->visible_gauge_count();
}

void frame_update(benchmark::State& state) {
    Running& run = running();
    const uint64_t before = bench::allocation_count();
    for (auto _ : state) run.step();
    report_frame(state, before);
}

void frame_render(benchmark::State& state) {
    Running& run = running();
    const uint64_t before = bench::allocation_count();
    for (auto _ : state) benchmark::DoNotOptimize(run.render().pixels.data());
    report_frame(state, before);
}

void frame_full(benchmark::State& state) {
    Running& run = running();
    const uint64_t before = bench::allocation_count();
    for (auto _ : state) {
        run.step();
        benchmark::DoNotOptimize(run.render().pixels.data());
    }
    report_frame(state, before);
}

// Every gauge reduced to its root element for the timed loop.
void frame_blit_only(benchmark::State& state) {
    Running& run = running();
    std::vector<std::vector<host::DrawState>> kept;
    for (const auto& instance : run.panel->session.instances()) {
        std::vector<host::DrawState>& elements = instance->drawing.elements;
        kept.push_back(elements);
        if (elements.size() > 1) elements.resize(1);
        if (!elements.empty()) elements[0].visible = true;
    }
    const uint64_t before = bench::allocation_count();
    for (auto _ : state) benchmark::DoNotOptimize(run.render().pixels.data());
    report_frame(state, before);
    std::size_t i = 0;
    for (const auto& instance : run.panel->session.instances()) instance->drawing.elements = std::move(kept[i++]);
}

// The demo flight at the live frame rate, from its start, for the three ways
// of drawing it; each benchmark flies its own. At scale 2 the main window is
// drawn on a screen twice as large each way (2048 x 1200): a copy of the
// panel folder whose main window takes the whole screen.
constexpr double kLiveFrameSeconds = 1.0 / 18;

std::filesystem::path panel_at_scale_2() {
    static const std::filesystem::path dir = [] {
        const std::filesystem::path copy = std::filesystem::temp_directory_path() / "panel_bench_scale_2";
        std::filesystem::remove_all(copy);
        std::filesystem::copy(bench::panel_dir(), copy, std::filesystem::copy_options::recursive);
        std::ifstream in(copy / "panel.cfg");
        std::stringstream text;
        std::string line;
        while (std::getline(in, line)) {
            text << line << "\n";
            if (line.rfind("[Window00]", 0) == 0) text << "window_size=1,1\n";
        }
        in.close();
        std::ofstream(copy / "panel.cfg") << text.str();
        return copy;
    }();
    return dir;
}

std::unique_ptr<Panel> panel_at(int scale) {
    if (scale == 1) return std::make_unique<Panel>();
    return std::make_unique<Panel>(panel_at_scale_2(), host::ScreenSize{1024 * scale, 600 * scale});
}

struct Flight {
    explicit Flight(int scale) : panel(panel_at(scale)) {}
    std::unique_ptr<Panel> panel;
    host::ChangedOnlyRenderer changes{*panel->renderer};
    host::DemoFlight flight;

    void step() {
        flight.advance(kLiveFrameSeconds);
        if (flight.finished()) flight.restart();
        flight.apply(panel->session.state());
        panel->session.frame();
    }
};

// Time the calling thread ran, and page faults of the process so far (the
// kernel handing it fresh pages).
double thread_cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}
long minor_faults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// What one way of drawing cost over the frames it drew.
struct Tally {
    double cpu_ms = 0, wall_ms = 0, screen_share = 0;
    long faults = 0, frames = 0;

    template <typename Draw>
    void time(Draw draw) {
        const long faults_before = minor_faults();
        const auto wall_before = std::chrono::steady_clock::now();
        const double cpu_before = thread_cpu_ms();
        screen_share += draw();
        cpu_ms += thread_cpu_ms() - cpu_before;
        wall_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall_before).count();
        faults += minor_faults() - faults_before;
        ++frames;
    }
    void report(benchmark::State& state, const std::string& name) const {
        state.counters[name + "_cpu_ms"] = cpu_ms / double(frames);
        state.counters[name + "_wall_ms"] = wall_ms / double(frames);
        state.counters[name + "_screen_share"] = screen_share / double(frames);
        state.counters[name + "_page_faults"] = double(faults) / double(frames);
    }
};

// The demo flight, whole, at 18 frames/s, one frame a step: every frame
// drawn by the changed-only renderer, and (at scale 1 every frame, at
// scale 2 every eighth) by the full redraw and by composing the kept
// pictures, side by side on the same frames, so that the machine's load
// weighs on all three alike.
void flight_side_by_side(benchmark::State& state) {
    const int scale = int(state.range(0));
    const int sample_every = scale == 1 ? 1 : 8;
    Flight run(scale);
    const host::HostState& host_state = run.panel->session.state();
    const double screen = double(run.panel->layout->screen_width()) * run.panel->layout->screen_height();
    run.step();
    run.changes.render(host_state);  // bitmaps prepared, every picture kept
    benchmark::DoNotOptimize(run.panel->renderer->render_screen(host_state).pixels.data());
    Tally full, changed, kept;
    int64_t frame = 0;
    for (auto _ : state) {
        run.step();
        changed.time([&] {
            benchmark::DoNotOptimize(run.changes.render(host_state).pixels.data());
            double pixels = 0;
            for (const host::PixelRect& rect : run.changes.dirty()) pixels += double(rect.width) * rect.height;
            return pixels / screen;
        });
        if (frame++ % sample_every != 0) continue;
        full.time([&] {
            benchmark::DoNotOptimize(run.panel->renderer->render_screen(host_state).pixels.data());
            return 1.0;
        });
        // The same screen again, from the pictures the changed-only render kept.
        kept.time([&] {
            benchmark::DoNotOptimize(run.changes.compose_kept(host_state).pixels.data());
            return 1.0;
        });
    }
    full.report(state, "full");
    changed.report(state, "changed");
    kept.report(state, "kept");
    state.counters["changed_of_full"] = (changed.cpu_ms / double(changed.frames)) / (full.cpu_ms / double(full.frames));
    state.counters["kept_of_full"] = (kept.cpu_ms / double(kept.frames)) / (full.cpu_ms / double(full.frames));
    state.counters["screen_width"] = run.panel->layout->screen_width();
    state.counters["screen_height"] = run.panel->layout->screen_height();
    state.counters["gauges"] = run.panel->visible_gauge_count();
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    try {
        const auto start = std::chrono::steady_clock::now();
        std::unique_ptr<Panel> first = load_and_draw_everything();
        cold_load_milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        for (const host::PanelMessage& message : first->loaded.messages)
            std::fprintf(stderr, "panel: %s:%d: %s\n", message.file.filename().c_str(), message.line, message.text.c_str());
        std::fprintf(stderr, "panel: %d gauges loaded, %d on the visible windows\n", first->gauge_count(),
                     first->visible_gauge_count());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "panel_bench: %s\n", error.what());
        return 2;
    }
    benchmark::RegisterBenchmark("panel_load/cold", panel_load_cold)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("panel_load/warm", panel_load)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("frame/update", frame_update)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("frame/render", frame_render)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("frame/full", frame_full)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("frame/blit_only", frame_blit_only)->Unit(benchmark::kMicrosecond);
    // The whole flight, every repetition alike.
    const auto flight_frames = int64_t(host::demo_flight_seconds() / kLiveFrameSeconds);
    benchmark::RegisterBenchmark("flight/side_by_side", flight_side_by_side)
        ->ArgName("scale")
        ->Arg(1)
        ->Arg(2)
        ->Iterations(flight_frames)
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
