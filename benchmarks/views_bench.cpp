// Views side by side (host/views, host/live/live_views.h), on the aircraft's
// panel flying the demo flight at 60 frames per second:
//
//   views/eight_clients    one host frame with eight clients each on a view
//                          of its own (the screen on a 4K monitor and on a
//                          laptop, the screen at device pixel ratio 2 on a
//                          tablet, two windows, three gauges): the frame's
//                          step, every view drawn changed-only at its scale
//                          and packed as its changes message. Counters:
//                          bytes per second per client and memory per client
//                          (the heap the eight views hold once made and first
//                          drawn, divided by eight); the CPU time per frame
//                          times 60 is the share of one core at 60 frames/s.
//   views/screen_ratio_1   the whole screen at device pixel ratio 1
//   views/screen_ratio_2   ... and at ratio 2 (twice the pixels a side), the
//                          same frames, so the two read as a ratio.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>
#include <string>
#include <vector>

#include "benchmarks/gauge_paths.h"
#include "host/live/live_views.h"
#include "host/model/demo_flight.h"
#include "host/render/loaded_folder.h"

namespace {

constexpr double kFrameSeconds = 1.0 / 60;

// The heap in use (arenas and mapped blocks): what the views hold,
// whatever the allocator kept from before.
double heap_bytes() {
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks) + double(info.hblkhd);
}

struct Flight {
    host::LoadedFolder folder{bench::panel_dir(), bench::module_dir()};
    host::DemoFlight flight;
    uint64_t frame = 0;

    Flight() {
        flight.apply(folder.session.state());
        // Into the climbing turn: most instruments move.
        for (int i = 0; i < 57 * 60; ++i) step();
    }
    void step() {
        flight.advance(kFrameSeconds);
        if (flight.finished()) flight.restart();
        flight.apply(folder.session.state());
        folder.session.frame();
        ++frame;
    }
};

// Draws and packs one frame of each view; returns the bytes packed.
std::size_t draw_views(Flight& flight, std::vector<std::shared_ptr<host::LiveView>>& views) {
    std::size_t bytes = 0;
    for (auto& view : views) {
        view->view->render(flight.folder.session.state());
        const host::LiveViewChanges changes = host::pack_view(*view, flight.frame, 0);
        if (changes.message) bytes += changes.message->size();
    }
    return bytes;
}

void eight_clients(benchmark::State& state) {
    Flight flight;
    host::LiveViews live;
    const double before = heap_bytes();
    const std::vector<host::ViewChoice> choices = {
        {"", "", 3840, 2160},                          // the screen on a 4K monitor
        {"", "", 1280, 750},                           // on a laptop
        {"", "", 1536, 900},                           // on a tablet at ratio 2
        {"GPS_PANEL", "", 1170, 800},                  // the GPS on a phone at ratio 3
        {"THROTTLE_PANEL", "", 800, 1000},             // the quadrant on a small tablet
        {"", "Velan_Instr!Altimeter", 600, 600},       // three instruments alone
        {"", "Velan_Instr!Attitude", 600, 600},
        {"", "Velan_Instr!Airspeed_E", 600, 600},
    };
    std::vector<std::shared_ptr<host::LiveView>> views;
    for (const host::ViewChoice& choice : choices) views.push_back(live.open(*flight.folder.layout, choice));
    flight.step();
    draw_views(flight, views);  // the whole pictures, once
    const double per_client = (heap_bytes() - before) / double(views.size());
    std::size_t bytes = 0;
    for (auto _ : state) {
        flight.step();
        bytes += draw_views(flight, views);
    }
    state.counters["bytes_per_s_per_client"] =
        benchmark::Counter(double(bytes) / double(state.iterations()) / double(views.size()) / kFrameSeconds);
    state.counters["memory_per_client_MiB"] = per_client / (1024.0 * 1024.0);
    state.counters["views"] = double(views.size());
}
BENCHMARK(eight_clients)->Name("views/eight_clients")->Unit(benchmark::kMillisecond)->MinTime(2.0);

void screen_at_ratio(benchmark::State& state, int ratio) {
    Flight flight;
    host::LiveViews live;
    std::vector<std::shared_ptr<host::LiveView>> views = {
        live.open(*flight.folder.layout, {"", "", 1024 * ratio, 600 * ratio})};
    flight.step();
    draw_views(flight, views);
    std::size_t bytes = 0;
    for (auto _ : state) {
        flight.step();
        bytes += draw_views(flight, views);
    }
    state.counters["bytes_per_frame"] = double(bytes) / double(state.iterations());
    state.counters["pixels"] = double(views.front()->view->width()) * views.front()->view->height();
}
BENCHMARK_CAPTURE(screen_at_ratio, 1, 1)->Name("views/screen_ratio_1")->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_CAPTURE(screen_at_ratio, 2, 2)->Name("views/screen_ratio_2")->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
