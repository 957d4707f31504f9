// The live page's served frame, old path beside new, on the aircraft's panel
// at the host's 18 frames per second:
//
//   served/<path>/<scene>  one host frame as the live server serves it: the
//                          step and refresh, the picture drawn, then either
//                          the whole screen as one PNG (zlib level 1, run
//                          lengths: the former path) or the changed
//                          rectangles found and packed into one changes
//                          message (the path of today), copied out as a
//                          socket write would. Scenes: the demo flight from
//                          its climbing turn; the aircraft parked (model on).
//   encoder/<name>         one whole flight picture packed by each candidate
//                          encoder, with its bytes.
#include <benchmark/benchmark.h>
#include <libdeflate.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "benchmarks/gauge_paths.h"
#include "host/live/screen_changes.h"
#include "host/model/aircraft_model.h"
#include "host/model/demo_flight.h"
#include "host/render/loaded_folder.h"
#include "host/render/png_file.h"

namespace {

constexpr double kFrameSeconds = 1.0 / 18;

struct Scene {
    host::LoadedFolder folder{bench::panel_dir(), bench::module_dir()};
    host::DemoFlight flight;
    host::AircraftModel model;
    bool flying;
    host::Image last;
    std::string socket;  // what a write would copy

    explicit Scene(bool fly) : flying(fly) {
        flight.apply(folder.session.state());
        model.start(folder.session.state());
        // Flown to the climbing turn, or parked long enough to settle.
        for (int i = 0; i < (fly ? 57 * 18 : 120 * 18); ++i) step();
        last = draw();
    }
    void step() {
        if (flying) {
            flight.advance(kFrameSeconds);
            if (flight.finished()) flight.restart();
            flight.apply(folder.session.state());
        } else {
            model.step(folder.session.state(), kFrameSeconds);
        }
        folder.session.frame();
    }
    host::Image draw() { return folder.renderer->render_screen(folder.session.state()); }
    void send(const std::string& bytes) {
        socket.resize(bytes.size());
        if (!bytes.empty()) std::memcpy(socket.data(), bytes.data(), bytes.size());
    }
};

Scene& scene(bool flying) {
    static Scene flight(true), parked(false);
    return flying ? flight : parked;
}

void served_full_png(benchmark::State& state, bool flying) {
    Scene& s = scene(flying);
    double bytes = 0;
    for (auto _ : state) {
        s.step();
        const host::Image image = s.draw();
        const std::string png = host::encode_png(image, 1);
        s.send(png);
        bytes += double(png.size());
    }
    state.counters["bytes_per_frame"] = benchmark::Counter(bytes, benchmark::Counter::kAvgIterations);
}

void served_changes(benchmark::State& state, bool flying) {
    Scene& s = scene(flying);
    double bytes = 0, rects = 0;
    for (auto _ : state) {
        s.step();
        host::Image image = s.draw();
        const auto changed = host::changed_rects(s.last, image);
        if (!changed.empty()) {
            const std::string message = host::changes_message(1, 1, image.width, image.height,
                                                              host::encode_rects(image, changed), "{}");
            s.send(message);
            bytes += double(message.size());
            rects += double(changed.size());
        }
        s.last = std::move(image);
    }
    state.counters["bytes_per_frame"] = benchmark::Counter(bytes, benchmark::Counter::kAvgIterations);
    state.counters["rects_per_frame"] = benchmark::Counter(rects, benchmark::Counter::kAvgIterations);
}

// Candidate encoders on one whole flight picture.
const host::Image& flight_picture() {
    static const host::Image picture = scene(true).draw();
    return picture;
}

void encoder_libpng_zlib1(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) bytes = host::encode_png(flight_picture(), 1).size();
    state.counters["bytes"] = double(bytes);
}

void encoder_libdeflate_png1(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) bytes = host::encode_whole(flight_picture()).front().png.size();
    state.counters["bytes"] = double(bytes);
}

// Raw RGBA packed by libdeflate at level 1 (the page would inflate it with
// DecompressionStream and draw it with putImageData).
void encoder_raw_rgba_deflate1(benchmark::State& state) {
    const host::Image& image = flight_picture();
    libdeflate_compressor* packer = libdeflate_alloc_compressor(1);
    std::vector<uint8_t> rgba(image.pixels.size() * 4);
    std::vector<uint8_t> packed(libdeflate_deflate_compress_bound(packer, rgba.size()));
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < image.pixels.size(); ++i) {
            const uint32_t p = image.pixels[i];
            rgba[4 * i] = host::red_of(p), rgba[4 * i + 1] = host::green_of(p), rgba[4 * i + 2] = host::blue_of(p);
            rgba[4 * i + 3] = 255;
        }
        bytes = libdeflate_deflate_compress(packer, rgba.data(), rgba.size(), packed.data(), packed.size());
    }
    libdeflate_free_compressor(packer);
    state.counters["bytes"] = double(bytes);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    try {
        scene(true);
        scene(false);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "live_bench: %s\n", error.what());
        return 2;
    }
    for (const bool flying : {true, false}) {
        const std::string where = flying ? "flight" : "idle";
        benchmark::RegisterBenchmark(("served/full_png/" + where).c_str(), served_full_png, flying)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("served/changes/" + where).c_str(), served_changes, flying)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("encoder/libpng_zlib1", encoder_libpng_zlib1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("encoder/libdeflate_png1", encoder_libdeflate_png1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("encoder/raw_rgba_deflate1", encoder_raw_rgba_deflate1)->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
