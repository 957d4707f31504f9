// The shipped 32-bit modules on the emulated CPU beside the native build, in
// one run: what each call into a module costs, a whole panel frame, and
// loading the modules.
//
//   calls/value/{native,emulated,worker}   every value callback of both modules once
//   calls/mouse/{native,emulated,worker}   every mouse handler of both modules once
//                                          (per call: divide by the "calls" counter)
//   frame/update/{native,emulated,worker}  the aircraft's panel, the demo flight
//                                          stepping, every gauge refreshed
//   frame/full/{emulated,worker}           update and render: a whole live frame of
//                                          the panel on the shipped files
//   load/{native,emulated,worker}          both modules loaded, started and unloaded
//
// "emulated" runs the shipped files' guests in this process, "worker" in the
// sandboxed worker processes panelhost starts (host/worker), as every
// panelhost command does. tools/bench prints the ratios (emulated / native,
// worker / emulated) and the emulated frame as a share of the live panel's
// frame budget at 18 frames/s.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "benchmarks/gauge_paths.h"
#include "benchmarks/quiet_services.h"
#include "host/loading/i686/emulated_module.h"
#include "host/model/demo_flight.h"
#include "host/panel/panel_loader.h"
#include "host/session/panel_session.h"
#include "host/render/panel_renderer.h"
#include "host/worker/module_worker.h"
#include "sound/standin/standin_control.h"

namespace {

namespace fs = std::filesystem;

enum class Build { Native, Emulated, Worker };

fs::path module_file(Build build, const char* name) {
    return build == Build::Native ? bench::module_dir() / host::module_file_name(name)
                                  : fs::path(GAUGES_SHIPPED_MODULE_DIR) / (std::string(name) + ".gau");
}

// Where the guests of the modules loaded while it lives run.
struct GuestChoice {
    explicit GuestChoice(Build build) {
        if (build == Build::Worker) host::worker::use_workers({.program = PANELHOST});
        else host::i686::set_guest_link_maker(nullptr);
    }
    ~GuestChoice() { host::i686::set_guest_link_maker(nullptr); }
};

// ------------------------------------------------------------ quiet services

uint32_t GAUGE_CALL quiet_key_event(uint32_t, uint32_t) { return 1; }
uint32_t GAUGE_CALL quiet_lookup(HostVar* var) {
    var->value = 1;
    return 1;
}
PanelServiceTable quiet_services = bench::quiet_service_table(quiet_key_event, quiet_lookup);

// ------------------------------------------------------------ every call of both modules

struct Calls {
    host::PanelSession session;
    std::vector<std::function<void()>> value_calls;
    std::vector<std::function<void()>> mouse_calls;

    explicit Calls(Build build) {
        for (const char* name : {"Velan_Instr", "Winsel"}) {
            host::GaugeModule& module = session.load(module_file(build, name));
            for (GaugeHeader* gauge : module.gauges()) {
                session.install(module, gauge->name, "t10 b160 hTOGGLE_THROTTLE_WINDOW / quadrant");
                collect(gauge);
            }
            module.import_table()[0].table = &quiet_services;
        }
        session.state().set_variable(61, 120);
        session.frame();  // every element's variables filled
    }

    template <typename Element, typename Callback>
    void add(ElementHeader* head, Callback Element::*slot) {
        auto* element = reinterpret_cast<Element*>(head);
        if (Callback callback = element->*slot) value_calls.push_back([element, callback] {
            benchmark::DoNotOptimize(callback(element));
        });
    }

