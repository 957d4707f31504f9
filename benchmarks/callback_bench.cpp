// Every value callback and mouse handler of both modules, one call at a time.
//
// The modules are loaded and every gauge installed as a panel would; a stretch
// of the demo flight fills each element's variables, so each callback runs on
// the state it meets in flight. Then the modules' service table is swapped for
// a quiet one (key events counted, variables read from a flat snapshot), so
// that what is timed is the module's own code and not the host's bookkeeping.
//
// Each benchmark reports allocations per call; a callback that allocates at
// all fails its benchmark and makes the program exit non-zero.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "benchmarks/allocation_counter.h"
#include "benchmarks/gauge_paths.h"
#include "benchmarks/quiet_services.h"
#include "host/model/demo_flight.h"
#include "host/session/panel_session.h"
#include "sound/standin/standin_control.h"

namespace {

// ------------------------------------------------------------ quiet services

constexpr std::size_t kSnapshotTokens = 4096;
std::array<double, kSnapshotTokens> variable_snapshot{};
uint64_t key_events_fired = 0;

uint32_t GAUGE_CALL quiet_trigger_key_event(uint32_t, uint32_t) {
    ++key_events_fired;
    return 1;
}
uint32_t GAUGE_CALL quiet_lookup_var(HostVar* var) {
    var->value = var->token < kSnapshotTokens ? variable_snapshot[var->token] : 0.0;
    return 1;
}
PanelServiceTable quiet_services = bench::quiet_service_table(quiet_trigger_key_event, quiet_lookup_var);

// ------------------------------------------------------------ allocation proof

// Reports allocations per call and fails the benchmark if there was any.
void check_allocations(benchmark::State& state, uint64_t before) {
    const uint64_t allocations = bench::allocation_count() - before;
    state.counters["allocs_per_call"] = benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
    if (allocations > 0) {
        bench::allocation_fault = true;
        state.SkipWithError(("allocated " + std::to_string(allocations) + " times in " +
                             std::to_string(state.iterations()) + " calls")
                                .c_str());
    }
}

// The sound stand-in logs every call it receives (a click's Play among them)
// into a vector. The log gets room up front and is emptied while the timer is
// paused, so that its growth is not taken for an allocation of the module.
constexpr uint64_t kCallsBetweenLogResets = 1 << 14;
// Also proves that the counter sees allocations made inside a shared library:
// the log's growth happens in the stand-in's.
void make_room_in_sound_log() {
    const uint64_t before = bench::allocation_count();
    for (int i = 0; i < 1 << 17; ++i) standin::log("room");
    standin::clear_calls();
    if (bench::allocation_count() == before)
        throw std::runtime_error("the allocation counter does not see allocations made in shared libraries");
}

// ------------------------------------------------------------ the panel

const char* kButtonText = "t10 b160 hTOGGLE_THROTTLE_WINDOW / quadrant";

struct Loaded {
    host::PanelSession session;
    host::GaugeModule* velan = nullptr;
    host::GaugeModule* winsel = nullptr;
};

// Ended explicitly at the end of main: killing the switches releases their
// sound objects, which the stand-in's own statics must still hold.
std::unique_ptr<Loaded> loaded_panel;

Loaded& loaded() {
    if (!loaded_panel) loaded_panel = std::make_unique<Loaded>();
    return *loaded_panel;
}

// Loads both modules, installs every gauge and flies two minutes of the demo
// flight (to the climb), so that every element holds in-flight values.
void install_everything() {
    Loaded& l = loaded();
    l.velan = &l.session.load(bench::module_dir() / host::module_file_name("Velan_Instr"));
    l.winsel = &l.session.load(bench::module_dir() / host::module_file_name("Winsel"));
    for (GaugeHeader* gauge : l.velan->gauges()) l.session.install(*l.velan, gauge->name, "");
    for (GaugeHeader* gauge : l.winsel->gauges()) l.session.install(*l.winsel, gauge->name, kButtonText);

    host::DemoFlight flight;
    for (int frame = 0; frame < 120 * 30; ++frame) {
        flight.advance(1.0 / 30);
        flight.apply(l.session.state());
        l.session.frame();
    }
    for (const auto& [token, value] : l.session.state().variables())
        if (token < kSnapshotTokens) variable_snapshot[token] = value;
    for (host::GaugeModule* module : {l.velan, l.winsel}) module->import_table()[0].table = &quiet_services;
    make_room_in_sound_log();
}

// ------------------------------------------------------------ value callbacks

template <class Element, class Callback>
void time_value_callback(benchmark::State& state, Element* element, Callback callback) {
    const uint64_t before = bench::allocation_count();
    for (auto _ : state) benchmark::DoNotOptimize(callback(element));
    check_allocations(state, before);
}

template <class Element, class Callback>
void add_value_callback(const std::string& name, ElementHeader* head, Callback Element::*slot) {
    auto* element = reinterpret_cast<Element*>(head);
    Callback callback = element->*slot;
    if (!callback) return;
    benchmark::RegisterBenchmark(name.c_str(), [element, callback](benchmark::State& state) {
        time_value_callback(state, element, callback);
    });
}

// Every value callback of `gauge`, its chain walked depth first from the root.
void add_value_callbacks(const std::string& module, GaugeHeader* gauge) {
    std::vector<ElementHeader*> pending;
    for (ElementHeader** root = gauge->elements; root && *root; ++root) pending.push_back(*root);
    std::vector<ElementHeader*> seen;
    int index = 0;
    while (!pending.empty()) {
        ElementHeader* element = pending.front();
        pending.erase(pending.begin());
        if (std::find(seen.begin(), seen.end(), element) != seen.end()) continue;
        seen.push_back(element);
        std::vector<ElementHeader*> children;
        for (ElementHeader** child = element->children; child && *child; ++child) children.push_back(*child);
        pending.insert(pending.begin(), children.begin(), children.end());

        const std::string prefix = "value/" + module + "/" + gauge->name + "/e" + std::to_string(index++);
        switch (element->kind) {
            case kNeedle: add_value_callback(prefix + ".needle", element, &NeedleElement::callback); break;
            case kSlider:
                add_value_callback(prefix + ".slider_x", element, &SliderElement::x_callback);
                add_value_callback(prefix + ".slider_y", element, &SliderElement::y_callback);
                break;
            case kIcon: add_value_callback(prefix + ".icon", element, &IconElement::callback); break;
            case kMovingImage:
                add_value_callback(prefix + ".strip_x", element, &MovingImageElement::x_callback);
                add_value_callback(prefix + ".strip_y", element, &MovingImageElement::y_callback);
                break;
            case kSprite:
                add_value_callback(prefix + ".sprite_x", element, &SpriteElement::x_callback);
                add_value_callback(prefix + ".sprite_y", element, &SpriteElement::y_callback);
                add_value_callback(prefix + ".sprite_turn", element, &SpriteElement::rotation_callback);
                break;
            default: break;
        }
    }
}

// ------------------------------------------------------------ mouse handlers

void time_click(benchmark::State& state, MouseHandler handler, ClickRecord click, uint32_t flags) {
    standin::clear_calls();
    uint64_t calls = 0;
    const uint64_t before = bench::allocation_count();
    for (auto _ : state) {
        benchmark::DoNotOptimize(handler(&click, flags));
        if (++calls % kCallsBetweenLogResets == 0) {
            state.PauseTiming();
            standin::clear_calls();
            state.ResumeTiming();
        }
    }
    check_allocations(state, before);
}

// Every handler of the gauge's mouse list, clicked in the middle of its box.
void add_mouse_handlers(const std::string& module, GaugeHeader* gauge) {
    int index = 0;
    for (MouseRect* rect = gauge->mouse_rects; rect && rect->kind != kMouseEnd; ++rect, ++index) {
        if (rect->kind != kMouseChild || !rect->handler) continue;
        const ClickRecord click{.x = rect->width / 2, .y = rect->height / 2, .host_reserved = 0, .rect = rect};
        const MouseHandler handler = rect->handler;
        const uint32_t flags = rect->event_flags;
        const std::string name = "mouse/" + module + "/" + gauge->name + "/r" + std::to_string(index);
        benchmark::RegisterBenchmark(name.c_str(), [handler, click, flags](benchmark::State& state) {
            time_click(state, handler, click, flags);
        });
    }
}

// ------------------------------------------------------------ Winsel, long text

// A button text of about 4 KB: every window command many times over, a step
// count, and a long comment the reader has to find the start of.
std::string long_button_text() {
    std::string text;
    while (text.size() < 3000)
        text += "oRADIO_STACK_PANEL cCOMPASS_PANEL tGPS_PANEL o10 c75 t225 ";
    text += "p12 b160 hTOGGLE_THROTTLE_WINDOW / ";
    while (text.size() < 4096) text += "opens the radio, closes the compass, toggles the GPS ";
    return text;
}

void winsel_long_click(benchmark::State& state) {
    GaugeHeader* button = loaded().winsel->find_gauge("Button31");
    const std::string text = long_button_text();
    const uintptr_t handle = reinterpret_cast<uintptr_t>(loaded().winsel->native_handle());
    const char* previous = button->parameters;
    button->parameters = text.c_str();
    button->callback(button, kServiceInstall, handle);  // the button now keeps the long text

    MouseRect* rect = button->mouse_rects + 1;
    ClickRecord click{.x = rect->width / 2, .y = rect->height / 2, .host_reserved = 0, .rect = rect};
    const uint64_t events_before = key_events_fired;
    const uint64_t before = bench::allocation_count();
    for (auto _ : state) benchmark::DoNotOptimize(rect->handler(&click, rect->event_flags));
    check_allocations(state, before);
    state.counters["text_bytes"] = double(text.size());
    state.counters["key_events_per_click"] =
        benchmark::Counter(double(key_events_fired - events_before), benchmark::Counter::kAvgIterations);

    button->parameters = previous;
    button->callback(button, kServiceInstall, handle);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    try {
        install_everything();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "callback_bench: %s\n", error.what());
        return 2;
    }
    for (const auto& [name, module] : {std::pair{"Velan_Instr", loaded().velan}, std::pair{"Winsel", loaded().winsel}})
        for (GaugeHeader** gauge = module->linkage()->gauges; *gauge; ++gauge) add_value_callbacks(name, *gauge);
    for (const auto& [name, module] : {std::pair{"Velan_Instr", loaded().velan}, std::pair{"Winsel", loaded().winsel}})
        for (GaugeHeader** gauge = module->linkage()->gauges; *gauge; ++gauge) add_mouse_handlers(name, *gauge);
    benchmark::RegisterBenchmark("winsel_click/long_text", winsel_long_click);

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    loaded_panel.reset();
    if (bench::allocation_fault) {
        std::fprintf(stderr, "callback_bench: a callback allocated (see the errors above)\n");
        return 1;
    }
    return 0;
}
