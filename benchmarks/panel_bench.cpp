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
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "benchmarks/allocation_counter.h"
#include "benchmarks/gauge_paths.h"
#include "host/model/demo_flight.h"
#include "host/panel/panel_loader.h"
#include "host/session/panel_session.h"
#include "host/render/panel_renderer.h"

namespace {

constexpr double kFrameSeconds = 1.0 / 60;

struct Panel {
    host::PanelSession session;
    host::LoadedPanel loaded;
    std::unique_ptr<host::PanelLayout> layout;
    std::unique_ptr<host::PanelRenderer> renderer;

    Panel() {
        loaded = host::load_panel_folder(session, bench::panel_dir(), bench::module_dir());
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
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