    void collect(GaugeHeader* gauge) {
        std::vector<ElementHeader*> pending = {gauge->elements[0]};
        for (std::size_t guard = 0; !pending.empty() && guard < 512; ++guard) {
            ElementHeader* element = pending.back();
            pending.pop_back();
            switch (element->kind) {
                case kNeedle: add(element, &NeedleElement::callback); break;
                case kSlider: add(element, &SliderElement::x_callback); add(element, &SliderElement::y_callback); break;
                case kIcon: add(element, &IconElement::callback); break;
                case kMovingImage:
                    add(element, &MovingImageElement::x_callback);
                    add(element, &MovingImageElement::y_callback);
                    break;
                case kSprite:
                    add(element, &SpriteElement::x_callback);
                    add(element, &SpriteElement::y_callback);
                    add(element, &SpriteElement::rotation_callback);
                    break;
                default: break;
            }
            for (ElementHeader** child = element->children; child && *child; ++child) pending.push_back(*child);
        }
        for (MouseRect* rect = gauge->mouse_rects; rect->kind != kMouseEnd; ++rect) {
            if (rect->kind != kMouseChild || !rect->handler) continue;
            ClickRecord click{.x = rect->width / 2, .y = rect->height / 2, .host_reserved = 0, .rect = rect};
            mouse_calls.push_back([rect, click]() mutable { benchmark::DoNotOptimize(rect->handler(&click, rect->event_flags)); });
        }
    }
};

void time_calls(benchmark::State& state, Build build, bool mouse) {
    standin::reset();
    standin::add_window("FS98MAIN");
    GuestChoice choice(build);
    Calls calls(build);
    const auto& list = mouse ? calls.mouse_calls : calls.value_calls;
    uint64_t rounds = 0;
    for (auto _ : state) {
        for (const auto& call : list) call();
        if (mouse && ++rounds % 256 == 0) {
            state.PauseTiming();
            standin::clear_calls();  // the sound platform's log of the clicks' plays
            state.ResumeTiming();
        }
    }
    state.counters["calls"] = double(list.size());
}

// ------------------------------------------------------------ the panel

struct RunningPanel {
    host::PanelSession session;
    host::LoadedPanel loaded;
    std::unique_ptr<host::PanelLayout> layout;
    std::unique_ptr<host::PanelRenderer> renderer;
    host::DemoFlight flight;

    explicit RunningPanel(Build build) {
        const fs::path gauges = build == Build::Native ? bench::module_dir() : fs::path(GAUGES_SHIPPED_MODULE_DIR);
        loaded = host::load_panel_folder(session, bench::panel_dir(), gauges);
        layout = std::make_unique<host::PanelLayout>(loaded);
        renderer = std::make_unique<host::PanelRenderer>(*layout);
        for (const host::PanelMessage& message : loaded.messages)
            std::fprintf(stderr, "panel: %s:%d: %s\n", message.file.filename().c_str(), message.line, message.text.c_str());
        for (int i = 0; i < 60 * 18; ++i) step();  // to the climb
    }
    void step() {
        flight.advance(1.0 / 18);
        if (flight.finished()) flight.restart();
        flight.apply(session.state());
        session.frame();
    }
};

void frame_update(benchmark::State& state, Build build) {
    GuestChoice choice(build);
    RunningPanel panel(build);
    for (auto _ : state) panel.step();
    state.counters["gauges"] = double(panel.session.instances().size());
}

void frame_full(benchmark::State& state, Build build) {
    GuestChoice choice(build);
    RunningPanel panel(build);
    for (auto _ : state) {
        panel.step();
        benchmark::DoNotOptimize(panel.renderer->render_screen(panel.session.state()).pixels.data());
    }
}

void load(benchmark::State& state, Build build) {
    GuestChoice choice(build);
    for (auto _ : state) {
        host::PanelSession session;
        for (const char* name : {"Velan_Instr", "Winsel"}) benchmark::DoNotOptimize(&session.load(module_file(build, name)));
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    for (const char* name : {"Velan_Instr", "Winsel"})
        if (!fs::exists(module_file(Build::Emulated, name))) {
            std::fprintf(stderr, "emulation_bench: %s is missing: build the win32 preset first\n",
                         module_file(Build::Emulated, name).c_str());
            return 2;
        }
    for (const auto& [label, build] : {std::pair{"native", Build::Native}, std::pair{"emulated", Build::Emulated},
                                       std::pair{"worker", Build::Worker}}) {
        const std::string suffix = std::string("/") + label;
        benchmark::RegisterBenchmark(("calls/value" + suffix).c_str(), time_calls, build, false)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("calls/mouse" + suffix).c_str(), time_calls, build, true)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("frame/update" + suffix).c_str(), frame_update, build)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("load" + suffix).c_str(), load, build)->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("frame/full/native", frame_full, Build::Native)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("frame/full/emulated", frame_full, Build::Emulated)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("frame/full/worker", frame_full, Build::Worker)->Unit(benchmark::kMicrosecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    standin::reset();
    return 0;
}
