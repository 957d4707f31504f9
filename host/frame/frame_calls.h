// Frame: the value callbacks of one frame, asked of their modules together.
//
// A module behind a boundary (an emulated module in its worker process)
// pays a crossing per call; a frame makes dozens of value callbacks. So a
// frame of such modules walks every gauge twice, both times by the one walk
// of frame_update.h: first to plan, the callbacks not called but written
// down in order, each with the module that answers it; then to draw, where
// the first call of each run of one module's calls sends the whole run at
// once (host/loading/value_batch.h) and every call takes its answer. Just
// before a run is sent, the inputs of its elements are read from the state,
// as each element's would be just before its callback: nothing between can
// change the state, since a call that does ends the run.
//
// The drawing walk asks for what it asks for: a call the run left out (the
// state changed before it) is made alone, and when the walk asks for
// another call than planned (a module's service changed its element
// lists), every call from there on is made alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/gauge_records.h"
#include "host/loading/value_batch.h"
#include "host/model/host_state.h"

namespace host {

class FrameCalls {
public:
    // Calls the callback as its own type (frame_update.cpp makes these).
    using Invoke = double (*)(const void* callback, ElementHeader* element);
    // Reads an element's inputs from the state (frame_update.cpp).
    using Refresh = void (*)(ElementHeader* element, const HostState& state);

    // Starts a frame's plan.
    void plan();
    // The calls of the gauges walked next are answered by `batcher` (null:
    // called directly).
    void plan_batcher(ValueBatcher* batcher) { batcher_ = batcher; }
    // Ends the plan: the drawing walk follows, with the inputs refreshed by
    // `refresh` from `state`.
    void draw(const HostState& state, Refresh refresh);
    // Ends the frame: calls go straight through again.
    void finish();

    bool planning() const { return mode_ == Mode::Plan; }
    // update_element calls it for each element it refreshes.
    void begin_element() { ++group_; }
    // One value callback of `element`: planned, answered, or called.
    double value(const void* callback, ElementHeader* element, Invoke invoke);

    // What the last frame did, for benchmarks and tests.
    struct Figures {
        std::size_t planned = 0;  // callbacks planned
        std::size_t batches = 0;  // runs sent
        std::size_t alone = 0;    // calls made alone (left out, off the plan, or direct)
    };
    const Figures& figures() const { return figures_; }

private:
    enum class Mode { Direct, Plan, Draw };
    void send_run(std::size_t first);

    Mode mode_ = Mode::Direct;
    ValueBatcher* batcher_ = nullptr;
    uint32_t group_ = 0;
    // The plan: each call, and beside it the module that answers it.
    std::vector<ValueCall> planned_;
    std::vector<ValueBatcher*> batchers_;
    std::vector<ValueCallResult> results_;
    std::size_t next_ = 0;      // the planned call the drawing walk reaches next
    std::size_t sent_ = 0;      // calls before this one have their answers (or were left out)
    bool skipping_ = false;     // after a fault: the rest of its group is not asked for
    uint32_t skip_group_ = 0;
    const HostState* state_ = nullptr;
    Refresh refresh_ = nullptr;
    Figures figures_;
};

}  // namespace host
