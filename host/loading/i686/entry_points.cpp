/*
 * Keeps a fixed pool of host functions, one set per slot, each of which runs whichever emulated
 * module function is bound to its slot. claim_entry_point binds a free slot under the mutex and
 * returns its index, entry_point gives that slot's function pointers, and release_entry_point
 * clears the slot's module so later calls through it throw. A slot's function is written before
 * its module pointer is stored with release order, and the trampolines load the module with
 * acquire order, so a trampoline that sees a module also sees that module's function.
 */
#include "host/loading/i686/entry_points.h"

#include <array>
#include <atomic>
#include <mutex>
#include <utility>

#include "host/loading/i686/emulated_module.h"
#include "host/loading/linkage_check.h"

namespace host::i686 {
namespace {

// One slot's binding; a null module marks the slot free.
struct Binding {
    std::atomic<EmulatedModule*> module{nullptr};
    uint32_t function = 0;
};

std::array<Binding, kEntryPoints> bindings;
std::mutex binding_mutex;

// The slot is a template argument, so each slot gets its own static functions whose addresses fit
// plain function pointers that carry no context.
template <std::size_t Slot>
struct Bound {
    static EmulatedModule& module() {
        EmulatedModule* module = bindings[Slot].module.load(std::memory_order_acquire);
        // A released slot throws here instead of calling into a module that is gone.
        if (!module) throw ModuleFault("a function of a module that is no longer loaded was called");
        return *module;
    }
    static uint32_t function() { return bindings[Slot].function; }

    static double GAUGE_CALL needle(NeedleElement* element) { return module().call_value(function(), element); }
    static double GAUGE_CALL slider(SliderElement* element) { return module().call_value(function(), element); }
    static double GAUGE_CALL icon(IconElement* element) { return module().call_value(function(), element); }
    static double GAUGE_CALL moving_image(MovingImageElement* element) {
        return module().call_value(function(), element);
    }
    static double GAUGE_CALL sprite(SpriteElement* element) { return module().call_value(function(), element); }
    static int32_t GAUGE_CALL mouse_handler(ClickRecord* click, uint32_t flags) {
        return module().call_handler(function(), click, flags);
    }
    static void GAUGE_CALL gauge_callback(GaugeHeader* gauge, int32_t service, uintptr_t extra) {
        module().call_gauge_callback(function(), gauge, service, extra);
    }
    static uintptr_t GAUGE_CALL routine() { return module().call_routine(function(), {}, "element-list routine"); }
    static uintptr_t GAUGE_CALL routine_with_argument(uint32_t argument) {
        const uint32_t arguments[] = {argument};
        return module().call_routine(function(), arguments, "element-list routine");
    }
    static void GAUGE_CALL module_routine() { module().call_routine(function(), {}, "start or stop routine"); }

    static constexpr EntryPoint entry() {
        return {&needle,         &slider,         &icon,    &moving_image,          &sprite,
                &mouse_handler,  &gauge_callback, &routine, &routine_with_argument, &module_routine};
    }
};

// Expands to Bound<0>::entry(), Bound<1>::entry() and so on up to the last slot, all built at
// compile time.
template <std::size_t... Slot>
constexpr std::array<EntryPoint, sizeof...(Slot)> all_entry_points(std::index_sequence<Slot...>) {
    return {Bound<Slot>::entry()...};
}

constexpr std::array<EntryPoint, kEntryPoints> entry_points = all_entry_points(std::make_index_sequence<kEntryPoints>());

}  // namespace

int claim_entry_point(EmulatedModule* module, uint32_t function) {
    std::lock_guard lock(binding_mutex);
    for (std::size_t slot = 0; slot < kEntryPoints; ++slot) {
        // A relaxed load is enough here, because the mutex already orders claims and releases
        // against each other.
        if (bindings[slot].module.load(std::memory_order_relaxed)) continue;
        bindings[slot].function = function;
        // Stored after the function, so that a trampoline's acquire load never pairs this module
        // with an earlier binding's function.
        bindings[slot].module.store(module, std::memory_order_release);
        return int(slot);
    }
    // Every one of the kEntryPoints slots is bound.
    return -1;
}

void release_entry_point(int slot) {
    std::lock_guard lock(binding_mutex);
    // Out-of-range slots, including the -1 of a failed claim, are ignored.
    if (slot >= 0 && std::size_t(slot) < kEntryPoints) bindings[std::size_t(slot)].module.store(nullptr);
}

// No range check: the slot must be one that claim_entry_point returned.
const EntryPoint& entry_point(int slot) { return entry_points[std::size_t(slot)]; }

}  // namespace host::i686
