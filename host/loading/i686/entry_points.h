// Loading: host functions that stand for functions of emulated modules.
//
// The host calls a module's callbacks, handlers and routines through plain
// function pointers in the records. For a module on the emulated CPU those
// pointers lead here: each entry point is bound to one (module, function)
// pair and runs that function on the module's emulated CPU. A fixed set of
// entry points exists, one per slot, for every function type of the records;
// a module claims one slot per distinct function when it loads and gives
// them back when it unloads.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/gauge_records.h"

namespace host::i686 {

class EmulatedModule;

// Distinct module functions bound at once, over every loaded module (the
// two modules of the aircraft bind about 150).
constexpr std::size_t kEntryPoints = 1024;
// One module's share of them: a module that binds more does not load, and
// cannot leave the others without entry points (four modules at their
// share fill the pool).
constexpr std::size_t kEntryPointsPerModule = kEntryPoints / 4;

// Every function type of the records, bound to one slot.
struct EntryPoint {
    NeedleCallback needle;
    SliderCallback slider;
    IconCallback icon;
    MovingImageCallback moving_image;
    SpriteCallback sprite;
    MouseHandler mouse_handler;
    GaugeCallback gauge_callback;
    ElementListRoutine routine;
    ElementListArgRoutine routine_with_argument;
    ModuleRoutine module_routine;
};

// Binds a free slot to `function` of `module`; -1 when every slot is taken.
int claim_entry_point(EmulatedModule* module, uint32_t function);
// Frees a slot; a call through it afterwards raises ModuleFault.
void release_entry_point(int slot);
const EntryPoint& entry_point(int slot);

}  // namespace host::i686
