// Frame: one refresh of one installed gauge.
//
// Walks the gauge's element chain from the root, children list by children
// list (depth first, an element before the elements drawn on top of it),
// writes the bound host variables into each element's HostVar, calls the
// element's value callbacks, and fills the element's DrawState. The walk
// is bounded, so a malformed chain (a cycle, a children list without its
// null) ends the walk with an error instead of hanging the host. A value
// callback that fails (an emulated module's fault, or any exception a
// callback lets out) is reported in the drawing; its element keeps the
// picture of the frame before and the walk goes on with the next element.
#pragma once

#include <string>
#include <vector>

#include "framework/gauge_records.h"
#include "host/frame/draw_state.h"
#include "host/frame/frame_calls.h"
#include "host/loading/record_bounds.h"
#include "host/model/host_state.h"

namespace host {

// The drawing of one gauge instance, kept from frame to frame (a frozen
// element repeats its previous state). Reused every frame: after the first
// frame an update allocates nothing.
struct GaugeDrawing {
    std::vector<DrawState> elements;
    std::string error;  // why the walk stopped early; empty when it did not
    std::string fault;  // the first value callback that failed this frame; empty when none did
    uint64_t frames = 0;
    uint64_t faults = 0;  // value callbacks that failed, over every frame
    std::string last_fault;  // the latest failure's message, kept across frames
    uint64_t calls = 0;   // value callbacks called, over every frame
    // Time spent refreshing, over every frame: measured only where the
    // session is asked to (PanelSession::measure_costs).
    uint64_t update_ns = 0;
    uint64_t measured_frames = 0;
};

// Refreshes `drawing` from the gauge's elements and the host state. Sizes may
// be null (strip offsets are then unknown). `memory` is where the gauge's
// records lie (its module's image), which bounds the tables read; null
// trusts their lengths. Calls module code: bind the services to `state` first.
// With `calls`, the value callbacks go through the frame's calls (planned,
// or answered from a batch: frame_calls.h); without, straight to the module.
void update_gauge(GaugeHeader* gauge, const HostState& state, const BitmapSizes* sizes,
                  GaugeDrawing& drawing, const RecordMemory* memory = nullptr, FrameCalls* calls = nullptr);

// Writes the element's bound host variables into its HostVars.
void refresh_element_inputs(ElementHeader* element, const HostState& state);

}  // namespace host
